/*
 * Turns stored levels into normalisation-table values and subtracts from each channel its
 * fractions of the other two. The fractions and normalisers come from the leakage values and the
 * KAP amount. The tile functions take them on a first tile and reuse them from the phase state, so
 * a first tile must come before the others, while the plane functions need no state. Both paths
 * share one pixel formula, which keeps tables built from the planes consistent with the tiles.
 */
#include "ColourUnmixing.h"

#include <algorithm>
#include <cmath>

namespace morv::colour {

namespace {

// Fractions 0.3 and 0.2 give 1 / sqrt(0.87), about 1.07; fractions 0.6 and 0.6 would leave 0.28,
// so the floor applies and the result is about 1.69.
float Normaliser(float a, float b) {
  // The floor keeps a strongly unmixed channel from being amplified by more
  // than 1 / sqrt(0.35).
  return 1.0f / std::sqrt(std::max(0.35f, 1.0f - a * a - b * b));
}

// Levels beyond the maximum level (a host row with stray high bits) read the
// table's last entry instead of memory past it.
inline float TableValue(const float* table, uint16_t level, uint32_t maxLevel) {
  return table[std::min<uint32_t>(level, maxLevel)];
}

inline void Unmix(const UnmixCoefficients& k, float& red, float& green, float& blue) {
  // The inputs are copied first because every output needs all three; writing red in place would
  // feed an already unmixed red into green and blue.
  const float r = red;
  const float g = green;
  const float b = blue;
  red = (r - k.c[kBlueInRed] * b - k.c[kGreenInRed] * g) * k.normaliser[0];
  green = (g - k.c[kRedInGreen] * r - k.c[kBlueInGreen] * b) * k.normaliser[1];
  blue = (b - k.c[kGreenInBlue] * g - k.c[kRedInBlue] * r) * k.normaliser[2];
}

template <bool kUnmix>
void MovePlanes(const float* bordered, float* interior, const ColourImageInfo& image,
                const UnmixCoefficients& k) {
  int width = 0;
  int height = 0;
  interiorSize(image, width, height);
  // With no interior the output stays untouched; buildFinalTables gets the same empty size from
  // interiorSize and reads no samples.
  if (width <= 0 || height <= 0) return;
  const size_t inPlane = static_cast<size_t>(image.downsizedWidth) * image.downsizedHeight;
  // The output planes are packed without a border, so they lie width * height apart, the spacing
  // buildFinalTables assumes.
  const size_t outPlane = static_cast<size_t>(width) * height;
  for (int y = 0; y < height; ++y) {
    // Skips the border above and to the left: for a bordered width of 112, row 0 starts at 6 * 112
    // + 6 = 678.
    const size_t in = static_cast<size_t>(kDownsizedBorder + y) * image.downsizedWidth +
                      kDownsizedBorder;
    const size_t out = static_cast<size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      float r = bordered[in + x];
      float g = bordered[inPlane + in + x];
      float b = bordered[2 * inPlane + in + x];
      if (kUnmix) Unmix(k, r, g, b);
      interior[out + x] = r;
      interior[outPlane + out + x] = g;
      interior[2 * outPlane + out + x] = b;
    }
  }
}

}  // namespace

void interiorSize(const ColourImageInfo& image, int& width, int& height) {
  // The subtraction is done in int, so a bordered width of 10 gives -2 and ends as 0. A bordered
  // width of 112 caps an interior width of 120 at 100.
  width = std::max(0, std::min<int>(image.interiorWidth,
                                    image.downsizedWidth - 2 * kDownsizedBorder));
  height = std::max(0, std::min<int>(image.interiorHeight,
                                     image.downsizedHeight - 2 * kDownsizedBorder));
}

UnmixCoefficients computeUnmixCoefficients(const ColourImageInfo& image,
                                           const ColourParameters& params) {
  UnmixCoefficients k;
  // A KAP amount of 0 makes every fraction 0 and every normaliser 1, so values pass through
  // unchanged.
  for (int i = 0; i < kLeakagePairs; ++i) k.c[i] = image.leakage[i] * params.kapAmount;
  k.normaliser[0] = Normaliser(k.c[kBlueInRed], k.c[kGreenInRed]);
  k.normaliser[1] = Normaliser(k.c[kRedInGreen], k.c[kBlueInGreen]);
  k.normaliser[2] = Normaliser(k.c[kGreenInBlue], k.c[kRedInBlue]);
  return k;
}

void unmixPixel(const UnmixCoefficients& k, float& red, float& green, float& blue) {
  Unmix(k, red, green, blue);
}

void unmixGatherTile(const uint16_t* tile16, float* tileOut, const ColourImageInfo& image,
                     const ColourParameters& params, int32_t firstTile, ColourPhaseState& state) {
  if (firstTile) state.tileSet = computeUnmixCoefficients(image, params);
  // Read once: the tile's stores could otherwise be the coefficients' or
  // the tables'.
  const UnmixCoefficients k = state.tileSet;
  const float* const red = image.normalisationTables[0];
  const float* const green = image.normalisationTables[1];
  const float* const blue = image.normalisationTables[2];
  const uint32_t maxLevel = image.maxLevel;
  for (int i = 0; i < kTileSamples; ++i) {
    float r = TableValue(red, tile16[i], maxLevel);
    float g = TableValue(green, tile16[kTileSamples + i], maxLevel);
    float b = TableValue(blue, tile16[2 * kTileSamples + i], maxLevel);
    Unmix(k, r, g, b);
    tileOut[i] = r;
    tileOut[kTileSamples + i] = g;
    tileOut[2 * kTileSamples + i] = b;
  }
}

void unmixGatherChannelTile(const uint16_t* tile16, float* channelBlockOut,
                            const ColourImageInfo& image, const ColourParameters& params,
                            int channel, int32_t firstTile, ColourPhaseState& state) {
  // Taken before the channel check, so a first tile renews the held set even when its channel is
  // out of range.
  if (firstTile) state.channelSet = computeUnmixCoefficients(image, params);
  if (channel < 0 || channel >= kChannels) return;
  const UnmixCoefficients k = state.channelSet;
  const float* const* tables = image.normalisationTables;
  for (int i = 0; i < kTileSamples; ++i) {
    // All three channels are converted although one is written, because the unmixed channel
    // depends on the other two.
    float rgb[kChannels] = {TableValue(tables[0], tile16[i], image.maxLevel),
                            TableValue(tables[1], tile16[kTileSamples + i], image.maxLevel),
                            TableValue(tables[2], tile16[2 * kTileSamples + i], image.maxLevel)};
    Unmix(k, rgb[0], rgb[1], rgb[2]);
    channelBlockOut[i] = rgb[channel];
  }
}

void unmixPlanes(const float* borderedPlanes, float* interiorPlanes, const ColourImageInfo& image,
                 const ColourParameters& params) {
  MovePlanes<true>(borderedPlanes, interiorPlanes, image, computeUnmixCoefficients(image, params));
}

void copyPlanes(const float* borderedPlanes, float* interiorPlanes, const ColourImageInfo& image) {
  MovePlanes<false>(borderedPlanes, interiorPlanes, image, UnmixCoefficients());
}

}  // namespace morv::colour
