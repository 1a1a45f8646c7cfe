/*
 * Measures grain tile by tile and collects the results in peak-normalised histograms. In phase 0 a
 * range check sets tileValid, measureTileGrainStrength fills one record per channel, and the
 * density histograms are built from the stored records once the ranges are final. In the later
 * phases one sweep finds spectrumMax and a further sweep bins the box means against it. The
 * firstTile flag seeds ranges, thresholds and the bin scale that later tiles reuse, so that tile
 * has to come first.
 */
#include "GrainStatistics.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace morv::grain {

void complexMagnitudes(const float* spectra, float* magnitudes, int channels) {
  for (int i = 0; i < channels * kGridCells; ++i) {
    const float re = spectra[2 * i], im = spectra[2 * i + 1];
    magnitudes[i] = std::sqrt(re * re + im * im);
  }
}

void copyMaskedSpectrum(const float* spectrum, float* out, const uint8_t* mask) {
  for (int k = 0; k < kGridCells; ++k) {
    out[2 * k] = mask[k] ? spectrum[2 * k] : 0.0f;
    out[2 * k + 1] = mask[k] ? spectrum[2 * k + 1] : 0.0f;
  }
}

void copyMaskedMagnitudes(const float* magnitudes, float* out, const uint8_t* mask) {
  for (int k = 0; k < kGridCells; ++k) out[k] = mask[k] ? magnitudes[k] : 0.0f;
}

// Only the first 144 means are computed and the rest are mirrored through the centre. This relies
// on the spectrum of a real tile, where opposite cells are complex conjugates of equal magnitude.
// The output must not overlap the input, because neighbours are still read after earlier cells
// have been written.
void boxMeanSpectrum(const float* magnitudes, float* means, int channels) {
  const float ninth = 1.0f / 9.0f, sixth = 1.0f / 6.0f, quarter = 0.25f;
  for (int c = 0; c < channels; ++c) {
    const float* m = magnitudes + kGridCells * c;
    float* out = means + kGridCells * c;
    for (int k = 0; k < kCentreCell; ++k) {
      const int r = k / kGridSide, col = k % kGridSide;
      float sum = 0.0f;
      int count = 0;
      for (int dr = -1; dr <= 1; ++dr) {
        for (int dc = -1; dc <= 1; ++dc) {
          const int rr = r + dr, cc = col + dc;
          if (rr < 0 || rr >= kGridSide || cc < 0 || cc >= kGridSide) continue;
          sum += m[kGridSide * rr + cc];
          ++count;
        }
      }
      // Only 9, 6 or 4 neighbours can occur: corner cell 0 has 4, cell 8 on the top edge has 6 and
      // cell 18 has 9.
      out[k] = sum * (count == 9 ? ninth : count == 6 ? sixth : quarter);
    }
    out[kCentreCell] = 0.0f;
    for (int k = kCentreCell + 1; k < kGridCells; ++k) out[k] = out[288 - k];
  }
}

GrainStatistics::GrainStatistics()
    : density_(static_cast<size_t>(kMaxChannels) * kDensityHistogramCells, 0.0f),
      frequency_(static_cast<size_t>(kMaxChannels) * kFrequencyHistogramCells, 0.0f) {}

// Counts, per channel, the samples at or beyond two thresholds that are set on the first tile and
// kept for the rest. For maxLevel 65535 they are 327 and 65207, and both of these levels count as
// outside.
void GrainStatistics::validity(const uint16_t* tile16, GrainImageBlock& block, bool firstTile,
                               bool trackLevels) {
  if (firstTile) {
    low_ = static_cast<int32_t>(block.maxLevel * 0.005);
    high_ = static_cast<int32_t>(block.maxLevel * 0.995);
    if (trackLevels) block.levelMax = block.levelMin = tile16[0];
  }
  const int32_t limit = static_cast<int32_t>(0.5 * kTileSamples);  // 128
  for (int c = 0; c < block.channelCount; ++c) {
    const uint16_t* s = tile16 + kTileSamples * c;
    int32_t outside = 0;
    uint16_t lo = s[0], hi = s[0];
    for (int i = 0; i < kTileSamples; ++i) {
      outside += (s[i] <= low_ || s[i] >= high_) ? 1 : 0;
      lo = std::min(lo, s[i]);
      hi = std::max(hi, s[i]);
    }
    // Exactly half is still accepted: 128 outside samples give code 1, 129 give 0.
    block.tileValid[c] = outside > limit ? 0 : 1;
    if (trackLevels) {
      block.levelMin = std::min(block.levelMin, static_cast<float>(lo));
      block.levelMax = std::max(block.levelMax, static_cast<float>(hi));
    }
  }
}

void GrainStatistics::checkTileRange(const uint16_t* tile16, GrainImageBlock& block, bool firstTile) {
  validity(tile16, block, firstTile, true);
}

void GrainStatistics::checkTileRangeOnly(const uint16_t* tile16, GrainImageBlock& block, bool firstTile) {
  validity(tile16, block, firstTile, false);
}

// Strength is what remains of a channel after a prediction from the other two is subtracted,
// averaged over mask 1. All three spectra are read even when fewer channels are recorded, and
// tileValid must already hold the result for this tile.
void GrainStatistics::measureTileGrainStrength(const float* masked, const GrainFrequencyLayout& layout,
                                               const GrainImageBlock& block, const float* densities,
                                               GrainTileRecord* records) {
  const float* C0 = masked;
  const float* C1 = masked + kGridFloats;
  const float* C2 = masked + 2 * kGridFloats;
  auto dot = [](const float* a, const float* b, int k) { return a[2 * k] * b[2 * k] + a[2 * k + 1] * b[2 * k + 1]; };
  float S00 = 0, S11 = 0, S22 = 0, P01 = 0, P02 = 0, P12 = 0;
  for (int k = 0; k < kGridCells; ++k) {
    if (!layout.mask1[k]) continue;
    S00 += dot(C0, C0, k);
    S11 += dot(C1, C1, k);
    S22 += dot(C2, C2, k);
    P01 += dot(C0, C1, k);
    P02 += dot(C0, C2, k);
    P12 += dot(C1, C2, k);
  }
  // The cross products are divisors below, so an exact zero becomes a small positive number.
  if (P01 == 0.0f) P01 = 0.0001f;
  if (P02 == 0.0f) P02 = 0.0001f;
  if (P12 == 0.0f) P12 = 0.0001f;
  auto clamp = [](float v, float limit) { return std::min(std::max(v, 0.0f), limit); };
  // If the spectra are scaled copies of one another, the two unclamped predictions each give half
  // the channel and cancel it. The limits keep part of it: for equal spectra each ratio is 0.5, so
  // channel 0 loses 0.3 + 0.25 and keeps 0.45 of its energy, channel 1 keeps 0.2 and channel 2
  // keeps 0.25.
  const float k0a = clamp(P02 / (2.0f * P12), 0.3f), k0b = clamp(P01 / (2.0f * P12), 0.25f);
  const float k1a = clamp(P12 / (2.0f * P02), 0.4f), k1b = clamp(P01 / (2.0f * P02), 0.4f);
  const float k2a = clamp(P12 / (2.0f * P01), 0.35f), k2b = clamp(P02 / (2.0f * P01), 0.4f);
  float strength[3] = {0.0f, 0.0f, 0.0f};
  for (int k = 0; k < kGridCells; ++k) {
    if (!layout.mask1[k]) continue;
    const int re = 2 * k, im = 2 * k + 1;
    const float r0 = (C0[re] - (k0b * C2[re] + k0a * C1[re])) * C0[re] +
                     (C0[im] - (k0b * C2[im] + k0a * C1[im])) * C0[im];
    const float r1 = (C1[re] - (k1b * C2[re] + k1a * C0[re])) * C1[re] +
                     (C1[im] - (k1b * C2[im] + k1a * C0[im])) * C1[im];
    const float r2 = (C2[re] - (k2a * C0[re] + k2b * C1[re])) * C2[re] +
                     (C2[im] - (k2a * C0[im] + k2b * C1[im])) * C2[im];
    // An over-predicted cell gives a negative product; it adds nothing but still counts in the
    // divisor.
    if (r0 > 0.0f) strength[0] += std::sqrt(r0);
    if (r1 > 0.0f) strength[1] += std::sqrt(r1);
    if (r2 > 0.0f) strength[2] += std::sqrt(r2);
  }
  const float bins = layout.mask1Count > 0 ? static_cast<float>(layout.mask1Count) : 1.0f;
  const float T = S00 + S11 + S22;
  float weight = 0.0f;
  if (T > 0.0f) {
    const float x = (P02 + P12 + P01) / T;
    // Correlated channels weigh little: x = 1 gives 0, x = 0.25 gives 0.25, and x at or below 0
    // gives 1. A tile without energy in the mask keeps weight 0.
    weight = x >= 0.0f ? (1.0f - std::sqrt(x)) * (1.0f - std::sqrt(x)) : 1.0f;
  }
  for (int c = 0; c < block.channelCount; ++c) {
    // The flag is raised but not lowered here, so a record has to start at 0 for a rejected tile
    // to be skipped later.
    if (block.tileValid[c] == 1) records[c].valid = 1;
    records[c].density = densities[c];
    records[c].strength = strength[c] / bins;
    records[c].weight = weight;
  }
}

void GrainStatistics::trackDensityRange(const float* densities, GrainImageBlock& block, bool firstTile) {
  if (firstTile) block.densityMin = block.densityMax = densities[0];
  for (int c = 0; c < block.channelCount; ++c) {
    block.densityMin = std::min(block.densityMin, densities[c]);
    block.densityMax = std::max(block.densityMax, densities[c]);
  }
}

void GrainStatistics::trackStrengthMax(const GrainTileRecord* records, GrainImageBlock& block, bool firstTile) {
  if (firstTile) block.strengthMax = records[0].strength;
  for (int c = 0; c < block.channelCount; ++c) block.strengthMax = std::max(block.strengthMax, records[c].strength);
}

void GrainStatistics::clearGrainDensityHistograms() { std::fill(density_.begin(), density_.end(), 0.0f); }

// Needs the final strengthMax and axis ends, so it runs after the last tile. It adds to the
// current contents before normalising, so the histograms have to be cleared beforehand.
void GrainStatistics::buildGrainDensityHistograms(const GrainTileRecord* records, int32_t tileCount,
                                                  const GrainImageBlock& block) {
  const float width = block.densityAxisHigh - block.densityAxisLow;
  // The axis spans 255 steps: with a width of 2, a density 0.5 above the low end gives 63.75 +
  // 0.5, bin 64. A width of 0 falls back to a scale of 1.
  const float kd = width > 0.0f ? 1.0f / (width / 255.0f) : 1.0f;
  const float ks = block.strengthMax > 0.0f ? 1.0f / (block.strengthMax / 255.0f) : 1.0f;
  // The negated comparison also sends NaN to bin 0, as converting NaN to int is undefined.
  auto bin = [](float v) {
    // Clamped to the histogram: the axis ends need not enclose every tile.
    if (!(v >= 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<int>(v);
  };
  const int channels = block.channelCount;
  for (int32_t t = 0; t < tileCount; ++t) {
    for (int c = 0; c < channels; ++c) {
      const GrainTileRecord& rec = records[static_cast<size_t>(t) * channels + c];
      if (!rec.valid) continue;
      const int d = bin((rec.density - block.densityAxisLow) * kd + 0.5f);
      const int s = bin(rec.strength * ks + 0.5f);
      densityHistogram(c)[kDensityBins * s + d] += rec.weight;
    }
  }
  for (int c = 0; c < channels; ++c) {
    float* h = densityHistogram(c);
    const float largest = *std::max_element(h, h + kDensityHistogramCells);
    if (largest == 0.0f) continue;
    for (int i = 0; i < kDensityHistogramCells; ++i)
      if (h[i] > 0.0f) h[i] /= largest;
  }
}

void GrainStatistics::trackSpectrumMax(const float* means, const float* weights, GrainImageBlock& block,
                                       bool firstTile) {
  if (firstTile) block.spectrumMax = 0.0f;
  for (int c = 0; c < block.channelCount; ++c) {
    const float* m = means + kGridCells * c;
    if (weights) {
      // Without a positive weight the quotient has no meaning, so the channel leaves the maximum
      // alone.
      if (!(weights[c] > 0.0f)) continue;
      for (int k = 0; k < kGridCells; ++k) block.spectrumMax = std::max(block.spectrumMax, m[k] / weights[c]);
    } else {
      for (int k = 0; k < kGridCells; ++k) block.spectrumMax = std::max(block.spectrumMax, m[k]);
    }
  }
}

void GrainStatistics::clearFrequencyHistograms() { std::fill(frequency_.begin(), frequency_.end(), 0.0f); }

// Each cell adds one count, in the row given by the square root of its mean and the column given
// by its radial rank. spectrumMax must be final beforehand, since the scale is fixed on the first
// tile.
void GrainStatistics::accumulateFrequencyHistograms(const float* means, const float* weights,
                                                    const GrainImageBlock& block,
                                                    const GrainFrequencyLayout& layout, bool firstTile) {
  if (firstTile) {
    // The rows reach up to about 0.4 of the maximum: a mean of 0.025 times the maximum gives 0.25
    // * 499 + 0.5 = 125.25, row 125.
    double s = std::sqrt(0.4 * block.spectrumMax) * (1.0 / 499.0);
    if (!(s > 0.0)) s = 1.0;
    binScale_ = static_cast<float>(1.0 / s);
  }
  for (int c = 0; c < block.channelCount; ++c) {
    if (weights && (block.tileValid[c] != 1 || !(weights[c] > 0.0f))) continue;
    const float* m = means + kGridCells * c;
    float* h = frequencyHistogram(c);
    for (int k = 0; k < kGridCells; ++k) {
      if (k == kCentreCell) continue;
      const float v = weights ? m[k] / weights[c] : m[k];
      const float x = binScale_ * std::sqrt(v) + 0.5f;
      // Values out of range are dropped, not clamped as in the density histograms, so rows 0 and
      // 499 stay empty.
      if (!(x >= 1.0f && x < 499.0f)) continue;  // e = 1 .. 498
      const int e = static_cast<int>(x);
      const int rank = layout.radialIndex[k];
      if (rank < kGridCells) h[kGridCells * e + rank] += 1.0f;
    }
  }
}

// Runs after the last tile, because counts added later would mix with fractions of the peak. An
// empty channel stays at 0.
void GrainStatistics::normalizeFrequencyHistograms(const GrainImageBlock& block) {
  for (int c = 0; c < block.channelCount; ++c) {
    float* h = frequencyHistogram(c);
    const float largest = *std::max_element(h, h + kFrequencyHistogramCells);
    const float scale = largest > 0.0f ? 1.0f / largest : 1.0f;
    for (int i = 0; i < kFrequencyHistogramCells; ++i) h[i] *= scale;
  }
}

}  // namespace morv::grain
