#include "DensityToneCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "ToneParams.h"
#include "ToneTables.h"

namespace tvx::analysis {
namespace {

using testing::ToneParams;

// One channel's curve with equal input and output codes, entry by entry.
std::vector<uint32_t> Curve(const ChannelToneParams& p, int32_t code, int channel = kGreen) {
  std::vector<uint16_t> t(kTableEntries16);
  const ToneTableRef ref{t.data(), code, code};
  DensityCurveContext context;
  EXPECT_EQ(BuildDensityToneCurve(ref, p, channel, TVX_MODEL_CODE_PTZ8, &context), 0);
  const ToneTableView v(ref);
  std::vector<uint32_t> entries(v.maxInput() + 1);
  for (uint32_t i = 0; i < entries.size(); ++i) entries[i] = v[i];
  return entries;
}

TEST(DensityToneCurve, GreyReferenceIsHeldBetweenTenAndOneHundredFifty) {
  for (int32_t code : {kDepth8, kDepth16}) {
    EXPECT_EQ(Curve(ToneParams(5, 30, 255, kCurveOwnRatio, 0.5), code),
              Curve(ToneParams(10, 30, 255, kCurveOwnRatio, 0.5), code));
    EXPECT_EQ(Curve(ToneParams(200, 30, 255, kCurveOwnRatio, 0.5), code),
              Curve(ToneParams(150, 30, 255, kCurveOwnRatio, 0.5), code));
    EXPECT_NE(Curve(ToneParams(100, 30, 255, kCurveOwnRatio, 0.5), code),
              Curve(ToneParams(150, 30, 255, kCurveOwnRatio, 0.5), code));
  }
}

TEST(DensityToneCurve, TheGreyReferenceLandsOnTheGreyTarget) {
  // Without white correction (R = 1) the raw grey level b maps to the linear
  // output 70 / 255, encoded: ((70/255 − C)^(1/2.2)) × 255.
  const ChannelToneParams p = ToneParams(96, 30, 0, kCurveOwnRatio, 0.0);
  DensityCurveContext context;
  DensityCurvePlan plan;
  ASSERT_EQ(PlanDensityToneCurve(kDepth8, kDepth8, p, kGreen, 13, &context, &plan), 0);
  EXPECT_EQ(plan.whiteRatio, 1.0);
  const double c = 0.02 - std::pow(0.1, 2.2);
  const uint32_t grey = uint32_t(std::pow(70.0 / 255 - c, 1 / 2.2) * 255);
  EXPECT_EQ(DensityCurveEntry(plan, 96), grey);
  // The end smoothing, a spline through every 40th entry, moves it a little.
  const std::vector<uint32_t> t = Curve(p, kDepth8);
  EXPECT_NEAR(t[96], grey, 4.0);
  // The density curve falls from white at the densest levels to black.
  EXPECT_EQ(t[0], 255u);
  EXPECT_EQ(t[255], 0u);
  for (uint32_t i = 1; i < 256; ++i) EXPECT_LE(t[i], t[i - 1]) << i;
}

TEST(DensityWhiteRatio, GreenSetsWhatRedAndBlueRead) {
  DensityCurveContext ctx;
  // Kind 4: G's highlight value P = 180.6 gives Q = 180 and R = 1; an R call
  // whose own P is 200 gets 180 / 200.
  EXPECT_EQ(DensityWhiteRatio(kCurveGreenHighlight, kGreen, 180.6, 255, 0.5, &ctx), 1.0);
  EXPECT_EQ(ctx.referenceWhite, 180.0);
  EXPECT_DOUBLE_EQ(DensityWhiteRatio(kCurveGreenHighlight, kRed, 200.0, 255, 0.5, &ctx), 0.9);
  // Kind 0: R and B keep G's ratio, whatever their own P.
  EXPECT_DOUBLE_EQ(DensityWhiteRatio(kCurveGreenRatio, kGreen, 200.0, 240.0, 0.5, &ctx), 1.1);
  EXPECT_DOUBLE_EQ(DensityWhiteRatio(kCurveGreenRatio, kBlue, 100.0, 255.0, 1.0, &ctx), 1.1);
  // Kind 1: above P the corrected white N = 220 is reached by all three...
  EXPECT_DOUBLE_EQ(DensityWhiteRatio(kCurveCorrectedGreenWhite, kGreen, 200.0, 240.0, 0.5, &ctx),
                   1.1);
  EXPECT_EQ(ctx.referenceWhite, 220.0);
  EXPECT_DOUBLE_EQ(DensityWhiteRatio(kCurveCorrectedGreenWhite, kBlue, 176.0, 0.0, 0.0, &ctx),
                   1.25);
  // ...and below P the white is P itself (truncated), ratio 1.
  EXPECT_EQ(DensityWhiteRatio(kCurveCorrectedGreenWhite, kGreen, 230.7, 200.0, 0.5, &ctx), 1.0);
  EXPECT_EQ(ctx.referenceWhite, 230.0);
  // Kind 3: each call its own ratio; the context is left alone.
  EXPECT_DOUBLE_EQ(DensityWhiteRatio(kCurveOwnRatio, kRed, 100.0, 200.0, 0.25, &ctx), 1.25);
  EXPECT_EQ(ctx.referenceWhite, 230.0);
}

TEST(DensityToneOutput, TheToeMeetsTheGammaPiece) {
  for (double mO : {255.0, 65535.0}) {
    for (double r : {1.0, 0.8}) {
      const double toe = 0.02 * mO;
      EXPECT_NEAR(DensityToneOutput(toe, mO, r), 0.1 * mO * r, 1e-9 * mO);
      EXPECT_NEAR(DensityToneOutput(std::nextafter(toe, 0.0), mO, r), 0.1 * mO * r, 1e-9 * mO);
      EXPECT_EQ(DensityToneOutput(toe / 2, mO, r), 5.0 * r * toe / 2);
    }
  }
}

// The table's levels take the gamma encoding's root by Newton steps; they
// must be the levels of the plain pow form, entry for entry.
TEST(DensityCurveLevels, EqualThePowFormEntryForEntry) {
  std::mt19937 rng(126);
  std::vector<uint16_t> t(kTableEntries16);
  for (int n = 0; n < 60; ++n) {
    const int32_t code = n % 3 == 0 ? kDepth8 : kDepth16;
    const ChannelToneParams p =
        ToneParams(uint16_t(10 + rng() % 141), uint16_t(rng() % 120), n % 2 ? 255 : 240,
                   uint8_t(n % 2 ? kCurveOwnRatio : kCurveGreenRatio), (rng() % 101) / 100.0,
                   int16_t(int(rng() % 41) - 20));
    DensityCurveContext context;
    DensityCurvePlan plan;
    ASSERT_EQ(PlanDensityToneCurve(code, code, p, kGreen, 13, &context, &plan), 0);
    const ToneTableRef ref{t.data(), code, code};
    ASSERT_EQ(DensityCurveLevels(plan, ref), 0);
    const ToneTableView v(ref);
    for (uint32_t i = 0; i <= v.maxInput(); ++i)
      ASSERT_EQ(v[i], DensityCurveEntry(plan, i)) << "set " << n << " entry " << i;
  }
}

TEST(SmoothDensityEnds, ATableThatIsSaturatedThroughoutIsSampledFromEntryOne) {
  std::vector<uint8_t> t(256, 255);
  ASSERT_EQ(SmoothDensityEnds({t.data(), 0, 0}), 0);
  // Samples at 1, 21, 41, 81, ..., 241: the spline through them is flat
  // white; from the last sample on the entries are 0.
  for (int i = 0; i < 241; ++i) ASSERT_EQ(t[i], 255) << i;
  for (int i = 241; i < 256; ++i) ASSERT_EQ(t[i], 0) << i;
}

TEST(SmoothDensityEnds, ATableStartingBelowSaturationIsLeftAlone) {
  std::vector<uint8_t> t(256);
  for (int i = 0; i < 256; ++i) t[i] = uint8_t(254 - i / 2);
  const std::vector<uint8_t> before = t;
  ASSERT_EQ(SmoothDensityEnds({t.data(), 0, 0}), 0);
  EXPECT_EQ(t, before);
}

TEST(SmoothDensityEnds, SamplesUpToTheZeroEndAndNothingOutsideTheRange) {
  // Saturated to 50, straight down to 0 at 200, then 0: samples at 50, 70, 90,
  // 130, 170, and the end sample 200 in place of 210.
  std::vector<uint8_t> t(256, 0);
  for (int i = 0; i < 200; ++i) t[i] = uint8_t(i < 50 ? 255 : 255 * (200 - i) / 150);
  ASSERT_EQ(SmoothDensityEnds({t.data(), 0, 0}), 0);
  for (int i = 0; i <= 50; ++i) ASSERT_EQ(t[i], 255) << i;
  for (int i = 50; i < 200; ++i) EXPECT_NEAR(t[i], 255.0 * (200 - i) / 150, 2.0) << i;
  for (int i = 200; i < 256; ++i) ASSERT_EQ(t[i], 0) << i;
  for (int i = 1; i < 256; ++i) ASSERT_LE(t[i], t[i - 1]) << i;
}

TEST(SmoothDensityEnds, AnOvershootingSplineIsHeldAtTheSaturatedValue) {
  // Samples (100, 255), (120, 250), (140, 0): the first interval's cubic
  // rises to about 268 between them, which a byte entry would wrap to 12.
  for (int32_t code : {kDepth8, kDepth16}) {
    std::vector<uint16_t> wide(kTableEntries16, 0);
    std::vector<uint8_t> narrow(256, 0);
    const ToneTableRef ref{code == kDepth8 ? static_cast<void*>(narrow.data()) : wide.data(), code,
                           code};
    const ToneTableView t(ref);
    const uint32_t mO = t.maxOutput();
    const uint32_t s0 = code == kDepth8 ? 100 : 30000, step = code == kDepth8 ? 20 : 5000;
    for (uint32_t i = 0; i < s0 + 2 * step; ++i) t.Set(i, i <= s0 ? mO : mO * 250 / 255);
    ASSERT_EQ(SmoothDensityEnds(ref), 0);
    for (uint32_t i = s0; i < s0 + step; ++i) ASSERT_GE(t[i], mO * 250 / 255) << code << " " << i;
    EXPECT_EQ(t[s0 + step / 2], mO);
    for (uint32_t i = s0 + 2 * step; i <= t.maxInput(); ++i) ASSERT_EQ(t[i], 0u) << i;
  }
}

TEST(SmoothDensityEnds, AnOutputBelowSixteenBitsIsSmoothedFromItsOwnMaximum) {
  // 16-bit input, 12-bit output in 16-bit entries: saturated (4095) to
  // 30,000, a step at 2000, zero from 40,000. The samples 30,000, 35,000 and
  // 40,000 round the step off; compared with the input maximum instead, no
  // entry would count as saturated and the step would stay.
  std::vector<uint16_t> t(kTableEntries16, 0);
  for (uint32_t i = 0; i < 40000; ++i) t[i] = i <= 30000 ? 4095 : 2000;
  ASSERT_EQ(SmoothDensityEnds({t.data(), 4, 2}), 0);
  EXPECT_EQ(t[30000], 4095);
  EXPECT_LT(t[37500], 1500);
  EXPECT_GT(t[32500], 2500);
  for (uint32_t i = 0; i < kTableEntries16; ++i) ASSERT_LE(t[i], 4095) << i;
}

// A sweep over curve kinds, grey references, highlights, white limits,
// offsets and strengths, built G, R, B as a frame builds them, at every depth
// pair the tables come in: no entry above the output maximum (the 10-, 12-
// and 14-bit outputs sit in 16-bit entries, so an overshoot shows).
TEST(DensityToneCurve, NoEntryLeavesTheOutputRangeAcrossASweep) {
  std::mt19937 rng(26);
  const int32_t depths[][2] = {{0, 0}, {4, 4}, {4, 1}, {4, 2}, {4, 3}, {2, 2}, {1, 1}};
  const uint8_t kinds[] = {kCurveGreenRatio, kCurveCorrectedGreenWhite, kCurveOwnRatio,
                           kCurveGreenHighlight};
  const uint16_t whites[] = {0, 240, 255};
  std::vector<uint16_t> t(kTableEntries16);
  for (int n = 0; n < 300; ++n) {
    ChannelToneParams p[3];
    const uint8_t kind = kinds[rng() % 4];
    for (int c = 0; c < 3; ++c)
      p[c] = ToneParams(uint16_t(rng() % 256), uint16_t(rng() % 320), whites[rng() % 3], kind,
                    (rng() % 101) / 100.0, c == kGreen ? 0 : int16_t(int(rng() % 121) - 60));
    const auto& d = depths[n % 7];
    DensityCurveContext context;
    for (int c : {kGreen, kRed, kBlue}) {
      const ToneTableRef ref{t.data(), d[0], d[1]};
      ASSERT_EQ(BuildDensityToneCurve(ref, p[c], c, TVX_MODEL_CODE_PTZ8, &context), 0);
      const ToneTableView v(ref);
      for (uint32_t i = 0; i <= v.maxInput(); ++i)
        ASSERT_LE(v[i], v.maxOutput()) << "set " << n << " channel " << c << " entry " << i;
    }
  }
}

TEST(DensityToneCurve, MissingTablesAndUnknownCodesFail) {
  DensityCurveContext context;
  const ChannelToneParams p = ToneParams(100, 30, 255, kCurveOwnRatio, 0.5);
  std::vector<uint16_t> t(kTableEntries16);
  EXPECT_EQ(BuildDensityToneCurve({nullptr, 4, 4}, p, kGreen, 13, &context), -1);
  EXPECT_EQ(BuildDensityToneCurve({t.data(), 4, 5}, p, kGreen, 13, &context), -1);
  EXPECT_EQ(SmoothDensityEnds({nullptr, 0, 0}), -1);
}

TEST(FilmExponent, ByModelCode) {
  const struct {
    int32_t model;
    double gamma;
  } cases[] = {{13, 0.65}, {11, 0.65}, {8, 0.69}, {9, 0.69}, {3, 0.7}, {4, 0.7}, {99, 0.65}};
  for (const auto& c : cases) EXPECT_EQ(FilmExponent(c.model), c.gamma) << c.model;
  EXPECT_EQ(DensityTransmittance(0.0, 0.65), 1.0);
  EXPECT_EQ(DensityTransmittance(-3.0, 0.65), 1.0);
  EXPECT_DOUBLE_EQ(DensityTransmittance(16.0, 0.5), 0.25);
}

}  // namespace
}  // namespace tvx::analysis
