// The grain model: evaluation of the statistics histograms into a grain
// strength curve over density, per-channel normalisation tables that make the
// grain equally strong at every level, a grain ridge over radial frequency,
// and the noise-shape, whitening and unwhitening tables.
#pragma once

#include <cstdint>
#include <vector>

#include "GrainStatistics.h"
#include "GrainTypes.h"

namespace morv::grain {

// The window rule shared by both evaluations: grows [l, r] around d over the
// column sums h (non-empty range [lo, hi]) until its mass lies in [a, b).
void growMassWindow(const float* h, int lo, int hi, int d, float a, float b, int* left, int* right);

class GrainModel {
 public:
  GrainModel();

  // After the last tile of phase 0.
  void buildGrainStrengthCurve(const GrainStatistics& stats, const GrainImageBlock& block);
  float grainStrengthAt(int channel, float density, const GrainImageBlock& block) const;
  // Per channel, the expected strength at the tile's recorded density.
  void tileGrainStrengths(const GrainTileRecord* records, const GrainImageBlock& block, float* weights) const;

  // After the last tile of phases 2 and 4 (the fit runs inside).
  void traceFrequencyRidge(const GrainStatistics& stats, const GrainImageBlock& block,
                           const GrainFrequencyLayout& layout);
  void fitFrequencyRidge(int channel, const GrainFrequencyLayout& layout);

  // N_c, g_c and u_c; block.normalizeTable points at the model's tables.
  void buildNormalisationTables(GrainImageBlock& block);
  void buildNoiseShape(GrainImageBlock& block, const GrainParams& params, const GrainFrequencyLayout& layout) const;
  static void buildWhiteningTable(GrainImageBlock& block, const GrainParams& params);
  static void buildUnwhiteningTable(GrainImageBlock& block);

  // Power of a ridge row: the inverse of the frequency histogram's binning.
  static float ridgePower(float row, float spectrumMax);

  const float* strengthCurve(int c) const { return curve_[c]; }
  const float* ridge(int c) const { return ridge_[c]; }
  const float* normalisationTable(int c) const { return tables_[c].data(); }
  // First-map rows of the last ridge trace (-1: none), for inspection.
  int ridgeMark(int c, int rank) const { return firstMark_[c][rank]; }
  // Replaces the first-map marks of a channel (-1: column without a mark),
  // as a trace would leave them; fitFrequencyRidge then fits them.
  void setRidgeMarks(int c, const int* rows) {
    for (int k = 0; k < kGridCells; ++k) firstMark_[c][k] = rows[k] < kMagnitudeBins ? rows[k] : -1;
  }

 private:
  float curve_[kMaxChannels][kDensityBins];
  float ridge_[kMaxChannels][kGridCells];
  // Per channel and column of the first ridge map: the rows marked 1. The
  // map holds at most a found ridge and a continuation mark per column.
  std::vector<uint8_t> ridgeMap_[kMaxChannels];  // 500 x 289
  int firstMark_[kMaxChannels][kGridCells];
  std::vector<float> tables_[kMaxChannels];
};

}  // namespace morv::grain
