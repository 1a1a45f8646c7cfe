/*
 * Turns per-tile channel spectra into six leakage fractions in two stages. For each tile,
 * measureLeakageTile widens the density ranges in the image record, then stores a tile weight that
 * scales what the correlation step adds to the accumulator. After the last tile,
 * computeLeakageCoefficients divides those sums into mean correlations and splits them by density
 * range. Tiles must share one accumulator and one image record, and the first must be flagged so
 * that old sums are dropped.
 */
#include "LeakageDetermination.h"

#include <algorithm>

namespace morv::colour {

namespace {

// Channel pairs in the order of the accumulator's sums.
constexpr int kPairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};

// Largest at m = 1: very weak bins are noise of the transform, very strong
// ones are image structure rather than grain.
inline float MagnitudeWeight(float m) { return m / (m * m + 1.0f); }

}  // namespace

void initLeakageAccumulator(LeakageAccumulator& accumulator) { accumulator = LeakageAccumulator(); }

float measureTileNoiseWeight(const float* magnitudes, const SpectrumMasks& masks) {
  if (masks.mask2 == nullptr || masks.count2 <= 0) return 0.0f;
  float energy = 0.0f;
  for (int k = 0; k < kSpectrumCells; ++k) {
    if (!masks.mask2[k]) continue;
    for (int c = 0; c < kChannels; ++c) {
      const float m = magnitudes[c * kSpectrumCells + k];
      energy += m * m;
    }
  }
  // The quarter of a in the divisor keeps it above zero for an all-zero tile and caps the weight
  // at 4. A mean squared magnitude of 1 gives E = a and a weight of 1 / 1.25 = 0.8.
  const float a = 3.0f * static_cast<float>(masks.count2);
  return a / (energy + 0.25f * a);
}

void accumulateChannelCorrelations(const float* spectra, const float* magnitudes,
                                   const SpectrumMasks& masks, LeakageAccumulator& accumulator) {
  if (masks.mask1 == nullptr) return;
  const float w = accumulator.tileWeight;
  for (int k = 0; k < kSpectrumCells; ++k) {
    if (!masks.mask1[k]) continue;
    for (int p = 0; p < 3; ++p) {
      const int a = kPairs[p][0];
      const int b = kPairs[p][1];
      const float ma = magnitudes[a * kSpectrumCells + k];
      const float mb = magnitudes[b * kSpectrumCells + k];
      const float* ca = spectra + a * kSpectrumFloats + 2 * k;
      const float* cb = spectra + b * kSpectrumFloats + 2 * k;
      float rho = 0.0f;
      // Real part of one bin times the conjugate of the other, over both magnitudes: the cosine of
      // their phase difference. The zero test avoids 0/0, whose NaN would stay in the sum even
      // though q is 0 there.
      if (ma != 0.0f && mb != 0.0f) rho = (ca[0] * cb[0] + ca[1] * cb[1]) / (ma * mb);
      const float q = MagnitudeWeight(ma) * MagnitudeWeight(mb);
      accumulator.correlationSum[p] += rho * q * w;
      accumulator.weightSum[p] += q * w;
    }
  }
}

void measureLeakageTile(const float* spectra, const float* magnitudes,
                        const float densities[kChannels], const SpectrumMasks& masks,
                        int32_t firstTile, LeakageAccumulator& accumulator,
                        ColourImageInfo& image) {
  if (firstTile) initLeakageAccumulator(accumulator);
  for (int c = 0; c < kChannels; ++c) {
    ChannelRange& range = image.densityRange[c];
    if (firstTile) {
      range.minimum = densities[c];
      range.maximum = densities[c];
    } else {
      range.minimum = std::min(range.minimum, densities[c]);
      range.maximum = std::max(range.maximum, densities[c]);
    }
  }
  // Must precede the accumulation, which reads this weight from the accumulator.
  accumulator.tileWeight = measureTileNoiseWeight(magnitudes, masks);
  accumulateChannelCorrelations(spectra, magnitudes, masks, accumulator);
}

void computeLeakageCoefficients(const LeakageAccumulator& accumulator, ColourImageInfo& image) {
  float r[3];
  for (int p = 0; p < 3; ++p) {
    r[p] = accumulator.weightSum[p] != 0.0f
               ? accumulator.correlationSum[p] / accumulator.weightSum[p]
               : 0.0f;
  }
  const float s = r[0] + r[1] + r[2];
  // Channels that agree almost everywhere are one image seen three times,
  // not leakage: the factor falls to 0.
  float f = 0.0f;
  // Thresholds rise, so the first match wins: a sum of 1.0 passes 0.25, stops at 1.5 and gives
  // 0.5, while 1.8 gives 0.25.
  for (int i = 0; i < 3; ++i) {
    if (s < kLeakageDecision.thresholds[i]) {
      f = kLeakageDecision.factors[i];
      break;
    }
  }
  float range[kChannels];
  for (int c = 0; c < kChannels; ++c) {
    range[c] = image.densityRange[c].maximum - image.densityRange[c].minimum;
  }
  float* leak = image.leakage;
  std::fill(leak, leak + kLeakagePairs, 0.0f);
  if (range[0] + range[1] == 0.0f) return;
  // The channel with the larger density range is taken to hold the larger
  // share of its partner.
  const auto share = [](float own, float sum) { return sum != 0.0f ? own / sum : 0.0f; };
  const float s01 = range[0] + range[1];
  const float s02 = range[2] + range[0];
  const float s12 = range[2] + range[1];
  // The two fractions of a pair add up to r times f. With ranges 3 and 1, r = 0.4 and f = 0.5 they
  // are 0.15 and 0.05.
  leak[kGreenInRed] = share(range[0], s01) * r[0] * f;
  leak[kRedInGreen] = share(range[1], s01) * r[0] * f;
  leak[kRedInBlue] = share(range[2], s02) * r[1] * f;
  leak[kBlueInRed] = share(range[0], s02) * r[1] * f;
  leak[kBlueInGreen] = share(range[1], s12) * r[2] * f;
  leak[kGreenInBlue] = share(range[2], s12) * r[2] * f;
}

}  // namespace morv::colour
