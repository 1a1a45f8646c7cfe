/*
 * Checks the grain model on hand-made histograms and ridge marks whose results can be worked out
 * beforehand. One path turns density histograms into a strength curve per channel, the other turns
 * a frequency histogram or given marks into a fitted ridge over the radial ranks. The
 * normalisation tables need both the curve and the ridge, and the noise shape needs the fitted
 * ridge, so the tests call the steps in that order. Whitening works from the noise shape in the
 * block alone, and unwhitening follows from whitening.
 */
#include "GrainModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "FrameHarness.h"

namespace morv::grain {
namespace {

TEST(GrainModel, SingleDensityColumnGivesFlatCurve) {
  GrainImageBlock block;
  block.channelCount = 1;
  GrainStatistics stats;
  stats.clearGrainDensityHistograms();
  float* H = stats.densityHistogram(0);
  H[256 * 39 + 100] = 1.0f;  // strength bin 39 counted as 40
  H[256 * 59 + 100] = 1.0f;  // strength bin 59 counted as 60
  GrainModel model;
  model.buildGrainStrengthCurve(stats, block);
  // The two counts weigh the same, so the density's strength is (40 + 60) / 2 = 50. With a single
  // measured density there is no slope to follow, and the value holds for the whole axis.
  for (int d = 0; d < 256; ++d) ASSERT_EQ(model.strengthCurve(0)[d], 50.0f) << d;
}

TEST(GrainModel, CurveFollowsStrengthThatGrowsWithDensity) {
  GrainImageBlock block;
  block.channelCount = 1;
  GrainStatistics stats;
  stats.clearGrainDensityHistograms();
  float* H = stats.densityHistogram(0);
  // Rows are strength bins and columns density bins, one count per density from 20 to 219. The
  // wide tolerance on S[120] leaves room for smoothing of the curve.
  for (int d = 20; d < 220; ++d) H[256 * (d / 2) + d] = 1.0f;
  GrainModel model;
  model.buildGrainStrengthCurve(stats, block);
  const float* S = model.strengthCurve(0);
  EXPECT_LT(S[30], S[120]);
  EXPECT_LT(S[120], S[210]);
  EXPECT_NEAR(S[120], 61.0f, 6.0f);  // s + 1 around d / 2
  EXPECT_EQ(S[0], S[19]);            // flat below the first point
}

TEST(GrainModel, StrengthAtDensityInterpolatesAndClampsToTheAxis) {
  GrainImageBlock block;
  block.channelCount = 1;
  // An axis of 0 to 255 makes a density equal to its bin number, and a strength limit of 255 makes
  // one bin one unit of strength. Density 10.5 therefore falls halfway between bins 10 and 11.
  block.densityAxisLow = 0.0f;
  block.densityAxisHigh = 255.0f;
  block.strengthMax = 255.0f;
  GrainStatistics stats;
  stats.clearGrainDensityHistograms();
  float* H = stats.densityHistogram(0);
  H[256 * 9 + 0] = 1.0f;
  H[256 * 19 + 255] = 1.0f;
  GrainModel model;
  model.buildGrainStrengthCurve(stats, block);
  const float* S = model.strengthCurve(0);
  EXPECT_EQ(model.grainStrengthAt(0, 1000.0f, block), S[255]);  // bin 255 twice
  EXPECT_EQ(model.grainStrengthAt(0, -5.0f, block), S[0]);
  EXPECT_NEAR(model.grainStrengthAt(0, 10.5f, block), 0.5f * (S[10] + S[11]), 1e-4);
}

TEST(GrainModel, ConstantStrengthGivesLinearNormalisation) {
  GrainImageBlock block;
  block.channelCount = 1;
  block.maxLevel = 4095;
  block.densityAxisLow = 0.0f;
  block.densityAxisHigh = 4095.0f;
  block.strengthMax = 255.0f;
  block.spectrumMax = 2500.0f;
  GrainStatistics stats;
  stats.clearGrainDensityHistograms();
  stats.densityHistogram(0)[256 * 19 + 128] = 1.0f;  // strength 20 everywhere
  GrainModel model;
  model.buildGrainStrengthCurve(stats, block);
  int marks[289];
  for (int k = 0; k < 289; ++k) marks[k] = 100;
  model.setRidgeMarks(0, marks);
  GrainFrequencyLayout layout;
  testing::fillModeTwelveLayout(layout);
  model.fitFrequencyRidge(0, layout);
  EXPECT_EQ(model.ridge(0)[0], 100.0f);
  model.buildNormalisationTables(block);
  const float q = GrainModel::ridgePower(100.0f, 2500.0f);
  const float s = 20.0f;
  const float* N = block.normalizeTable[0];
  EXPECT_EQ(N[0], 0.0f);
  EXPECT_NEAR(N[1000], 1000.0f / (q * s), 1e-2f * 1000.0f / (q * s));
  // With constant strength the table is linear, so the top level 4095 maps to 4095 / (q s).
  // Multiplied by this gain it becomes 49150, whatever q and s are.
  EXPECT_NEAR(block.channelGain[0], 49150.0f * q * s / 4095.0f, 1e-3f * block.channelGain[0]);
  EXPECT_FLOAT_EQ(block.unnormalizeFactor[0], 1.0f / block.channelGain[0]);
}

TEST(GrainModel, ColumnsWithoutAMarkAreLeftOutOfTheFit) {
  GrainFrequencyLayout layout;
  testing::fillModeTwelveLayout(layout);
  int marks[289];
  for (int k = 0; k < 289; ++k) marks[k] = 50 + k / 4;  // a straight ridge
  // Unmarked columns inside the fitted range: no row, not row 500 or beyond.
  for (int k = layout.mask1LowRank + 5; k < layout.mask1LowRank + 40; k += 3) marks[k] = -1;
  GrainModel model;
  model.setRidgeMarks(0, marks);
  model.fitFrequencyRidge(0, layout);
  // The fitted line (and therefore the final ridge) is the straight one.
  for (int k = 0; k < 289; ++k) {
    const float line = std::floor(0.25f * k + 50.0f);
    const float measured = marks[k] < 0 ? line : static_cast<float>(marks[k]);
    // The final ridge blends the two by rank, 0.0034722222 being 1 / 288: rank 0 takes the line
    // alone, rank 288 the measured mark alone, and rank 144 half of each. Where a mark is missing,
    // the line stands in for it.
    const float expected = std::floor(k * 0.0034722222f * measured + (288 - k) * 0.0034722222f * line + 0.5f);
    EXPECT_NEAR(model.ridge(0)[k], expected, 2.0f) << k;
  }
}

TEST(GrainModel, TraceFindsARidgeOnADecayingDistribution) {
  GrainFrequencyLayout layout;
  testing::fillModeTwelveLayout(layout);
  GrainImageBlock block;
  block.channelCount = 1;
  GrainStatistics stats;
  stats.clearFrequencyHistograms();
  float* H = stats.frequencyHistogram(0);
  // Each column gets the same bell shape around row 120, so the trace should give nearly the same
  // row everywhere. Column 0 stays empty, which makes its mark depend on continuation from the
  // other columns.
  for (int f = 1; f < 289; ++f)
    for (int e = 1; e < 499; ++e) {
      const float x = (e - 120.0f) / 25.0f;
      H[289 * e + f] = std::exp(-0.5f * x * x);
    }
  GrainModel model;
  model.traceFrequencyRidge(stats, block, layout);
  for (int f = 1; f < 289; ++f) {
    ASSERT_GE(model.ridgeMark(0, f), 1);
    ASSERT_LT(model.ridgeMark(0, f), 500);
  }
  EXPECT_GE(model.ridgeMark(0, 0), 1);  // continued below the first column
  for (int k = 0; k < 289; ++k) EXPECT_NEAR(model.ridge(0)[k], model.ridgeMark(0, 100), 30.0f);
}

TEST(GrainModel, WhiteningFollowsNoiseShapeAndResolutionRatio) {
  GrainImageBlock block;
  block.channelCount = 1;
  GrainParams params;
  params.coreMode = 12;
  for (int k = 0; k < 289; ++k) block.noiseShape[k] = 0.5f + 2.5f * (k % 17) / 16.0f;  // 0.5 .. 3.0
  // This overrides the 3.0 that the pattern puts in the last cell. Whitening is capped by that
  // cell's value, so the cap of 2 lies below the largest shape values and takes effect.
  block.noiseShape[288] = 2.0f;
  block.statisticsResolution = 1000;
  block.processingResolution = 2000;  // ratio 2, held at 1 in mode 12
  GrainModel::buildWhiteningTable(block, params);
  for (int k = 0; k < 289; ++k) {
    const float A = block.noiseShape[k];
    const float expected = A < 1.0f ? 1.0f : std::min(A, 2.0f);
    EXPECT_FLOAT_EQ(block.whitening[k], expected) << k;
    EXPECT_GE(block.whitening[k], 1.0f);
  }
  params.coreMode = 6;  // no such limit: ratio 2
  GrainModel::buildWhiteningTable(block, params);
  EXPECT_FLOAT_EQ(block.whitening[0], 1.0f);      // 2 * 0.5 = 1
  EXPECT_FLOAT_EQ(block.whitening[1], 1.3125f);   // 2 * 0.65625
  EXPECT_FLOAT_EQ(block.whitening[16], 2.0f);     // 2 * 3 capped by A(288)
  // Whitening lies between 1 and 2 here, so its reciprocals lie between 0.5 and 1. A 7 that
  // survives can only mean that the centre was not written.
  block.unwhitening[144] = 7.0f;
  GrainModel::buildUnwhiteningTable(block);
  EXPECT_FLOAT_EQ(block.unwhitening[16], 0.5f);
  EXPECT_FLOAT_EQ(block.unwhitening[1], 1.0f / 1.3125f);
  EXPECT_EQ(block.unwhitening[144], 7.0f);  // centre not written
}

TEST(GrainModel, NoiseShapeRisesWhereGrainPowerFalls) {
  GrainFrequencyLayout layout;
  testing::fillModeTwelveLayout(layout);
  GrainImageBlock block;
  block.channelCount = 1;
  block.spectrumMax = 1e6f;
  GrainParams params;
  params.maskFloor = 0.0f;
  int marks[289];
  // Marks are indexed by radial rank, not by cell: they run from 300 at the centre down to 12 at
  // the farthest corner.
  for (int k = 0; k < 289; ++k) marks[k] = 300 - k;  // ridge falls with frequency
  GrainModel model;
  model.setRidgeMarks(0, marks);
  model.fitFrequencyRidge(0, layout);
  model.buildNoiseShape(block, params, layout);
  EXPECT_NEAR(block.noiseShape[144], 1.0f, 1e-6);  // rank 0
  EXPECT_GT(block.noiseShape[0], 1.0f);            // a corner: less grain power
}

}  // namespace
}  // namespace morv::grain
