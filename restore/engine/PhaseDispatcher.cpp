// MORVCore: runs one phase on one tile. Each phase group's computations live
// in phases/; a phase that no group handles measures nothing and, when it
// writes output, passes its tiles through.
#include "PhaseDispatcher.h"

#include "EngineState.h"
#include "GrainPhases.h"
#include "phases/PassThroughPhase.h"
#include "phases/PhaseWiring.h"

namespace morv {

// Row and index are ORed so that one test covers both: any low bit left under the mask skips the
// tile. With a mask of 3, row 4 and index 6 give 6 & 3 = 2, a skip, while row 4 and index 8 give
// 12 & 3 = 0 and the tile is taken.
bool IsSkippedTile(const MORVPhaseEntry& entry, bool firstTile) {
  const CoreState& core = Core();
  const bool lastTile = core.tileCounter + 1 == core.params.tileCount;
  // Sub-sampled measurement phases take only the tiles whose row and column
  // indexes are multiples of the factor, plus the first and the last.
  return entry.subsampling && !firstTile && !lastTile &&
         ((core.params.tileRow | core.params.tileIndex) & entry.subsamplingMask) != 0;
}

bool MayWorkTilesApart(const MORVPhaseEntry& entry) {
  return entry.writesOutput && (entry.id == 10 || entry.id == 11 || entry.id == 12);
}

// The id test comes first, so the grain and tone conditions are asked only for output phases 10,
// 11 and 12.
bool WorksTilesApart(const MORVPhaseEntry& entry) {
  return MayWorkTilesApart(entry) && (GrainTilesApart(entry) || ToneTilesApart(entry));
}

bool MayMeasureTilesApart(const MORVPhaseEntry& entry) { return entry.id == 5 || entry.id == 6; }

bool StatisticsTilesApart(const MORVPhaseEntry& entry) {
  return LeakageTilesApart(entry) || DownsizeTilesApart(entry);
}

// Length of the `found` array that WorkStatisticsTile fills and MeasureWorkedTile reads. Any id
// but 5 counts as downsizing in all three, so callers must first ask MayMeasureTilesApart.
size_t StatisticsFoundFloats(const MORVPhaseEntry& entry) {
  return entry.id == 5 ? kLeakageFloats : static_cast<size_t>(grain::GrainPhases::kDownsizedFloats);
}

void WorkStatisticsTile(uint16_t* const* inputRows, const MORVPhaseEntry& entry,
                        TileScratch& scratch, float* found) {
  if (entry.id == 5) {
    WorkLeakageTile(inputRows, scratch, found);
  } else {
    WorkDownsizeTile(inputRows, scratch, found);
  }
}

void MeasureWorkedTile(const float* found, const MORVPhaseEntry& entry) {
  if (entry.id == 5) {
    MeasureLeakageTile(found);
  } else {
    MeasureDownsizedTile(found, entry);
  }
}

// The id picks the form of `result`, so StoreWorkedTileLine has to be given the same entry.
void WorkTile(uint16_t* const* inputRows, const MORVPhaseEntry& entry, TileScratch& scratch,
              float* result) {
  if (entry.id == 10) {
    WorkGrainTile(inputRows, scratch, result);
  } else {
    WorkToneTile(inputRows, entry, scratch, result);
  }
}

void StoreWorkedTileLine(const float* result, uint16_t* outputRow, int32_t line,
                         const MORVPhaseEntry& entry) {
  // Lines run through one channel after the other: line kTileSide + 5 is row 5 of channel 1.
  const int channel = line / kTileSide;
  const int row = line % kTileSide;
  if (entry.id == 10) {
    StoreGrainTileLine(result, outputRow, channel, row, entry);
  } else {
    StoreToneTileLine(result, outputRow, channel, row, entry);
  }
}

}  // namespace morv

extern "C" void TVX_CDECL MORVCore(uint16_t** inputRows, uint16_t** outputRows,
                                   MORVPhaseEntry* entry, int32_t firstTile) {
  morv::CoreState& core = morv::Core();
  // Must come before IsSkippedTile, which reads the counter to recognise the last tile.
  if (firstTile) core.tileCounter = 0;
  if (morv::IsSkippedTile(*entry, firstTile != 0)) {
    // Skipped tiles count too; otherwise the counter would never reach tileCount - 1 and the last
    // tile would go unnoticed.
    ++core.tileCounter;
    return;
  }
  if (entry->id > 35) {
    morv::RaiseCoreError();
    return;
  }
  const bool first = firstTile != 0;
  const bool last = core.tileCounter + 1 == core.params.tileCount;
  // Each group returns whether it handled the phase, and the first true ends the chain.
  if (!morv::RunGrainPhase(inputRows, outputRows, *entry, first, last) &&
      !morv::RunColourPhase(inputRows, outputRows, *entry, first, last) &&
      !morv::RunShadowPhase(inputRows, outputRows, *entry, first, last) &&
      !morv::RunPlaneGrainPhase(inputRows, outputRows, *entry, first, last) &&
      !morv::RunKapChannelPhase(inputRows, outputRows, *entry, first, last)) {
    morv::PassThroughTile(inputRows, outputRows, *entry);
  }
  ++core.tileCounter;
}
