/*
 * Checks the shared numeric helpers of the shadow phases one at a time: the gamma table, level
 * counts, interpolation, linear maps, ranges, colour conversion, histogram and tone curve. Inputs
 * are small enough to work the expected values out by hand. Many cases sit on an edge, such as the
 * last table entry, a negative sample or an empty bin. The tone curve tests cover the steps
 * separately, from histogram to curve, to its integral, to the anchor bin.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "UlwCommon.h"

namespace morv {
namespace shadow {
namespace {

UlwParams TableParams(float gt, float strength) {
  UlwParams p;
  p.tableSize = 1024;
  p.gtValue = gt;
  p.dhStrength = strength;
  return p;
}

TEST(GammaTable, KneeAtZeroRisesQuadraticallyToTheStrength) {
  std::vector<float> t(1024);
  for (float gt : {0.0f, -0.5f}) {  // a negative knee behaves as 0
    ASSERT_EQ(createGammaLUT(t.data(), TableParams(gt, 4.0f)), 0);
    EXPECT_FLOAT_EQ(t[0], 1.0f);
    EXPECT_NEAR(t[1023], 4.0f, 1e-5);
    // Entry k stands for k / 1023, so the table's middle is slightly above one half and the
    // expected value is about 1.7515.
    const float x = 512.0f / 1023.0f;
    EXPECT_NEAR(t[512], 1.0f + 3.0f * x * x, 1e-5);
  }
}

TEST(GammaTable, FlatAtKneeOneAndFlatBelowTheKnee) {
  std::vector<float> t(1024);
  ASSERT_EQ(createGammaLUT(t.data(), TableParams(1.0f, 8.0f)), 0);
  for (float v : t) ASSERT_EQ(v, 1.0f);
  // The knee lies at 0.5 * 1023 = 511.5, between two entries: 511 is still flat and 512 is the
  // first to rise.
  ASSERT_EQ(createGammaLUT(t.data(), TableParams(0.5f, 8.0f)), 0);
  EXPECT_EQ(t[511], 1.0f);
  EXPECT_GT(t[512], 1.0f);
  EXPECT_NEAR(t[1023], 8.0f, 1e-4);
}

TEST(GammaTable, KneeBeyondTheTableIsRefused) {
  // The fill shows that the refused call left the first entry alone.
  std::vector<float> t(1024, -7.0f);
  EXPECT_EQ(createGammaLUT(t.data(), TableParams(1.5f, 2.0f)), kUlwBadParameter);
  EXPECT_STREQ(LastError().function, "createGammaLUT");
  EXPECT_STREQ(LastError().message, "Bad value passed in for gray level");
  EXPECT_EQ(t[0], -7.0f);
}

TEST(LevelCounts, ReferenceFrameAndQuarterFrame) {
  struct Case {
    int32_t w, h, preview;
    float levels;
  };
  // A quarter of each side gives a quarter of the levels with preview set, but half of them
  // without.
  for (const Case& c : {Case{3000, 2000, 1, 5.0f}, Case{3000, 2000, 0, 5.0f},
                        Case{750, 500, 1, 1.25f}, Case{750, 500, 0, 2.5f}}) {
    EXPECT_NEAR(smoothingLevels(c.w, c.h, c.preview), c.levels, 1e-5)
        << c.w << "x" << c.h << " preview " << c.preview;
  }
  EXPECT_NEAR(levelsForImageSize(3000, 2000), 5.0f, 1e-5);
  EXPECT_NEAR(levelsForImageSize(6000, 4000), 5.5f, 1e-5);  // 4 x the area: +0.5
  // At a quarter level per doubling of the area, 16 pixels would come to about 0.37, so the 1.0 is
  // a lower limit.
  EXPECT_EQ(levelsForImageSize(4, 4), 1.0f);
  EXPECT_EQ(levelsForImageSize(1, 1), 1.0f);
}

TEST(Lookups, InterpolationAtAndBetweenTheEnds) {
  const float table[5] = {0.0f, 10.0f, 20.0f, 40.0f, 80.0f};
  // lutInterpolate takes the last index, 4, while curveInterpolate takes the count, 5, and a
  // fraction: 0.875 * 4 = 3.5, halfway between 40 and 80. At the last entry there is no right-hand
  // neighbour to read.
  EXPECT_EQ(lutInterpolate(4.0f, table, 4), 80.0f);
  EXPECT_EQ(lutInterpolate(3.5f, table, 4), 60.0f);
  EXPECT_EQ(lutInterpolate(-1.0f, table, 4), 0.0f);
  EXPECT_EQ(lutInterpolate(9.0f, table, 4), 80.0f);
  EXPECT_EQ(curveInterpolate(table, 5, 0.875f), 60.0f);
  EXPECT_EQ(curveInterpolate(table, 5, 1.0f), 80.0f);
  EXPECT_EQ(floorIndex(1023.999f), 1023);
  EXPECT_FLOAT_EQ(bilinear4(0, 10, 20, 30, 0.5f, 0.5f), 15.0f);
}

TEST(LinearMaps, RemapClampLimitsBothEnds) {
  const float in[4] = {-5.0f, 0.0f, 5.0f, 50.0f};
  float out[4];
  // The limits come as input maximum and minimum, then output maximum and minimum. 5 maps to 100 +
  // 5 * 10 = 150, while -5 and 50 would map to 50 and 600 and are clamped.
  remapClamp(in, 4, out, 10.0f, 0.0f, 200.0f, 100.0f);
  EXPECT_EQ(out[0], 100.0f);
  EXPECT_EQ(out[1], 100.0f);
  EXPECT_EQ(out[2], 150.0f);
  EXPECT_EQ(out[3], 200.0f);
}

TEST(Ranges, CentralRangeSkipsTheBorderButIsSeededWithTheFirstSample) {
  std::vector<float> plane(100 * 100, 5.0f);
  // The first sample lies in the border too, yet its 4 becomes the minimum because the search
  // starts from it.
  plane[0] = 4.0f;           // seed
  plane[1 * 100 + 50] = 99;  // row 1 lies outside (rows 3 .. 96 count)
  plane[50 * 100 + 99] = -9;
  plane[50 * 100 + 50] = 7;
  float mx, mn;
  findMinMaxCentral(plane.data(), 100, 100, &mx, &mn);
  EXPECT_EQ(mx, 7.0f);
  EXPECT_EQ(mn, 4.0f);
}

TEST(ColourConversion, GreyRoundTripsAndChromaCarriesTheFactorQuirk) {
  const float r[2] = {100.0f, 200.0f}, g[2] = {100.0f, 100.0f}, b[2] = {100.0f, 100.0f};
  float y[2], cb[2], cr[2], r2[2], g2[2], b2[2];
  rgbToLumaChroma(r, g, b, y, cb, cr, 2, 1, 256.0f);
  lumaChromaToRgb(r2, g2, b2, y, cb, cr, 2, 1, 256.0f);
  EXPECT_NEAR(r2[0], 100.0f, 1e-3);
  EXPECT_NEAR(g2[0], 100.0f, 1e-3);
  EXPECT_NEAR(b2[0], 100.0f, 1e-3);
  // R - Y comes back scaled by 0.73 * 1.4025.
  EXPECT_NEAR(r2[1] - y[1], (200.0f - y[1]) * 0.73f * 1.4025f, 1e-2);
}

TEST(Histogram, TopValueAndNegativesLandInTheEndBinsAndBinsAccumulate) {
  std::vector<float> h(1024, 0.0f);
  const float plane[4] = {65535.0f, -3.0f, 70000.0f, 32767.5f};
  buildHistogram(plane, 4, 1, h.data(), 1023, 65535.0f);
  // Counts only the first sample again, raising the top bin from 2 to 3. Bins are not cleared by
  // the call, so they must be zeroed beforehand.
  buildHistogram(plane, 1, 1, h.data(), 1023, 65535.0f);
  EXPECT_EQ(h[1023], 3.0f);
  EXPECT_EQ(h[0], 1.0f);
  EXPECT_EQ(h[512], 1.0f);
}

TEST(ToneCurve, OneOccupiedBinGivesFractionsZeroThenOneBeforeShaping) {
  UlwParams p;
  p.tableSize = 16;
  p.dhGamma = 1.0f;
  std::vector<float> h(16, 0.0f), curve(16);
  h[5] = 10.0f;
  histogramToToneCurve(h.data(), curve.data(), p);
  // Fraction 0 shapes to 1; fraction 1 to 4, halved towards 1: 2.5.
  for (int k = 0; k < 5; ++k) EXPECT_FLOAT_EQ(curve[k], 1.0f) << k;
  // A bin's own count belongs to its fraction, so the jump comes at bin 5 itself: 1 + (4 - 1) / 2
  // = 2.5.
  for (int k = 5; k < 16; ++k) EXPECT_FLOAT_EQ(curve[k], 2.5f) << k;
}

TEST(ToneCurve, IntegrationRisesFromZeroToOne) {
  UlwParams p;
  p.tableSize = 11;
  p.gtValue = 0.0f;
  // A constant curve integrates to a straight line; eleven entries make ten intervals, so entry k
  // becomes k / 10.
  std::vector<float> curve(11, 1.0f), copy(11);
  integrateToneCurve(curve.data(), p, copy.data());
  for (int k = 0; k < 11; ++k) EXPECT_NEAR(curve[k], k / 10.0f, 1e-6) << k;
}

TEST(ToneCurve, AnchorMovesOffBinZeroWhereTheIntegratedCurveIsZero) {
  const float histogram[4] = {3.0f, 0.0f, 1.0f, 0.0f};
  const float curve[4] = {0.0f, 0.2f, 0.6f, 1.0f};
  // Bin 0 is the first occupied one, but the curve is 0 there, so the anchor moves up to bin 1
  // although that bin is empty. If the curve has no value above 0, the result is -1.
  EXPECT_EQ(toneCurveAnchor(histogram, curve, 4), 1);
  const float later[4] = {0.0f, 0.0f, 2.0f, 0.0f};
  EXPECT_EQ(toneCurveAnchor(later, curve, 4), 2);
  const float flat[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  EXPECT_EQ(toneCurveAnchor(histogram, flat, 4), -1);
}

}  // namespace
}  // namespace shadow
}  // namespace morv
