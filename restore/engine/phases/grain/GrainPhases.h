// Grain reduction of the restoration engine: the per-tile work and the
// first- and last-tile work of the grain statistics phases (0 to 4), the
// downsized-image phase (6) and the grain-reduction processing phase (10).
//
// How the engine core calls this
// ------------------------------
// The core owns one GrainPhases object (static storage, like the rest of its
// state) and keeps the fields of `block`, `params` and `layout` in step with
// its image-information block, parameter record and frequency masks:
//
//  * Image set-up. `InitMORVImageNormalize` (kinds 0, 1, 10) and
//    `InitMORVImageProcess` copy channel count, maximum level, resolutions,
//    width and height into `block`, the core mode into `params`, the masks,
//    their counts and rank range and the radial index into `layout`, then call
//    setUpImage() before their own further steps. setUpImage() returns false
//    for a core mode without a grain slope: the core sets its error flag.
//
//  * Statistics pass (process type 0 for statistics variant 0; phases
//    0 1 2 3 4 5 6, phase 5 is the colour-leakage code's). For every tile the
//    core does not skip by sub-sampling, after `InitMORVRow` / `InitMORVBlock`
//    (params.tileRow, tileColumn, tileRows, tilesPerRow) and `gatherTile16`:
//        statisticsTile(phase, tile16, firstTile, tileIndex, tileCount,
//                       phaseBuffers)
//    tileIndex is the core's tile counter (skipped tiles counted), tileCount
//    the phase's tile count. phaseBuffers.records is phase 0's buffer `ch`
//    (six words per channel and tile), phaseBuffers.planes / scratch are
//    phase 6's buffers 0 and 1 (zero-filled by the driver).
//    On the phase's last tile, after statisticsTile, the core calls
//        statisticsPhaseEnd(phase, phaseBuffers)
//    which builds the grain model (phases 0, 2, 4) or finishes the downsized
//    planes (phase 6: border mirroring, phase scale, median filter). The
//    per-level normalisation tables then live in the model; their pointers
//    are in block.normalizeTable (the core copies them into phase 0's
//    buffers 0..ch-1 for the blob), with block.channelGain and
//    block.unnormalizeFactor; phase 4 leaves block.noiseShape.
//
//  * Processing pass (process type 4 in core mode 12: the single phase 10 on
//    the overlapped grid). The core hands the blob's normalisation tables,
//    gains, unnormalisation factors and noise shape over through `block`, the
//    residue and grain controls through `params` (SetGrainResidue,
//    SetGrainControls), then per tile:
//        gatherTile16 -> processTile10(tile16, floatTile, firstTile)
//        -> applyChannelGains -> storeTileFloat(accumulate flag of the phase)
//        -> afterStore10(outputRows, firstTile)
//    processTile10 builds the whitening and unwhitening tables on the first
//    tile; afterStore10 is `unnormalizeOutputRows`.
#pragma once

#include <cstdint>

#include "Downsizing.h"
#include "GrainKernel.h"
#include "GrainModel.h"
#include "GrainStatistics.h"
#include "GrainTables.h"
#include "GrainTypes.h"
#include "TileAnalysis.h"

namespace morv::grain {

struct GrainPhaseBuffers {
  GrainTileRecord* records = nullptr;  // phases 0 to 2
  float* planes = nullptr;             // phase 6: downsized planes
  float* scratch = nullptr;            // phase 6: median scratch plane
  int32_t tileCount = 0;               // tile count of the phase
};

class GrainPhases {
 public:
  GrainImageBlock block;
  GrainParams params;
  GrainFrequencyLayout layout;

  bool setUpImage();

  void statisticsTile(int phase, const uint16_t* tile16, bool firstTile, int32_t tileIndex,
                      const GrainPhaseBuffers& buffers);
  void statisticsPhaseEnd(int phase, const GrainPhaseBuffers& buffers);
  // Phase 6's tiles after its first, worked apart from their measuring:
  // the tile's channel ranges and downsized blocks into `found`
  // (kDownsizedFloats), on scratch of the caller's; several threads may run
  // it at once. addDownsizedTile then measures it (in tile order) as
  // statisticsTile measures a tile of phase 6.
  static constexpr int kDownsizedFloats = 2 * kMaxChannels + 25 * kMaxChannels;
  void downsizeTile(const uint16_t* tile16, float* floatScratch, float* found) const;
  void addDownsizedTile(const float* found, const GrainPhaseBuffers& buffers);

  void processTile10(const uint16_t* tile16, float* tileOut, bool firstTile);
  // The grain steps of phase 10 on a tile already in normalised values (the
  // colour unmixing of phase 12 takes the place of the table look-up).
  void processNormalizedTile(const float* tileIn, float* tileOut, bool firstTile);
  // The same two on scratch of the caller's, for the tiles after a phase's
  // first: they then only read what the first tile set up, so several
  // threads may run them at once, each with scratch of its own.
  void processTile10(const uint16_t* tile16, float* tileOut, float* floatScratch,
                     TileAnalysis& analysis);
  void processNormalizedTile(const float* tileIn, float* tileOut, bool firstTile,
                             TileAnalysis& analysis);
  // Phase 35: the tile whitened and synthesised again, without the grain
  // kernel; the whitening table is built on the first tile.
  void processTile35(const uint16_t* tile16, float* tileOut, bool firstTile);
  void afterStore10(uint16_t* const* outputRows, bool firstTile) {
    unnormalizer_.unnormalizeOutputRows(outputRows, block, firstTile);
  }
  // Row `row` of channel `channel` of that, after the phase's first tile;
  // rows past the unnormalized corner and channels past the block's are
  // left alone, as afterStore10 leaves them.
  void afterStore10Line(uint16_t* outputRow, int channel, int row) const {
    if (row < OutputUnnormalizer::kUnnormalizedRows && channel < block.channelCount) {
      unnormalizer_.unnormalizeOutputLine(outputRow, channel);
    }
  }

  const GrainStatistics& statistics() const { return statistics_; }
  GrainStatistics& statistics() { return statistics_; }
  const GrainModel& model() const { return model_; }
  GrainModel& model() { return model_; }
  const GrainFrequencyTables& tables() const { return tables_; }

 private:
  GrainFrequencyTables tables_{};
  TileAnalysis analysis_{};
  GrainKernel kernel_;
  GrainStatistics statistics_;
  GrainModel model_;
  OutputUnnormalizer unnormalizer_;
  Downsizer downsizer_;
  float floatTile_[kMaxChannels * kTileSamples] = {};
  float magnitudes_[kMaxChannels * kGridCells] = {};
  float means_[kMaxChannels * kGridCells] = {};
  float masked_[kMaxChannels * kGridFloats] = {};
  float blocks_[kMaxChannels * 25] = {};
};

}  // namespace morv::grain
