/*
 * Checks the routines that halve and double float planes: spline and linear doubling, filtered and
 * plain halving, the integer and mask value inputs, and division by a doubled mask. Inputs are
 * constants, ramps or a single impulse, so expected samples can be worked out by hand. The caller
 * supplies both the output and a scratch area whose size is passed in bytes. The last two tests
 * cover refusals, where the output must keep its marker values and LastError must name the
 * function and the reason.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "Resampling.h"
#include "UlwCommon.h"

namespace morv {
namespace shadow {
namespace {

using Plane = std::vector<float>;

int32_t Bytes(const Plane& p) { return static_cast<int32_t>(p.size() * 4); }

TEST(BicubicUpsample, ConstantStaysConstantAtEveryBorderAndOddSize) {
  // The work area is the input with two extra samples on each side: (5 + 4) * (4 + 4) floats. The
  // output of 11 x 9 is one more than double in both directions, so the odd last row and column
  // are covered.
  Plane in(5 * 4, 7.5f), out(11 * 9, 0.0f), work(9 * 8);
  ASSERT_EQ(BicubicUpsample(in.data(), 5, 4, out.data(), 11, 9, work.data(), Bytes(work)), 0);
  for (float v : out) ASSERT_FLOAT_EQ(v, 7.5f);
  // A single sample is the smallest input; here all the neighbours the spline needs have to come
  // from the border rule.
  Plane one(1, 3.0f), three(9), small(25);
  ASSERT_EQ(BicubicUpsample(one.data(), 1, 1, three.data(), 3, 3, small.data(), Bytes(small)), 0);
  for (float v : three) EXPECT_FLOAT_EQ(v, 3.0f);
}

TEST(BicubicUpsample, ImpulseGivesTheSplineWeights) {
  const int n = 8, q = 3;
  Plane in(n * n, 0.0f), out(4 * n * n), work((n + 4) * (n + 4));
  // Far enough from the borders that the checked outputs depend on this sample alone.
  in[q * n + q] = 48.0f;
  ASSERT_EQ(BicubicUpsample(in.data(), n, n, out.data(), 2 * n, 2 * n, work.data(), Bytes(work)),
            0);
  // An output on top of an input sample weighs it 2/3 per axis, giving 48 * 4/9 = 21.33. Half-way
  // between samples the weight is 23/48. The spline therefore smooths and does not reproduce the
  // input.
  EXPECT_NEAR(out[(2 * q) * 2 * n + 2 * q], 48.0f * 4.0f / 9.0f, 1e-4);
  EXPECT_NEAR(out[(2 * q + 1) * 2 * n + 2 * q + 1], 48.0f * (23.0f / 48) * (23.0f / 48), 1e-4);
  EXPECT_NEAR(out[(2 * q) * 2 * n + 2 * q + 1], 48.0f * (2.0f / 3) * (23.0f / 48), 1e-4);
}

TEST(DownSampleBy2, FilteredHalvingOfEvenAndOddRows) {
  Plane even(4 * 4), out(4), scratch(16);
  // Each row is the ramp 0, 3, 6, 9 and all rows are equal, so the vertical pass changes nothing
  // and the horizontal filter shows alone.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) even[r * 4 + c] = 3.0f * c;
  ASSERT_EQ(DownSampleBy2(even.data(), 4, 4, out.data(), scratch.data(), Bytes(scratch)), 0);
  EXPECT_FLOAT_EQ(out[0], 1.0f);
  EXPECT_FLOAT_EQ(out[1], 6.0f);
  EXPECT_FLOAT_EQ(out[2], 1.0f);
  EXPECT_FLOAT_EQ(out[3], 6.0f);
  // Odd width: the last output takes the 3-tap form; 9 and 12 do not count.
  Plane odd(5 * 4);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 5; ++c) odd[r * 5 + c] = 3.0f * c;
  ASSERT_EQ(DownSampleBy2(odd.data(), 5, 4, out.data(), scratch.data(), Bytes(scratch)), 0);
  EXPECT_FLOAT_EQ(out[0], 1.0f);
  // The width of 5 halves to 2, so the output is still 2 x 2. The last sample falls from 6 to 5
  // because of the shorter filter.
  EXPECT_FLOAT_EQ(out[1], 5.0f);
  // Columns follow the same rules: rows 0, 3, 6, 9 halve to 1 and 6.
  Plane rows(4 * 4);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) rows[r * 4 + c] = 3.0f * r;
  ASSERT_EQ(DownSampleBy2(rows.data(), 4, 4, out.data(), scratch.data(), Bytes(scratch)), 0);
  EXPECT_FLOAT_EQ(out[0], 1.0f);
  // Index 2 is the start of the second output row, so this is the vertical counterpart of out[1]
  // above.
  EXPECT_FLOAT_EQ(out[2], 6.0f);
}

TEST(DownSampleBy2, IntegerFormsAndMaskValueFormAgreeWithTheFloatForm) {
  const int w = 6, h = 5;
  Plane f(w * h), expected(9), out(9), scratch(w * h);
  std::vector<uint16_t> us(w * h);
  std::vector<uint8_t> uc(w * h);
  for (int i = 0; i < w * h; ++i) {
    // Whole numbers from 0 to 199 fit both integer types exactly, so the conversions lose nothing
    // and exact equality can be asked for.
    f[i] = static_cast<float>((i * 37) % 200);
    us[i] = static_cast<uint16_t>(f[i]);
    uc[i] = static_cast<uint8_t>(f[i]);
  }
  ASSERT_EQ(DownSampleBy2(f.data(), w, h, expected.data(), scratch.data(), Bytes(scratch)), 0);
  ASSERT_EQ(DownSampleBy2_UStoF(us.data(), w, h, out.data(), scratch.data(), Bytes(scratch)), 0);
  EXPECT_EQ(out, expected);
  ASSERT_EQ(DownSampleBy2_UCtoF(uc.data(), w, h, out.data(), scratch.data(), Bytes(scratch)), 0);
  EXPECT_EQ(out, expected);
  UlwParams p;
  p.maskValue = monoLuma;  // of a grey pixel: the grey level itself
  ASSERT_EQ(MonoDownSampleBy2(f.data(), f.data(), f.data(), p, w, h, out.data(), scratch.data(),
                              Bytes(scratch)),
            0);
  // 6 x 5 halves to 3 x 2, hence six samples. The tolerance allows for rounding in the weighting
  // of three equal channels.
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(out[i], expected[i], 1e-3);
}

TEST(DownSampleBy2, DecimationPicksEvenSamples) {
  Plane in(5 * 5), out(4), scratch(5 * 5);
  for (int i = 0; i < 25; ++i) in[i] = static_cast<float>(i);
  ASSERT_EQ(DownSampleBy2Decimate(in.data(), 5, 5, out.data(), scratch.data(), Bytes(scratch)), 0);
  // Samples carry their own index, so the result shows that rows 0 and 2 and columns 0 and 2 were
  // taken unfiltered. Row and column 4 are dropped because 5 halves to 2.
  EXPECT_EQ(out, (Plane{0.0f, 2.0f, 10.0f, 12.0f}));
}

TEST(UpSampleBy2, LinearDoublingRepeatsTheLastSample) {
  // The scratch holds the input rows at output width, 2 * 5 floats.
  Plane in = {0.0f, 4.0f, 8.0f, 12.0f}, out(5 * 4), scratch(2 * 5);  // 2 x 2 to 5 x 4
  ASSERT_EQ(UpSampleBy2(in.data(), 2, 2, out.data(), 5, 4, scratch.data(), Bytes(scratch)), 0);
  // The midpoint of 0 and 4 is 2; past the last input sample the 4 is repeated up to the odd
  // width.
  EXPECT_EQ(Plane(out.begin(), out.begin() + 5), (Plane{0.0f, 2.0f, 4.0f, 4.0f, 4.0f}));
  // The second row is half-way between the input rows: 0 and 8 give 4, 4 and 12 give 8.
  EXPECT_EQ(Plane(out.begin() + 5, out.begin() + 10), (Plane{4.0f, 6.0f, 8.0f, 8.0f, 8.0f}));
  EXPECT_EQ(Plane(out.begin() + 15, out.end()), (Plane{8.0f, 10.0f, 12.0f, 12.0f, 12.0f}));
}

TEST(UpsampleAndApplyMask, DividesByTheDoubledMaskExceptWhereItIsZero) {
  Plane mask(3 * 3, 2.0f), image(6 * 6, 10.0f), work(7 * 7);
  ASSERT_EQ(UpsampleAndApplyMask(mask.data(), 3, 3, image.data(), 6, 6, work.data(), Bytes(work)),
            0);
  for (float v : image) ASSERT_FLOAT_EQ(v, 5.0f);
  Plane zero(9, 0.0f);
  // The image already holds 5 from the first call, and a zero mask must leave that value alone
  // instead of dividing.
  ASSERT_EQ(UpsampleAndApplyMask(zero.data(), 3, 3, image.data(), 6, 6, work.data(), Bytes(work)),
            0);
  for (float v : image) ASSERT_FLOAT_EQ(v, 5.0f);
}

TEST(Resampling, ShortWorkAreasAreReportedAndNothingIsWritten) {
  // The name is the one LastError must report, which for the decimating and mask value forms is
  // DownSampleBy2 and not the function called.
  struct Case {
    const char* name;
    int32_t needed;  // bytes with which the call succeeds
    std::function<int32_t(float* out, float* work, int32_t bytes)> call;
  };
  // These are static so that the lambdas can use them without copying them; p is a plain pointer
  // that the lambdas capture by value.
  static Plane in(8 * 6, 1.0f);
  static std::vector<uint16_t> us(8 * 6, 1);
  static std::vector<uint8_t> uc(8 * 6, 1);
  static UlwParams params;
  // Without this the mask value form would refuse the parameters, and its call with enough work
  // could not succeed.
  params.maskValue = monoLuma;
  const float* p = in.data();
  // For an 8 x 6 input, halving needs 6 rows of 4 floats, or 96 bytes, and two forms ask for one
  // byte more. The spline needs 12 * 10 floats and linear doubling 6 * 16.
  const Case cases[] = {
      {"DownSampleBy2", 6 * 4 * 4 + 1,
       [=](float* o, float* w, int32_t b) { return DownSampleBy2Decimate(p, 8, 6, o, w, b); }},
      {"DownSampleBy2", 6 * 4 * 4,
       [=](float* o, float* w, int32_t b) { return DownSampleBy2(p, 8, 6, o, w, b); }},
      {"DownSampleBy2_UStoF", 6 * 4 * 4,
       [=](float* o, float* w, int32_t b) {
         return DownSampleBy2_UStoF(us.data(), 8, 6, o, w, b);
       }},
      {"DownSampleBy2_UCtoF", 6 * 4 * 4,
       [=](float* o, float* w, int32_t b) {
         return DownSampleBy2_UCtoF(uc.data(), 8, 6, o, w, b);
       }},
      {"DownSampleBy2", 6 * 4 * 4 + 1,
       [=](float* o, float* w, int32_t b) {
         return MonoDownSampleBy2(p, p, p, params, 8, 6, o, w, b);
       }},
      {"BicubicUpsample", 12 * 10 * 4,
       [=](float* o, float* w, int32_t b) { return BicubicUpsample(p, 8, 6, o, 16, 12, w, b); }},
      {"UpSampleBy2", 6 * 16 * 4,
       [=](float* o, float* w, int32_t b) { return UpSampleBy2(p, 8, 6, o, 16, 12, w, b); }},
      {"UpsampleAndApplyMask", 12 * 10 * 4,
       [=](float* o, float* w, int32_t b) {
         return UpsampleAndApplyMask(p, 8, 6, o, 16, 12, w, b);
       }},
  };
  for (const Case& c : cases) {
    // Different markers fill the two areas, both large enough for the biggest case, so a write
    // before the size check would show in either.
    Plane out(16 * 12, -1.0f), work(16 * 12, -2.0f);
    EXPECT_EQ(c.call(out.data(), work.data(), c.needed - 1), kUlwNoMemory) << c.name;
    EXPECT_STREQ(LastError().function, c.name);
    EXPECT_STREQ(LastError().message, "Not enough temporary memory passed in");
    EXPECT_EQ(out, Plane(16 * 12, -1.0f)) << c.name;
    EXPECT_EQ(work, Plane(16 * 12, -2.0f)) << c.name;
    // The same call with one byte more must succeed, which pins the limit from both sides.
    EXPECT_EQ(c.call(out.data(), work.data(), c.needed), 0) << c.name;
  }
}

TEST(MonoDownSampleBy2, RefusesAMissingMaskValueFunction) {
  Plane in(8 * 8, 1.0f), out(16, -1.0f), scratch(64);
  // Left at its defaults, with no mask value function set. The scratch is larger than 8 x 8 needs,
  // so the refusal cannot come from a memory shortage.
  UlwParams p;
  EXPECT_EQ(MonoDownSampleBy2(in.data(), in.data(), in.data(), p, 8, 8, out.data(),
                              scratch.data(), Bytes(scratch)),
            kUlwBadParameter);
  EXPECT_STREQ(LastError().function, "MonoDownSampleBy2");
  EXPECT_STREQ(LastError().message, "No monochrome function set in parameters");
  EXPECT_EQ(out[0], -1.0f);
}

}  // namespace
}  // namespace shadow
}  // namespace morv
