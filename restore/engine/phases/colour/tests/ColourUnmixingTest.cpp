/*
 * Exercises the conversion of 16-bit tiles and downsized planes into values from which each
 * channel's share of the other two has been subtracted and the rest rescaled. The tile tests
 * attach level tables to an image, call the gather functions and compare the result with the
 * tables or with a second path through the same code. Their first-tile flag matters: with 1 the
 * coefficients are computed into the phase state, with 0 they are read back from it. The plane
 * tests need no tables and check how an interior is moved out of its border of 6 samples.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ColourUnmixing.h"

namespace morv::colour {
namespace {

// A non-linear normalisation table, so that a test can tell table values
// from levels.
struct Tables {
  // Offset and slope differ per channel, so reading another channel's table shows too: level 100
  // gives 10 + 10 * 2 = 30 in channel 0 and 20 + 10 * 3 = 50 in channel 1.
  std::vector<float> t[kChannels];
  explicit Tables(uint32_t maxLevel) {
    for (int c = 0; c < kChannels; ++c) {
      t[c].resize(maxLevel + 1);
      for (uint32_t i = 0; i <= maxLevel; ++i) t[c][i] = (c + 1) * 10.0f + std::sqrt(float(i)) * (c + 2);
    }
  }
  // Hands out raw pointers into the vectors, so this object must outlive the image's use of them
  // and the vectors must not be resized meanwhile.
  void Attach(ColourImageInfo& image) {
    for (int c = 0; c < kChannels; ++c) image.normalisationTables[c] = t[c].data();
  }
};

ColourImageInfo ImageWithLeakage(float all) {
  ColourImageInfo image;
  image.maxLevel = 4095;
  for (float& l : image.leakage) l = all;
  return image;
}

// The fractions are 0.3, so it is the amount of 0 that has to cancel the subtraction. Equality is
// exact because the normaliser must then be 1.
TEST(ColourUnmixing, ZeroAmountIsThePlainTableConversion) {
  ColourImageInfo image = ImageWithLeakage(0.3f);
  Tables tables(image.maxLevel);
  tables.Attach(image);
  ColourParameters params;
  params.kapAmount = 0.0f;
  uint16_t tile16[kChannels * kTileSamples];
  for (int i = 0; i < kChannels * kTileSamples; ++i) tile16[i] = static_cast<uint16_t>((i * 37) % 4096);
  float out[kChannels * kTileSamples];
  ColourPhaseState state;
  unmixGatherTile(tile16, out, image, params, 1, state);
  for (int c = 0; c < kChannels; ++c) {
    for (int i = 0; i < kTileSamples; ++i) {
      EXPECT_EQ(out[c * kTileSamples + i], tables.t[c][tile16[c * kTileSamples + i]]);
    }
  }
}

// Red loses 0.6 to each partner: 1 - 0.36 - 0.36 = 0.28 falls below the floor, and 1 / sqrt(0.35)
// = 1.690309. Green and blue have no fractions set and keep 1.
TEST(ColourUnmixing, NormaliserIsFlooredAt035) {
  ColourImageInfo image;
  image.leakage[kBlueInRed] = 0.6f;
  image.leakage[kGreenInRed] = 0.6f;
  ColourParameters params;
  params.kapAmount = 1.0f;
  const UnmixCoefficients k = computeUnmixCoefficients(image, params);
  EXPECT_NEAR(k.normaliser[0], 1.690309f, 1e-5f);
  EXPECT_EQ(k.normaliser[1], 1.0f);
  EXPECT_EQ(k.normaliser[2], 1.0f);
}

TEST(ColourUnmixing, GreyPixelWithEqualFractions) {
  ColourImageInfo image = ImageWithLeakage(0.05f);
  ColourParameters params;
  params.kapAmount = 2.0f;  // c = 0.1 everywhere
  const UnmixCoefficients k = computeUnmixCoefficients(image, params);
  float r = 1000.0f, g = 1000.0f, b = 1000.0f;
  // Each result must come from the three original inputs: (1000 - 100 - 100) / sqrt(1 - 0.01 -
  // 0.01) = 808.1. If red were stored before green was computed, green would lose 80.8 to it
  // instead of 100.
  unmixPixel(k, r, g, b);
  const float expected = 0.8f * 1000.0f / std::sqrt(0.98f);
  EXPECT_NEAR(r, expected, 1e-2f);
  EXPECT_NEAR(g, expected, 1e-2f);
  EXPECT_NEAR(b, expected, 1e-2f);
  EXPECT_NEAR(expected / 800.0f, 1.0102f, 1e-4f);
}

TEST(ColourUnmixing, EachChannelLosesItsOwnPartners) {
  ColourImageInfo image;
  // Six different fractions make a swapped index visible. No channel reaches the floor: even 0.3
  // with 0.25 leaves 1 - 0.1525 = 0.8475.
  const float fractions[kLeakagePairs] = {0.1f, 0.2f, 0.3f, 0.05f, 0.15f, 0.25f};
  for (int i = 0; i < kLeakagePairs; ++i) image.leakage[i] = fractions[i];
  ColourParameters params;
  params.kapAmount = 1.0f;
  const UnmixCoefficients k = computeUnmixCoefficients(image, params);
  float r = 100.0f, g = 0.0f, b = 0.0f;  // pure red leaks into green and blue
  unmixPixel(k, r, g, b);
  // Negative results are kept, not cut at 0.
  EXPECT_NEAR(g, -fractions[kRedInGreen] * 100.0f * k.normaliser[1], 1e-4f);
  EXPECT_NEAR(b, -fractions[kRedInBlue] * 100.0f * k.normaliser[2], 1e-4f);
  EXPECT_NEAR(r, 100.0f * k.normaliser[0], 1e-4f);
}

TEST(ColourUnmixing, ChannelTileMatchesTheFullTileAndWritesOneBlock) {
  ColourImageInfo image;
  image.maxLevel = 4095;
  const float fractions[kLeakagePairs] = {0.1f, 0.2f, 0.3f, 0.05f, 0.15f, 0.25f};
  for (int i = 0; i < kLeakagePairs; ++i) image.leakage[i] = fractions[i];
  Tables tables(image.maxLevel);
  tables.Attach(image);
  ColourParameters params;
  params.kapAmount = 0.7f;
  uint16_t tile16[kChannels * kTileSamples];
  for (int i = 0; i < kChannels * kTileSamples; ++i) tile16[i] = static_cast<uint16_t>((i * 91) % 4096);
  float full[kChannels * kTileSamples];
  ColourPhaseState state;
  unmixGatherTile(tile16, full, image, params, 1, state);
  for (int channel = 0; channel < kChannels; ++channel) {
    // The single-channel form writes its block at the start of the output whichever channel is
    // asked for; the -7 fill exposes a write beyond it. It still takes the full tile, because the
    // subtraction needs the partners.
    std::vector<float> out(kChannels * kTileSamples, -7.0f);
    unmixGatherChannelTile(tile16, out.data(), image, params, channel, 1, state);
    for (int i = 0; i < kTileSamples; ++i) EXPECT_EQ(out[i], full[channel * kTileSamples + i]);
    for (size_t i = kTileSamples; i < out.size(); ++i) ASSERT_EQ(out[i], -7.0f);
  }
}

TEST(ColourUnmixing, CoefficientsAreHeldFromTheFirstTile) {
  ColourImageInfo image = ImageWithLeakage(0.1f);
  Tables tables(image.maxLevel);
  tables.Attach(image);
  ColourParameters params;
  params.kapAmount = 1.0f;
  uint16_t tile16[kChannels * kTileSamples];
  for (int i = 0; i < kChannels * kTileSamples; ++i) tile16[i] = static_cast<uint16_t>(i % 4096);
  float first[kChannels * kTileSamples];
  float later[kChannels * kTileSamples];
  ColourPhaseState state;
  unmixGatherTile(tile16, first, image, params, 1, state);
  params.kapAmount = 0.0f;  // takes effect at the next phase start only
  // Coefficients recomputed here would give plain table values, which differ from the first result
  // because the fractions are 0.1.
  unmixGatherTile(tile16, later, image, params, 0, state);
  for (int i = 0; i < kChannels * kTileSamples; ++i) EXPECT_EQ(first[i], later[i]);
}

TEST(ColourUnmixing, LevelsAboveTheMaximumReadTheLastEntry) {
  ColourImageInfo image;
  image.maxLevel = 255;  // tables of 256 entries; the host row holds 16-bit levels
  Tables tables(image.maxLevel);
  tables.Attach(image);
  ColourParameters params;
  uint16_t tile16[kChannels * kTileSamples];
  // The level must be held at index 255 before the table is read, or it would reach far past the
  // 256 entries.
  for (auto& v : tile16) v = 65535;
  float out[kChannels * kTileSamples];
  ColourPhaseState state;
  unmixGatherTile(tile16, out, image, params, 1, state);
  for (int c = 0; c < kChannels; ++c) EXPECT_EQ(out[c * kTileSamples], tables.t[c][255]);
}

TEST(ColourUnmixing, PlanesMoveTheInteriorFromRowAndColumnSix) {
  ColourImageInfo image;
  image.downsizedWidth = 40;
  image.downsizedHeight = 30;
  image.interiorWidth = 28;
  image.interiorHeight = 18;
  std::vector<float> bordered(40 * 30 * 3);
  for (size_t i = 0; i < bordered.size(); ++i) bordered[i] = static_cast<float>(i);
  std::vector<float> interior(28 * 18 * 3, -1.0f);
  copyPlanes(bordered.data(), interior.data(), image);
  for (int c = 0; c < 3; ++c) {
    // Each value is its own index and so names its source: plane 0 starts with 6 * 40 + 6 = 246
    // and ends with 23 * 40 + 33 = 953. Source planes lie 1200 samples apart, packed ones 504.
    EXPECT_EQ(interior[c * 28 * 18], bordered[c * 1200 + 6 * 40 + 6]);
    EXPECT_EQ(interior[c * 28 * 18 + 17 * 28 + 27], bordered[c * 1200 + 23 * 40 + 33]);
  }
  // Unmixing with no leakage moves the same values.
  ColourParameters params;
  // Zero fractions give a normaliser of 1 / sqrt(1) = 1 even at this amount, so the comparison can
  // be exact.
  params.kapAmount = 1.0f;
  std::vector<float> unmixed(interior.size());
  unmixPlanes(bordered.data(), unmixed.data(), image, params);
  EXPECT_EQ(unmixed, interior);
}

TEST(ColourUnmixing, InteriorLargerThanThePlanesIsCut) {
  // A damaged header: the interior claims more than the bordered planes hold.
  ColourImageInfo image;
  image.downsizedWidth = 20;
  image.downsizedHeight = 16;
  image.interiorWidth = 60;
  image.interiorHeight = 60;
  int w = 0, h = 0;
  // The border takes 12 in each direction, so 20 x 16 leaves 8 x 4. The output is sized to that
  // cut; copying the claimed 60 x 60 would overrun both buffers.
  interiorSize(image, w, h);
  EXPECT_EQ(w, 8);
  EXPECT_EQ(h, 4);
  std::vector<float> bordered(20 * 16 * 3, 1.0f);
  std::vector<float> interior(8 * 4 * 3, 0.0f);
  copyPlanes(bordered.data(), interior.data(), image);  // ASan guards the reads
  for (float v : interior) EXPECT_EQ(v, 1.0f);
  // 10 - 12 is negative, and the copy has to return without using that as a size.
  image.downsizedWidth = 10;  // no interior at all
  copyPlanes(bordered.data(), interior.data(), image);
}

}  // namespace
}  // namespace morv::colour
