/*
 * Checks how masks are interpolated over image planes and divided into them, and how mask,
 * highlight and tone curve adjustments map values. The inputs are small planes whose results can
 * be worked out by hand, compared exactly or within a tolerance. Several cases also cover
 * refusals: the result code, the text in the shared LastError record and planes that must stay
 * unchanged. A later failure replaces that record, so its text is read right after the call that
 * sets it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "MaskApplication.h"
#include "UlwCommon.h"

namespace morv {
namespace shadow {
namespace {

using Plane = std::vector<float>;

// A zero in the mask gives the error code but no early stop: the 2 above it becomes 1, and the
// samples after it are still divided.
TEST(ApplyMaskMono, DividesAndCountsZeroSamplesWithoutStopping) {
  Plane plane = {1.0f, 2.0f, 3.0f, 4.0f};
  Plane mask = {0.5f, 0.0f, 0.5f, 0.5f};
  EXPECT_EQ(applyMaskMono(plane.data(), mask.data(), 4), kUlwBadData);
  EXPECT_EQ(plane, (Plane{2.0f, 1.0f, 6.0f, 8.0f}));
  EXPECT_STREQ(LastError().function, "applyMaskMono");
  EXPECT_STREQ(LastError().message, "Zero value in mask");
  Plane half(4, 0.5f), p2 = {1.0f, 2.0f, 3.0f, 4.0f};
  EXPECT_EQ(applyMaskMono(p2.data(), half.data(), 4), 0);
  EXPECT_EQ(p2, (Plane{2.0f, 4.0f, 6.0f, 8.0f}));
}

// Unlike applyMaskMono, these leave a sample over a zero mask at its own value, as 0.9, 0.3 and 5
// show. applyMaskMonoLimited also cuts 0.8 / 0.5 = 1.6 to 1, while applyMasktoChannel lets 6
// stand.
TEST(ApplyMask, LimitedFormsCapAtOneAndUseFactorOneOnZero) {
  Plane r = {0.2f, 0.9f}, g = {0.3f, 0.1f}, b = {0.4f, 0.6f}, mask = {0.5f, 0.0f};
  EXPECT_EQ(applyMask(r.data(), g.data(), b.data(), mask.data(), 2, UlwParams()), kUlwBadData);
  EXPECT_EQ(r, (Plane{0.4f, 0.9f}));
  EXPECT_EQ(g, (Plane{0.6f, 0.1f}));
  EXPECT_EQ(b, (Plane{0.8f, 0.6f}));
  Plane p = {0.8f, 0.3f}, out(2);
  EXPECT_EQ(applyMaskMonoLimited(p.data(), mask.data(), 2), kUlwBadData);
  EXPECT_EQ(p, (Plane{1.0f, 0.3f}));
  Plane in = {3.0f, 5.0f};
  EXPECT_EQ(applyMasktoChannel(in.data(), mask.data(), out.data(), 2), kUlwBadData);
  EXPECT_EQ(out, (Plane{6.0f, 5.0f}));
}

// The odd size matters: the last column maps to 8 * 4 / 9 = 3.56, past the last mask column 3, so
// the border handling runs too. scaleByMask multiplies, which takes 3 back to 12.
TEST(HalfSizeMask, ConstantMaskDividesEverySampleUpToTheLastRowAndColumn) {
  const int w = 9, h = 7, wm = 4, hm = 3;
  Plane plane(w * h, 12.0f), mask(wm * hm, 4.0f);
  EXPECT_EQ(scaleAndApplyMask(plane.data(), w, h, mask.data(), wm, hm), 0);
  for (float v : plane) ASSERT_FLOAT_EQ(v, 3.0f);
  EXPECT_EQ(scaleByMask(plane.data(), w, h, mask.data(), wm, hm), 0);
  for (float v : plane) ASSERT_FLOAT_EQ(v, 12.0f);
}

TEST(HalfSizeMask, EvenImagePositionsReadTheMaskSampleExactly) {
  const int wm = 4, hm = 3;  // an 8 x 6 image
  Plane mask(wm * hm);
  for (int i = 0; i < wm * hm; ++i) mask[i] = 1.0f + i * i;  // not linear
  for (int r = 0; r < hm; ++r) {
    for (int s = 0; s < wm; ++s) {
      for (bool edge : {false, true}) {
        EXPECT_EQ(sampleHalfMask(mask.data(), wm, hm, 2 * r, 2 * s, 0.5f, 0.5f, edge),
                  mask[r * wm + s]);
      }
    }
  }
  // Between samples: bilinear; at the last row the two rules differ.
  EXPECT_FLOAT_EQ(sampleHalfMask(mask.data(), wm, hm, 1, 1, 0.5f, 0.5f, true),
                  (mask[0] + mask[1] + mask[4] + mask[5]) / 4.0f);
  // Row 5 maps to y = 2.5, past the last mask row 2. Without the edge rule the one sample at row
  // 2, column 0 is read: 65.
  EXPECT_FLOAT_EQ(sampleHalfMask(mask.data(), wm, hm, 5, 1, 0.5f, 0.5f, false), mask[8]);
  // Edge rule: the top pair is read, both bottom corners repeat its right.
  const float top = (mask[8] + mask[9]) / 2.0f;
  // In numbers, top is (65 + 82) / 2 = 73.5, and halfway from there to 82 is 77.75.
  EXPECT_FLOAT_EQ(sampleHalfMask(mask.data(), wm, hm, 5, 1, 0.5f, 0.5f, true),
                  top + (mask[9] - top) * 0.5f);
}

TEST(HalfSizeMask, TallImageWithTheWidthRatioStaysInsideTheMask) {
  // y = i * (wm / w) passes the mask's last row for an image taller than
  // the width ratio allows; it reads the last row instead.
  const int w = 4, h = 12, wm = 2, hm = 3;
  // With the ratio 2 / 4 = 0.5, image row 6 already asks for mask row 3, while the last one is 2.
  Plane plane(w * h, 6.0f), mask(wm * hm, 2.0f);
  EXPECT_EQ(scaleAndApplyMask(plane.data(), w, h, mask.data(), wm, hm), 0);
  for (float v : plane) ASSERT_FLOAT_EQ(v, 3.0f);
}

// Mask 400 is cut to 100, so 50 becomes 0.5. A zero mask sets the sample to 1 and does not leave
// it at 0.5.
TEST(HalfSizeMask, DivideByMaskLimitedCapsTheMaskAtTheMaximumLevel) {
  UlwParams p;
  p.maxLevel = 100;
  Plane plane = {50.0f, 50.0f, 50.0f, 50.0f}, mask = {400.0f, 400.0f, 400.0f, 400.0f};
  divideByMaskLimited(plane.data(), 2, 2, mask.data(), 2, 2, p);
  EXPECT_EQ(plane, (Plane{0.5f, 0.5f, 0.5f, 0.5f}));
  Plane zero(4, 0.0f);
  divideByMaskLimited(plane.data(), 2, 2, zero.data(), 2, 2, p);
  EXPECT_EQ(plane, (Plane{1.0f, 1.0f, 1.0f, 1.0f}));
}

// gtValue stays 0 here; a case that needs the knee sets it itself.
UlwParams AdjustParams(float sb, float chroma) {
  UlwParams p;
  p.maxLevel = 255;
  p.sbLumaGain = sb;
  p.chromaGain = chroma;
  return p;
}

Plane Ramp(int w, int h) {
  Plane p(w * h);
  // Columns rise to the top level one column before the last, so that the
  // largest value lies inside the central area that sets the range.
  for (int i = 0; i < w * h; ++i) {
    // For w = 40, column 0 is 20, column 19 is 120, and columns 38 and 39 are both 220.
    const int c = i % w < w - 2 ? i % w : w - 2;
    p[i] = 20.0f + 200.0f * c / (w - 2);
  }
  return p;
}

// The two ends of the gain pin the mapping down: at 0 each value maps to itself, at 1 the whole
// mask becomes flat at mx. The second call writes to separate planes, so grey is still there for
// finding mx.
TEST(AdjustMask, ZeroGainKeepsLumaAndFullGainLiftsEverythingToTheTop) {
  const int w = 40, h = 40;
  const Plane grey = Ramp(w, h);
  Plane r = grey, g = grey, b = grey;
  ASSERT_EQ(adjustMask(r.data(), g.data(), b.data(), w, h, AdjustParams(0.0f, 1.0f)), 0);
  for (int i = 0; i < w * h; ++i) ASSERT_NEAR(r[i], grey[i], 0.05f) << i;
  Plane o1(w * h), o2(w * h), o3(w * h);
  ASSERT_EQ(adjustMask(grey.data(), grey.data(), grey.data(), w, h, o1.data(), o2.data(),
                       o3.data(), AdjustParams(1.0f, 1.0f)),
            0);
  float mx, mn;
  findMinMaxCentral(grey.data(), w, h, &mx, &mn);
  for (int i = 0; i < w * h; ++i) ASSERT_NEAR(o1[i], mx, 0.05f) << i;
}

// The flat plane fails the range check; the ramp passes it, so that the gain of 1.5 is what gets
// refused. The 7s preset in out show that the copying form writes nothing.
TEST(AdjustMask, RefusalsChangeNothing) {
  const int w = 40, h = 40;
  Plane flat(w * h, 80.0f), r = flat, g = flat, b = flat;
  EXPECT_EQ(adjustMask(r.data(), g.data(), b.data(), w, h, AdjustParams(0.5f, 0.5f)),
            kUlwBadData);
  EXPECT_STREQ(LastError().message, "Image max is <= image min");
  EXPECT_EQ(r, flat);
  const Plane grey = Ramp(w, h);
  r = grey;
  g = grey;
  b = grey;
  EXPECT_EQ(adjustMask(r.data(), g.data(), b.data(), w, h, AdjustParams(1.5f, 0.5f)),
            kUlwBadParameter);
  EXPECT_STREQ(LastError().message, "Luma gain is outside the range of 0 to 1");
  EXPECT_STREQ(LastError().function, "adjustMask");
  EXPECT_EQ(r, grey);
  std::vector<uint16_t> in(16, 300), out(16, 7);
  EXPECT_EQ(adjustMonoMaskCopy_ushort(in.data(), 4, 4, out.data(), AdjustParams(0.5f, 0.5f)),
            kUlwBadData);
  EXPECT_STREQ(LastError().function, "adjustMonoMaskCopy_ushort");
  EXPECT_EQ(out, std::vector<uint16_t>(16, 7));
}

TEST(AdjustMask, ByteFormsMapLuma) {
  std::vector<uint8_t> r(16), g(16), b(16), y(16), cb(16), cr(16);
  for (int i = 0; i < 16; ++i) r[i] = g[i] = b[i] = static_cast<uint8_t>(10 + 10 * i);
  UlwParams p = AdjustParams(1.0f, 1.0f);
  ASSERT_EQ(adjustMask(r.data(), g.data(), b.data(), 4, 4, y.data(), cb.data(), cr.data(), p), 0);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(r[i], 160, 3) << i;
  // Filled again because the first call changed the planes in place.
  for (int i = 0; i < 16; ++i) r[i] = g[i] = b[i] = static_cast<uint8_t>(10 + 10 * i);
  p.gtValue = 1.0f;
  // Gain 0 lifts everything to the maximum in this function, where adjustMask needs gain 1 for
  // that.
  p.sbLumaGain = 0.0f;  // [mn, 255] -> [mx, mx]
  ASSERT_EQ(adjustMaskGrayThreshold(r.data(), g.data(), b.data(), 4, 4, y.data(), cb.data(),
                                    cr.data(), p),
            0);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(r[i], 160, 3) << i;
}

// A table of ones means exponent 1, an identity. The refused calls reuse the same planes, so the
// later check of r[1] shows that they left it alone.
TEST(FilmHighlight, FlatTableLeavesTheImageAndZeroMaximumIsRefused) {
  UlwParams p;
  p.tableSize = 16;
  p.maxLevel = 1000;
  p.maskValue = monoLuma;
  Plane table(16, 1.0f), r = {100.0f, 900.0f}, g = {200.0f, 800.0f}, b = {300.0f, 50.0f};
  const Plane r0 = r;
  ASSERT_EQ(applyFilmHighlightAdj(r.data(), g.data(), b.data(), 2, 1, table.data(), 1000.0f, p),
            0);
  EXPECT_NEAR(r[0], r0[0], 1e-3);
  EXPECT_NEAR(r[1], r0[1], 1e-3);
  EXPECT_EQ(applyFilmHighlightAdj(r.data(), g.data(), b.data(), 2, 1, table.data(), 0.0f, p),
            kUlwBadParameter);
  EXPECT_STREQ(LastError().message, "Image max is zero");
  p.maskValue = nullptr;
  EXPECT_EQ(applyFilmHighlightAdj(r.data(), g.data(), b.data(), 2, 1, table.data(), 1000.0f, p),
            kUlwBadParameter);
  EXPECT_STREQ(LastError().message, "No monochrome function set in parameters");
  EXPECT_NEAR(r[1], r0[1], 1e-3);
  // An exponent of 2 everywhere squares the normalised samples.
  p.maskValue = monoLuma;
  // 100 / 1000 = 0.1, squared 0.01, times 1000 is 10.
  Plane two(16, 2.0f);
  ASSERT_EQ(applyFilmHighlightAdj(r.data(), g.data(), b.data(), 2, 1, two.data(), 1000.0f, p), 0);
  EXPECT_NEAR(r[0], 10.0f, 1e-3);
}

// curve[0] is 0, so a gain taken at bin 0 would divide by zero; the result has to match an anchor
// at bin 1.
TEST(ToneCurveMasked, AnchorAtBinZeroDoesNotDivideByZero) {
  UlwParams p;
  p.tableSize = 8;
  p.maxLevel = 70;
  p.anchorBin = 0;
  const Plane curve = {0.0f, 0.1f, 0.25f, 0.4f, 0.55f, 0.7f, 0.85f, 1.0f};
  Plane plane(4 * 4, 1.5f), mask(2 * 2, 30.0f);
  ASSERT_EQ(applyToneCurveMasked(plane.data(), 4, 4, mask.data(), 2, 2, curve.data(), nullptr, p),
            0);
  // Anchored at bin 1 instead: gain 1 / (0.1 * 7); mask 30 is bin 3.
  const float b = 30.0f * 7.0f / 70.0f, c = 0.4f;
  // The leading 0.5 is the sample's distance from 1, which is added back at the end: 0.5 * 1.4286
  // * 7 * 0.4 / 3 + 1 = 1.6667.
  const float expected = 0.5f * (1.0f / 0.7f) * 7.0f * c / b + 1.0f;
  for (float v : plane) {
    ASSERT_TRUE(std::isfinite(v));
    EXPECT_NEAR(v, expected, 1e-4);
  }
}

TEST(MaskGamma, ExponentsByMaskValue) {
  UlwParams p;
  p.tableSize = 2;
  p.maxLevel = 10;
  Plane table = {1.0f, 3.0f};
  Plane r = {2.0f, 2.0f}, g = {2.0f, 2.0f}, b = {2.0f, 2.0f}, mask = {10.0f, 10.0f};
  // Half-size form: mask 10 -> position 1 -> exponent 3.
  ASSERT_EQ(applyMaskGammaPlane(r.data(), 2, 1, mask.data(), 2, 1, table.data(), p), 0);
  EXPECT_FLOAT_EQ(r[0], 8.0f);
  // p has no maskValue set, and the call is refused. g has to stay at 2, since the next call reads
  // it.
  EXPECT_EQ(scaleAndApplyMaskGamma(r.data(), g.data(), b.data(), 2, 1, mask.data(), 2, 1,
                                   table.data(), p),
            kUlwBadParameter);
  // Full-size form reads the table at the reciprocal: 1/10 -> 0.01 -> 1.02.
  ASSERT_EQ(applyMaskGammaMono(g.data(), g.data(), b.data(), 2, 1, mask.data(), table.data(), p),
            0);
  // Position 0.01 between the exponents 1 and 3 gives 1 + 0.01 * 2 = 1.02.
  EXPECT_NEAR(b[0], std::pow(2.0f, 1.02f), 1e-4);
}

}  // namespace
}  // namespace shadow
}  // namespace morv
