// The per-tile side of the shadow/highlight application phases: sampling a
// half-size mask at the 256 pixels of a tile and mapping the tile's samples
// through it.
#pragma once

#include <cstdint>

#include "UlwEngineState.h"
#include "UlwTypes.h"

namespace morv {
namespace shadow {

// The mask value at each pixel of the current tile. The last tile of a row
// (and every tile of the last tile row) is moved back to end on the image's
// last pixel; positions at or beyond the mask's last row or column use it
// without interpolation.
void sampleMaskTile(float out[kTileSamples], const float* mask, const UlwImageInfo& info,
                    const UlwTilePosition& tile);

// Phase 14: every sample p becomes f*(M/k) + mn1, f = min(1, (k*p - k*mn1) /
// e * mx2/M) with e the adjusted mask, raised to the gamma-table exponent at
// s*1023/M (s the stretched mask) when the DH strength is above 1.
void applyScannerMaskTile(FloatTile tile, const float* adjustedMask, const float* stretchedMask,
                          const float* gammaTable, float dhStrength, const UlwImageInfo& info,
                          const UlwTilePosition& position);

// Phase 15 steps. Mask values at or below the float epsilon give 1 (divide)
// or 0 (scale) in all three channels.
void divideByMaskTile(FloatTile tile, const float* mask, const UlwImageInfo& info,
                      const UlwTilePosition& position);
void applyToneCurveTile(FloatTile tile, const float* unadjustedMask, const float* toneCurve,
                        float anchorGain, const UlwImageInfo& info,
                        const UlwTilePosition& position);
void scaleByMaskTile(FloatTile tile, const float* mask, const UlwImageInfo& info,
                     const UlwTilePosition& position);

// Largest and smallest sample over the mask area (interior width x height,
// row stride w'); an empty area gives -FLT_MAX and +FLT_MAX.
void findMaskRange(const float* mask, float* largest, float* smallest, const UlwImageInfo& info);
// As findMaskRange over the rows and columns strictly inside 5 % .. 95 %.
void findMaskRangeCentral(const float* mask, float* largest, float* smallest,
                          const UlwImageInfo& info);
// v -> lo + (v - inLow)*(hi - lo)/(inHigh - inLow), limited to lo .. hi.
void remapMaskValues(float* values, int32_t count, float inLow, float inHigh, float lo, float hi);

}  // namespace shadow
}  // namespace morv
