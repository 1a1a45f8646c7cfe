/*
 * Pins down how exposure is chosen for a scan. Saturation times multiplied by the requested
 * factors give an exposure per channel; one exposure is used for the read, and digital gains, or
 * rescaled tone tables, make up the rest for the other channels. ComputeExposure writes its
 * results back into the request's factors and the gains, so a request cannot be reused without
 * setting its factors again. Further tests cover the ceiling for infrared reads, the byte store
 * the times are kept in and the diagnostic texts made from the outcome.
 */
#include "ExposureControl.h"

#include <gtest/gtest.h>

#include <vector>

namespace tvx::base {
namespace {

constexpr int32_t kColourNegative = 6;
constexpr int32_t kColourPositive = 4;
constexpr int32_t kMonochrome = 9;

// Fills record 0 and the maximum; the fourth time, 900, is the infrared one. Record 1 is not set
// here, which the defect-removal test relies on for its fallback.
SaturationTimes Times(uint16_t r, uint16_t g, uint16_t b, uint16_t maxExposure) {
  SaturationTimes t;
  t.record0[0] = r;
  t.record0[1] = g;
  t.record0[2] = b;
  t.record0[3] = 900;
  t.maxExposure = maxExposure;
  return t;
}

// `limit` is given to all three channels. For colour film `wantFactors` has a value at the
// reference channel alone, the others being set to 0; monochrome reads keep theirs.
struct Case {
  const char* name;
  int32_t kind;
  int32_t film;
  double factors[3];
  double limit;
  SaturationTimes times;
  uint32_t direction;
  double wantFactors[3];
  double wantGains[3];
  int wantReference;
};

// The usable ceiling is the maximum exposure less 5000. With times of 1000, factors of 20 and a
// maximum of 10000, the wanted 20000 is cut to 5000: the factor becomes 5.0 and the gains 20000 /
// 5000 = 4.0. In the monochrome rows the ceiling is 500 and green's time 250, so a factor of 4
// becomes 2 and the gain of 2 goes to channel 0 alone. The focus strip after the first runs at
// 500, half of red's 1000, so green gets 800 / 500 = 1.6.
TEST(ComputeExposure, TableOfReads) {
  const Case cases[] = {
      {"equal saturation, red lowest", kReadFinal, kColourPositive, {1.0, 1.5, 1.2}, 10,
       Times(1000, 1000, 1000, 20000), 0, {1.0, 0, 0}, {1.0, 1.5, 1.2}, 0},
      {"green lowest is the reference", kReadPrescan, kColourNegative, {2.0, 1.0, 3.0}, 10,
       Times(1000, 1000, 1000, 20000), 0, {0, 1.0, 0}, {2.0, 1.0, 3.0}, 1},
      {"best above the ceiling", kReadFinal, kColourPositive, {20, 20, 20}, 10,
       Times(1000, 1000, 1000, 10000), 0, {5.0, 0, 0}, {4.0, 4.0, 4.0}, 0},
      {"final factor limited to 7 x limit", kReadFinal, kColourPositive, {10, 10, 10}, 1,
       Times(1000, 1000, 1000, 30000), 0, {7.0, 0, 0}, {10.0 / 7, 10.0 / 7, 10.0 / 7}, 0},
      {"limit does not apply to prescans", kReadPrescan, kColourPositive, {10, 10, 10}, 1,
       Times(1000, 1000, 1000, 30000), 0, {10.0, 0, 0}, {1.0, 1.0, 1.0}, 0},
      {"factors truncated to hundredths", kReadPrescan, kColourPositive,
       {1.239, 1.5, 1.5}, 10, Times(1000, 1000, 1000, 30000), 0, {1.23, 0, 0},
       {1239.0 / 1230, 1500.0 / 1230, 1500.0 / 1230}, 0},
      {"monochrome uses the green time", kReadFinal, kMonochrome, {2.0, 1.0, 1.0}, 10,
       Times(1000, 250, 1000, 5500), 0, {2.0, 1.0, 1.0}, {1.0, 1.0, 1.0}, 0},
      {"monochrome over the ceiling", kReadFinal, kMonochrome, {4.0, 1.0, 1.0}, 10,
       Times(1000, 250, 1000, 5500), 0, {2.0, 1.0, 1.0}, {2.0, 1.0, 1.0}, 0},
      // Focus reads after the first take the infrared ceiling: at most half
      // of each channel's exposure.
      {"focus strip after the first", kReadFocus, kColourPositive, {1, 1, 1}, 10,
       Times(1000, 800, 1000, 20000), 1, {0.5, 0, 0}, {2.0, 1.6, 2.0}, 0},
      {"first focus strip", kReadFocus, kColourPositive, {1, 1, 1}, 10,
       Times(1000, 800, 1000, 20000), 0, {0, 1.0, 0}, {1.25, 1.0, 1.25}, 1},
      // A best exposure of 0 applies no gains rather than dividing by it.
      {"maximum exposure exactly 5000", kReadFinal, kColourPositive, {1, 2, 3}, 10,
       Times(1000, 1000, 1000, 5000), 0, {0, 0, 0}, {1, 1, 1}, 0},
      {"zero saturation times", kReadFinal, kColourPositive, {1, 2, 3}, 10,
       Times(0, 0, 0, 20000), 0, {1, 0, 0}, {1, 1, 1}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExposureRequest r;
    r.readKind = c.kind;
    r.filmKind = c.film;
    for (int i = 0; i < 3; ++i) {
      r.factors[i] = c.factors[i];
      r.limits[i] = c.limit;
    }
    // Starts at 1 because channels that get no gain are left as they are; the fourth, infrared,
    // has to come back unchanged.
    double gains[4] = {1, 1, 1, 1};
    const ExposureOutcome o = ComputeExposure(r, c.times, c.direction, gains);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(r.factors[i], c.wantFactors[i], 1e-9) << i;
      EXPECT_NEAR(gains[i], c.wantGains[i], 1e-9) << i;
    }
    EXPECT_EQ(gains[3], 1.0);
    EXPECT_EQ(o.referenceChannel, c.wantReference);
  }
}

// Reads that feed defect removal take record 1; a store without it (the
// device never measures it) falls back on record 0, so the per-channel gains
// of a colour negative stay what they are without defect removal.
TEST(ComputeExposure, DefectRemovalReadsWithoutRecordOneUseRecordZero) {
  // At a factor of 1.5 the exposures are 1500, 2100 and 2850, well under the ceiling of 25000, so
  // green's gain is 2100 / 1500 = 1.4.
  const SaturationTimes times = Times(1000, 1400, 1900, 30000);
  auto run = [&](bool defects, const SaturationTimes& t, double gains[4]) {
    // Built anew on each call, since ComputeExposure overwrites the factors.
    ExposureRequest r;
    r.readKind = kReadFinal;
    r.filmKind = kColourNegative;
    r.feedsDefectRemoval = defects;
    for (int i = 0; i < 3; ++i) {
      r.factors[i] = 1.5;
      r.limits[i] = 10;
    }
    ComputeExposure(r, t, 0, gains);
  };
  double plain[4] = {1, 1, 1, 1}, withDefects[4] = {1, 1, 1, 1};
  run(false, times, plain);
  run(true, times, withDefects);
  EXPECT_NEAR(plain[1], 1.4, 1e-9);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(withDefects[c], plain[c], 1e-9) << c;
  // A store that holds record 1 uses it.
  SaturationTimes own = times;
  // Chosen to differ from record 0 in green and blue: gains of 1.0 and 2.0 can come only from this
  // record, as record 0 would give 1.4 and 1.9.
  own.record1[0] = 1000;
  own.record1[1] = 1000;
  own.record1[2] = 2000;
  double recordOne[4] = {1, 1, 1, 1};
  run(true, own, recordOne);
  EXPECT_NEAR(recordOne[1], 1.0, 1e-9);
  EXPECT_NEAR(recordOne[2], 2.0, 1e-9);
}

// Green wants twice the exposure used. Its table, at first the identity, takes that factor of 2 in
// place, so its gain has to stay 1 or the factor would be applied twice. Entry 127 becomes 254,
// while 128 would be 256 and is held at 255.
TEST(ComputeExposure, ChannelWithToneTableIsRescaledInsteadOfGained) {
  std::vector<uint8_t> green(256);
  for (int i = 0; i < 256; ++i) green[i] = uint8_t(i);
  ExposureRequest r;
  r.readKind = kReadPrescan;
  r.filmKind = kColourPositive;
  r.factors[0] = 1.0;
  r.factors[1] = 2.0;
  r.factors[2] = 1.0;
  r.toneTables[1] = {green.data(), 0, 0};
  double gains[4] = {1, 1, 1, 1};
  ComputeExposure(r, Times(1000, 1000, 1000, 30000), 0, gains);
  EXPECT_EQ(gains[1], 1.0);
  EXPECT_EQ(green[10], 20);
  EXPECT_EQ(green[127], 254);
  EXPECT_EQ(green[128], 255);
  EXPECT_EQ(green[255], 255);
}

// Entries are scaled, rounded by adding 0.5 and held at 65535, which the last entry would pass at
// 98,302.
TEST(ToneTableRescale, SixteenBitLargeTable) {
  std::vector<uint16_t> t(65536);
  for (size_t i = 0; i < t.size(); ++i) t[i] = uint16_t(i);
  RescaleToneTable({t.data(), 4, 1}, 1.5);
  EXPECT_EQ(t[2], 3);
  EXPECT_EQ(t[1001], 1502);  // trunc(1501.5 + 0.5)
  EXPECT_EQ(t[65535], 65535);
  // Just 16 entries: an unknown size has to be turned away before the table is touched, as its
  // length is not known.
  std::vector<uint16_t> untouched(16, 9);
  RescaleToneTable({untouched.data(), 5, 1}, 2.0);  // no such size
  EXPECT_EQ(untouched[3], 9);
}

// The maximum itself is the cap here, without the 5000 taken off elsewhere. With a maximum of 1000
// each kind of read ends at that cap, so these cases do not tell the halving apart.
TEST(InfraredCeiling, ByReadKind) {
  const SaturationTimes t = Times(3000, 2000, 1000, 1000);
  ExposureRequest r;
  r.filmKind = kColourNegative;
  r.factors[0] = r.factors[1] = r.factors[2] = 1.0;
  r.readKind = kReadIndex;
  EXPECT_EQ(InfraredCeiling(r, t), 1000u);
  // Final negative: v / (v / M) = M for channels past M, limited to M.
  r.readKind = kReadFinal;
  EXPECT_EQ(InfraredCeiling(r, t), 1000u);
  // Prescans halve at least.
  r.readKind = kReadPrescan;
  EXPECT_EQ(InfraredCeiling(r, t), 1000u);
  r.readKind = kReadFocus;
  EXPECT_EQ(InfraredCeiling(r, t), 1000u);
  // With room to spare the cap no longer hides the result: 1500 is half of the largest time, 3000,
  // not of the smallest.
  const SaturationTimes roomy = Times(3000, 2000, 1000, 60000);
  EXPECT_EQ(InfraredCeiling(r, roomy), 1500u);
}

// The block holds five little-endian times from byte 21: 0x2710 is 10000, and the last, 0x7530, is
// the maximum of 30000. The first four fill the store's first eight bytes and the maximum its last
// two, so record 1, from byte 8, survives.
TEST(ExposureStore, KeepsTheDeviceTimesAndReadsThemBack) {
  uint8_t block[kExposureBlockBytes] = {};
  const uint8_t times[10] = {0x10, 0x27, 0x20, 0x03, 0xE8, 0x03, 0x84, 0x03, 0x30, 0x75};
  std::copy(times, times + 10, block + 21);
  std::vector<uint8_t> store(kExposureStoreBytes, 0);
  store[8] = 0x34;  // record 1 red: kept as the state file had it
  store[9] = 0x12;
  ASSERT_TRUE(KeepExposureData(block, sizeof block, store.data(), store.size()));
  SaturationTimes t;
  ASSERT_TRUE(LoadSaturationTimes(store.data(), store.size(), &t));
  EXPECT_EQ(t.record0[0], 10000);
  EXPECT_EQ(t.record0[1], 800);
  EXPECT_EQ(t.record0[2], 1000);
  EXPECT_EQ(t.record0[3], 900);
  EXPECT_EQ(t.record1[0], 0x1234);
  EXPECT_EQ(t.maxExposure, 30000);
  EXPECT_EQ(store[kExposureStoreBytes - 2], 0x30);
  // The times end at byte 31, so 41 bytes would still contain them; the block is refused for its
  // length alone.
  EXPECT_FALSE(KeepExposureData(block, 41, store.data(), store.size()));
  EXPECT_FALSE(LoadSaturationTimes(store.data(), store.size() - 1, &t));
}

TEST(ExposureDiagnostics, Texts) {
  const SaturationTimes t = Times(1000, 1000, 1000, 20000);
  EXPECT_EQ(SatTimeText(t),
            "MaxExposure Time : 20000\nR SatTime : 1000\nG SatTime : 1000\n"
            "B SatTime : 1000\nIR SatTime : 900\n");
  ExposureRequest r;
  r.filmKind = kColourPositive;
  r.factors[0] = 1.0;
  r.factors[1] = 1.5;
  r.factors[2] = 1.2;
  r.limits[0] = r.limits[1] = r.limits[2] = 10;
  double gains[4] = {1, 1, 1, 1};
  const ExposureOutcome o = ComputeExposure(r, t, 0, gains);
  // ComputeExposure has already replaced `r.factors`, so the original 1.5 and 1.2 printed here
  // come from the outcome `o`. The outcome must therefore be the one made together with these
  // factors.
  EXPECT_EQ(ExpTimeText(t, o, r.factors),
            "Max Exposure Time : 20000\n"
            "R Original Exposure Time : 1000 (1.000000)\n"
            "G Original Exposure Time : 1500 (1.500000)\n"
            "B Original Exposure Time : 1200 (1.200000)\n"
            "Final Exposure Time : 1000\n"
            "R Digital Gain : 1.000000\n"
            "G Digital Gain : 1.500000\n"
            "B Digital Gain : 1.200000\n"
            "-----------------------------------\n");
}

}  // namespace
}  // namespace tvx::base
