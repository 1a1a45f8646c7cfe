#include "phases/PassThroughPhase.h"

#include "EngineState.h"
#include "TileTransfer.h"

namespace morv {

void PassThroughTile(uint16_t** inputRows, uint16_t** outputRows, const MORVPhaseEntry& entry) {
  if (!entry.writesOutput) return;
  static uint16_t tile[kMaxChannels * kTileSamples];
  gatherTile16(inputRows, tile, Core().image);
  // A plain store: overlapping tiles of the overlapped grid write the same
  // samples again instead of adding up.
  storeTile16(tile, outputRows, Core().image, 0);
}

}  // namespace morv
