// Downsized colour image and half-size mask image, built tile by tile: each
// 16 x 16 tile is filtered and decimated, and its small block is added into
// the plane so that taps reaching into neighbouring tiles are completed by
// those tiles (overlap-add). Also the 5 x 5 median of the finished planes.
#pragma once

#include <cstdint>

#include "GrainTypes.h"

namespace morv::grain {

// The mask value of one pixel from its three channel samples.
using MaskValueFn = float (*)(float r, float g, float b);

// What a downsizing phase's channel ranges start from.
constexpr float kRangeStartMinimum = 99999.0f;
constexpr float kRangeStartMaximum = -99999.0f;

class Downsizer {
 public:
  // Widens each channel's minimum and maximum by the tile's samples.
  static void trackChannelRanges(const float* tile, GrainImageBlock& block);
  // The same in two steps, for tiles worked apart: the tile's own ranges
  // (from the starting values), then the block's widened by them in tile
  // order, which gives the block what trackChannelRanges gives it (either
  // keeps the first of equal samples and passes over a NaN).
  static void tileChannelRanges(const float* tile, int channels, float* minimum, float* maximum);
  static void widenChannelRanges(const float* minimum, const float* maximum,
                                 GrainImageBlock& block);

  // 16 x 16 to 5 x 5 per channel (kernel 1 2 2 2 1, resolution below 4000).
  void downsizeTileBy4(const float* tile, float* blocks, const GrainImageBlock& block, bool firstTile);
  // 16 x 16 to 3 x 3 per channel (kernel 1 2 ... 2 1 of 9 taps, 4000 and above).
  void downsizeTileBy8(const float* tile, float* blocks, const GrainImageBlock& block, bool firstTile);
  // The two after a phase's first tile, which set their kernels up: several
  // threads may run these at once.
  void downsizeBy4(const float* tile, float* blocks, const GrainImageBlock& block) const;
  void downsizeBy8(const float* tile, float* blocks, const GrainImageBlock& block) const;
  // Overlap-add at (4 row, 4 column), respectively (2 row, 2 column); tiles of
  // the last tile row or column are left out (the mirroring rebuilds them).
  static void addBlockBy4(const float* blocks, float* planes, const GrainImageBlock& block,
                          const GrainParams& params);
  static void addBlockBy8(const float* blocks, float* planes, const GrainImageBlock& block,
                          const GrainParams& params);

  // Mask image: the mask value of every pixel of the tile (zero beyond the
  // image), 3-tap filter and decimation by 2 to 9 x 9, and overlap-add into
  // the half-size plane (half width x half height), clipped at its edges.
  static void gatherMaskTile(const uint16_t* const* rows, float* tile, const GrainImageBlock& block,
                             const GrainParams& params, MaskValueFn maskValue);
  static void downsizeMaskTile(const float* tile, float* block9);
  static void addMaskBlock(const float* block9, float* plane, const GrainImageBlock& block,
                           const GrainParams& params);

  const float* kernel4() const { return k4_; }
  const float* kernel8() const { return k8_; }

 private:
  float k4_[5] = {1, 2, 2, 2, 1};
  float k8_[9] = {1, 2, 2, 2, 2, 2, 2, 2, 1};
};

// Mirrors a border of the given width on all four sides of each plane
// (column B - 1 - i takes column B + i); planes of twice the border or less
// in a direction are left unchanged.
void mirrorPlaneBorders(float* planes, int32_t width, int32_t height, int32_t border, int32_t count);

// 5 x 5 median of every plane into the scratch plane, border 6 mirrored,
// copied back; planes of 12 samples or less in a direction (no interior
// beyond the mirrored border) are left unfiltered.
void medianFilterPlanes(float* planes, float* scratch, int32_t width, int32_t height, int32_t count);

}  // namespace morv::grain
