/*
 * Checks how leakage fractions are derived from the correlation between channel spectra. Tiles are
 * measured first: each adds weighted correlations for the three channel pairs to an accumulator
 * and widens the density ranges in the image. The coefficients are then computed from the
 * accumulated means, reduced by a factor that depends on their sum, and split within a pair by
 * density range. Some tests fill the accumulator by hand to check the second step alone.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "LeakageDetermination.h"

namespace morv::colour {
namespace {

// The minima differ on purpose: with equal widths of 1 the maxima are 11 and 21, so a split that
// used maxima instead of widths would fail.
ColourImageInfo WithRanges(float r0, float r1, float r2) {
  ColourImageInfo image;
  image.densityRange[0] = {10.0f, 10.0f + r0};
  image.densityRange[1] = {20.0f, 20.0f + r1};
  image.densityRange[2] = {5.0f, 5.0f + r2};
  return image;
}

// A weight of 2 makes the division by the weight sum visible; leaving it out would double each
// mean. Pairs are ordered red-green, red-blue, green-blue.
LeakageAccumulator WithMeans(float r01, float r02, float r12) {
  LeakageAccumulator a;
  const float means[3] = {r01, r02, r12};
  for (int p = 0; p < 3; ++p) {
    a.weightSum[p] = 2.0f;
    a.correlationSum[p] = 2.0f * means[p];
  }
  return a;
}

TEST(LeakageDetermination, CorrelationBetweenRedAndGreenSplitsByDensityRange) {
  struct Case {
    float r0, r1;
    float greenInRed, redInGreen;
  };
  // The sum 0.4 selects the factor 0.5, leaving 0.2 to share. With ranges 3 and 1, red takes 0.2 *
  // 3 / 4 = 0.15 and green 0.05.
  const Case cases[] = {
      {1.0f, 1.0f, 0.1f, 0.1f},     // equal ranges: 0.4 * 0.5 / 2 each
      {3.0f, 1.0f, 0.15f, 0.05f},   // the wider channel holds more of its partner
      {0.0f, 2.0f, 0.0f, 0.2f},
  };
  for (const Case& c : cases) {
    ColourImageInfo image = WithRanges(c.r0, c.r1, 1.0f);
    computeLeakageCoefficients(WithMeans(0.4f, 0.0f, 0.0f), image);
    EXPECT_NEAR(image.leakage[kGreenInRed], c.greenInRed, 1e-6f) << c.r0 << " " << c.r1;
    EXPECT_NEAR(image.leakage[kRedInGreen], c.redInGreen, 1e-6f);
    for (int i : {kRedInBlue, kBlueInRed, kBlueInGreen, kGreenInBlue}) EXPECT_EQ(image.leakage[i], 0.0f);
  }
}

TEST(LeakageDetermination, FactorFollowsTheSummedCorrelation) {
  struct Case {
    float s;
    float factor;
  };
  // Thresholds 0.25, 1.5, 2.0 with factors 0.5, 0.5, 0.25; 0 from 2.0 on.
  const Case cases[] = {{0.2f, 0.5f}, {1.2f, 0.5f}, {1.7f, 0.25f}, {2.1f, 0.0f}, {3.0f, 0.0f}};
  for (const Case& c : cases) {
    ColourImageInfo image = WithRanges(1.0f, 1.0f, 1.0f);
    const float each = c.s / 3.0f;
    computeLeakageCoefficients(WithMeans(each, each, each), image);
    // Equal ranges halve each pair's share: for s = 1.7 each mean is 0.5667, and 0.5 * 0.5667 *
    // 0.25 = 0.0708.
    for (float l : image.leakage) EXPECT_NEAR(l, 0.5f * each * c.factor, 1e-6f) << c.s;
  }
}

TEST(LeakageDetermination, NoRangeOrNoWeightGivesZero) {
  ColourImageInfo image = WithRanges(0.0f, 0.0f, 5.0f);
  // The preset 9 proves that zeros are written. Red and green have no range, and the expected
  // result is 0 for the blue pairs too, although blue has a range of 5.
  for (float& l : image.leakage) l = 9.0f;
  computeLeakageCoefficients(WithMeans(0.3f, 0.3f, 0.3f), image);
  for (float l : image.leakage) EXPECT_EQ(l, 0.0f);

  ColourImageInfo quiet = WithRanges(1.0f, 1.0f, 1.0f);
  // A mean over no weight must count as 0, not as 0 / 0, which would spread NaN into the
  // fractions.
  computeLeakageCoefficients(LeakageAccumulator(), quiet);  // every weight sum 0
  for (float l : quiet.leakage) EXPECT_EQ(l, 0.0f);
}

// One bin of mask 1 and mask 2 at cell 10; spectra chosen per channel.
struct OneBin {
  uint8_t mask[kSpectrumCells] = {};
  float spectra[kChannels * kSpectrumFloats] = {};
  float magnitudes[kChannels * kSpectrumCells] = {};
  // Spectra hold real and imaginary parts side by side, so cell 10 sits at floats 20 and 21. The
  // magnitudes have to match them, as they are passed separately.
  OneBin(const float re[3], const float im[3]) {
    mask[10] = 1;
    for (int c = 0; c < 3; ++c) {
      spectra[c * kSpectrumFloats + 20] = re[c];
      spectra[c * kSpectrumFloats + 21] = im[c];
      magnitudes[c * kSpectrumCells + 10] = std::sqrt(re[c] * re[c] + im[c] * im[c]);
    }
  }
  // One array serves as both masks, with one cell counted in each. The result points into this
  // object and must not outlive it.
  SpectrumMasks Masks() const { return {mask, mask, 1, 1}; }
};

TEST(LeakageDetermination, IdenticalChannelsCorrelateFullyAndGiveNoLeakage) {
  const float re[3] = {0.6f, 0.6f, 0.6f};
  const float im[3] = {0.8f, 0.8f, 0.8f};
  OneBin bin(re, im);
  LeakageAccumulator a;
  ColourImageInfo image;
  const float densities[3] = {1.0f, 2.0f, 3.0f};
  // Flag 1 starts the ranges and sums afresh and flag 0 extends them: channel 0 sees densities 1
  // and 4, channel 1 sees 2 and 0. Each pair gives (0.36 + 0.64) / 1 = 1.
  measureLeakageTile(bin.spectra, bin.magnitudes, densities, bin.Masks(), 1, a, image);
  const float d2[3] = {4.0f, 0.0f, 3.5f};
  measureLeakageTile(bin.spectra, bin.magnitudes, d2, bin.Masks(), 0, a, image);
  for (int p = 0; p < 3; ++p) EXPECT_NEAR(a.correlationSum[p] / a.weightSum[p], 1.0f, 1e-6f);
  EXPECT_EQ(image.densityRange[0].minimum, 1.0f);
  EXPECT_EQ(image.densityRange[0].maximum, 4.0f);
  EXPECT_EQ(image.densityRange[1].minimum, 0.0f);
  EXPECT_EQ(image.densityRange[1].maximum, 2.0f);
  computeLeakageCoefficients(a, image);
  for (float l : image.leakage) EXPECT_EQ(l, 0.0f);  // s = 3: f = 0
}

TEST(LeakageDetermination, OrthogonalChannelsGiveNoLeakage) {
  const float re[3] = {1.0f, 0.0f, 0.0f};
  const float im[3] = {0.0f, 1.0f, 0.0f};  // blue is empty in this bin
  OneBin bin(re, im);
  LeakageAccumulator a;
  ColourImageInfo image;
  const float densities[3] = {1.0f, 2.0f, 3.0f};
  measureLeakageTile(bin.spectra, bin.magnitudes, densities, bin.Masks(), 1, a, image);
  EXPECT_EQ(a.correlationSum[0], 0.0f);
  EXPECT_GT(a.weightSum[0], 0.0f);
  EXPECT_EQ(a.weightSum[1], 0.0f);  // g(0) = 0
  // One tile leaves minimum equal to maximum, so ranges are set by hand; otherwise the zeros could
  // come from the missing range instead of the missing correlation.
  image.densityRange[0] = {0.0f, 1.0f};
  image.densityRange[1] = {0.0f, 1.0f};
  computeLeakageCoefficients(a, image);
  for (float l : image.leakage) EXPECT_EQ(l, 0.0f);
}

TEST(LeakageDetermination, TileWeightAndPairWeights) {
  const float re[3] = {1.0f, 1.0f, -1.0f};
  const float im[3] = {0.0f, 0.0f, 0.0f};
  OneBin bin(re, im);
  // E = 3 over the one bin, a = 3: w = 3 / (3 + 0.75).
  EXPECT_NEAR(measureTileNoiseWeight(bin.magnitudes, bin.Masks()), 0.8f, 1e-6f);
  LeakageAccumulator a;
  // Set by hand because the accumulation multiplies by it: 0.8 * 0.25 = 0.2 per pair. Opposite
  // signs turn the correlation to -1 but leave the weight positive.
  a.tileWeight = 0.8f;
  accumulateChannelCorrelations(bin.spectra, bin.magnitudes, bin.Masks(), a);
  // g(1) = 0.5, q = 0.25 for every pair.
  EXPECT_NEAR(a.weightSum[0], 0.2f, 1e-6f);
  EXPECT_NEAR(a.correlationSum[0], 0.2f, 1e-6f);
  EXPECT_NEAR(a.correlationSum[1], -0.2f, 1e-6f);  // anti-correlated blue
  EXPECT_NEAR(a.correlationSum[2], -0.2f, 1e-6f);

  float quiet[kChannels * kSpectrumCells] = {};
  // Without energy the weight is 3 / 0.75 = 4, its highest value. A cell count of 0 has to give 0
  // instead of a division by zero.
  EXPECT_NEAR(measureTileNoiseWeight(quiet, bin.Masks()), 4.0f, 1e-6f);
  EXPECT_EQ(measureTileNoiseWeight(quiet, SpectrumMasks{bin.mask, bin.mask, 1, 0}), 0.0f);
}

}  // namespace
}  // namespace morv::colour
