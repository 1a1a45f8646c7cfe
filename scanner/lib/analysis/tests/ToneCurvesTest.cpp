#include "ToneCurves.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "DensityToneCurve.h"
#include "ToneParams.h"
#include "ToneTables.h"

namespace tvx::analysis {
namespace {

// Three tables of one depth pair over one block.
struct LutSet {
  LutSet(int32_t in, int32_t out) : block(3 * kTableEntries16) {
    for (int c = 0; c < 3; ++c) set[c] = ToneTableRef{block.data() + c * kTableEntries16, in, out};
  }
  ToneTableView operator[](int c) const { return ToneTableView(set[c]); }
  std::vector<uint16_t> block;
  ToneTableRef set[3];
};

using testing::ToneParams;

FrameAnalysisResult AnalysedNegative() {
  FrameAnalysisResult r;
  r.tone[0] = ToneParams(96, 30, 255, kCurveGreenRatio, 0.5, 6);
  r.tone[1] = ToneParams(100, 30, 255, kCurveGreenRatio, 0.5);
  r.tone[2] = ToneParams(104, 32, 255, kCurveGreenRatio, 0.5, -5);
  for (LevelQuad& q : r.levels) {
    q.midtone = 400;
    q.reference = 100;
  }
  return r;
}

ToneOptions Options(int32_t kind, uint8_t noAnalysis) {
  ToneOptions o;
  o.filmKind = kind;
  o.noAnalysis = noAnalysis;
  return o;
}

TEST(NegativeCurve, WithoutAnalysisTheDensestLevelsTakeTheFirstKnot) {
  for (int32_t code : {kDepth8, kDepth16}) {
    LutSet lut(code, code);
    ASSERT_EQ(FilmToneCurve(Options(kFilmColourNegative, 1), FrameAnalysisResult(), lut.set), 0);
    const uint32_t mI = lut[0].maxInput(), mO = lut[0].maxOutput();
    // Inputs 0..25 on the 8-bit scale: min(255 k, 255) = 255 for the
    // contrasts 1.4, 1.1 and 1.0; the last input gives 0.
    for (int c = 0; c < 3; ++c) {
      for (uint32_t i = 0; i <= 25 * mI / 255; ++i) ASSERT_EQ(lut[c][i], mO) << c << " " << i;
      EXPECT_LT(lut[c][25 * mI / 255 + 1], mO);
      EXPECT_EQ(lut[c][mI], 0u);
    }
  }
  // A contrast below 1 scales the first knot: 255 × 0.5.
  std::vector<uint8_t> t(256);
  ASSERT_EQ(NegativeCurve({t.data(), 0, 0}, 0.5), 0);
  EXPECT_EQ(t[0], 127);
  EXPECT_EQ(t[25], 127);
  EXPECT_EQ(t[64], uint8_t(161 * 0.5));
}

TEST(NegativeCurve, RedTakesMoreContrastThanGreenAndBlue) {
  LutSet lut(kDepth8, kDepth8);
  ASSERT_EQ(FilmToneCurve(Options(kFilmColourNegative, 1), FrameAnalysisResult(), lut.set), 0);
  EXPECT_EQ(lut[0][64], 225u);  // min(161 × 1.4, 255) = 225.4
  EXPECT_EQ(lut[1][64], 177u);  // 161 × 1.1 = 177.1
  EXPECT_EQ(lut[2][64], 161u);
}

TEST(OutputCurve, NegativesGetTheIdentityPositivesTheKnots) {
  for (int32_t code : {kDepth8, kDepth16}) {
    std::vector<uint16_t> t(kTableEntries16);
    const ToneTableRef ref{t.data(), code, code};
    const ToneTableView v(ref);
    for (int32_t kind : {kFilmColourNegative, kFilmMonoNegative}) {
      ASSERT_EQ(OutputCurve(kind, ref), 0);
      for (uint32_t i = 0; i <= v.maxInput(); ++i) ASSERT_EQ(v[i], i) << kind << " " << i;
    }
    ASSERT_EQ(OutputCurve(kFilmColourPositive, ref), 0);
    EXPECT_EQ(v[0], 0u);
    EXPECT_EQ(v[v.maxInput()], v.maxOutput());
    for (uint32_t i = 1; i <= v.maxInput(); ++i) ASSERT_GE(v[i], v[i - 1]) << i;
  }
  // 16-bit: knot 100 of 4095 at input 1600.39 gives 87 of 4095.
  std::vector<uint16_t> t(kTableEntries16);
  ASSERT_EQ(OutputCurve(kFilmColourPositive, {t.data(), 4, 4}), 0);
  EXPECT_NEAR(t[1600], 87.0 * 65535 / 4095, 3.0);
  EXPECT_EQ(OutputCurve(kFilmColourPositive, {nullptr, 4, 4}), -1);
}

// Every film kind at 8 and 16 bits: the output range, and the direction the
// curve runs in.
TEST(FilmToneCurve, EveryKindStaysInRangeAndRunsOneWay) {
  const struct {
    int32_t kind;
    uint8_t noAnalysis;
    bool rising;
  } kinds[] = {{kFilmColourPositive, 0, true},  {kFilmMonoPositive, 0, true},
               {kFilmColourNegative, 1, false}, {kFilmColourNegative, 0, false},
               {kFilmMonoNegative, 1, false},   {kFilmMonoNegative, 0, false},
               {kFilmExtendedColour, 0, true},  {kFilmExtendedMono, 0, false}};
  const int32_t depths[][2] = {{kDepth8, kDepth8}, {kDepth16, kDepth16}, {kDepth16, 2}};
  for (const auto& k : kinds) {
    for (const auto& d : depths) {
      LutSet lut(d[0], d[1]);
      ASSERT_EQ(FilmToneCurve(Options(k.kind, k.noAnalysis), AnalysedNegative(), lut.set), 0);
      for (int c = 0; c < 3; ++c) {
        const ToneTableView t = lut[c];
        for (uint32_t i = 0; i <= t.maxInput(); ++i) {
          ASSERT_LE(t[i], t.maxOutput()) << k.kind << " " << i;
          if (i == 0) continue;
          if (k.rising) {
            ASSERT_GE(t[i], t[i - 1]) << k.kind << " " << i;
          } else {
            ASSERT_LE(t[i], t[i - 1]) << k.kind << " " << i;
          }
        }
        EXPECT_EQ(t[k.rising ? t.maxInput() : 0], t.maxOutput()) << k.kind;
        EXPECT_EQ(t[k.rising ? 0 : t.maxInput()], 0u) << k.kind;
      }
    }
  }
}

TEST(FilmToneCurve, ExtendedKindsAreStraightLines) {
  LutSet lut(kDepth16, kDepth16);
  ASSERT_EQ(FilmToneCurve(Options(kFilmExtendedColour, 0), FrameAnalysisResult(), lut.set), 0);
  for (uint32_t i = 0; i < kTableEntries16; i += 7) ASSERT_EQ(lut[1][i], i);
  ASSERT_EQ(FilmToneCurve(Options(kFilmExtendedMono, 0), FrameAnalysisResult(), lut.set), 0);
  for (uint32_t i = 0; i < kTableEntries16; i += 7) ASSERT_EQ(lut[2][i], 65535 - i);
  // 8-bit in, 16-bit out: i × 65536 / 256 rising; the inverted line counts
  // input levels straight off the output maximum.
  LutSet wide(kDepth8, kDepth16);
  ASSERT_EQ(FilmToneCurve(Options(kFilmExtendedColour, 0), FrameAnalysisResult(), wide.set), 0);
  EXPECT_EQ(wide[0][255], 255u * 256);
  ASSERT_EQ(FilmToneCurve(Options(kFilmExtendedMono, 0), FrameAnalysisResult(), wide.set), 0);
  EXPECT_EQ(wide[0][255], 65535u - 255);
}

TEST(FilmToneCurve, MonochromeNegativeFollowsItsLevels) {
  LutSet lut(kDepth16, kDepth16);
  FrameAnalysisResult r;
  r.levels[0] = {600, 100, 0, 0};  // a = 600, w = 923
  r.levels[1] = {900, 100, 0, 0};  // above 896: a = 0
  r.levels[2] = {0, 100, 0, 0};
  ASSERT_EQ(FilmToneCurve(Options(kFilmMonoNegative, 0), r, lut.set), 0);
  EXPECT_EQ(lut[0][0], 65535u);
  // Knot (600, 1023 − 512) on the 1023 scale.
  const uint32_t at = uint32_t(600.0 * 65535 / 1023 + 0.5);
  EXPECT_NEAR(lut[0][at], 65535 - 65535.0 / 1023 * 512, 40.0);
  EXPECT_EQ(lut[0][uint32_t(923.0 * 65535 / 1023) + 1], 0u);
  for (uint32_t i = 0; i < kTableEntries16; ++i) ASSERT_EQ(lut[1][i], lut[2][i]) << i;
}

// A measured white below the mid-tone is full white; the tones between it
// and the mid-tone are spread from the mid-tone's level, keeping their order
// and their places between the two; the mid-tone and the shadows keep the
// curve without it. A white at 0, or not below the mid-tone, changes nothing.
TEST(FilmToneCurve, MonochromeNegativeReachesWhiteAtTheFramesWhite) {
  const auto level = [](double tenBit) { return uint32_t(tenBit * 65535 / 1023); };
  LutSet plain(kDepth16, kDepth16), white(kDepth16, kDepth16);
  FrameAnalysisResult r;
  r.levels[0] = {300, 100, 0, 0};
  ASSERT_EQ(FilmToneCurve(Options(kFilmMonoNegative, 0), r, plain.set), 0);
  r.levels[0].white = 150;  // a = 300, the frame's white 150
  r.levels[1] = {300, 100, 300, 0};  // not below the mid-tone: left out
  r.levels[2] = {300, 100, 0, 0};
  ASSERT_EQ(FilmToneCurve(Options(kFilmMonoNegative, 0), r, white.set), 0);
  // The frame's white and anything denser: full white; without it the same
  // level stays grey.
  for (uint32_t i = 0; i <= level(150); i += 97) ASSERT_EQ(white[0][i], 65535u) << i;
  EXPECT_LT(plain[0][level(150)], 65535u * 0.9);
  // Between white and mid-tone: lighter than the plain curve, still falling,
  // each level spread by the same factor from the mid-tone's.
  const double mid = plain[0][level(300)];
  const double spread = (65535 - mid) / (plain[0][level(150)] - mid);
  for (double x : {170.0, 220.0, 280.0}) {
    EXPECT_GT(white[0][level(x)], plain[0][level(x)]) << x;
    EXPECT_GT(white[0][level(x - 15)], white[0][level(x)]) << x;
    EXPECT_NEAR(white[0][level(x)], mid + (plain[0][level(x)] - mid) * spread, 1.0) << x;
  }
  // The mid-tone and beyond: the plain curve.
  for (uint32_t i = level(300); i < kTableEntries16; ++i) ASSERT_EQ(white[0][i], plain[0][i]) << i;
  for (uint32_t i = 0; i < kTableEntries16; ++i) {
    ASSERT_EQ(white[1][i], plain[0][i]) << i;
    ASSERT_EQ(white[2][i], plain[0][i]) << i;
  }
}

TEST(FilmToneCurve, KindsWithoutACurveAndMissingTablesFail) {
  LutSet lut(kDepth16, kDepth16);
  for (int32_t kind : {0, 1024, 7, 0x10005})
    EXPECT_EQ(FilmToneCurve(Options(kind, 0), FrameAnalysisResult(), lut.set), -1) << kind;
  lut.set[2].table = nullptr;
  EXPECT_EQ(FilmToneCurve(Options(kFilmColourPositive, 0), FrameAnalysisResult(), lut.set), -1);
}

// The analysed negative as the rounds describe it: the three density curves
// built in full in every round until all start saturated.
int BuildRoundByRound(const ToneOptions& o, const FrameAnalysisResult& r, const ToneTableRef set[3]) {
  ChannelToneParams params[3] = {r.tone[0], r.tone[1], r.tone[2]};
  DensityCurveContext context;
  const auto build = [&] {
    for (int c : {kGreen, kRed, kBlue})
      BuildDensityToneCurve(set[c], params[c], c, o.modelCode, &context);
  };
  const auto saturated = [&] {
    for (int c = 0; c < 3; ++c)
      if (ToneTableView(set[c])[0] != ToneTableView(set[c]).maxOutput()) return false;
    return true;
  };
  build();
  int rounds = 0;
  for (; rounds < 51 && !saturated(); ++rounds) {
    for (ChannelToneParams& p : params) {
      p.highlightReference += 3;
      p.curveKind = kCurveCorrectedGreenWhite;
    }
    build();
  }
  return rounds;
}

TEST(FilmToneCurve, AnalysedNegativeRaisesHighlightsUntilTheCurvesStartSaturated) {
  FrameAnalysisResult noWhite;  // white limit 0, full strength: R = 0 at first
  for (auto& t : noWhite.tone) t = ToneParams(100, 20, 0, kCurveOwnRatio, 1.0);
  FrameAnalysisResult never;  // never saturated: all 51 rounds
  for (auto& t : never.tone) t = ToneParams(60, 20, 255, kCurveCorrectedGreenWhite, 0.0);
  never.tone[1].channelOffset = -200;
  const struct {
    const FrameAnalysisResult* result;
    int rounds;
  } cases[] = {{&noWhite, 1}, {&never, 51}};
  for (const auto& c : cases) {
    for (int32_t code : {kDepth8, kDepth16}) {
      LutSet fast(code, code), literal(code, code);
      const FrameAnalysisResult before = *c.result;
      ASSERT_EQ(FilmToneCurve(Options(kFilmColourNegative, 0), *c.result, fast.set), 0);
      EXPECT_EQ(std::memcmp(&before, c.result, sizeof before), 0);  // the caller's result
      EXPECT_EQ(BuildRoundByRound(Options(kFilmColourNegative, 0), *c.result, literal.set),
                c.rounds);
      EXPECT_EQ(fast.block, literal.block) << c.rounds << " rounds, code " << code;
    }
  }
  // A frame that starts saturated is built once.
  LutSet fast(kDepth16, kDepth16), literal(kDepth16, kDepth16);
  ASSERT_EQ(FilmToneCurve(Options(kFilmColourNegative, 0), AnalysedNegative(), fast.set), 0);
  EXPECT_EQ(BuildRoundByRound(Options(kFilmColourNegative, 0), AnalysedNegative(), literal.set), 0);
  EXPECT_EQ(fast.block, literal.block);
}

class FrameToneTablesTest : public ::testing::Test {
 protected:
  std::vector<uint16_t> work = std::vector<uint16_t>(kTableEntries16);
  std::vector<uint16_t> block = std::vector<uint16_t>(3 * kTableEntries16);
};

TEST_F(FrameToneTablesTest, SixteenBitSetIsTheOutputCurveOfTheToneCurve) {
  const FrameToneScan scan{false, false, false};
  LutSet lut(kDepth16, kDepth16), tone(kDepth16, kDepth16);
  const ToneOptions o = Options(kFilmColourPositive, 0);
  ASSERT_EQ(BuildFrameToneTables(scan, o, FrameAnalysisResult(), work.data(), block.data(), lut.set),
            0);
  ASSERT_EQ(FilmToneCurve(o, FrameAnalysisResult(), tone.set), 0);
  std::vector<uint16_t> out(kTableEntries16);
  ASSERT_EQ(OutputCurve(o.filmKind, {out.data(), 4, 4}), 0);
  for (int c = 0; c < 3; ++c)
    for (uint32_t v = 0; v < kTableEntries16; ++v) ASSERT_EQ(lut[c][v], out[tone[c][v]]) << v;
}

TEST_F(FrameToneTablesTest, EightBitSetAndTheNegativeComposition) {
  const FrameToneScan scan{false, true, false};
  LutSet lut(kDepth8, kDepth8), tone(kDepth8, kDepth8);
  const ToneOptions o = Options(kFilmColourNegative, 0);
  ASSERT_EQ(BuildFrameToneTables(scan, o, AnalysedNegative(), work.data(), block.data(), lut.set), 0);
  ASSERT_EQ(FilmToneCurve(o, AnalysedNegative(), tone.set), 0);
  // A negative's output curve is the identity: the set is the tone curve.
  for (int c = 0; c < 3; ++c)
    for (uint32_t v = 0; v < 256; ++v) ASSERT_EQ(lut[c][v], tone[c][v]) << v;
}

TEST_F(FrameToneTablesTest, ColourMatchingOnAPositiveTakesOnlyTheOutputCurve) {
  const FrameToneScan scan{true, false, false};
  LutSet lut(kDepth16, kDepth16);
  ASSERT_EQ(BuildFrameToneTables(scan, Options(kFilmColourPositive, 0), FrameAnalysisResult(),
                                 nullptr, nullptr, lut.set),
            0);
  std::vector<uint16_t> out(kTableEntries16);
  ASSERT_EQ(OutputCurve(kFilmColourPositive, {out.data(), 4, 4}), 0);
  for (int c = 0; c < 3; ++c)
    for (uint32_t v = 0; v < kTableEntries16; ++v) ASSERT_EQ(lut[c][v], out[v]) << v;
}

TEST_F(FrameToneTablesTest, MonochromeFilmWritesTheFirstTableOnly) {
  const FrameToneScan scan{false, true, true};
  std::vector<uint16_t> first(kTableEntries16, 7);
  const ToneTableRef set[3] = {{first.data(), 4, 4}, {nullptr, 4, 4}, {nullptr, 4, 4}};
  ASSERT_EQ(BuildFrameToneTables(scan, Options(kFilmMonoNegative, 1), FrameAnalysisResult(),
                                 work.data(), block.data(), set),
            0);
  EXPECT_EQ(first[0], 65535);
  EXPECT_EQ(first[65535], 0);
  // A kind without a curve is refused, and so is a colour set with a hole.
  EXPECT_EQ(BuildFrameToneTables(scan, Options(1024, 0), FrameAnalysisResult(), work.data(),
                                 block.data(), set),
            -1);
  EXPECT_EQ(BuildFrameToneTables(FrameToneScan{}, Options(kFilmColourPositive, 0),
                                 FrameAnalysisResult(), work.data(), block.data(), set),
            -1);
}

}  // namespace
}  // namespace tvx::analysis
