#include "NegativeToneAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "ExtendedToneAnalysis.h"
#include "TestImage.h"

namespace tvx::analysis {
namespace {

using testing::TestImage;

// The working records are large; tests keep them on the heap, zeroed.
template <class T>
std::unique_ptr<T> Zeroed() {
  auto p = std::make_unique<T>();
  std::memset(p.get(), 0, sizeof(T));
  return p;
}

FrameAnalysisResult UnitGains() {
  FrameAnalysisResult r;
  r.gain[0] = r.gain[1] = r.gain[2] = 1.0;
  return r;
}

TEST(CentreHistograms, DenseUnbalancedPixelsAreLeftOutAndGiveLevel80) {
  const struct {
    uint32_t r, g, b;
    double expected;  // -1: the channel's own level
  } cases[] = {
      {10, 10, 30, 80.0},   // R − B and G − B negative: excluded
      {10, 20, 40, 80.0},   // all below 31, differences negative
      {10, 10, 0, -1},      // R − B = 10 lies in 0..14: counted
      {40, 10, 200, -1},    // R above 30: counted
  };
  for (const auto& c : cases) {
    TestImage img(50, 40, 3, 1);
    for (uint32_t y = 0; y < 40; ++y)
      for (uint32_t x = 0; x < 50; ++x) {
        img.Set(x, y, 0, c.r);
        img.Set(x, y, 1, c.g);
        img.Set(x, y, 2, c.b);
      }
    auto hs = Zeroed<CentreHistograms>();
    double level[3];
    BuildCentreHistograms(img.Frame(), level, hs.get());
    if (c.expected > 0) {
      for (double l : level) EXPECT_EQ(l, c.expected) << c.r << "," << c.g << "," << c.b;
    } else {
      // A channel at 0 has no bin in 1..254: all three fall back to 80.
      const bool anyZero = c.r == 0 || c.g == 0 || c.b == 0;
      EXPECT_NEAR(level[0], anyZero ? 80.0 : double(c.r), 1e-9);
      EXPECT_NEAR(level[1], anyZero ? 80.0 : double(c.g), 1e-9);
    }
  }
}

TEST(CentreHistograms, OnlyTheCentralAreaCounts) {
  // A 100 × 50 frame: 10 columns and 5 rows are left out on every side.
  TestImage img(100, 50, 3, 1);
  img.FillAll(200);
  img.Fill(10, 5, 90, 45, 100);
  auto hs = Zeroed<CentreHistograms>();
  double level[3];
  BuildCentreHistograms(img.Frame(), level, hs.get());
  EXPECT_EQ(hs->total[1], 80u * 40u);
  EXPECT_EQ(hs->histogram[1][100], 80u * 40u);
  EXPECT_NEAR(level[1], 100.0, 1e-9);
}

// A frame whose three channels carry the same ramp of levels 20..239.
TestImage RampFrame(int shiftB = 0) {
  TestImage img(220, 60, 3, 1);
  for (uint32_t y = 0; y < 60; ++y)
    for (uint32_t x = 0; x < 220; ++x) {
      img.Set(x, y, 0, 20 + x);
      img.Set(x, y, 1, 20 + x);
      img.Set(x, y, 2, std::min<uint32_t>(254, 20 + x + shiftB));
    }
  return img;
}

TEST(ShapeScores, IdenticalChannelsScoreOneAndAFarChannelLess) {
  auto hs = Zeroed<CentreHistograms>();
  double level[3];
  BuildCentreHistograms(RampFrame().Frame(), level, hs.get());
  EXPECT_NEAR(ScoreLowEndMatch(*hs), 1.0, 1e-12);
  EXPECT_NEAR(ScoreHighEndMatch(*hs), 1.0, 1e-12);
  EXPECT_NEAR(ScoreHighEndOverlap(*hs), 2.0, 1e-12);  // each pair overlaps whole

  BuildCentreHistograms(RampFrame(40).Frame(), level, hs.get());
  const double low = ScoreLowEndMatch(*hs), high = ScoreHighEndMatch(*hs);
  EXPECT_GE(low, 0.0);
  EXPECT_LT(low, 1.0);
  EXPECT_GE(high, 0.0);
  EXPECT_LT(high, 1.0);
}

TEST(ShapeScores, MoreThanAThirtiethAtTheTopIsUnusable) {
  // 48 central rows × 176 central columns: a thirtieth is 281 pixels.
  const struct {
    uint32_t columns;
    bool unusable;
  } cases[] = {{5, false}, {6, true}, {8, true}};
  for (const auto& c : cases) {
    TestImage img = RampFrame();
    img.FillChannel(2, 0, 0, 22 + c.columns, 60, 255);
    auto hs = Zeroed<CentreHistograms>();
    double level[3];
    BuildCentreHistograms(img.Frame(), level, hs.get());
    EXPECT_EQ(ScoreHighEndMatch(*hs) == -999.0, c.unusable) << c.columns;
    EXPECT_EQ(ScoreHighEndOverlap(*hs) == -999.0, c.unusable) << c.columns;
  }
}

TEST(NearGreyWindows, ModelsWithAndWithoutATable) {
  const struct {
    int32_t model;
    int rc;
    double darkYHigh;
  } cases[] = {{13, 0, 0.37}, {8, 0, 0.37}, {9, 0, 0.37}, {11, 0, 0.37},
               {3, 0, 0.35},  {4, 0, 0.35}, {5, -1, 0},   {0, -1, 0}};
  for (const auto& c : cases) {
    NearGreyWindows w{};
    ASSERT_EQ(GetNearGreyWindows(&w, c.model), c.rc) << c.model;
    if (c.rc == 0) {
      EXPECT_EQ(w.darkYHigh, c.darkYHigh);
      EXPECT_EQ(w.darkOffset, 20);
      EXPECT_EQ(w.brightSumHigh, 0.7);
    }
  }
}

TEST(ToneHistograms, RefusesPlanesOfDifferentSizeAndUnknownModels) {
  TestImage a(64, 64, 3, 1), b(64, 60, 1, 1);
  a.FillAll(100);
  AnalysisFrame f = a.Frame();
  auto work = Zeroed<ToneWork>();
  EXPECT_EQ(BuildToneHistograms(work.get(), f, UnitGains(), 13), 0);
  EXPECT_EQ(BuildToneHistograms(work.get(), f, UnitGains(), 7), -1);
  f.planes[2] = b.Plane(0);
  EXPECT_EQ(BuildToneHistograms(work.get(), f, UnitGains(), 13), -1);
  uint16_t base[3] = {37632, 35840, 34048}, means[3] = {30000, 30000, 30000};
  EXPECT_EQ(BuildToneStatistics(work.get(), f, UnitGains(), 13, base, means, 0), -1);
}

TEST(ToneHistograms, LowBinsClearedWhenFewerThanHalfAreCounted) {
  for (uint32_t zeroRows : {30u, 20u}) {  // 60 % and 40 % of the 50 rows inside the margins
    TestImage img(100, 62, 3, 1);
    img.FillAll(3);
    img.Fill(0, 6, 100, 6 + zeroRows, 0);  // a level 0 in every channel: not counted
    auto work = Zeroed<ToneWork>();
    ASSERT_EQ(BuildToneHistograms(work.get(), img.Frame(), UnitGains(), 13), 0);
    const bool cleared = uint64_t(work->counted) * 2 < work->framePixels;
    EXPECT_EQ(cleared, zeroRows == 30u);
    EXPECT_EQ(work->channel[1].histogram[3] == 0, cleared);
  }
}

TEST(ToneHistograms, GainsScaleTheLevelsAndStatisticsFollow) {
  // Levels 40 and 80 across the frame, gained by 2: 80 and 160.
  TestImage img(100, 100, 3, 2);
  img.FillAll(40 * 256);
  img.Fill(50, 0, 100, 100, 80 * 256);
  FrameAnalysisResult r = UnitGains();
  r.gain[0] = r.gain[1] = r.gain[2] = 2.0;
  auto work = Zeroed<ToneWork>();
  ASSERT_EQ(BuildToneHistograms(work.get(), img.Frame(), r, 13), 0);
  const ChannelToneStatistics& g = work->channel[1];
  EXPECT_EQ(work->counted, 80u * 80u);
  EXPECT_EQ(g.histogram[80], 40u * 80u);
  EXPECT_EQ(g.histogram[160], 40u * 80u);
  EXPECT_EQ(g.peak, 80);  // the first of equal highest bins
  EXPECT_EQ(g.low1, 80);
  EXPECT_EQ(g.high1, 160);
  EXPECT_EQ(g.mean, 120);
  EXPECT_EQ(g.mid, 120);
}

// A ToneWork whose statistics are set by hand.
std::unique_ptr<ToneWork> ShapedWork(int lowMean, int meanLevel, int low5, int high15,
                                     uint32_t counted, uint32_t nearGrey) {
  auto w = Zeroed<ToneWork>();
  w->counted = counted;
  w->nearGreyPixels = nearGrey;
  w->sigma = 1.0;
  for (auto& s : w->channel) {
    s.lowMean = lowMean;
    s.mean = meanLevel;
    s.low1 = low5;
    s.low5 = low5;
    s.high5 = high15;
    s.high15 = high15;
    s.centreMean = s.outerMean = meanLevel;
    s.nearGreyLow1 = s.nearGreyLow5 = 60;
  }
  for (int c = 0; c < 3; ++c) {
    w->lineSlope[c] = 1.0;
    w->lineOffset[c] = 0.0;
  }
  return w;
}

TEST(ChannelShifts, FewNearGreyPixelsFollowTheLowMeansWithinPlusMinus35) {
  const struct {
    int lowMeanR;
    int16_t expected;
  } cases[] = {{100 + 51, 35}, {100 - 41, -35}, {100 + 21, 20}, {100, 0}};
  for (const auto& c : cases) {
    // 499 of 10000 pixels near grey: p = 0.998; equal overall means: q = 1.
    auto w = ShapedWork(100, 150, 40, 200, 10000, 499);
    w->channel[0].lowMean = c.lowMeanR;
    EstimateChannelShifts(w.get());
    EXPECT_EQ(w->shiftR, c.expected) << c.lowMeanR;
    EXPECT_EQ(w->shiftB, 0);
  }
}

TEST(ChannelToneParams, GreyReferenceAbove100IsCappedForAllThree) {
  TestImage img(64, 64, 3, 1);
  img.FillAll(100);
  const AnalysisFrame f = img.Frame();
  const struct {
    int lowMean;
    uint16_t expected;
  } cases[] = {{130, 100}, {90, 90}};
  for (const auto& c : cases) {
    // κ = (255 − 150) / 160 lies in 0.55..0.73: the grey reference is L.
    auto w = ShapedWork(c.lowMean, 150, 40, 200, 10000, 5000);
    ChannelToneParams tone[3] = {};
    DeriveChannelToneParams(w.get(), tone, f, 0, 0, 64, 64, UnitGains());
    for (const auto& t : tone) {
      EXPECT_EQ(t.greyReference, c.expected);
      EXPECT_EQ(t.greyTarget, 70);
      EXPECT_EQ(t.curveKind, kCurveCorrectedGreenWhite);
      EXPECT_EQ(t.whiteLimit, 255);
    }
  }
}

TEST(ChannelToneParams, ARegionSmallerThanTheFrameGetsKind4WithTheRegionsMean) {
  TestImage img(64, 64, 3, 1);
  img.FillAll(100);
  img.FillChannel(0, 0, 0, 32, 32, 40);
  img.FillChannel(2, 0, 0, 32, 32, 70);
  const AnalysisFrame f = img.Frame();
  auto w = ShapedWork(130, 150, 40, 200, 10000, 5000);
  ChannelToneParams tone[3] = {};
  FrameAnalysisResult r = UnitGains();
  r.gain[1] = 0.5;  // G 100 → 50: region mean (40 + 50 + 70) / 3
  DeriveChannelToneParams(w.get(), tone, f, 0, 0, 32, 32, r);
  for (const auto& t : tone) {
    EXPECT_EQ(t.curveKind, kCurveGreenHighlight);
    EXPECT_EQ(t.greyReference, 53);
    EXPECT_EQ(t.whiteLimit, 0);
  }
  auto we = ShapedWork(130, 150, 40, 200, 10000, 5000);
  ChannelToneParams ext[3] = {};
  const uint16_t base[3] = {37632, 35840, 34048}, means[3] = {};
  DeriveToneParams(we.get(), ext, f, 0, 0, 32, 32, r, base, 0.0, means, 0);
  for (const auto& t : ext) {
    EXPECT_EQ(t.curveKind, kCurveGreenHighlight);
    EXPECT_EQ(t.greyReference, 53);
  }
}

TEST(ExtendedToneParams, GreenHighlightAbove40IsCompressed) {
  TestImage img(64, 64, 3, 1);
  img.FillAll(100);
  const struct {
    int low;
    uint16_t expected;
  } cases[] = {{83, 62}, {40, 40}, {39, 39}, {126, 84}};
  for (const auto& c : cases) {
    auto w = ShapedWork(100, 150, c.low, 200, 10000, 5000);
    ChannelToneParams tone[3] = {};
    const uint16_t base[3] = {37632, 35840, 34048}, means[3] = {};
    DeriveToneParams(w.get(), tone, img.Frame(), 0, 0, 64, 64, UnitGains(), base, 0.0, means, 0);
    EXPECT_EQ(tone[1].highlightReference, c.expected) << c.low;
    EXPECT_EQ(tone[1].strength, 1.0);
  }
}

TEST(ExtendedToneStatistics, NoStrictGreyPixelGivesKeyLevelsOfOne) {
  TestImage img(64, 64, 3, 1);
  for (uint32_t y = 0; y < 64; ++y)
    for (uint32_t x = 0; x < 64; ++x) {
      img.Set(x, y, 0, 240);  // strongly coloured: never strict grey
      img.Set(x, y, 1, 30);
      img.Set(x, y, 2, 120);
    }
  auto w = Zeroed<ToneWork>();
  const uint16_t base[3] = {37632, 35840, 34048}, means[3] = {30000, 30000, 30000};
  ASSERT_EQ(BuildToneStatistics(w.get(), img.Frame(), UnitGains(), 13, base, means, 0), 0);
  EXPECT_EQ(w->strictGreyPixels, 0u);
  EXPECT_EQ(w->logLevel[1], 0.0);
}

TEST(ExtendedToneStatistics, GreyWindowsBlendWithTheWeight) {
  GreyWindows g;
  BuildGreyWindows(&g, 0.0);
  EXPECT_DOUBLE_EQ(g.aLow, 0.331);
  EXPECT_DOUBLE_EQ(g.aHigh, 0.335);
  BuildGreyWindows(&g, 1.0);
  EXPECT_DOUBLE_EQ(g.aLow, 0.281);
  EXPECT_DOUBLE_EQ(g.aHigh, 0.385);
  EXPECT_DOUBLE_EQ(g.brightHigh, 0.403);
}

// Levels on the 100 × log10 scale: neighbouring levels that land in one
// bin leave the highest one's count (not their sum), and a gap of one or
// two empty bins after a filled one is filled, a longer one not.
TEST(ExtendedToneStatistics, TheLogHistogramKeepsTheLastLevelOfABinAndFillsShortGaps) {
  uint32_t levels[kLevels];
  for (int i = 0; i < kLevels; ++i) levels[i] = 1000 + uint32_t(i);
  uint32_t bins[kLevels] = {};
  FoldLogHistogram(levels, bins);
  EXPECT_EQ(bins[0], 1001u) << "levels 0 and 1 land in bin 0: level 1's count";
  EXPECT_EQ(bins[172], 1053u) << "levels 52 and 53 share bin 172";
  EXPECT_EQ(bins[171], 1051u);
  EXPECT_EQ(bins[240], 1254u);
  EXPECT_EQ(bins[241], 1255u) << "level 255 lands in bin 241";
  EXPECT_EQ(bins[242], 0u);

  std::fill(std::begin(levels), std::end(levels), 0u);
  levels[10] = 100;  // bin 100, then nothing up to bin 111: left empty
  levels[13] = 40;   // bin 111, then nothing up to bin 118: left empty
  levels[15] = 30;   // bin 118
  levels[16] = 60;   // bin 120: bin 119 between
  levels[17] = 90;   // bin 123: bins 121 and 122 between
  std::fill(std::begin(bins), std::end(bins), 0u);
  FoldLogHistogram(levels, bins);
  const std::pair<int, uint32_t> expected[] = {{100, 100}, {101, 0}, {110, 0}, {111, 40}, {112, 0},  {117, 0},
                                               {118, 30},  {119, 45}, {120, 60}, {121, 70}, {122, 80}, {123, 90},
                                               {124, 0}};
  for (const auto& [bin, count] : expected) EXPECT_EQ(bins[bin], count) << "bin " << bin;
}

// The channel centres: the mean bin from the last bin below the 1 % point up
// to (not including) the last bin below the 99 % point.
TEST(ExtendedToneStatistics, ToneShiftsAreTheMeanBinsBetweenTheOneAndNinetyNinePercentPoints) {
  auto w = Zeroed<ToneWork>();
  // R: 1 % is reached at bin 100, 99 % at bin 150, which is left out.
  w->channel[0].logNearGrey[100] = 1;
  w->channel[0].logNearGrey[150] = 98;
  w->channel[0].logNearGrey[200] = 1;
  // G: one count in every bin; the range is bins 0 to 250.
  for (uint32_t& bin : w->channel[1].logNearGrey) bin = 1;
  // B: ten bins of ten from bin 200; the range is 199 to 207.
  for (int i = 200; i < 210; ++i) w->channel[2].logNearGrey[i] = 10;
  EstimateToneShifts(w.get());
  EXPECT_EQ(w->logCentre[0], 100);
  EXPECT_EQ(w->logCentre[1], 125);
  EXPECT_EQ(w->logCentre[2], 203) << "16280 / 80, truncated";
  // An empty histogram, and one whose counts all lie in one bin past the
  // range, have no centre.
  auto empty = Zeroed<ToneWork>();
  empty->channel[0].logNearGrey[120] = 5;
  EstimateToneShifts(empty.get());
  EXPECT_EQ(empty->logCentre[0], 0);
  EXPECT_EQ(empty->logCentre[1], 0);
}

}  // namespace
}  // namespace tvx::analysis
