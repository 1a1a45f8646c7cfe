// KAP per-channel phases on whole planes (25 to 33): the frame-grain modes'
// faded-colour restoration with grain reduction. Each channel is unmixed
// tile by tile, acquired into a float plane divided by the channels' common
// maximum, reduced as in phases 16 to 24, and stored through its final tone
// table. Phase 25 binds the planes and the final tables and builds the
// tables from the unmixed downsized image; the later phases reuse both.
#include <cmath>
#include <cstdint>

#include "EngineState.h"
#include "TileTransfer.h"
#include "phases/PassThroughPhase.h"
#include "phases/PhaseWiring.h"

namespace morv {
namespace {

constexpr int kFirstKapPhase = 25;
constexpr int kLastKapPhase = 33;

// The common maximum, taken on the first tile of every acquire phase and
// kept for the channel's process and store phases; 0 when it is unusable.
float g_kapScale = 0.0f;
// Phase 25 set up the final tables.
bool g_kapTables = false;
// Whether the running phase works; set on its first tile.
bool g_kapReady = false;

float g_kapBlock[kTileSamples];
float g_kapTile[kMaxChannels * kTileSamples];

// The largest of the channels' normalisation-table values at the maximum
// level: the planes hold the channels divided by it, so that every channel's
// table values land in 0 .. 1 on one common scale. 0 without tables.
float CommonMaximum() {
  const ImageBlock& image = Core().image;
  float largest = 0.0f;
  for (int c = 0; c < kMaxChannels; ++c) {
    const float* table = image.levelTables[c];
    if (!table) return 0.0f;
    if (table[image.maxLevel] > largest) largest = table[image.maxLevel];
  }
  return std::isfinite(largest) ? largest : 0.0f;
}

// First tile: phase 25 sets up the tables and binds the planes; the acquire
// phases take the common maximum; every phase checks the planes. False when
// the phase cannot run (the core error is raised).
bool StartPhase(const MORVPhaseEntry& entry, int channel, PlaneStep step) {
  const bool bind = entry.id == kFirstKapPhase;
  if (bind) g_kapTables = BeginKapChannelTables(entry);
  if (step == PlaneStep::Acquire) g_kapScale = g_kapTables ? CommonMaximum() : 0.0f;
  // The planes are bound even when the tables are missing, so that the
  // binding of an earlier list is never reused.
  const bool planes = StartPlanePhase(entry, bind, channel, step);
  if (!g_kapTables || !(g_kapScale > 0.0f)) {
    if (planes) RaiseCoreError();
    return false;
  }
  return planes;
}

}  // namespace

bool RunKapChannelPhase(uint16_t** inputRows, uint16_t** outputRows, MORVPhaseEntry& entry,
                        bool firstTile, bool lastTile) {
  if (entry.id < kFirstKapPhase || entry.id > kLastKapPhase) return false;
  const int offset = entry.id - kFirstKapPhase;
  const int channel = offset / 3;
  const PlaneStep step = static_cast<PlaneStep>(offset % 3);
  if (firstTile) g_kapReady = StartPhase(entry, channel, step);
  if (!g_kapReady || !PlanesReady()) {
    PassThroughTile(inputRows, outputRows, entry);
    return true;
  }
  switch (step) {
    case PlaneStep::Acquire:
      KapGatherChannel(inputRows, channel, firstTile, g_kapBlock);
      AcquireBlock(g_kapBlock, 1.0f / g_kapScale, lastTile);
      break;
    case PlaneStep::Process:
      KapGatherChannel(inputRows, channel, firstTile, g_kapBlock);
      ProcessBlock(g_kapBlock, 1.0f / g_kapScale, lastTile);
      break;
    case PlaneStep::Store: {
      const ImageBlock& image = Core().image;
      float* block = g_kapTile + channel * kTileSamples;
      gatherTileFloat(inputRows, g_kapTile, image);
      FetchProcessedBlock(block, g_kapScale);
      KapFinishChannel(block, channel, firstTile);
      storeTileFloat(g_kapTile, outputRows, image, 0);
      break;
    }
  }
  return true;
}

}  // namespace morv
