/*
 * Turns a band region's size into tile counts and steps, and picks how thinly a phase samples its
 * tiles. Counts that come out negative for small regions end as 0.
 */
#include "TileGrid.h"

#include <algorithm>

namespace morv {

TileGrid ComputeTileGrid(bool overlapped, bool statisticsPass, uint32_t processType,
                         int32_t columns, int32_t rows) {
  TileGrid g{};
  const int32_t C = std::max(columns, 0);
  const int32_t R = std::max(rows, 0);
  if (overlapped) {
    // For R = 40 outside the statistics pass: 4 * 2 - 3 + 8 / 8 = 6 tile rows, the last covering
    // rows 20 to 35.
    g.tileRows = 4 * (R / 16) - 3 + (statisticsPass ? 0 : (R % 16) / 8);
    g.tilesEvenRow = 2 * (C / 16) - 1;
    g.tilesOddRow = C >= 4 ? 2 * ((C - 4) / 16) - 1 : 0;
    g.tileStep = 8;
    g.bandStep = 4;
  } else if (statisticsPass && processType != 3) {
    g.tileRows = R / 16;
    g.tilesEvenRow = g.tilesOddRow = C / 16;
    g.tileStep = g.bandStep = 16;
  } else {
    g.tileRows = (R + 15) / 16;
    g.tilesEvenRow = g.tilesOddRow = (C + 15) / 16;
    g.tileStep = g.bandStep = 16;
    if (!statisticsPass) {
      // For C = 40 there are 3 tiles, at 0, 16 and 24: the last step of 8 ends the row at sample
      // 40.
      g.lastTileStep = C % 16;
      g.lastBandStep = R % 16;
    }
  }
  g.tileRows = std::max(g.tileRows, 0);
  g.tilesEvenRow = std::max(g.tilesEvenRow, 0);
  g.tilesOddRow = std::max(g.tilesOddRow, 0);
  const int32_t evenRows = (g.tileRows + 1) / 2;
  const int32_t oddRows = g.tileRows / 2;
  g.tileCount = g.tilesEvenRow * evenRows + g.tilesOddRow * oddRows;
  return g;
}

int32_t SubsamplingFactor(uint8_t phaseId, uint32_t tileCount) {
  if (phaseId >= 1 && phaseId <= 4) {
    // The bounds are exclusive: 5000 tiles give 0, 5001 give 2.
    return tileCount > 80000 ? 32 : tileCount > 40000 ? 16 : tileCount > 20000 ? 8
         : tileCount > 10000 ? 4 : tileCount > 5000 ? 2 : 0;
  }
  if (phaseId == 0 || phaseId == 5) {
    return tileCount > 80000 ? 16 : tileCount > 40000 ? 8 : tileCount > 20000 ? 4
         : tileCount > 10000 ? 2 : 0;
  }
  return 0;
}

}  // namespace morv
