#include "FrameTones.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "RowConversions.h"
#include "ScanOptions.h"
#include "ToneCurves.h"

namespace tvx::scanlib {
namespace {

struct Storage {
  Storage() : n(3, std::vector<uint16_t>(65536)), s(3, std::vector<uint16_t>(65536)), work(65536), block(3 * 65536) {
    for (int c = 0; c < 3; ++c) {
      tables.setN[c] = n[c].data();
      tables.setS[c] = s[c].data();
    }
    tables.workTable = work.data();
    tables.threeTables = block.data();
  }
  std::vector<std::vector<uint16_t>> n, s;
  std::vector<uint16_t> work, block;
  FrameToneStorage tables;
};

TVXScanParams Params(int32_t kind, uint32_t flags = 0) {
  TVXScanParams p;
  std::memset(&p, 0, sizeof p);
  p.filmFormatBit = TVX_FORMAT_35MM;
  p.filmKind = kind;
  p.frameNumber = 2;
  p.width = 666;
  p.height = 990;
  p.bytesPerSample = 1;
  p.optionFlags = flags;
  return p;
}

FrameToneFacts Facts(const TVXActionRecord& action) {
  FrameToneFacts f;
  f.action = &action;
  const TVXScanParams& p = *static_cast<const TVXScanParams*>(action.params);
  DefaultExposureValues(p.filmFormatBit, p.filmKind, f.ext, f.exposureValues);
  return f;
}

const double kUnadjustedNegative = std::pow(2.0, 0.75 * 3.33);

TEST(FrameTones, WithoutTheProgramsTablesOnlyGains) {
  const double mask[3] = {1.5384615384615383, 3.3333333333333335, 5.0};
  const struct {
    const char* name;
    int32_t code;
    int32_t kind;
    uint8_t store;
    int channels;
    double a[4], b[4];
  } cases[] = {
      {"a colour-negative prescan", TVX_ACTION_PRESCAN, 6, 0, 3,
       {mask[0] * kUnadjustedNegative, mask[1] * kUnadjustedNegative, mask[2] * kUnadjustedNegative, 0.9},
       {mask[0], mask[1], mask[2], 0.9}},
      {"stored: the gains stay out", TVX_ACTION_PRESCAN, 6, 1, 3,
       {mask[0], mask[1], mask[2], 0.9}, {mask[0], mask[1], mask[2], 0.9}},
      {"an index scan", TVX_ACTION_INDEX_SCAN, 6, 0, 3,
       {mask[0], mask[1], mask[2], 0.9}, {mask[0], mask[1], mask[2], 0.9}},
      {"a monochrome negative", TVX_ACTION_FINAL_SCAN, 10, 0, 1,
       {std::pow(2.0, 2.4), 0, 0, 0.9}, {1.0, 0, 0, 0.9}},
      {"a colour positive", TVX_ACTION_FINAL_SCAN, 5, 0, 3,
       {1.4285714285714286, 1.4285714285714286, 1.4285714285714286, 0.9},
       {1.4285714285714286, 1.4285714285714286, 1.4285714285714286, 0.9}},
      {"the glass chart", TVX_ACTION_FINAL_SCAN, 1024, 0, 3, {0.9, 0.9, 0.9, 1.0}, {0.9, 0.9, 0.9, 1.0}},
  };
  for (const auto& c : cases) {
    // The glass chart ignores the program's tables.
    TVXScanParams p = Params(c.kind, c.kind == 1024 ? uint32_t(TVX_OPTION_TONE_TABLES) : 0u);
    p.prescanFlag = c.store;
    const TVXActionRecord action{c.code, &p, nullptr, 0};
    Storage storage;
    FrameTones t;
    ASSERT_EQ(PrepareFrameTones(Facts(action), storage.tables, &t), 0) << c.name;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(t.setS[i].table, nullptr) << c.name;
      EXPECT_EQ(t.setN[i].table, nullptr) << c.name;
    }
    for (int i = 0; i < 4; ++i) {
      EXPECT_DOUBLE_EQ(t.gainA[i], c.a[i]) << c.name << " A" << i;
      EXPECT_DOUBLE_EQ(t.gainB[i], c.b[i]) << c.name << " B" << i;
    }
  }
}

TEST(FrameTones, TheInfraredGainOfTheExtendedKinds) {
  TVXScanParams p = Params(TVX_FILM_COLOUR_EXTENDED);
  const TVXActionRecord action{TVX_ACTION_FINAL_SCAN, &p, nullptr, 0};
  Storage storage;
  FrameTones t;
  ASSERT_EQ(PrepareFrameTones(Facts(action), storage.tables, &t), 0);
  EXPECT_EQ(t.gainA[3], 1.0);
  EXPECT_EQ(t.gainB[3], 1.0);
  p.filmFormatBit = TVX_FORMAT_B645;
  ASSERT_EQ(PrepareFrameTones(Facts(action), storage.tables, &t), 0);
  EXPECT_EQ(t.gainA[3], 1.0);
  EXPECT_EQ(t.gainB[3], 0.0) << "a medium format keeps B's infrared at 0";
}

// A program table that turns the darker half of its input black: composed
// with the negative's falling curve it saturates early, so the stretch
// factor is above 1.
std::vector<uint8_t> DarkHalfBlack() {
  std::vector<uint8_t> t(256);
  for (int v = 0; v < 256; ++v) t[v] = uint8_t(v < 128 ? 0 : 2 * v - 255);
  return t;
}

TEST(FrameTones, TheStretchGoesIntoTheGainOrIntoStoredTables) {
  std::vector<uint8_t> program = DarkHalfBlack();
  TVXScanParams p = Params(TVX_FILM_COLOUR_NEGATIVE, TVX_OPTION_TONE_TABLES);
  for (auto& t : p.toneTable) t = ToneTableRef{program.data(), 0, 0};
  p.toneTable[3] = ToneTableRef{};
  const TVXActionRecord action{TVX_ACTION_PRESCAN, &p, nullptr, 0};

  Storage plain;
  FrameTones t;
  ASSERT_EQ(PrepareFrameTones(Facts(action), plain.tables, &t), 0);
  const FrameToneFacts facts = Facts(action);
  for (int c = 0; c < 3; ++c) {
    EXPECT_NE(t.setS[c].table, nullptr);
    EXPECT_EQ(t.setN[c].table, plain.tables.setN[c]);
    EXPECT_GT(t.stretch[c], 1.0) << c;
    EXPECT_DOUBLE_EQ(t.gainA[c], facts.exposureValues[c] * kUnadjustedNegative * t.stretch[c]);
  }

  p.prescanFlag = 1;
  Storage stored;
  FrameTones s;
  ASSERT_EQ(PrepareFrameTones(Facts(action), stored.tables, &s), 0);
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(s.stretch[c], 1.0);
    EXPECT_DOUBLE_EQ(s.gainA[c], facts.exposureValues[c]) << "stored data carry no gain";
    for (uint32_t v = 0; v < 65536; v += 97) {
      const double i = v * t.stretch[c] + 0.5;
      ASSERT_EQ(stored.n[c][v], plain.n[c][i >= 65535 ? 65535 : uint32_t(i)]) << "channel " << c << ", " << v;
    }
  }
}

TEST(FrameTones, ColourMatchingKeepsTheCurveInSetS) {
  std::vector<uint8_t> program(256);
  for (int v = 0; v < 256; ++v) program[v] = uint8_t(v);
  TVXScanParams p = Params(TVX_FILM_COLOUR_POSITIVE, TVX_OPTION_TONE_TABLES | TVX_OPTION_COLOUR_MATCHING);
  p.colourSpace = 24;
  p.toneTable[0] = p.toneTable[2] = ToneTableRef{program.data(), 0, 0};  // no green table
  const TVXActionRecord action{TVX_ACTION_FINAL_SCAN, &p, nullptr, 0};
  Storage storage;
  FrameTones t;
  ASSERT_EQ(PrepareFrameTones(Facts(action), storage.tables, &t), 0);
  // A positive matched through the scanner's profile takes the output curve
  // alone.
  std::vector<uint16_t> output(65536);
  ASSERT_EQ(analysis::OutputCurve(5, ToneTableRef{output.data(), 4, 4}), 0);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(storage.s[c], output) << c;
  EXPECT_EQ(t.setN[1].table, nullptr) << "no program table, no table";
  ASSERT_NE(t.setN[0].table, nullptr);
  EXPECT_EQ(storage.n[0][65535], 65535);
  EXPECT_EQ(storage.n[0][0], 0);
  EXPECT_EQ(t.stretch[0], 1.0);
  EXPECT_DOUBLE_EQ(t.gainA[0], 1.4285714285714286);
}

// Faded-colour restoration works on linear samples: no film curve; the
// program's tables alone, resampled, and the exposure values as the gains.
TEST(FrameTones, FadedColourKeepsTheCurveOutAndResamplesTheProgramsTables) {
  TVXScanParams p = Params(TVX_FILM_COLOUR_NEGATIVE, TVX_OPTION_TONE_TABLES | TVX_OPTION_FADED_COLOUR);
  p.fadedColourAmount = 50;
  std::vector<uint8_t> red(256);
  for (int i = 0; i < 256; ++i) red[i] = uint8_t(255 - i);
  p.toneTable[0] = ToneTableRef{red.data(), 0, 0};
  const TVXActionRecord action{TVX_ACTION_FINAL_SCAN, &p, nullptr, 0};
  Storage storage;
  FrameTones t;
  FrameToneFacts facts = Facts(action);
  ASSERT_EQ(PrepareFrameTones(facts, storage.tables, &t), 0);
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(t.setS[c].table, nullptr) << c;
    EXPECT_DOUBLE_EQ(t.gainA[c], facts.exposureValues[c]) << c;
  }
  ASSERT_NE(t.setN[0].table, nullptr);
  EXPECT_GT(storage.n[0][0], storage.n[0][65535]) << "the program's inverting table, resampled";
  EXPECT_EQ(t.setN[1].table, nullptr) << "no program table, no table";
}

// Grain reduction alone on a slide without the program's tables: a gain
// ramp in set N (nothing beyond what the read applies for an unadjusted
// frame), the exposure values as the read's gains.
TEST(FrameTones, GrainReductionOnASlideWithoutTablesIsAGainRamp) {
  TVXScanParams p = Params(TVX_FILM_COLOUR_POSITIVE, TVX_OPTION_GRAIN_REDUCTION);
  p.grainLevel = 60;
  const TVXActionRecord action{TVX_ACTION_FINAL_SCAN, &p, nullptr, 0};
  Storage storage;
  FrameTones t;
  FrameToneFacts facts = Facts(action);
  ASSERT_EQ(PrepareFrameTones(facts, storage.tables, &t), 0);
  double d[3];
  DefaultExposureValues(p.filmFormatBit, p.filmKind, facts.ext, d);
  for (int c = 0; c < 3; ++c) {
    ASSERT_NE(t.setN[c].table, nullptr) << c;
    for (uint32_t v : {0u, 1000u, 40000u, 65535u})
      EXPECT_EQ(storage.n[c][v], uint16_t(std::min(std::trunc(v * (d[c] / facts.exposureValues[c]) + 0.5), 65535.0)))
          << c << " " << v;
    EXPECT_DOUBLE_EQ(t.gainA[c], facts.exposureValues[c]);
    EXPECT_EQ(t.setS[c].table, nullptr);
  }
}

// Shadow/highlight works between the film curve (set S, before the run)
// and the program's tables (set N, after it, on the 8-bit samples the run
// gives); with faded colour the curve stays out as without the run. The
// frame is read with its exposure values in every case: the whole frame a
// restoration run keeps for later scans of the frame holds samples read
// with them, whichever run read it.
TEST(FrameTones, ShadowHighlightPutsTheCurveBeforeAndTheProgramsTablesAfterTheRun) {
  struct Case {
    const char* name;
    uint32_t restoration;
    bool curve;
  } cases[] = {{"alone", 0, true}, {"with faded colour", TVX_OPTION_FADED_COLOUR, false},
               {"with grain reduction", TVX_OPTION_GRAIN_REDUCTION, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TVXScanParams p =
        Params(TVX_FILM_COLOUR_NEGATIVE, TVX_OPTION_TONE_TABLES | TVX_OPTION_SHADOW_HIGHLIGHT | c.restoration);
    p.shadowLevel = 40;
    p.fadedColourAmount = 50;
    p.grainLevel = 50;
    std::vector<uint8_t> red(256);
    for (int i = 0; i < 256; ++i) red[i] = uint8_t(255 - i);
    p.toneTable[0] = ToneTableRef{red.data(), 0, 0};
    const TVXActionRecord action{TVX_ACTION_FINAL_SCAN, &p, nullptr, 0};
    Storage storage;
    FrameTones t;
    FrameToneFacts facts = Facts(action);
    const double v[3] = {1.8, 4.1, 7.2};  // a colour negative's analysed values
    std::copy(v, v + 3, facts.exposureValues);
    ASSERT_EQ(PrepareFrameTones(facts, storage.tables, &t), 0);
    // Alone, an unadjusted negative's final scan takes its exposure gains
    // too; with a restoration run the values as they are.
    double g[3] = {1.0, 1.0, 1.0};
    if (!c.restoration) ScanExposureGains(action, g);
    for (int ch = 0; ch < 3; ++ch) EXPECT_DOUBLE_EQ(t.gainA[ch], v[ch] * g[ch]) << ch;
    // Set N: 8-bit codes, the program's inverting table; none for green.
    ASSERT_NE(t.setN[0].table, nullptr);
    EXPECT_EQ(t.setN[0].outputDepth, 0);
    const auto* n8 = static_cast<const uint8_t*>(t.setN[0].table);
    EXPECT_EQ(n8[0], 255);
    EXPECT_EQ(n8[255], 0);
    EXPECT_EQ(t.setN[1].table, nullptr);
    if (!c.curve) {
      for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(t.setS[ch].table, nullptr);
      continue;
    }
    for (int ch = 0; ch < 3; ++ch) {
      ASSERT_NE(t.setS[ch].table, nullptr) << ch;
      EXPECT_EQ(t.setS[ch].outputDepth, 4) << "16-bit codes";
      const auto* curve = static_cast<const uint16_t*>(t.setS[ch].table);
      EXPECT_NE(curve[0], curve[65535]) << "a curve, not an empty table";
    }
  }
}

// The grain-reduction cases divide by the frame's restoration gain (the
// value its restored rows were read with), never by V. A table of the
// cases whose gain shows as a number: the gain ramp of a slide without the
// program's tables, and the factors a matched slide hands to the colour
// matching.
TEST(FrameTones, GrainReductionGainsDivideByTheRestorationGain) {
  const double v[3] = {1.25, 1.5, 1.75};       // V
  const double stored[3] = {2.0, 2.5, 3.0};    // the frame's table 1 values
  const double restoration[3] = {1.1, 1.3, 1.7};
  const double none[3] = {0.0, 0.0, 0.0};
  enum Out { kRamp, kFactors };
  const struct {
    const char* name;
    uint32_t flags;
    const double* restoration;
    Out out;
    int top;  // the gain before the division: 0 V × G, 1 D × G, 2 G × stored
  } cases[] = {
      {"ramp, adjusted", TVX_OPTION_EXPOSURE, restoration, kRamp, 0},
      {"ramp, unadjusted", 0, restoration, kRamp, 1},
      {"ramp, no restoration gain: V", TVX_OPTION_EXPOSURE, none, kRamp, 0},
      {"matched, adjusted", TVX_OPTION_EXPOSURE | TVX_OPTION_TONE_TABLES | TVX_OPTION_COLOUR_MATCHING, restoration,
       kFactors, 2},
      {"matched, unadjusted", TVX_OPTION_TONE_TABLES | TVX_OPTION_COLOUR_MATCHING, restoration, kFactors, 1},
  };
  std::vector<uint8_t> program(256);
  for (int i = 0; i < 256; ++i) program[i] = uint8_t(i);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TVXScanParams p = Params(TVX_FILM_COLOUR_POSITIVE, TVX_OPTION_GRAIN_REDUCTION | c.flags);
    p.grainLevel = 50;
    p.colourSpace = 24;
    for (int ch = 0; ch < 3; ++ch) p.toneTable[ch] = ToneTableRef{program.data(), 0, 0};
    const TVXActionRecord action{TVX_ACTION_FINAL_SCAN, &p, nullptr, 0};
    FrameToneFacts facts = Facts(action);
    std::copy(v, v + 3, facts.exposureValues);
    std::copy(stored, stored + 3, facts.storedValues);
    std::copy(c.restoration, c.restoration + 3, facts.restorationGains);
    double d[3], g[3];
    DefaultExposureValues(p.filmFormatBit, p.filmKind, facts.ext, d);
    ScanExposureGains(action, g);
    Storage storage;
    FrameTones t;
    ASSERT_EQ(PrepareFrameTones(facts, storage.tables, &t), 0);
    for (int ch = 0; ch < 3; ++ch) {
      const double top = c.top == 0 ? v[ch] * g[ch] : c.top == 1 ? d[ch] * g[ch] : g[ch] * stored[ch];
      const double gain = top / (c.restoration[ch] > 0.0 ? c.restoration[ch] : v[ch]);
      EXPECT_DOUBLE_EQ(t.gainA[ch], v[ch]) << "the read takes V";
      if (c.out == kFactors) {
        EXPECT_DOUBLE_EQ(t.factors[ch], gain) << ch;
        ASSERT_EQ(t.setS[ch].table, storage.tables.setS[ch]) << "the curve stays in set S for the matching";
        // The scanner's profile holds the slide's film curve: the output
        // curve alone.
        std::vector<uint16_t> output(65536);
        ASSERT_EQ(analysis::OutputCurve(5, ToneTableRef{output.data(), 4, 4}), 0);
        EXPECT_EQ(storage.s[ch], output) << ch;
        continue;
      }
      ASSERT_EQ(t.setN[ch].table, storage.tables.setN[ch]) << ch;
      for (uint32_t x : {0u, 1000u, 30000u, 65535u})
        EXPECT_EQ(storage.n[ch][x], uint16_t(std::min(std::trunc(x * gain + 0.5), 65535.0))) << ch << " " << x;
    }
  }
}

// Where the gain is folded into a film curve, a restoration gain twice as
// large must give the table that reaches each entry at twice the input:
// T'[2v] = T[v]. Unadjusted negatives with the program's tables on but
// none given.
TEST(FrameTones, GrainReductionFoldsTheRestorationGainIntoTheCurve) {
  const struct {
    const char* name;
    uint32_t flags;
    bool setS;  // the folded curve is in set S (else set N)
  } cases[] = {
      {"plain", 0, false},
      {"matched", TVX_OPTION_COLOUR_MATCHING, true},
      {"with shadow/highlight", TVX_OPTION_SHADOW_HIGHLIGHT, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TVXScanParams p = Params(TVX_FILM_COLOUR_NEGATIVE,
                             TVX_OPTION_GRAIN_REDUCTION | TVX_OPTION_TONE_TABLES | c.flags);
    p.grainLevel = 50;
    p.colourSpace = 24;
    p.shadowLevel = 40;
    const TVXActionRecord action{TVX_ACTION_FINAL_SCAN, &p, nullptr, 0};
    Storage once, twice;
    FrameTones a, b;
    FrameToneFacts facts = Facts(action);
    for (int ch = 0; ch < 3; ++ch) facts.restorationGains[ch] = 0.5 + 0.25 * ch;
    ASSERT_EQ(PrepareFrameTones(facts, once.tables, &a), 0);
    for (double& r : facts.restorationGains) r *= 2.0;
    ASSERT_EQ(PrepareFrameTones(facts, twice.tables, &b), 0);
    for (int ch = 0; ch < 3; ++ch) {
      const auto& t1 = c.setS ? once.s[ch] : once.n[ch];
      const auto& t2 = c.setS ? twice.s[ch] : twice.n[ch];
      ASSERT_EQ((c.setS ? a.setS : a.setN)[ch].table, t1.data()) << ch;
      EXPECT_NE(t1.front(), t1.back()) << "a curve, not an empty table";
      for (uint32_t x = 0; x < 32768; x += 7) ASSERT_EQ(t2[2 * x], t1[x]) << ch << " " << x;
      EXPECT_EQ(a.factors[ch], 0.0) << "a negative's gain is in its curve";
    }
  }
}

// An adjusted negative's restored rows are read with its restoration
// gains; its curve must still see the samples a plain scan gives it, which
// carry the exposure analysis' gains (the stored values): doubling them
// must make each entry come at half the input, T'[v] = T[2v]. (Without them
// the film base stays far below full scale and the picture is washed out
// and cyan.)
TEST(FrameTones, GrainReductionGivesANegativesCurveItsAnalysedGains) {
  const struct {
    const char* name;
    uint32_t flags;
    bool setS;  // the folded curve is in set S (else set N)
  } cases[] = {
      {"plain", 0, false},
      {"matched", TVX_OPTION_COLOUR_MATCHING, true},
      {"with shadow/highlight", TVX_OPTION_SHADOW_HIGHLIGHT, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TVXScanParams p = Params(TVX_FILM_COLOUR_NEGATIVE,
                             TVX_OPTION_EXPOSURE | TVX_OPTION_GRAIN_REDUCTION | TVX_OPTION_TONE_TABLES | c.flags);
    p.grainLevel = 50;
    p.colourSpace = 24;
    p.shadowLevel = 40;
    const TVXActionRecord action{TVX_ACTION_FINAL_SCAN, &p, nullptr, 0};
    Storage once, twice;
    FrameTones a, b;
    FrameToneFacts facts = Facts(action);
    // An analysed negative's tone parameters (grey reference 100 at target
    // 70, highlight 20, white limit 255).
    for (auto& tone : facts.analysis.tone) {
      tone.greyReference = 100;
      tone.greyTarget = 70;
      tone.highlightReference = 20;
      tone.whiteLimit = 255;
      tone.strength = 1.0;
    }
    for (int ch = 0; ch < 3; ++ch) {
      facts.exposureValues[ch] = facts.restorationGains[ch] = 1.5 + 0.5 * ch;
      facts.storedValues[ch] = 0.5 + 0.25 * ch;
    }
    ASSERT_EQ(PrepareFrameTones(facts, once.tables, &a), 0);
    for (double& s : facts.storedValues) s *= 2.0;
    ASSERT_EQ(PrepareFrameTones(facts, twice.tables, &b), 0);
    for (int ch = 0; ch < 3; ++ch) {
      const auto& t1 = c.setS ? once.s[ch] : once.n[ch];
      const auto& t2 = c.setS ? twice.s[ch] : twice.n[ch];
      EXPECT_NE(t1.front(), t1.back()) << "a curve, not an empty table";
      for (uint32_t x = 0; x < 32768; x += 7) ASSERT_EQ(t2[x], t1[2 * x]) << ch << " " << x;
      EXPECT_DOUBLE_EQ(a.gainA[ch], facts.exposureValues[ch]) << "the read takes V";
    }
  }
}

// The values the preparation takes from the preferences block: the
// frame's restoration gains (with the exposure adjusted or not), and its
// stored values, which the reference frame's replace when the exposure is
// adjusted and the reference is on.
TEST(FrameTones, TheStoredValuesComeFromTheRestorationRecordAndTheTables) {
  ScannerPrefsBlock prefs;
  ResetPrefsBlock(&prefs);
  auto put = [](uint8_t* entry, double a, double b, double c) {
    const double v[3] = {a, b, c};
    std::memcpy(entry, v, sizeof v);  // little-endian doubles, as stored
  };
  TVXScanParams p = Params(TVX_FILM_COLOUR_POSITIVE, TVX_OPTION_EXPOSURE | TVX_OPTION_GRAIN_REDUCTION);
  const int kind = FilmIndexesOf(p.filmFormatBit, p.filmKind).kind;
  put(prefs.recordA.frameAnalysis[2], 2, 3, 4);
  put(AnalysisEntry(&prefs, AnalysisTable::kPrescan, kind, 2), 5, 6, 7);
  put(AnalysisEntry(&prefs, AnalysisTable::kReference, kind, 4), 8, 9, 10);
  const struct {
    const char* name;
    uint32_t flags;
    int32_t kind;
    uint8_t lock;
    double restoration[3], stored[3];
  } cases[] = {
      {"adjusted", TVX_OPTION_EXPOSURE, TVX_FILM_COLOUR_POSITIVE, 0, {2, 3, 4}, {5, 6, 7}},
      {"the reference on", TVX_OPTION_EXPOSURE, TVX_FILM_COLOUR_POSITIVE, 1, {2, 3, 4}, {8, 9, 10}},
      {"unadjusted: read with them too", 0, TVX_FILM_COLOUR_POSITIVE, 0, {2, 3, 4}, {5, 6, 7}},
      {"unadjusted, the reference on: not an exposure's", 0, TVX_FILM_COLOUR_POSITIVE, 1, {2, 3, 4}, {5, 6, 7}},
      {"another kind: nothing stored", TVX_OPTION_EXPOSURE, TVX_FILM_MONO_NEGATIVE, 0, {2, 2, 2}, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    p.optionFlags = TVX_OPTION_GRAIN_REDUCTION | c.flags;
    p.filmKind = c.kind;
    p.exposureLock = c.lock;
    p.exposureLockFrame = 4;
    FrameToneFacts facts;
    StoredToneValues(prefs, p, &facts);
    for (int ch = 0; ch < 3; ++ch) {
      EXPECT_EQ(facts.restorationGains[ch], c.restoration[ch]) << ch;
      EXPECT_EQ(facts.storedValues[ch], c.stored[ch]) << ch;
    }
  }
}

}  // namespace
}  // namespace tvx::scanlib
