// The per-tile work of the phase groups that MORVCore hands tiles to. Each
// group keeps its computation library's plain records in step with the core
// state (EngineState.h) and runs the library's steps in the order the phase
// asks for. A group returns false for a phase it does not handle.
#pragma once

#include <cstddef>
#include <cstdint>

#include "MorvCore.h"
#include "TileAnalysis.h"
#include "TileTransfer.h"

namespace morv {

namespace grain {
class GrainPhases;
}

// Tiles worked apart from their stores, so that the tiles of a tile row can
// be worked on several threads: the processing phases 10 (grain reduction),
// 11 (KAP and tone tables) and 12 (grain reduction with KAP), once their
// first tile has gone through MORVCore and set the phase up. A worked tile
// reads only what that first tile set up, and writes only its worker's
// scratch and its own result. The stores go output row by output row: the
// store and what follows it (the corner of the overlapped grid that no
// later tile adds to) are the phase's per-tile steps after storeTileFloat,
// and each works sample by sample, so one output row's tiles stored in tile
// order give every sample the steps, in the order, of MORVCore's tiles.
struct TileScratch {
  uint16_t tile16[kMaxChannels * kTileSamples];
  float floatTile[kMaxChannels * kTileSamples];
  // The worked tile, before it goes to the row's results.
  float result[kMaxChannels * kTileSamples];
  grain::TileAnalysis analysis;
};
// True when the phase's tiles can be worked apart: one of the phases above,
// set up with what it works on (a phase that passes its tiles through is
// left to MORVCore).
bool WorksTilesApart(const MORVPhaseEntry& entry);
// True when the phase may work its tiles apart once its first tile has set
// it up (grain reduction, or the final tone tables, writing the output).
bool MayWorkTilesApart(const MORVPhaseEntry& entry);
// The tile's result (three float channels) from its input rows.
void WorkTile(uint16_t* const* inputRows, const MORVPhaseEntry& entry, TileScratch& scratch,
              float* result);
// Row `line` (channel line / 16, row line % 16 of the tile) of a worked
// tile's store, as MORVCore would have stored it; `outputRow` is that row
// at the tile's first column.
void StoreWorkedTileLine(const float* result, uint16_t* outputRow, int32_t line,
                         const MORVPhaseEntry& entry);

// Statistics phases measured from tiles worked apart: 5 (colour leakage)
// and 6 (the downsized image), once their first tile has gone through
// MORVCore and set the phase up. A worked tile reads only what that tile
// set up and writes only its worker's scratch and its own findings
// (StatisticsFoundFloats of them); the findings measured in tile order add
// up as MORVCore's tiles add up.
bool StatisticsTilesApart(const MORVPhaseEntry& entry);
// True for those phases, set up or not.
bool MayMeasureTilesApart(const MORVPhaseEntry& entry);
size_t StatisticsFoundFloats(const MORVPhaseEntry& entry);
void WorkStatisticsTile(uint16_t* const* inputRows, const MORVPhaseEntry& entry,
                        TileScratch& scratch, float* found);
// Measures a worked tile's findings for the tile the core's parameters name
// (neither the phase's first tile nor its last).
void MeasureWorkedTile(const float* found, const MORVPhaseEntry& entry);

// A processing pass's grain steps read the loaded blob's level tables in
// place: they forget them when the blob goes, so that a phase run later
// without its set-up finds no tables rather than freed memory.
void ForgetBlobTables();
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

// Phase 10's tiles worked apart from their stores (see WorksTilesApart).
bool GrainTilesApart(const MORVPhaseEntry& entry);
void WorkGrainTile(uint16_t* const* inputRows, TileScratch& scratch, float* result);
void StoreGrainTileLine(const float* result, uint16_t* outputRow, int channel, int row,
                        const MORVPhaseEntry& entry);

// Phase 6's tiles worked apart (see StatisticsTilesApart).
bool DownsizeTilesApart(const MORVPhaseEntry& entry);
void WorkDownsizeTile(uint16_t* const* inputRows, TileScratch& scratch, float* found);
void MeasureDownsizedTile(const float* found, const MORVPhaseEntry& entry);

// Colour-leakage determination (statistics phase 5) and the look-up-table
// phases 11, 12 and 13.
bool RunColourPhase(uint16_t** inputRows, uint16_t** outputRows, MORVPhaseEntry& entry,
                    bool firstTile, bool lastTile);

// Phase 5's tiles worked apart: their findings are the weighted spectra,
// their magnitudes and the tile's densities.
constexpr size_t kLeakageFloats = kMaxChannels * (3 * 17 * 17) + kMaxChannels;
bool LeakageTilesApart(const MORVPhaseEntry& entry);
void WorkLeakageTile(uint16_t* const* inputRows, TileScratch& scratch, float* found);
void MeasureLeakageTile(const float* found);

// Phases 11 and 12's tiles worked apart from their stores.
bool ToneTilesApart(const MORVPhaseEntry& entry);
void WorkToneTile(uint16_t* const* inputRows, const MORVPhaseEntry& entry, TileScratch& scratch,
                  float* result);
void StoreToneTileLine(const float* result, uint16_t* outputRow, int channel, int row,
                       const MORVPhaseEntry& entry);

// Shadow/highlight phases: the masks (statistics phases 8 and 9) and their
// application (phases 14 and 15).
bool RunShadowPhase(uint16_t** inputRows, uint16_t** outputRows, MORVPhaseEntry& entry,
                    bool firstTile, bool lastTile);

// Per-channel grain reduction on whole planes: acquire (16, 19, 22),
// process (17, 20, 23) and store (18, 21, 24), one channel each.
bool RunPlaneGrainPhase(uint16_t** inputRows, uint16_t** outputRows, MORVPhaseEntry& entry,
                        bool firstTile, bool lastTile);

// KAP per-channel phases on whole planes: acquire (25, 28, 31), process
// (26, 29, 32) and store (27, 30, 33), one channel each, on unmixed channels
// with the final tone tables applied at the store.
bool RunKapChannelPhase(uint16_t** inputRows, uint16_t** outputRows, MORVPhaseEntry& entry,
                        bool firstTile, bool lastTile);

// Plane steps shared by the per-channel phases 16 to 33.
enum class PlaneStep { Acquire, Process, Store };
// First tile of a per-channel phase. The first acquire phase of a list (16
// or 25) binds the entry's buffers 0 and 1 as the planes (bindPlanes); every
// phase checks that the image still fits them and has the channel. False,
// with the core error raised, when the planes are unusable; PlanesReady()
// then stays false until planes are bound again.
bool StartPlanePhase(const MORVPhaseEntry& entry, bool bindPlanes, int channel, PlaneStep step);
bool PlanesReady();
// Acquire tile: the block times factor into plane 1; after the last tile the
// threshold and the detail mask (plane 1) with the median (plane 0).
void AcquireBlock(const float* block, float factor, bool lastTile);
// Process tile: block times factor blended with the median under the mask
// into plane 0; after the last tile the coarse pyramid levels.
void ProcessBlock(const float* block, float factor, bool lastTile);
// Store tile: the processed plane's samples at the tile, times factor.
void FetchProcessedBlock(float* block, float factor);

// The colour side of the KAP channel phases (the look-up-table phases'
// records). Phase 25's first tile: buffers 2 to 4 become the final tables,
// buffer 5 the local-colour work area; the downsized image is unmixed and
// the tables are built. False when the statistics (normalisation tables,
// downsized image) or the buffers are missing.
bool BeginKapChannelTables(const MORVPhaseEntry& entry);
// The tile's channel in unmixed normalisation-table values.
void KapGatherChannel(uint16_t** inputRows, int channel, bool firstTile, float* block);
// The channel's final table, and in the gray-level modes the adjustment.
void KapFinishChannel(float* block, int channel, bool firstTile);

// The planes phase 16 or 25 bound: 32-byte aligned, width x height floats with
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
