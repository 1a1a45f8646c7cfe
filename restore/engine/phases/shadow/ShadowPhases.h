// The shadow/highlight phases' whole-mask work: phases 8 and 9 build the
// half-size mask in the statistics pass and store it as 16-bit values with
// its float range; phases 14 and 15 expand it in the final pass, prepare the
// adjusted masks and tables on their first tile and map every tile.
#pragma once

#include <cstdint>

#include "UlwEngineState.h"
#include "UlwTypes.h"

namespace morv {
namespace shadow {

// The mask's float range as the statistics blob carries it.
struct UlwMaskRange {
  float max = 0.0f;
  float min = 0.0f;
};

// Phases 8 and 9, first tile: the mask-to-image step w' / w.
void BeginMaskPhase(const UlwImageInfo& info, UlwTilePosition& position);

// Phase 8, after the last tile (the mask tiles gathered into b0 and its top
// and left edges fixed up): two mask pyramids (threshold bases 0.2 M and
// 0.75 M) on b0 with b1 and b2 as full-size planes and work as their work
// area; their sample-wise maximum is stored from the start of b0 as w' x h'
// 16-bit values, its range into range. Sets the pyramid depth (5 when the
// smaller side of the mask is 64 or more, else 4) and the UlwParams fields
// M, asymmetry, level parameter and threshold base.
void FinishScannerMask(float* b0, float* b1, float* b2, float* work, int32_t workBytes,
                       const UlwImageInfo& info, int32_t preview, UlwParams& ulw,
                       UlwMaskRange* range);
// Phase 9, after the last tile: b0 stored as it is (no pyramid).
void FinishCameraMask(float* b0, const UlwImageInfo& info, UlwMaskRange* range);

// The 16-bit form of a mask plane, written over the plane from its start:
// the nearest integer to (v - mn) / (mx - mn) * 65535; a constant plane
// gives zeros.
void StoreMask16(float* plane, int32_t count, UlwMaskRange* range);
// plane[i] = (mx - mn) * (stored[i] / 65535) + mn.
void ExpandStoredMask(const uint16_t* stored, int32_t count, const UlwMaskRange& range,
                      float* plane);

// ---- phase 14: scanner sources -------------------------------------------
struct ScannerApplyState {
  // A uniform mask has no range to stretch: the image passes unchanged.
  bool identity = false;
};

// First tile: b0 gets the stretched mask, b1 the adjusted mask, gammaTable
// 1024 exponents; info gets the per-tile constants.
void BeginScannerApply(const uint16_t* storedMask, const UlwMaskRange& range, float* b0,
                       float* b1, float* gammaTable, UlwImageInfo& info, UlwParams& ulw,
                       ScannerApplyState* state);
// Every tile, before storeTileClamped.
void ScannerApplyTile(FloatTile tile, const float* b0, const float* b1, const float* gammaTable,
                      const UlwParams& ulw, const UlwImageInfo& info,
                      const UlwTilePosition& position, const ScannerApplyState& state);

// ---- phase 15: camera and unknown sources --------------------------------
struct DscApplyState {
  bool curveOn = false;    // DH gamma > 0
  bool maskOn = false;     // SB > 0
  float anchorGain = 0.0f; // x of the tone-curve step
  float storeGain = 0.0f;  // mx1: gain of storeTileScaledClamped
};

enum class DscStore { ScaledClamped, Float };

// First tile. b2 (work, b2Bytes) serves the pyramids and then holds the
// unadjusted mask; b3, b4, b5: 1024 floats each (histogram, tone curve,
// shaped copy). The adjusted mask's floor M (1 - SB) is raised where it
// would let the darkest part of the image come out brighter than the gray
// threshold (at full strength it is 0); a mask without light switches the
// mask step off.
void BeginDscApply(const uint16_t* storedMask, const UlwMaskRange& range, float* b0, float* b1,
                   float* b2, int32_t b2Bytes, float* b3, float* b4, float* b5,
                   const UlwImageInfo& info, int32_t preview, UlwParams& ulw,
                   DscApplyState* state);
// Every tile; says which store follows (ScaledClamped with state.storeGain,
// or Float with the phase's accumulate flag).
DscStore DscApplyTile(FloatTile tile, const float* b0, const float* b1, const float* b2,
                      const float* b4, const UlwImageInfo& info, const UlwTilePosition& position,
                      const DscApplyState& state);

}  // namespace shadow
}  // namespace morv
