// The parts of the engine core's state that the shadow/highlight phases read
// and write, as plain records. The core copies its own fields in and out
// around each call (see ShadowHighlight.h for the calling order).
#pragma once

#include <cstdint>

namespace morv {
namespace shadow {

constexpr int32_t kTileSide = 16;
constexpr int32_t kTileSamples = kTileSide * kTileSide;
// A float tile: three channels (red, green, blue) of 16 x 16 samples in
// level units, row by row.
using FloatTile = float[3][kTileSamples];

// Fields of the core's image-information block.
struct UlwImageInfo {
  int32_t width = 0;           // image width and height in samples
  int32_t height = 0;
  uint32_t maxLevel = 0;       // M: level count - 1
  int32_t downWidth = 0;       // w', h': the mask plane (row stride w')
  int32_t downHeight = 0;
  int32_t interiorWidth = 0;   // the mask area searched for the range
  int32_t interiorHeight = 0;
  // Per-tile constants of phase 14, set on its first tile.
  float maskMax2 = 0.0f;       // mx2: largest level of the stretched mask, <= M
  float stretch = 1.0f;        // k
  float stretchOffset = 0.0f;  // -k * mn1
  float unstretch = 0.0f;      // M / k
  float maskMin1 = 0.0f;       // mn1
};

// Fields of the core's parameter record that place the current tile.
struct UlwTilePosition {
  float maskToImageStep = 0.0f;  // mask samples per image sample, both directions
  int32_t originX = 0;           // origin of the current phase
  int32_t originY = 0;
  int32_t tileRow = 0;           // current tile row and tile within the row
  int32_t tileIndex = 0;
  int32_t tileRows = 0;          // tile rows, and tiles of the current row
  int32_t tilesInRow = 0;
};

}  // namespace shadow
}  // namespace morv
