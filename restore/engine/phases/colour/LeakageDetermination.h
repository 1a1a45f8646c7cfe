// Colour-leakage determination (statistics phase 5): film grain and fine
// detail that show in two channels at once betray cross-talk between them.
// Every tile's channel spectra are compared bin by bin, quiet tiles weigh
// more, and after the last tile the weighted correlations and the channels'
// density ranges give the six leakage fractions that the unmixing applies.
#pragma once

#include <cstdint>

#include "ColourTypes.h"

namespace morv::colour {

// The two 17 x 17 frequency masks of the core mode (1 = bin used) and their
// bin counts. Mask 1 selects the bins that are correlated, mask 2 those that
// measure how busy a tile is.
struct SpectrumMasks {
  const uint8_t* mask1 = nullptr;
  const uint8_t* mask2 = nullptr;
  int32_t count1 = 0;
  int32_t count2 = 0;
};

// Sums of the phase: correlation and weight sums of the channel pairs 0-1,
// 0-2 and 1-2, and the weight of the current tile.
struct LeakageAccumulator {
  float correlationSum[3] = {};
  float weightSum[3] = {};
  float tileWeight = 0.0f;
};

// Decision table: the first threshold that the summed mean correlation lies
// below picks the factor at its position; every core mode has the same row.
struct LeakageDecision {
  float thresholds[3];
  float factors[3];
};
constexpr LeakageDecision kLeakageDecision = {{0.25f, 1.5f, 2.0f}, {0.5f, 0.5f, 0.25f}};

// First tile: zeroes the sums.
void initLeakageAccumulator(LeakageAccumulator& accumulator);

// E = sum over the bins of mask 2 of m0^2 + m1^2 + m2^2; with a = 3 N2 the
// tile weight is a / (E + a / 4): near 4 for a quiet tile, near 0 for a busy
// one. `magnitudes` holds 3 x 289 magnitudes, channel after channel.
float measureTileNoiseWeight(const float* magnitudes, const SpectrumMasks& masks);

// Adds the tile's weighted bin correlations over the bins of mask 1.
// `spectra` holds the three centred 17 x 17 complex spectra (3 x 578 floats).
void accumulateChannelCorrelations(const float* spectra, const float* magnitudes,
                                   const SpectrumMasks& masks, LeakageAccumulator& accumulator);

// One tile of phase 5 after the tile analysis: widens the channels' density
// ranges with the tile densities m_c + z_c (the first tile sets both ends),
// measures the tile weight and accumulates the correlations.
void measureLeakageTile(const float* spectra, const float* magnitudes,
                        const float densities[kChannels], const SpectrumMasks& masks,
                        int32_t firstTile, LeakageAccumulator& accumulator,
                        ColourImageInfo& image);

// After the last tile: the six leakage fractions into image.leakage, from the
// accumulated sums and image.densityRange.
void computeLeakageCoefficients(const LeakageAccumulator& accumulator, ColourImageInfo& image);

}  // namespace morv::colour
