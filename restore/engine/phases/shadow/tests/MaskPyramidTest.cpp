/*
 * Checks the multi-level mask smoothing on small synthetic planes, comparing its in-place and
 * separate-output forms with known constants or with a direct sandBlaster call. A typical test
 * builds parameters and a seeded noise plane, asks a size helper for the work area in bytes, runs
 * the pyramid and inspects the plane and the return code. Failing calls are also checked through
 * LastError, which holds the function name and message of the failure just provoked. The fixture
 * sets the pyramid depth around each test, because that depth is state outside the test object.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "MaskPyramid.h"
#include "SandBlaster.h"

namespace morv {
namespace shadow {
namespace {

using Plane = std::vector<float>;

// The asymmetry is fixed at 0.1 because the tests that compare against sandBlaster pass 0.1f to it
// by hand; changing one without the other breaks those comparisons.
UlwParams Params(float base, float levels) {
  UlwParams p;
  p.thresholdBase = base;
  p.levelParameter = levels;
  p.asymmetry = 0.1f;
  return p;
}

// The fixed seed makes a plane repeatable from run to run, so a tolerance that holds once keeps
// holding. Samples are uniform between mean - spread and mean + spread.
Plane Noisy(int w, int h, float mean, float spread, unsigned seed) {
  Plane p(w * h);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(mean - spread, mean + spread);
  for (float& v : p) v = u(rng);
  return p;
}

int32_t Bytes(int64_t b) { return static_cast<int32_t>(b); }

class MaskPyramidTest : public ::testing::Test {
 protected:
  // Depth is set both before and after, so a test that changes it cannot affect a later one,
  // whatever the order in which they run.
  void SetUp() override { SetMaskPyramidDepth(5); }
  void TearDown() override { SetMaskPyramidDepth(5); }
};

// With base 100 and a level parameter of 2, level 1 keeps 100, level 2 gets about 70.7 and level 3
// gets exactly 0. The values fit base * sqrt(1 - (k - 1) / levels) for level k.
TEST_F(MaskPyramidTest, LevelThresholdsFallToZero) {
  const UlwParams p = Params(100.0f, 2.0f);
  EXPECT_FLOAT_EQ(pyramidThreshold(p, 1), 100.0f);
  EXPECT_FLOAT_EQ(pyramidThreshold(p, 2), 100.0f * std::sqrt(0.5f));
  EXPECT_EQ(pyramidThreshold(p, 3), 0.0f);
}

TEST_F(MaskPyramidTest, ConstantPlaneGivesTheConstantInEveryForm) {
  const int w = 64, h = 48;
  const UlwParams p = Params(50.0f, 5.0f);
  Plane in(w * h, 123.0f), out(w * h), second(w * h);
  // The helper answers in bytes; dividing by 4 and adding one float covers a size that is not a
  // multiple of 4.
  Plane work(MaskPyramidTopWorkBytes(w, h, 1) / 4 + 1);
  ASSERT_EQ(createMaskPyramid(in.data(), out.data(), second.data(), w, h, p, work.data(),
                              Bytes(work.size() * 4), 1),
            0);
  for (float v : out) ASSERT_NEAR(v, 123.0f, 1e-3);
  for (float v : in) ASSERT_EQ(v, 123.0f);  // the input is left as it was
  // The same check for the in-place form, which overwrites its input and takes a work area sized
  // by a different helper.
  Plane level(w * h, 123.0f), work2(MaskPyramidWorkBytes(w, h, 1) / 4 + 1);
  ASSERT_EQ(createMaskPyramid(level.data(), w, h, p, work2.data(), Bytes(work2.size() * 4), 1), 0);
  for (float v : level) ASSERT_NEAR(v, 123.0f, 1e-3);
  Plane three(w * h, 123.0f), work3(MaskPyramid3WorkBytes(w, h, 1, 5) / 4 + 1);
  ASSERT_EQ(createMaskPyramid3(three.data(), w, h, p, work3.data(), Bytes(work3.size() * 4), 1, 5,
                               1),
            0);
  for (float v : three) ASSERT_NEAR(v, 123.0f, 1e-3);
}

TEST_F(MaskPyramidTest, BelowOneLevelOnlyTheFirstLevelIsSmoothed) {
  const int w = 40, h = 32;
  const UlwParams p = Params(30.0f, 0.5f);
  const Plane in = Noisy(w, h, 500.0f, 20.0f, 3);
  Plane expected(w * h);
  // The expected plane is one smoothing at the level 1 threshold. A level parameter of 0.5 must
  // leave the deeper levels without any contribution, so the pyramid has to reproduce it within
  // the tolerance.
  sandBlaster(in.data(), w, h, expected.data(), pyramidThreshold(p, 1), 0.1f);
  Plane plane = in, work(MaskPyramidWorkBytes(w, h, 1) / 4 + 1);
  ASSERT_EQ(createMaskPyramid(plane.data(), w, h, p, work.data(), Bytes(work.size() * 4), 1), 0);
  for (int i = 0; i < w * h; ++i) ASSERT_NEAR(plane[i], expected[i], 1e-3) << i;
}

TEST_F(MaskPyramidTest, SmoothsNoiseButKeepsAStrongEdge) {
  const int w = 64, h = 64;
  Plane in = Noisy(w, h, 200.0f, 10.0f, 9);
  for (int r = 0; r < h; ++r)
    for (int c = w / 2; c < w; ++c) in[r * w + c] += 2000.0f;
  const UlwParams p = Params(100.0f, 3.0f);
  Plane out(w * h), second(w * h), work(MaskPyramidTopWorkBytes(w, h, 1) / 4 + 1);
  ASSERT_EQ(createMaskPyramid(in.data(), out.data(), second.data(), w, h, p, work.data(),
                              Bytes(work.size() * 4), 1),
            0);
  // Peak-to-peak range over columns c0 to c1 - 1, leaving out eight rows at the top and bottom so
  // that border handling does not count.
  auto spread = [&](const Plane& pl, int c0, int c1) {
    float lo = 1e9f, hi = -1e9f;
    for (int r = 8; r < h - 8; ++r)
      for (int c = c0; c < c1; ++c) {
        lo = std::min(lo, pl[r * w + c]);
        hi = std::max(hi, pl[r * w + c]);
      }
    return hi - lo;
  };
  // Columns 4 to 23 stay clear of the edge at column 32. The input ranges over nearly 20 there, so
  // the output must stay below about 10.
  EXPECT_LT(spread(out, 4, 24), spread(in, 4, 24) / 2);
  // Compares columns 36 and 27 of row 20, on either side of the edge. The input step is 2000 give
  // or take 20, and at least three quarters of it must survive.
  EXPECT_GT(out[20 * w + w / 2 + 4] - out[20 * w + w / 2 - 5], 1500.0f);
}

TEST_F(MaskPyramidTest, WorkShortForLevelThreeIsReportedWithItsNumber) {
  const int w = 64, h = 64;
  const UlwParams p = Params(40.0f, 4.0f);
  // Exactly what levels 1 and 2 take in front of level 3, plus level 3's own
  // need minus one float.
  const int64_t level1 = 4 * (2 * 64 * 64 + 32 * 32);
  // In bytes, level 1 takes 36864, level 2 takes 9216 and level 3 takes 2304, which is 48384
  // together. The call is told 48381, so the shortage first shows at level 3.
  const int64_t level2 = 4 * (2 * 32 * 32 + 16 * 16);
  const int64_t level3 = 4 * (2 * 16 * 16 + 8 * 8);
  Plane plane = Noisy(w, h, 100.0f, 5.0f, 1);
  // The vector is larger than the size reported to the call, and it starts at zero so that a
  // nonzero sample afterwards proves a write.
  Plane work((level1 + level2 + level3) / 4 + 8, 0.0f);
  const int32_t bytes = Bytes(level1 + level2 + level3 - 4 + 1);
  EXPECT_EQ(createMaskPyramid(plane.data(), w, h, p, work.data(), bytes, 1), kUlwNoMemory);
  EXPECT_STREQ(LastError().function, "createMaskPyramid");
  EXPECT_STREQ(LastError().message, "Not enough memory passed in for level 3");
  // Levels 1 and 2 wrote their smoothing and decimation first.
  EXPECT_NE(work[0], 0.0f);
  // Index 9216 is the first float behind level 1's share, where level 2's area begins.
  EXPECT_NE(work[level1 / 4], 0.0f);
}

TEST_F(MaskPyramidTest, WorkSizesFromTheHelpersAreExactlyEnough) {
  const int w = 80, h = 56;
  const UlwParams p = Params(40.0f, 4.0f);
  const Plane in = Noisy(w, h, 300.0f, 30.0f, 4);
  Plane work(MaskPyramid3WorkBytes(w, h, 1, 5) / 4 + 1);
  Plane a = in;
  const int32_t need3 = Bytes(MaskPyramid3WorkBytes(w, h, 1, 5));
  EXPECT_EQ(createMaskPyramid3(a.data(), w, h, p, work.data(), need3, 1, 5, 1), 0);
  // The call works in place, so the plane is restored before the next run. One byte less than the
  // helper's answer must already be refused.
  a = in;
  EXPECT_EQ(createMaskPyramid3(a.data(), w, h, p, work.data(), need3 - 1, 1, 5, 1), kUlwNoMemory);
  Plane lwork(MaskPyramidWorkBytes(w, h, 1) / 4 + 1);
  const int32_t need = Bytes(MaskPyramidWorkBytes(w, h, 1));
  a = in;
  EXPECT_EQ(createMaskPyramid(a.data(), w, h, p, lwork.data(), need, 1), 0);
  a = in;
  EXPECT_EQ(createMaskPyramid(a.data(), w, h, p, lwork.data(), need - 1, 1), kUlwNoMemory);
}

TEST_F(MaskPyramidTest, TopLevelAtTheDepthLimitIsTheSingleSmoothing) {
  const int w = 24, h = 20;
  const UlwParams p = Params(25.0f, 3.0f);
  const Plane in = Noisy(w, h, 100.0f, 15.0f, 6);
  Plane expected(w * h), plane = in, work(w * h * 2);
  // The threshold is the plain base of 25, which is what level 1 uses. With a depth limit of 1
  // nothing is blended in afterwards, so the planes are compared for exact equality.
  sandBlaster(in.data(), w, h, expected.data(), 25.0f, 0.1f);
  ASSERT_EQ(createMaskPyramid3(plane.data(), w, h, p, work.data(), Bytes(work.size() * 4), 1, 1,
                               1),
            0);
  EXPECT_EQ(plane, expected);
}

// Levels narrower than 4 samples: the smoother's window does not fit. Such
// a level and everything below it add nothing; nothing is read outside.
TEST_F(MaskPyramidTest, ExtremeAspectRatioStopsAtTheFirstLevelTooSmallToSmooth) {
  const int w = 200, h = 6;  // level 2 is 100 x 3
  // With a level parameter of 40, it is the 3-row height of level 2 that ends the pyramid, and the
  // result is level 1 alone.
  const UlwParams p = Params(30.0f, 40.0f);
  const Plane in = Noisy(w, h, 100.0f, 10.0f, 8);
  Plane expected(w * h);
  sandBlaster(in.data(), w, h, expected.data(), pyramidThreshold(p, 1), 0.1f);
  Plane plane = in, out(w * h), second(w * h), work(w * h * 4);
  ASSERT_EQ(createMaskPyramid(plane.data(), out.data(), second.data(), w, h, p, work.data(),
                              Bytes(work.size() * 4), 1),
            0);
  for (int i = 0; i < w * h; ++i) ASSERT_NEAR(out[i], expected[i], 1e-3) << i;
  // Here the top level itself is 3 samples wide. The call still returns 0 and leaves the plane
  // exactly as it was.
  Plane tiny = Noisy(3, 50, 100.0f, 10.0f, 2), copy = tiny;
  ASSERT_EQ(createMaskPyramid3(tiny.data(), 3, 50, p, work.data(), Bytes(work.size() * 4), 1, 5,
                               1),
            0);
  EXPECT_EQ(tiny, copy);
}

TEST_F(MaskPyramidTest, MonoMaskForms) {
  const int w = 32, h = 24;
  UlwParams p = Params(20.0f, 2.0f);
  Plane img(w * h, 77.0f), out(w * h, -1.0f), work(4 * w * h);
  ASSERT_EQ(createMonoMask(img.data(), out.data(), w, h, p, 1, work.data(),
                           Bytes(work.size() * 4)),
            0);
  for (float v : out) ASSERT_NEAR(v, 77.0f, 1e-3);
  Plane half(w * h, -1.0f);
  // With the flag at 0 the result is half size, 16 x 12. Sample 192, the first one behind it, must
  // keep its -1.
  ASSERT_EQ(createMonoMask(img.data(), half.data(), w, h, p, 0, work.data(),
                           Bytes(work.size() * 4)),
            0);
  for (int i = 0; i < (w / 2) * (h / 2); ++i) ASSERT_NEAR(half[i], 77.0f, 1e-3);
  EXPECT_EQ(half[(w / 2) * (h / 2)], -1.0f);
  EXPECT_EQ(createMonoMask(img.data(), out.data(), w, h, p, 1, work.data(), 16 * 12 * 4),
            kUlwNoMemory);
  EXPECT_STREQ(LastError().function, "createMonoMask");
  // Params sets no mask value function, and the three-plane form refuses such parameters. The next
  // call uses the same parameters with 3071 bytes of work and reports the shortage instead, so the
  // work size is checked first.
  EXPECT_EQ(createMonoMask(img.data(), img.data(), img.data(), out.data(), w, h, p, work.data(),
                           Bytes(work.size() * 4)),
            kUlwBadParameter);
  EXPECT_EQ(createMonoMask(img.data(), img.data(), img.data(), out.data(), w, h, p, work.data(),
                           w * h * 4 - 1),
            kUlwNoMemory);
  EXPECT_STREQ(LastError().message, "Not enough temporary memory passed in");
}

}  // namespace
}  // namespace shadow
}  // namespace morv
