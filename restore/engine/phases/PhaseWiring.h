// The per-tile work of the phase groups that MORVCore hands tiles to. Each
// group keeps its computation library's plain records in step with the core
// state (EngineState.h) and runs the library's steps in the order the phase
// asks for. A group returns false for a phase it does not handle.
#pragma once

#include <cstdint>

#include "MorvCore.h"

namespace morv {

namespace grain {
class GrainPhases;
}

// The grain library's state, which the colour phases 5 and 12 share.
grain::GrainPhases& GrainState();
// First tile of a processing phase that runs the grain steps: the core
// state and the loaded blob's results into the grain records; false when
// the blob brought no normalisation tables.
bool PrepareGrainProcessing();
// Every tile: the tile position into the grain records.
void PrepareGrainTile();

// Grain statistics phases 0 to 4 and 6, grain-reduction phase 10.
bool RunGrainPhase(uint16_t** inputRows, uint16_t** outputRows, MORVPhaseEntry& entry,
                   bool firstTile, bool lastTile);

// Colour-leakage determination (statistics phase 5) and the look-up-table
// phases 11, 12 and 13.
bool RunColourPhase(uint16_t** inputRows, uint16_t** outputRows, MORVPhaseEntry& entry,
                    bool firstTile, bool lastTile);

// Shadow/highlight phases: the masks (statistics phases 8 and 9) and their
// application (phases 14 and 15).
bool RunShadowPhase(uint16_t** inputRows, uint16_t** outputRows, MORVPhaseEntry& entry,
                    bool firstTile, bool lastTile);

// Per-channel grain reduction on whole planes: acquire (16, 19, 22),
// process (17, 20, 23) and store (18, 21, 24), one channel each.
bool RunPlaneGrainPhase(uint16_t** inputRows, uint16_t** outputRows, MORVPhaseEntry& entry,
                        bool firstTile, bool lastTile);

// The planes phase 16 bound: 32-byte aligned, width x height floats with
// both sides rounded up to multiples of 32; plane 1 is also the pyramid's
// work area of workBytes bytes.
struct PlaneGrainPlanes {
  float* plane0 = nullptr;
  float* plane1 = nullptr;
  int32_t workBytes = 0;
  int32_t width = 0;
  int32_t height = 0;
};
const PlaneGrainPlanes& BoundPlaneGrainPlanes();

// The first 32-byte aligned address of a buffer and the bytes left past it;
// false for a null buffer or one too short to reach an aligned address.
bool AlignPlaneBuffer(void* buffer, uint32_t bytes, float** plane, uint32_t* usableBytes);

// Image set-up of the grain phases (windows and the per-mode grain tables);
// false for a core mode without a grain slope.
bool SetUpGrainImage();

}  // namespace morv
