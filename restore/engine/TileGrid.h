// How the tile loop walks a band region: the plain grid of 16 x 16 tiles, or
// the overlapped grid (tiles 8 samples and 4 rows apart, odd rows shifted by
// 4) of the grain-reduction phases; and the sub-sampling of the measurement
// phases on large images.
#pragma once

#include <cstdint>

namespace morv {

// Tile grid of one phase over a band region of C columns and R rows.
struct TileGrid {
  int32_t tileRows;
  int32_t tilesEvenRow;
  int32_t tilesOddRow;
  int32_t tileCount;
  int32_t tileStep;        // samples between tiles
  int32_t lastTileStep;    // the step before a row's last tile
  int32_t bandStep;        // rows between tile rows
  int32_t lastBandStep;    // the step before the last tile row
};
TileGrid ComputeTileGrid(bool overlapped, bool statisticsPass, uint32_t processType,
                         int32_t columns, int32_t rows);

// Sub-sampling factor of a phase over tileCount tiles: the grain measurement
// phases 1 to 4 and phases 0 and 5 take every factor-th tile row and column
// on large images; 0 when every tile is measured.
int32_t SubsamplingFactor(uint8_t phaseId, uint32_t tileCount);

}  // namespace morv
