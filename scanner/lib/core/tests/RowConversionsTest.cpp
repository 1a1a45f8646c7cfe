/*
 * Pins down the arithmetic applied to rows of samples in place: gains, tone tables, flipping, and
 * the exposure factors that feed the gains. Small hand-worked cases fix the rounding, the limit at
 * 65535 and what a missing table does. GainLutRows and LutRows then serve as the reference for
 * FoldedTones, which folds gain, table and output width into one table per channel and has to give
 * the same bytes. A change of rounding in the reference functions therefore has to be made in the
 * folded form as well.
 */
#include "RowConversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "FoldedTones.h"

namespace tvx::scanlib {
namespace {

using Samples = std::vector<uint16_t>;

// Builds a full 65536-entry table, so that any 16-bit sample is a valid index. Entries wrap at 16
// bits: with scale 1 and offset 7, entry 65535 is 6. Scale 0 and offset 0 give a table of zeros.
std::vector<uint16_t> Ramp(uint32_t scale, uint32_t offset) {
  std::vector<uint16_t> t(65536);
  for (uint32_t v = 0; v < 65536; ++v) t[v] = uint16_t((v * scale + offset) & 0xFFFF);
  return t;
}

TEST(RowConversions, GainsRoundHalfUpAndStopAtTheTop) {
  const struct {
    uint16_t sample;
    double gain;
    uint16_t expected;
  } cases[] = {
      {100, 1.0, 100},      {3, 0.5, 2},          // 1.5 + 0.5 = 2.0
      {5, 0.5, 3},          {1, 0.49, 0},         // 0.49 + 0.5 truncates to 0
      {40000, 1.7, 65535},  {65535, 1.0, 65535},  {65535, 0.0, 0},
  };
  for (const auto& c : cases) {
    uint16_t s = c.sample;
    // One pixel of one channel, so the address of the single gain serves as the whole gain array.
    // 40000 x 1.7 is 68000, which stops at 65535 instead of wrapping to 2464.
    ApplyGains(&s, 1, 1, &c.gain);
    EXPECT_EQ(s, c.expected) << c.sample << " x " << c.gain;
  }
  // Every channel takes its own gain.
  Samples px = {1000, 1000, 1000, 1000};
  const double gains[4] = {1.0, 2.0, 0.5, 3.0};
  ApplyGains(px.data(), 1, 4, gains);
  EXPECT_EQ(px, (Samples{1000, 2000, 500, 3000}));
}

TEST(RowConversions, ThreeChannelsUseTheirTablesOnlyWhenAllAreThere) {
  // A different offset for each channel shows a table applied to the wrong channel: 0x1234 must
  // become 0x123B through red, not 0x123F through green.
  const auto red = Ramp(1, 7), green = Ramp(1, 11), blue = Ramp(1, 13);
  const uint16_t* all[3] = {red.data(), green.data(), blue.data()};
  const uint16_t* hole[3] = {red.data(), nullptr, blue.data()};
  const Samples raw = {0x1234, 0x5678, 0x9ABC, 0xFF00, 0x00FF, 0x8080};

  Samples s = raw;
  LutRows(s.data(), all, 2, 3, false);
  EXPECT_EQ(s, (Samples{0x1234 + 7, 0x5678 + 11, 0x9ABC + 13, 0xFF00 + 7, 0x00FF + 11, 0x8080 + 13}));
  s = raw;
  // One null entry switches off all three tables; red and blue are not applied on their own.
  LutRows(s.data(), hole, 2, 3, false);
  EXPECT_EQ(s, raw) << "a missing table leaves 16-bit samples as they are";
  s = raw;
  LutRows(s.data(), hole, 2, 3, true);
  // The 8-bit result is packed into the front of the same buffer, one byte a sample, so six
  // samples fill only the first 6 of the 12 bytes.
  const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 6), (std::vector<uint8_t>{0x12, 0x56, 0x9A, 0xFF, 0x00, 0x80}))
      << "and keeps the raw high bytes in 8-bit mode";
  // One channel needs only its first table.
  s = {10, 20};
  const uint16_t* one[3] = {red.data(), nullptr, nullptr};
  LutRows(s.data(), one, 2, 1, false);
  EXPECT_EQ(s, (Samples{17, 27}));
  // Other channel counts change nothing.
  s = raw;
  LutRows(s.data(), all, 1, 2, true);
  EXPECT_EQ(s, raw);
}

TEST(RowConversions, AGainBeyondTheTableTakesItsLastEntry) {
  const auto red = Ramp(0, 0), green = Ramp(0, 0), blue = Ramp(0, 0);
  std::vector<uint16_t> tables[3] = {red, green, blue};
  // Only the last entry differs from zero. 50000 x 2.0 is 100000; an index that wrapped would be
  // 34464 and give 0, while the limited index 65535 gives 4242.
  for (auto& t : tables) t[65535] = 4242;
  const uint16_t* set[3] = {tables[0].data(), tables[1].data(), tables[2].data()};
  Samples s = {50000, 40000, 20000};
  const double gains[3] = {2.0, 2.0, 3.5};
  GainLutRows(s.data(), set, 1, 3, false, gains);
  EXPECT_EQ(s, (Samples{4242, 4242, 4242}));
  // Without tables the gained index is the sample; one channel uses gain 0.
  s = {1001};
  const uint16_t* none[3] = {};
  const double half[1] = {0.5};
  // 1001 x 0.5 is 500.5, and the added half brings it to 501 before it is cut to a whole number.
  GainLutRows(s.data(), none, 1, 1, false, half);
  EXPECT_EQ(s[0], 501);
}

TEST(RowConversions, Lut8RowsNeedsItsTables) {
  std::vector<uint8_t> invert(256);
  for (int v = 0; v < 256; ++v) invert[v] = uint8_t(255 - v);
  const uint8_t* all[3] = {invert.data(), invert.data(), invert.data()};
  const uint8_t* hole[3] = {invert.data(), nullptr, invert.data()};
  std::vector<uint8_t> px = {0, 10, 200};
  // The call with the missing table has to leave the pixel alone, since the next call starts from
  // the same bytes.
  Lut8Rows(px.data(), hole, 1, 3);
  EXPECT_EQ(px, (std::vector<uint8_t>{0, 10, 200}));
  Lut8Rows(px.data(), all, 1, 3);
  EXPECT_EQ(px, (std::vector<uint8_t>{255, 245, 55}));
}

TEST(RowConversions, FlipReversesRowsPixelByPixel) {
  for (uint32_t bpp : {1u, 3u, 6u, 8u}) {
    // Height 1 has nothing to swap, 4 swaps every row with a partner, and 5 leaves the middle row
    // in its place.
    for (uint32_t height : {1u, 4u, 5u}) {
      const uint32_t width = 3;
      std::vector<uint8_t> px(width * height * bpp);
      // The largest buffer is 3 x 5 x 8 = 120 bytes, so no value repeats and a misplaced byte
      // always shows.
      for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(i);
      const std::vector<uint8_t> before = px;
      FlipRows(width, height, bpp, px.data());
      // Whole rows change places, top for bottom; the bytes inside a row must keep their order,
      // which is why complete rows are compared.
      const size_t row = width * bpp;
      for (uint32_t y = 0; y < height; ++y)
        EXPECT_EQ(0, std::memcmp(&px[y * row], &before[(height - 1 - y) * row], row))
            << "bytes per pixel " << bpp << ", height " << height << ", row " << y;
    }
  }
}

TEST(RowConversions, ExposureGainsOfTheFilmKinds) {
  const double zero[3] = {0, 0, 0};
  const double offsets[3] = {0.5, 0.0, -1.0};
  // In the kind 5 row each exponent is the channel's offset plus the master value: 0.5 + 1.0 gives
  // 2^1.5, 0.0 + 1.0 gives 2 and -1.0 + 1.0 gives 1. The adjusted kind 6 row has the same
  // exponents with the opposite sign.
  const struct {
    int32_t kind;
    const double* offsets;
    double master;
    bool adjusted;
    double expected[3];
  } cases[] = {
      // An unadjusted colour negative at 0 EV: 2^(0.75 x 3.33).
      {6, zero, 0.0, false, {std::pow(2.0, 2.4975), std::pow(2.0, 2.4975), std::pow(2.0, 2.4975)}},
      // Adjusted: K 1, A 0, and a negative turns the sign.
      {6, offsets, 1.0, true, {std::pow(2.0, -1.5), 0.5, 1.0}},
      {5, offsets, 1.0, false, {std::pow(2.0, 1.5), 2.0, 1.0}},
      {10, zero, 0.0, false, {std::pow(2.0, 2.4), std::pow(2.0, 2.4), std::pow(2.0, 2.4)}},
      {10, zero, 1.0, true, {std::pow(2.0, -0.6), std::pow(2.0, -0.6), std::pow(2.0, -0.6)}},
      {512, zero, 1.0, false, {0.5, 0.5, 0.5}},
      {9, zero, -2.0, false, {0.25, 0.25, 0.25}},
  };
  for (const auto& c : cases) {
    double g[3];
    ExposureGains(c.kind, c.offsets, c.master, c.adjusted, g);
    for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(g[i], c.expected[i]) << "kind " << c.kind << " channel " << i;
  }
}

TEST(RowConversions, ReferenceFactorsAndDefaultValues) {
  ScannerExtInfo ext{};
  ext.referenceFactor[0] = 2.0;
  ext.referenceFactor[1] = 3.0;
  ext.referenceFactor[2] = 4.0;
  ext.referenceFactor[3] = 5.0;
  const double mask[3] = {1.5384615384615383, 3.3333333333333335, 5.0};
  // The scanner's own factors come in by format or by kind: kind 6 in format 1 has the mask
  // factors alone, in format 128 their product with 2, 3 and 4. Kind 0x10005 takes the scanner's
  // factors where plain kind 5 in the same format has ones. The fourth factor never has a mask
  // part.
  const struct {
    int32_t format, kind;
    double factors[4];
    double defaults[3];
  } cases[] = {
      {1, 6, {mask[0], mask[1], mask[2], 1.0}, {mask[0], mask[1], mask[2]}},
      {128, 6, {2 * mask[0], 3 * mask[1], 4 * mask[2], 5.0}, {2 * mask[0], 3 * mask[1], 4 * mask[2]}},
      {1, 0x10005, {2, 3, 4, 5}, {2 * 1.4285714285714286, 3 * 1.4285714285714286, 4 * 1.4285714285714286}},
      {1, 5, {1, 1, 1, 1}, {1.4285714285714286, 1.4285714285714286, 1.4285714285714286}},
      {1, 1024, {1, 1, 1, 1}, {0.9, 0.9, 0.9}},
      {1, 256, {1, 1, 1, 1}, {1, 1, 1}},
      {1, 512, {1, 1, 1, 1}, {1, 1, 1}},
      {1, 10, {1, 1, 1, 1}, {1, 1, 1}},
      {1, 9, {1, 1, 1, 1}, {1.4285714285714286, 1.4285714285714286, 1.4285714285714286}},
  };
  for (const auto& c : cases) {
    double f[4], d[3];
    FilmReferenceFactors(c.format, c.kind, ext, f);
    DefaultExposureValues(c.format, c.kind, ext, d);
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(f[i], c.factors[i]) << c.format << "/" << c.kind << " " << i;
    for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(d[i], c.defaults[i]) << c.format << "/" << c.kind << " " << i;
  }
}

TEST(RowConversions, ExposureValuesOverTheReferenceFactors) {
  ScannerExtInfo ext{};
  TVXScanParams p{};
  p.filmFormatBit = TVX_FORMAT_35MM;
  p.filmKind = TVX_FILM_COLOUR_NEGATIVE;
  // The mask factors divide out: values equal to them leave the samples.
  const double mask[4] = {1.5384615384615383, 3.3333333333333335, 5.0, 1.0};
  Samples px = {1000, 2000, 3000, 1000, 2000, 3000};
  ApplyExposureValues(p, ext, mask, px.data(), 2);
  EXPECT_EQ(px, (Samples{1000, 2000, 3000, 1000, 2000, 3000}));
  // The gain is value over factor, so twice the factor doubles the samples. The fourth value plays
  // no part until the pixels have a fourth channel; then 100 x 9.0 / 1.0 gives 900.
  const double doubled[4] = {2 * mask[0], 2 * mask[1], 2 * mask[2], 9.0};
  ApplyExposureValues(p, ext, doubled, px.data(), 2);
  EXPECT_EQ(px, (Samples{2000, 4000, 6000, 2000, 4000, 6000}));
  // With defect removal the infrared channel goes too.
  p.optionFlags = TVX_OPTION_DEFECT_REMOVAL;
  p.width = p.height = 64;
  px = {100, 100, 100, 100};
  ApplyExposureValues(p, ext, doubled, px.data(), 1);
  EXPECT_EQ(px, (Samples{200, 200, 200, 900}));
  // Monochrome film: one channel, over the second factor.
  p.filmKind = TVX_FILM_MONO_POSITIVE;
  ext.referenceFactor[1] = 4.0;
  p.filmFormatBit = TVX_FORMAT_UNIA;
  px = {1000, 1000};
  // The first value goes over the second factor: 2.0 / 4.0 halves 1000 to 500. Defect removal is
  // still set in p, yet monochrome pixels stay one sample wide.
  const double values[4] = {2.0, 8.0, 8.0, 8.0};
  ApplyExposureValues(p, ext, values, px.data(), 2);
  EXPECT_EQ(px, (Samples{500, 500}));
}

TEST(RowConversions, ColourManagementCodesBecomeResultCodes) {
  // Codes without an entry of their own become 1, and so does 0: the result cannot tell a zero
  // code from an unlisted one.
  const int32_t pairs[][2] = {{2, 7},   {3, 26},  {16, 27}, {17, 28}, {18, 29}, {19, 30},
                              {20, 31}, {21, 32}, {0, 1},   {1, 1},   {4, 1},   {-5, 1}};
  for (const auto& p : pairs) EXPECT_EQ(MapColorError(p[0]), p[1]) << p[0];
}

// The folded table against the reference forms, on random rows: every
// combination of channels, output width, gains and missing tables.
TEST(FoldedTones, GivesWhatTheReferenceFormsGive) {
  // A fixed seed repeats the same tables and rows on each run, so a failure can be reproduced.
  std::mt19937 random(27);
  std::vector<uint16_t> tables[3];
  for (auto& t : tables) {
    t.resize(65536);
    for (auto& e : t) e = uint16_t(random());
  }
  const uint16_t* full[3] = {tables[0].data(), tables[1].data(), tables[2].data()};
  // The hole is in the third table only. With one channel this set still counts as complete,
  // because just the first table is needed.
  const uint16_t* hole[3] = {tables[0].data(), tables[1].data(), nullptr};
  const uint16_t* none[3] = {};
  // Shared by all combinations, so each Build has to overwrite whatever the one before left in it.
  std::vector<uint16_t> storage(3 * 65536);
  // The last set holds the extremes: 0.0 sends every sample to entry 0, and 65536.0 sends every
  // sample but 0 to the last entry.
  const double gainSets[][3] = {{1.0, 1.0, 1.0}, {5.6459, 5.6459, 5.6459}, {0.7, 1.3, 2.9}, {0.0, 1.0, 65536.0}};

  for (int channels : {1, 3}) {
    for (const uint16_t* const* set : {full, hole, none}) {
      for (bool eight : {false, true}) {
        // -1 stands for no gains at all, compared with LutRows. The cast to int matters: against
        // an unsigned size, -1 would turn into a huge number and the loop would never run.
        for (int g = -1; g < int(std::size(gainSets)); ++g) {
          const double* gains = g < 0 ? nullptr : gainSets[g];
          // An odd count, so a loop working in blocks of 2, 4 or 8 pixels would have some left
          // over at the end.
          const size_t pixels = 4099;
          Samples raw(pixels * size_t(channels));
          for (auto& s : raw) s = uint16_t(random());
          // Both ends of the range.
          raw[0] = 0;
          raw[1] = 65535;
          Samples expected = raw;
          if (gains) GainLutRows(expected.data(), set, pixels, channels, eight, gains);
          else LutRows(expected.data(), set, pixels, channels, eight);
          Samples folded = raw;
          FoldedTones tones;
          tones.Build(storage.data(), set, channels, gains, eight);
          tones.Apply(folded.data(), pixels);
          // In 8-bit mode only the packed front half is the result; what remains behind it is not
          // compared.
          const size_t bytes = raw.size() * (eight ? 1 : 2);
          ASSERT_EQ(0, std::memcmp(folded.data(), expected.data(), bytes))
              << channels << " channels, tables " << (set == full ? "all" : set == hole ? "holed" : "none")
              << ", 8-bit " << eight << ", gains " << g;
        }
      }
    }
  }
}

TEST(FoldedTones, KnowsWhenItChangesNothing) {
  std::vector<uint16_t> storage(3 * 65536);
  const uint16_t* none[3] = {};
  const double unity[3] = {1.0, 1.0, 1.0};
  // One object is built three times, so each Build has to work out identity anew and not keep the
  // earlier answer.
  FoldedTones tones;
  tones.Build(storage.data(), none, 3, unity, false);
  EXPECT_TRUE(tones.identity());
  tones.Build(storage.data(), none, 3, nullptr, true);
  EXPECT_FALSE(tones.identity()) << "8-bit output keeps the high bytes";
  const double gains[3] = {1.0, 2.0, 1.0};
  tones.Build(storage.data(), none, 3, gains, false);
  EXPECT_FALSE(tones.identity());
}

}  // namespace
}  // namespace tvx::scanlib
