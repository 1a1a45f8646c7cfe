// Synthetic frames and a stand-in for the engine's walk over them: the tile
// analysis that feeds the leakage determination, a plain downsizing into the
// bordered downsized planes, and the per-tile loops of the look-up-table
// phases. They let the tests run whole phases without the engine core.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ColourPhases.h"

namespace morv::colour::testing {

// Deterministic noise (the same on every compiler and platform).
class Noise {
 public:
  explicit Noise(uint32_t seed) : state_(seed) {}
  double Uniform();   // 0 .. 1
  double Gaussian();  // mean 0, deviation 1

 private:
  uint32_t state_;
};

// Three planes of width x height samples (levels as floats).
struct Frame {
  int width = 0;
  int height = 0;
  std::vector<float> planes[kChannels];

  Frame(int w, int h);
  float& at(int c, int x, int y) { return planes[c][static_cast<size_t>(y) * width + x]; }
  float at(int c, int x, int y) const { return planes[c][static_cast<size_t>(y) * width + x]; }
};

// The frequency masks of the engine's modes 4, 11 and 12 (pair P), from the
// core's tables.
struct MaskPair {
  uint8_t mask1[kSpectrumCells];
  uint8_t mask2[kSpectrumCells];
  SpectrumMasks View() const;
};
MaskPair GrainMasks();

// Windowed, mean-free 16 x 16 transform into the centred 17 x 17 grid, and
// the tile density m + z, as the grain analysis of a tile gives them.
void AnalyseTile(const float* tile, float* grid, float& density);

// Phase 5 over the whole frame (whole tiles only); leaves image.leakage and
// image.densityRange.
void RunLeakagePhase(const Frame& frame, ColourImageInfo& image);

// Phase 7 stand-in: 4 x 4 box means into bordered downsized planes of the
// frame's downsized size (filled into image), the border mirrored and the
// median applied. Returns the three planes one after another.
std::vector<float> DownsizeFrame(const Frame& frame, ColourImageInfo& image);

// Statistics resolution below 4000: the downsized size of the engine.
int DownsizedSize(int size);

// The 16-bit tile (channel after channel) of tile (tx, ty) of a frame of
// levels, clamped to 0 .. maxLevel.
void TileOf(const Frame& frame, int tx, int ty, uint32_t maxLevel, uint16_t* tile16);

// Memory for the final tables of a maximum level, attached to an image.
struct FinalTableStore {
  std::vector<float> tables[kChannels];
  void Attach(ColourImageInfo& image);
};

// Phase 11, 12 (the output-row step after a plain store), 13 or the per-
// channel phases 25 + 27 over every whole tile: returns the output frame.
Frame RunToneTablePhase(int phaseId, const Frame& frame, const std::vector<float>& downsized,
                        const ColourParameters& params, ColourImageInfo& image);

// Per-channel mean and the correlation of two planes.
double Mean(const std::vector<float>& plane);
double Correlation(const std::vector<float>& a, const std::vector<float>& b);

}  // namespace morv::colour::testing
