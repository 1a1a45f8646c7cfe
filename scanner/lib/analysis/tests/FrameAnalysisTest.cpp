#include "FrameAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "TestImage.h"

namespace tvx::analysis {
namespace {

using testing::TestImage;

// Reference lines: a level line of constant samples and a flat profile line
// (profile ratio 1).
struct Lines {
  TestImage level;
  TestImage profile;
  Lines(uint32_t levelValue, int bytes, uint32_t levelG = ~0u, uint32_t levelB = ~0u)
      : level(64, 1, 3, bytes), profile(64, 1, 3, bytes) {
    level.FillChannel(0, 0, 0, 64, 1, levelValue);
    level.FillChannel(1, 0, 0, 64, 1, levelG == ~0u ? levelValue : levelG);
    level.FillChannel(2, 0, 0, 64, 1, levelB == ~0u ? levelValue : levelB);
    profile.FillAll(1000);
  }
  void Into(FrameAnalysisInput* in) const {
    for (int c = 0; c < 3; ++c) {
      in->levelLine[c] = level.Plane(c);
      in->profileLine[c] = profile.Plane(c);
    }
  }
};

// Results filled with a value no stage writes, to see which were touched.
void Sentinel(FrameAnalysisResult results[7]) {
  for (int i = 0; i < 7; ++i) {
    results[i] = FrameAnalysisResult{};
    results[i].gain[0] = results[i].gain[1] = results[i].gain[2] = -5.0;
  }
}

TEST(AnalyseFrames, OtherFilmKindsFailWithoutTouchingAResult) {
  TestImage img(64, 64, 3, 1);
  img.FillAll(100);
  const AnalysisFrame f = img.Frame();
  const AnalysisFrame* frames[7] = {nullptr, &f, &f, &f, &f, &f, &f};
  const Lines lines(10, 1);
  for (int32_t kind : {9, 256, 512, 0}) {
    FrameAnalysisInput in;
    lines.Into(&in);
    in.filmKind = kind;
    FrameAnalysisResult results[7];
    Sentinel(results);
    EXPECT_EQ(AnalyseFrames(&in, frames, results), -1) << kind;
    for (int i = 0; i < 7; ++i) EXPECT_EQ(results[i].gain[0], -5.0) << kind;
  }
}

TEST(AnalyseFrames, OnlyPresentSlotsAreAnalysed) {
  TestImage img(80, 80, 3, 1);  // 10 blocks: the whole-frame grid needs 9
  img.FillAll(200);
  const AnalysisFrame f = img.Frame();
  const AnalysisFrame* frames[7] = {&f, nullptr, &f, nullptr, nullptr, &f, nullptr};
  const Lines lines(10, 1);
  FrameAnalysisInput in;
  lines.Into(&in);
  in.filmKind = kFilmColourPositive;
  FrameAnalysisResult results[7];
  Sentinel(results);
  ASSERT_EQ(AnalyseFrames(&in, frames, results), 0);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(results[i].gain[0] == -5.0, i != 2 && i != 5) << i;
}

TEST(AnalyseFrame, RefusesSmallOrOutsideRegionsAndZeroDenominators) {
  TestImage img(96, 96, 3, 1);
  img.FillAll(200);
  const Lines lines(10, 1);
  FrameAnalysisInput in;
  lines.Into(&in);
  in.filmKind = kFilmColourPositive;
  FrameAnalysisResult r;
  const struct {
    AnalysisRegion region;
    int rc;
  } cases[] = {{{0, 0, 96, 96}, 0},  {{0, 0, 31, 96}, -1}, {{0, 0, 96, 31}, -1},
               {{70, 0, 32, 96}, -1}, {{0, 70, 96, 32}, -1}, {{32, 32, 32, 32}, 0}};
  for (const auto& c : cases) {
    AnalysisFrame f = img.Frame();
    f.region = c.region;
    EXPECT_EQ(AnalyseFrame(&in, f, &r, 0), c.rc) << c.region.x << "," << c.region.width;
  }
  // A black frame read with a black level line: highlight + reference = 0.
  TestImage black(96, 96, 3, 1);
  const Lines zero(0, 1);
  zero.Into(&in);
  for (int32_t kind : {kFilmColourPositive, kFilmMonoNegative, kFilmColourNegative}) {
    in.filmKind = kind;
    EXPECT_EQ(AnalyseFrame(&in, black.Frame(), &r, 0), -1) << kind;
  }
}

TEST(AnalysePositive, TheBrightestChannelSetsOneGainUnlessPerChannel) {
  TestImage img(80, 80, 3, 1);
  img.FillChannel(0, 0, 0, 80, 80, 200);
  img.FillChannel(1, 0, 0, 80, 80, 200);
  img.FillChannel(2, 0, 0, 80, 80, 100);
  const Lines lines(10, 1, 20, 5);  // M = 40, 80, 20 on the 10-bit scale
  FrameAnalysisInput in;
  lines.Into(&in);
  in.filmKind = kFilmColourPositive;
  FrameAnalysisResult r;
  ASSERT_EQ(AnalyseFrame(&in, img.Frame(), &r, 0), 0);
  for (double g : r.gain) EXPECT_DOUBLE_EQ(g, 295.0 / 240.0);  // R, not G, on a tie
  in.perChannelPositiveGains = 1;
  ASSERT_EQ(AnalyseFrame(&in, img.Frame(), &r, 0), 0);
  EXPECT_DOUBLE_EQ(r.gain[0], 295.0 / 240.0);
  EXPECT_DOUBLE_EQ(r.gain[1], 335.0 / 280.0);
  EXPECT_DOUBLE_EQ(r.gain[2], 275.0 / 120.0);
}

TEST(AnalyseMonoNegative, MidtoneLimitedTo895OnTheTenBitScale) {
  const struct {
    uint32_t base, midtone;
    int16_t expected;
  } cases[] = {{63000, 64000, 895}, {40000, 51200, 800}};
  for (const auto& c : cases) {
    // 16 × 16 blocks, 4 left out on every side: one block at full scale
    // (gain 1), two in the mid-tone band, the rest at the base level.
    TestImage img(128, 128, 1, 2);
    img.FillAll(c.base);
    img.Fill(48, 48, 56, 56, 65535);
    img.Fill(64, 64, 80, 72, c.midtone);
    const Lines lines(0, 2);
    FrameAnalysisInput in;
    lines.Into(&in);
    in.filmKind = kFilmMonoNegative;
    FrameAnalysisResult r;
    ASSERT_EQ(AnalyseFrame(&in, img.Frame(), &r, 0), 0);
    for (int ch = 0; ch < 3; ++ch) {
      EXPECT_DOUBLE_EQ(r.gain[ch], 1.0);
      EXPECT_EQ(r.levels[ch].midtone, c.expected) << c.midtone;
      EXPECT_EQ(r.levels[ch].reference, 0);
    }
  }
}

TEST(AnalyseColourNegative, ASaturatedThinEndTakesTheHistogramGains) {
  // R: half the frame at 255 (unusable thin end), half at 50; G 40; B 60.
  TestImage img(100, 100, 3, 1);
  img.FillChannel(0, 0, 0, 50, 100, 255);
  img.FillChannel(0, 50, 0, 100, 100, 50);
  img.FillChannel(1, 0, 0, 100, 100, 40);
  img.FillChannel(2, 0, 0, 100, 100, 60);
  const Lines lines(0, 1);
  FrameAnalysisInput in;
  lines.Into(&in);
  in.filmKind = kFilmColourNegative;
  FrameAnalysisResult r;
  ASSERT_EQ(AnalyseFrame(&in, img.Frame(), &r, 0), 0);
  // 96 / log-average level, rescaled so that G meets its measured gain
  // 255 / 40.
  EXPECT_NEAR(r.gain[0], 255.0 / 50, 1e-9);
  EXPECT_NEAR(r.gain[1], 255.0 / 40, 1e-9);
  EXPECT_NEAR(r.gain[2], 255.0 / 60, 1e-9);
}

// An extended colour negative alone (no summaries), 16-bit, 256 × 256.
struct ExtendedCase {
  TestImage img{256, 256, 3, 2};
  Lines lines{0, 2};
  FrameAnalysisInput in;
  FrameAnalysisResult results[7];
  ExtendedCase() {
    lines.Into(&in);
    in.filmKind = kFilmColourNegative;
    in.extendedAnalysis = 1;
    in.noSummaries = 1;
    Sentinel(results);
  }
  int Run() {
    const AnalysisFrame f = img.Frame();
    const AnalysisFrame* frames[7] = {nullptr, &f, nullptr, nullptr, nullptr, nullptr, nullptr};
    return AnalyseFrames(&in, frames, results);
  }
};

TEST(AnalyseColourNegative, ExtendedGainsAbove100FallBackToOne) {
  ExtendedCase e;
  e.img.FillChannel(0, 0, 0, 256, 256, 300);
  e.img.FillChannel(1, 0, 0, 256, 256, 30000);
  e.img.FillChannel(2, 0, 0, 256, 256, 28000);
  ASSERT_EQ(e.Run(), 0);
  for (double g : e.results[1].gain) EXPECT_EQ(g, 1.0);
}

TEST(AnalyseColourNegative, UnbelievableFilmBaseLevelsBecomeTheDefaults) {
  const struct {
    uint16_t base[3];
    uint16_t after[3];
  } cases[] = {
      {{20000, 60000, 30000}, {37632, 35840, 34048}},
      {{12799, 40000, 40000}, {37632, 35840, 34048}},
      {{50000, 45000, 40000}, {50000, 45000, 40000}},
  };
  for (const auto& c : cases) {
    ExtendedCase e;
    e.img.FillChannel(0, 0, 0, 256, 256, 30000);
    e.img.FillChannel(1, 0, 0, 256, 256, 25000);
    e.img.FillChannel(2, 0, 0, 256, 256, 20000);
    std::copy(c.base, c.base + 3, e.in.filmBase);
    ASSERT_EQ(e.Run(), 0);
    for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(e.in.filmBase[ch], c.after[ch]) << c.base[0];
  }
}

TEST(AnalyseColourNegative, ExtendedNeedsAllSixFramesForTheGrouping) {
  ExtendedCase e;
  e.img.FillAll(30000);
  e.in.noSummaries = 0;
  EXPECT_EQ(e.Run(), -1);
}

// A colour negative of a grey wedge under an orange mask: each channel is
// its film base times the scene's transmission. The analysis must bring the
// three channels of the wedge close together.
void MaskedWedge(TestImage* img, const double base[3]) {
  for (uint32_t y = 0; y < img->height(); ++y)
    for (uint32_t x = 0; x < img->width(); ++x) {
      // Densities 0.1 .. 1.6 across the frame, a bright patch in one corner.
      const double density = 0.1 + 1.5 * x / img->width();
      for (int c = 0; c < 3; ++c)
        img->Set(x, y, c, uint32_t(base[c] * std::pow(10.0, -density * 0.6)));
    }
}

TEST(AnalyseColourNegative, GainsUndoTheOrangeMask) {
  const double base[3] = {60000, 38000, 24000};
  for (uint8_t extended : {0, 1}) {
    ExtendedCase e;
    e.in.extendedAnalysis = extended;
    MaskedWedge(&e.img, base);
    ASSERT_EQ(e.Run(), 0);
    const double* g = e.results[1].gain;
    std::printf("mask %s: gains %.3f %.3f %.3f, balanced %.0f %.0f %.0f\n",
                extended ? "extended" : "basic", g[0], g[1], g[2], base[0] * g[0],
                base[1] * g[1], base[2] * g[2]);
    // The basic balance trusts a strong B gain only as far as 1.2 × G's
    // when its shape scores are low, as they are for this wedge; the extended
    // one balances on the density model.
    if (extended)
      for (int c : {0, 2}) EXPECT_NEAR(base[c] * g[c] / (base[1] * g[1]), 1.0, 0.02);
    else
      EXPECT_LE(g[2], 1.2 * g[1] + 1e-12);
  }
}

}  // namespace
}  // namespace tvx::analysis
