// The statistics every stage of the frame analysis stands on: reference-line
// levels, the profile ratio, block statistics over a grid of square blocks,
// the extended block statistics and the mid-tone average. Nothing here keeps
// state or allocates; every function returns 0, or -1 when a plane has no
// data or the grid is too small, and may then leave its output partly
// written. Means are integer, truncated.
#pragma once

#include <cstdint>

#include "FrameAnalysisRecords.h"

namespace tvx::analysis {

// ---------------------------------------------------------------------------
// The block grid
// ---------------------------------------------------------------------------

// How a statistics function lays its grid over a region.
struct GridRule {
  uint32_t blockSize = 8;
  uint32_t margin = 0;       // blocks left out on every side in whole-plane mode
  uint32_t minimum = 0;      // block columns and rows needed in whole-plane mode
  bool wholePlane = false;   // the whole plane whatever the region (colour negatives)
};

// Blocks [firstColumn, endColumn) × [firstRow, endRow); block (c, r) covers the
// pixels from (originX + c × blockSize, originY + r × blockSize) on. Its
// reported position adds (reportX, reportY) to that: a colour negative's grid
// covers the whole plane, yet its positions count from the region's origin.
struct BlockGrid {
  uint32_t blockSize = 8;
  uint32_t originX = 0;
  uint32_t originY = 0;
  uint32_t reportX = 0;
  uint32_t reportY = 0;
  uint32_t firstColumn = 0;
  uint32_t endColumn = 0;
  uint32_t firstRow = 0;
  uint32_t endRow = 0;
};

// The grid of a region of the first plane. The grid starts at the phase
// offset ((plane width mod n) / 2, (plane height mod n) / 2) from the region's
// origin and has region width / n by region height / n blocks. When the region
// is the whole plane (or the rule asks for it) the margin is left out and the
// minimum applies. Blocks that would reach past the plane's right or bottom
// edge (a region touching that edge, shifted by the phase) are left out, so no
// block reads outside the plane. -1 when the region does not lie inside the
// plane, the plane is below the minimum or no block remains.
int PlanBlockGrid(const ImagePlane& plane, const AnalysisRegion& region, const GridRule& rule,
                  BlockGrid* grid);

// The grid's blocks in row-major order (rows outer). visit(x, y, reported):
// the block's top-left pixel and its reported position.
template <class Visit>
void ForEachBlock(const BlockGrid& g, Visit&& visit) {
  for (uint32_t r = g.firstRow; r < g.endRow; ++r) {
    const uint32_t y = g.originY + r * g.blockSize;
    for (uint32_t c = g.firstColumn; c < g.endColumn; ++c) {
      const uint32_t x = g.originX + c * g.blockSize;
      visit(x, y, BlockPosition{x + g.reportX, y + g.reportY});
    }
  }
}

// ---------------------------------------------------------------------------
// The statistics
// ---------------------------------------------------------------------------

// Level-line levels on the 10-bit scale: the integer mean of the plane's
// samples, 8-bit × 4 or 16-bit / 64. -1 for a plane without samples.
int MeasureLineLevels(int32_t kind, const ImagePlane planes[3], uint16_t levels[3]);

// Per channel: the profile line's maximum divided by the integer mean of the
// 8 samples from that channel's position x on (1 when that mean is 0). A start
// too close to the line's end is moved back so that the 8 samples lie inside.
int MeasureProfileRatio(int32_t kind, const ImagePlane planes[3],
                        const BlockPosition positions[3], double ratios[3]);

// 8-pixel blocks, margin 4, minimum 9 (whole plane); colour negatives always
// over the whole plane. Per channel the lowest block mean, the highlight level
// (colour positive: the highest block mean; negatives: (brightest sample +
// highest block mean) / 2) and the highest block's position (the first of
// equal ones).
int ComputeBlockStatistics(BlockStatistics* out, int32_t kind, const AnalysisFrame& frame,
                           uint32_t x, uint32_t y, uint32_t width, uint32_t height);

// Blocks of blockSize pixels; with wideMargin a margin of 12 and a minimum of
// 25 blocks, else 4 and 9. A colour negative is measured over the whole plane
// with the three channels together: its highlight comes from the three
// best-scoring blocks (3 R + 6 G + B). channelMeans receives each channel's
// mean of the block means (16-bit scale).
int ComputeBlockStatisticsEx(BlockStatistics* out, int32_t kind, const AnalysisFrame& frame,
                             uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                             uint32_t blockSize, uint16_t channelMeans[3], uint8_t wideMargin);

// Per channel the integer mean of the 8-pixel block means that lie strictly
// inside (L + 0.01 (H − L), L + 0.5 (H − L)), L and H from the statistics; the
// band's midpoint (truncated) when none does. The grid follows the region for
// every kind.
int ComputeMidtoneAverage(uint32_t out[3], int32_t kind, const AnalysisFrame& frame, uint32_t x,
                          uint32_t y, uint32_t width, uint32_t height,
                          BlockStatistics statistics);

// The first channel's frame white of a negative: the lowest 8-pixel block
// mean above L + 0.01 (H − L) (L and H from the statistics) in the central
// area (a tenth of the region off each side), on the mid-tone average's
// grid; blocks at L itself and just above it are opaque film or a slide's
// mount, not the picture. 0 when no block lies above it.
int ComputeNegativeWhite(uint32_t* out, int32_t kind, const AnalysisFrame& frame, uint32_t x, uint32_t y,
                         uint32_t width, uint32_t height, const BlockStatistics& statistics);

}  // namespace tvx::analysis
