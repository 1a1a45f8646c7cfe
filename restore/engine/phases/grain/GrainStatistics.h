// Measurements of the statistics pass: grain strength against tile density
// (phase 0) and spectral magnitude against radial frequency (phases 1 to 4),
// with their accumulators.
#pragma once

#include <cstdint>
#include <vector>

#include "GrainTypes.h"

namespace morv::grain {

constexpr int kDensityBins = 256;      // grain-by-density histogram side
constexpr int kMagnitudeBins = 500;    // frequency histogram rows
constexpr int kDensityHistogramCells = kDensityBins * kDensityBins;
constexpr int kFrequencyHistogramCells = kMagnitudeBins * kGridCells;

// The 289 magnitudes sqrt(re^2 + im^2) of each channel's grid.
void complexMagnitudes(const float* spectra, float* magnitudes, int channels);
// Copies one channel's spectrum (or magnitudes), zeroing the cells outside
// the mask.
void copyMaskedSpectrum(const float* spectrum, float* out, const uint8_t* mask);
void copyMaskedMagnitudes(const float* magnitudes, float* out, const uint8_t* mask);
// 3 x 3 mean of every bin (neighbours inside the grid only); the bins after
// the centre mirror those before it, the centre stays 0.
void boxMeanSpectrum(const float* magnitudes, float* means, int channels);

class GrainStatistics {
 public:
  GrainStatistics();

  // Validity code per channel into block.tileValid; checkTileRange also widens
  // the range of levels seen (block.levelMin / levelMax).
  void checkTileRange(const uint16_t* tile16, GrainImageBlock& block, bool firstTile);
  void checkTileRangeOnly(const uint16_t* tile16, GrainImageBlock& block, bool firstTile);

  // Phase 0 measurements. masked: three channel spectra restricted to mask 1.
  static void measureTileGrainStrength(const float* masked, const GrainFrequencyLayout& layout,
                                       const GrainImageBlock& block, const float* densities,
                                       GrainTileRecord* records);
  static void trackDensityRange(const float* densities, GrainImageBlock& block, bool firstTile);
  static void trackStrengthMax(const GrainTileRecord* records, GrainImageBlock& block, bool firstTile);
  void clearGrainDensityHistograms();
  // Bins outside 0..255 (a density beyond the axis ends, a strength above the
  // largest one) are clamped to the histogram's edge.
  void buildGrainDensityHistograms(const GrainTileRecord* records, int32_t tileCount,
                                   const GrainImageBlock& block);

  // Phases 1 to 4. weights: null for the unweighted form.
  static void trackSpectrumMax(const float* means, const float* weights, GrainImageBlock& block,
                               bool firstTile);
  void clearFrequencyHistograms();
  void accumulateFrequencyHistograms(const float* means, const float* weights, const GrainImageBlock& block,
                                     const GrainFrequencyLayout& layout, bool firstTile);
  void normalizeFrequencyHistograms(const GrainImageBlock& block);

  // Strength-bin major, density-bin minor; magnitude-bin major, rank minor.
  const float* densityHistogram(int channel) const { return &density_[kDensityHistogramCells * channel]; }
  const float* frequencyHistogram(int channel) const { return &frequency_[kFrequencyHistogramCells * channel]; }
  float* densityHistogram(int channel) { return &density_[kDensityHistogramCells * channel]; }
  float* frequencyHistogram(int channel) { return &frequency_[kFrequencyHistogramCells * channel]; }

 private:
  void validity(const uint16_t* tile16, GrainImageBlock& block, bool firstTile, bool trackLevels);

  std::vector<float> density_;
  std::vector<float> frequency_;
  int32_t low_ = 0, high_ = 0;   // validity thresholds of the phase
  float binScale_ = 1.0f;        // k of the frequency histograms
};

}  // namespace morv::grain
