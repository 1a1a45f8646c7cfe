/*
 * Checks how tiles become grain statistics: the range test that marks a channel's tile as valid,
 * the strength and weight measured from its spectrum, and the histograms gathered from those
 * results. Validity has to be set in the block before the strength is measured, and the records
 * made there have the form the density histogram takes in. Histograms are cleared before counts
 * are added. Most inputs sit on or beyond a limit, so that the edge rules show in the expected
 * numbers.
 */
#include "GrainStatistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "FrameHarness.h"

namespace morv::grain {
namespace {

TEST(GrainStatistics, TileValidityCountsSamplesAtTheRangeEnds) {
  struct Case {
    int outside;     // samples at 0 in channel 0
    int expected;
  };
  // A channel has 256 samples and may have up to half of them at a range end: 128 passes, 129
  // fails. Channels are judged separately, yet the level range also takes in samples of channels
  // that fail, as channel 2 shows with 65535.
  const Case cases[] = {{0, 1}, {128, 1}, {129, 0}, {256, 0}};
  for (const Case& c : cases) {
    GrainImageBlock block;
    block.channelCount = 3;
    std::vector<uint16_t> tile(768, 30000);
    for (int i = 0; i < c.outside; ++i) tile[i] = 0;
    for (int i = 0; i < 256; ++i) tile[512 + i] = 65535;  // channel 2 all at the top
    GrainStatistics stats;
    stats.checkTileRange(tile.data(), block, true);
    EXPECT_EQ(block.tileValid[0], c.expected) << c.outside;
    EXPECT_EQ(block.tileValid[1], 1);
    EXPECT_EQ(block.tileValid[2], 0);
    EXPECT_EQ(block.levelMax, 65535.0f);
    EXPECT_EQ(block.levelMin, c.outside ? 0.0f : 30000.0f);
  }
}

TEST(GrainStatistics, IdenticalAndUncorrelatedChannels) {
  GrainFrequencyLayout layout;
  testing::fillModeTwelveLayout(layout);
  ASSERT_EQ(layout.mask1Count, 112);
  GrainImageBlock block;
  block.channelCount = 3;
  block.tileValid[0] = block.tileValid[1] = block.tileValid[2] = 1;
  std::mt19937 rng(3);
  std::normal_distribution<float> d(0.0f, 10.0f);
  std::vector<float> same(3 * 578, 0.0f);
  for (int k = 0; k < 289; ++k)
    if (layout.mask1[k]) same[2 * k] = d(rng), same[2 * k + 1] = d(rng);
  // Identical channels correlate fully, which drives the coupling factors to their upper limits.
  // Channel 0 then keeps 1 - 0.25 - 0.3 = 0.45 of each cell's power and channel 2 keeps 0.25, and
  // the strength is the mean root over the 112 mask cells.
  for (int i = 0; i < 578; ++i) same[578 + i] = same[1156 + i] = same[i];
  const float densities[3] = {100, 200, 300};
  GrainTileRecord rec[3] = {};
  GrainStatistics::measureTileGrainStrength(same.data(), layout, block, densities, rec);
  // Coupling factors clamp to 0.3 0.25 0.4 0.4 0.35 0.4; the weight is 0.
  double expected0 = 0, expected2 = 0;
  for (int k = 0; k < 289; ++k) {
    if (!layout.mask1[k]) continue;
    const double e = same[2 * k] * same[2 * k] + same[2 * k + 1] * same[2 * k + 1];
    expected0 += std::sqrt((1 - 0.25 - 0.3) * e);
    expected2 += std::sqrt((1 - 0.35 - 0.4) * e);
  }
  EXPECT_NEAR(rec[0].strength, expected0 / 112, 1e-3);
  EXPECT_NEAR(rec[2].strength, expected2 / 112, 1e-3);
  EXPECT_NEAR(rec[0].weight, 0.0f, 1e-6);
  EXPECT_EQ(rec[1].density, 200.0f);
  EXPECT_EQ(rec[0].valid, 1);

  // Channels on disjoint cells: cross sums 0 -> 0.0001, weight close to 1.
  std::vector<float> apart(3 * 578, 0.0f);
  // Mask cells are dealt to the channels in turn, so no cell holds energy in two channels and each
  // cross product is zero.
  int n = 0;
  for (int k = 0; k < 289; ++k)
    if (layout.mask1[k]) apart[578 * (n++ % 3) + 2 * k] = 5.0f;
  GrainTileRecord rec2[3] = {};
  GrainStatistics::measureTileGrainStrength(apart.data(), layout, block, densities, rec2);
  EXPECT_NEAR(rec2[0].weight, 1.0f, 0.01f);
  EXPECT_GT(rec2[0].strength, 0.0f);
}

TEST(GrainStatistics, DensityHistogramBinsStayInsideTheHistogram) {
  // Densities beyond the axis ends and strengths above the largest one land
  // on the histogram's edge bins instead of outside it.
  GrainImageBlock block;
  block.channelCount = 1;
  block.densityAxisLow = 1000.0f;
  block.densityAxisHigh = 2000.0f;
  block.strengthMax = 10.0f;
  GrainTileRecord records[4] = {{1, 500.0f, 5.0f, 0, 0, 1.0f},     // below the axis
                                {1, 2500.0f, 5.0f, 0, 0, 1.0f},    // above it
                                {1, 1500.0f, 40.0f, 0, 0, 0.5f},   // strength too large
                                {0, 1500.0f, 5.0f, 0, 0, 1.0f}};   // not valid
  GrainStatistics stats;
  stats.clearGrainDensityHistograms();
  stats.buildGrainDensityHistograms(records, 4, block);
  const float* h = stats.densityHistogram(0);
  // A strength of 5 on a scale of 10 gives 5 * 25.5 = 127.5, rounded to bin 128. Density 1500 is
  // the middle of the axis and lands in bin 128 the same way, while strength 40 would reach 1020
  // and is held at 255.
  const int s5 = static_cast<int>(5.0f * 25.5f + 0.5f);
  EXPECT_FLOAT_EQ(h[256 * s5 + 0], 1.0f);
  EXPECT_FLOAT_EQ(h[256 * s5 + 255], 1.0f);
  EXPECT_FLOAT_EQ(h[256 * 255 + 128], 0.5f);
  // The sum catches counts that land in unexpected bins: 1 + 1 + 0.5 from the valid records,
  // nothing from the invalid one.
  double total = 0;
  for (int i = 0; i < 65536; ++i) total += h[i];
  EXPECT_FLOAT_EQ(static_cast<float>(total), 2.5f);
}

TEST(GrainStatistics, BoxMeanAndFrequencyHistogram) {
  std::vector<float> mags(289, 0.0f), means(289);
  for (int k = 0; k < 289; ++k) mags[k] = static_cast<float>(k % 7);
  boxMeanSpectrum(mags.data(), means.data(), 1);
  EXPECT_NEAR(means[0], (mags[0] + mags[1] + mags[17] + mags[18]) / 4, 1e-6);
  EXPECT_NEAR(means[5], (mags[4] + mags[5] + mags[6] + mags[21] + mags[22] + mags[23]) / 6, 1e-6);
  EXPECT_EQ(means[144], 0.0f);
  // The lower half is copied from the upper one, not averaged. The input is not symmetric:
  // averaging around cell 288 itself would give (1 + 0 + 5 + 4) / 4 = 2.5, whereas cell 0 has 2.
  EXPECT_EQ(means[288], means[0]);
  EXPECT_EQ(means[200], means[88]);

  GrainFrequencyLayout layout;
  testing::fillModeTwelveLayout(layout);
  GrainImageBlock block;
  block.channelCount = 1;
  block.spectrumMax = 1000.0f;  // k = 499 / sqrt(400)
  GrainStatistics stats;
  stats.clearFrequencyHistograms();
  std::vector<float> m(289, 0.0f);
  m[0] = 400.0f;        // e = 499: not counted
  m[1] = 0.0001f;       // e = 0: not counted
  // The row is the rounded root times k: 10 * 24.95 = 249.5 gives 250. The first and last rows
  // take no counts, so the empty cells, which fall in row 0, add nothing either.
  m[2] = 100.0f;        // e = 250
  m[144] = 100.0f;      // centre: never counted
  stats.accumulateFrequencyHistograms(m.data(), nullptr, block, layout, true);
  const float* h = stats.frequencyHistogram(0);
  double total = 0;
  for (int i = 0; i < 500 * 289; ++i) total += h[i];
  EXPECT_EQ(total, 1.0);
  EXPECT_EQ(h[289 * 250 + layout.radialIndex[2]], 1.0f);
}

TEST(GrainStatistics, RadialIndexOrder) {
  GrainFrequencyLayout layout;
  // Ranks 1 to 4 go to the neighbours at distance 1 and rank 5 starts the diagonal ones. One row
  // up is 17 cells less, hence 127 for the upper neighbour of 144.
  testing::fillRadialIndex(layout);
  EXPECT_EQ(layout.radialIndex[144], 0);
  EXPECT_EQ(layout.radialIndex[145], 1);  // right
  EXPECT_EQ(layout.radialIndex[127], 2);  // upper
  EXPECT_EQ(layout.radialIndex[143], 3);  // left
  EXPECT_EQ(layout.radialIndex[161], 4);  // lower
  EXPECT_EQ(layout.radialIndex[128], 5);  // upper right
}

}  // namespace
}  // namespace morv::grain
