/*
 * Checks tile analysis and synthesis, spectrum weighting, the table gather and output
 * un-normalisation against results worked out by formula on made-up tiles. WindowedBlock supplies
 * a block with its windows built, and each test then adds the table and factors it needs. Channels
 * lie one after another: channel c starts at 256 * c in a tile and at 578 * c in the spectra. The
 * un-normaliser tests compare levelOf for all 65536 stored values.
 */
#include "TileAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "GrainTables.h"

namespace morv::grain {
namespace {

GrainImageBlock WindowedBlock(int channels) {
  GrainImageBlock block;
  block.channelCount = channels;
  buildBlockWindows(block);
  return block;
}

TEST(TileAnalysis, ConstantTileHasZeroSpectrumAndSynthesisesToWindowedLevel) {
  const GrainImageBlock block = WindowedBlock(3);
  std::vector<uint16_t> tile(768);
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 256; ++i) tile[256 * c + i] = static_cast<uint16_t>(1000 * (c + 1));
  TileAnalysis a;
  analyseTile16(tile.data(), a, block);
  float out[768];
  synthesiseTile(a, out, block);
  for (int c = 0; c < 3; ++c) {
    const float k = 1000.0f * (c + 1);
    EXPECT_FLOAT_EQ(a.mean[c], k);
    EXPECT_NEAR(a.zeroFrequency[c], 0.0f, 1e-3);
    for (int i = 0; i < 578; ++i) ASSERT_NEAR(a.spectra[578 * c + i], 0.0f, 0.05f);
    for (int i = 0; i < 256; ++i) {
      // Where w is 1, a level of 1000 comes back as 1000 + 1000 / 256, about 1003.9: the mean term
      // is added on top of the windowed level.
      const float w = block.analysisWindow[i];
      EXPECT_NEAR(out[256 * c + i], w * w * k + w * k / 256.0f, 1e-2);
    }
  }
}

TEST(TileAnalysis, UnchangedSpectrumGivesWindowSquaredPlusMeanTerm) {
  const GrainImageBlock block = WindowedBlock(2);
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> d(0.0f, 40000.0f);
  float tile[768];
  // The third channel gets random samples too, although the block counts two. The zero spectrum
  // expected for it at the end must therefore come from channelCount and not from an empty tile.
  for (float& v : tile) v = d(rng);
  TileAnalysis a;
  analyseTileFloat(tile, a, block);
  float out[768];
  synthesiseTile(a, out, block);
  for (int c = 0; c < 2; ++c) {
    for (int i = 0; i < 256; ++i) {
      const float w = block.analysisWindow[i];
      EXPECT_NEAR(out[256 * c + i], w * w * tile[256 * c + i] + w * a.mean[c] / 256.0f, 0.05f);
    }
  }
  // A channel beyond the image's count carries a zero spectrum.
  for (int i = 0; i < 578; ++i) EXPECT_EQ(a.spectra[2 * 578 + i], 0.0f);
}

TEST(TileAnalysis, WeightAndTableGather) {
  GrainImageBlock block = WindowedBlock(2);
  std::vector<float> table(65536);
  for (int j = 0; j < 65536; ++j) table[j] = std::sqrt(static_cast<float>(j));
  block.normalizeTable[0] = block.normalizeTable[1] = table.data();
  uint16_t tile16[512];
  // The largest sample is 511 * 100 = 51100, which fits 16 bits and stays inside the table.
  for (int i = 0; i < 512; ++i) tile16[i] = static_cast<uint16_t>(i * 100);
  float f[512];
  lutGatherTile(tile16, f, block);
  for (int i = 0; i < 512; ++i) EXPECT_EQ(f[i], table[tile16[i]]);

  float spectra[3 * 578], weights[3 * 289];
  for (int i = 0; i < 3 * 578; ++i) spectra[i] = 1.0f + i;
  // Weights step by halves and the spectra are small whole numbers, so every product is exact in
  // float and can be compared with EXPECT_EQ. As 289 is not a multiple of 5, channel 1 starts at
  // another point of the cycle, and using channel 0's weights for it would show.
  for (int i = 0; i < 3 * 289; ++i) weights[i] = 0.5f + static_cast<float>(i % 5);
  weightSpectrum(spectra, weights, block);
  for (int c = 0; c < 2; ++c)
    for (int k = 0; k < 289; ++k) {
      // Both floats of a pair share one weight. For c = 1, k = 2 the value 583 meets weight 1.5
      // and gives 874.5.
      EXPECT_EQ(spectra[578 * c + 2 * k], (1.0f + 578 * c + 2 * k) * weights[289 * c + k]);
      EXPECT_EQ(spectra[578 * c + 2 * k + 1], (2.0f + 578 * c + 2 * k) * weights[289 * c + k]);
    }
  EXPECT_EQ(spectra[2 * 578], 1.0f + 2 * 578);  // third channel untouched
}

struct OutputRows {
  std::vector<uint16_t> data;
  // Pointers into data, 16 per channel, with room for three channels at most. A copied OutputRows
  // would still point into the original's storage.
  uint16_t* rows[48];
  explicit OutputRows(int channels) : data(static_cast<size_t>(channels) * 256) {
    for (int i = 0; i < channels * 16; ++i) rows[i] = data.data() + 16 * i;
  }
};

TEST(OutputUnnormalizer, IdentityTableKeepsLevelsAndBoundsClamp) {
  GrainImageBlock block = WindowedBlock(1);
  block.maxLevel = 65535;
  std::vector<float> table(65536);
  for (int j = 0; j < 65536; ++j) table[j] = static_cast<float>(j);
  block.normalizeTable[0] = table.data();
  block.unnormalizeFactor[0] = 1.0f;
  OutputUnnormalizer un;
  OutputRows out(1);
  for (int i = 0; i < 256; ++i) out.data[i] = static_cast<uint16_t>(i * 257);
  // levelOf takes no block, so this call has to come first to give it the table and factor.
  un.unnormalizeOutputRows(out.rows, block, true);
  for (int v = 0; v < 65536; ++v) ASSERT_EQ(un.levelOf(0, static_cast<uint16_t>(v)), v);
  // Only the first 8 samples of the first 4 rows are converted.
  EXPECT_EQ(out.data[16 * 4], 16 * 4 * 257);
}

TEST(OutputUnnormalizer, InverseTableEqualsBisectionOnEverySample) {
  GrainImageBlock block = WindowedBlock(1);
  block.maxLevel = 4095;  // 12-bit levels, stored values up to 49150
  std::vector<float> table(4096);
  for (int j = 0; j < 4096; ++j) table[j] = 3.0f + 900.0f * std::sqrt(static_cast<float>(j));
  table[0] = 0.0f;
  block.normalizeTable[0] = table.data();
  // Scales stored 49150 onto the last entry, a factor of about 1.172. Larger stored values land
  // above the table and must give 4095.
  block.unnormalizeFactor[0] = table[4095] / 49150.0f;
  OutputUnnormalizer un;
  OutputRows out(1);
  un.unnormalizeOutputRows(out.rows, block, true);
  for (int v = 0; v < 65536; ++v) {
    const float q = block.unnormalizeFactor[0] * static_cast<float>(v);
    int expected;
    if (q <= table[0]) expected = 0;
    else if (q >= table[4095]) expected = 4095;
    else expected = bisectNormalisationTable(table.data(), 4095, q);
    ASSERT_EQ(un.levelOf(0, static_cast<uint16_t>(v)), expected) << v;
  }
  // A stored level whose scaled value is the first entry gives 0, the last
  // entry the maximum level.
  EXPECT_EQ(un.levelOf(0, 0), 0);
  EXPECT_EQ(un.levelOf(0, 49150), 4095);
  // Between two entries the bisection lands on one of the neighbours.
  const int level = un.levelOf(0, 20000);
  const float q = block.unnormalizeFactor[0] * 20000.0f;
  // Here q is about 23437, between entries 677 and 678, so either level meets both bounds.
  EXPECT_LE(table[level - 1], q);
  EXPECT_GE(table[level + 1], q);
}

}  // namespace
}  // namespace morv::grain
