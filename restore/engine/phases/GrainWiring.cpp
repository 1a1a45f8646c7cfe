// Grain phases in the engine: the core's parameter record, image block and
// frequency masks copied into the grain library's records, and the grain
// measurements copied back where the statistics blob and the later phases
// look for them.
#include <algorithm>
#include <cstring>

#include "EngineState.h"
#include "GrainPhases.h"
#include "TileTransfer.h"
#include "phases/PhaseWiring.h"

namespace morv {
namespace {

namespace g = morv::grain;

g::GrainPhases& Grain() { return GrainState(); }

// Phase 0's per-channel level tables and per-tile records: phases 1 and 2
// read the records, phase 2 rewrites the tables. The buffers are kept until
// the statistics pass ends.
float* g_grainLevelBuffers[g::kMaxChannels] = {nullptr, nullptr, nullptr};
g::GrainTileRecord* g_grainRecords = nullptr;

constexpr size_t kIdentityEntries = 65536;
float g_grainIdentity[kIdentityEntries];

// Working tiles, static like the rest of the dispatcher's scratch.
uint16_t g_grainTile16[g::kMaxChannels * g::kTileSamples];
float g_grainFloatTile[g::kMaxChannels * g::kTileSamples];

int Channels() {
  const int channels = Core().image.channels;
  return std::clamp(channels, 1, static_cast<int>(g::kMaxChannels));
}

void CopyGeometry(g::GrainImageBlock& block) {
  const ImageBlock& image = Core().image;
  block.channelCount = Channels();
  block.maxLevel = static_cast<int32_t>(image.maxLevel);
  block.statisticsResolution = image.statisticsResolution;
  block.processingResolution = image.processingResolution;
  block.width = image.width;
  block.height = image.height;
  block.downsizedWidth = image.downWidth;
  block.downsizedHeight = image.downHeight;
  block.interiorWidth = image.interiorWidth;
  block.interiorHeight = image.interiorHeight;
}

void CopyParameters(g::GrainParams& params) {
  const ParameterRecord& p = Core().params;
  params.coreMode = p.coreMode;
  params.residue = p.grainResidue;
  params.grainControl1 = p.grainControl1;
  params.grainControl2 = p.grainControl2;
  params.maskFloor = p.constant1;
  params.tileRow = p.tileRow;
  params.tileColumn = p.tileIndex;
  params.tileRows = p.tileRows;
  params.tilesPerRow = p.tilesInRow;
}

void CopyLayout(g::GrainFrequencyLayout& layout) {
  const FrequencyTables& f = Core().frequency;
  std::copy(std::begin(f.mask1), std::end(f.mask1), layout.mask1);
  std::copy(std::begin(f.mask2), std::end(f.mask2), layout.mask2);
  layout.mask1Count = f.mask1Count;
  layout.mask2Count = f.mask2Count;
  layout.mask1LowRank = f.mask1LowestRank;
  layout.mask1HighRank = f.mask1HighestRank;
  for (int i = 0; i < g::kGridCells; ++i) {
    layout.radialIndex[i] = static_cast<uint16_t>(f.rank[i]);
    layout.radius[i] = f.radius[i];
  }
}

// The normalisation tables of the grain model into phase 0's kept buffers,
// which the statistics blob carries; gains and unnormalisation factors into
// the image block.
void PublishNormalisation(const g::GrainImageBlock& block) {
  ImageBlock& image = Core().image;
  const size_t entries = static_cast<size_t>(image.maxLevel) + 1;
  for (int c = 0; c < block.channelCount; ++c) {
    if (g_grainLevelBuffers[c] && block.normalizeTable[c]) {
      std::copy_n(block.normalizeTable[c], entries, g_grainLevelBuffers[c]);
      image.levelTables[c] = g_grainLevelBuffers[c];
    }
    image.gains[c] = block.channelGain[c];
    image.inputFactors[c] = block.unnormalizeFactor[c];
  }
  image.measure28 = block.densityAxisHigh;
  image.measure32 = block.densityAxisLow;
}

// What a statistics phase needs before it can measure: phase 0 its buffers,
// phases 1 and 2 phase 0's records, all but phase 0 phase 0's tables, phase
// 6 its planes. The pass drivers always provide them; a diagnostic host
// calling MORVCore out of order gets a phase that measures nothing.
bool StatisticsInputsPresent(int phase, const MORVPhaseEntry& entry,
                             const g::GrainImageBlock& block) {
  const int channels = Channels();
  if (phase == 0) {
    if (!entry.hasBuffers || entry.bufferCount <= channels) return false;
    for (int c = 0; c <= channels; ++c) {
      if (!entry.buffers[c]) return false;
    }
    return true;
  }
  // Phases 7 and 34 bring their own (identity) tables.
  for (int c = 0; c < channels && phase != 7 && phase != 34; ++c) {
    if (!block.normalizeTable[c]) return false;
  }
  if ((phase == 1 || phase == 2) && !g_grainRecords) return false;
  if (phase == 7) {
    if (entry.bufferCount < 2 + channels) return false;
    for (int c = 0; c < channels; ++c) {
      if (!entry.buffers[2 + c]) return false;
    }
  }
  const bool downsizing = phase == 6 || phase == 7 || phase == 34;
  if (downsizing && (entry.bufferCount < 2 || !entry.buffers[0] || !entry.buffers[1])) {
    return false;
  }
  return true;
}

bool g_grainStatisticsReady = false;

void StatisticsTile(int phase, uint16_t** inputRows, MORVPhaseEntry& entry, bool firstTile,
                    bool lastTile) {
  g::GrainPhases& grain = Grain();
  CoreState& core = Core();
  if (firstTile) {
    g_grainStatisticsReady = StatisticsInputsPresent(phase, entry, grain.block);
    if (phase == 0) {
      g_grainRecords = nullptr;
      for (float*& buffer : g_grainLevelBuffers) buffer = nullptr;
    }
  }
  if (!g_grainStatisticsReady) return;
  CopyParameters(grain.params);
  if (firstTile) {
    CopyGeometry(grain.block);
    CopyLayout(grain.layout);
    if (phase == 0) {
      const int channels = Channels();
      for (int c = 0; c < g::kMaxChannels; ++c) {
        g_grainLevelBuffers[c] = c < channels ? static_cast<float*>(entry.buffers[c]) : nullptr;
      }
      g_grainRecords = static_cast<g::GrainTileRecord*>(entry.buffers[channels]);
    }
    if (phase == 7 || phase == 34) {
      // The downsized image of the levels themselves: identity tables
      // (phase 7 in its buffers 2 onward, phase 34 in static storage).
      const size_t entries = static_cast<size_t>(core.image.maxLevel) + 1;
      for (int c = 0; c < grain.block.channelCount; ++c) {
        float* table = phase == 7 ? static_cast<float*>(entry.buffers[2 + c]) : g_grainIdentity;
        for (size_t i = 0; i < entries && i < kIdentityEntries; ++i) {
          table[i] = static_cast<float>(i);
        }
        grain.block.normalizeTable[c] = table;
      }
    }
    if (phase == 6 || phase == 7 || phase == 34) {
      for (int c = 0; c < g::kMaxChannels; ++c) {
        grain.block.channelMin[c] = g::kRangeStartMinimum;
        grain.block.channelMax[c] = g::kRangeStartMaximum;
      }
    }
  }
  g::GrainPhaseBuffers buffers;
  buffers.records = g_grainRecords;
  buffers.tileCount = core.params.tileCount;
  if (phase == 6 || phase == 7 || phase == 34) {
    buffers.planes = static_cast<float*>(entry.buffers[0]);
    buffers.scratch = static_cast<float*>(entry.buffers[1]);
  }
  gatherTile16(inputRows, g_grainTile16, core.image);
  // Phases 7 and 34 are phase 6 over identity tables.
  const int grainPhase = phase == 7 || phase == 34 ? 6 : phase;
  grain.statisticsTile(grainPhase, g_grainTile16, firstTile, core.tileCounter, buffers);
  if (!lastTile) return;
  grain.statisticsPhaseEnd(grainPhase, buffers);
  switch (phase) {
    case 0:
    case 2:
      PublishNormalisation(grain.block);
      break;
    case 4:
      for (int c = 0; c < grain.block.channelCount; ++c) {
        std::copy_n(grain.block.noiseShape + c * g::kGridCells, g::kGridCells,
                    core.image.grainArrays[c]);
      }
      break;
    case 6:
      core.image.downsized = buffers.planes;
      break;
    case 7:
    case 34:
      core.image.downsized = buffers.planes;
      // The identity tables go with the phase (phase 7's buffers are freed
      // with the pass).
      for (const float*& table : grain.block.normalizeTable) table = nullptr;
      break;
    default:
      break;
  }
}

}  // namespace

bool DownsizeTilesApart(const MORVPhaseEntry& entry) {
  return entry.id == 6 && g_grainStatisticsReady;
}

void WorkDownsizeTile(uint16_t* const* inputRows, TileScratch& scratch, float* found) {
  gatherTile16(inputRows, scratch.tile16, Core().image);
  Grain().downsizeTile(scratch.tile16, scratch.floatTile, found);
}

void MeasureDownsizedTile(const float* found, const MORVPhaseEntry& entry) {
  g::GrainPhases& grain = Grain();
  CopyParameters(grain.params);
  g::GrainPhaseBuffers buffers;
  buffers.records = g_grainRecords;
  buffers.tileCount = Core().params.tileCount;
  buffers.planes = static_cast<float*>(entry.buffers[0]);
  buffers.scratch = static_cast<float*>(entry.buffers[1]);
  grain.addDownsizedTile(found, buffers);
}

namespace {

// Phase 10 reads the statistics pass's results from the loaded blob.
bool TakeBlobResults(g::GrainImageBlock& block) {
  const ImageBlock& image = Core().image;
  for (int c = 0; c < block.channelCount; ++c) {
    if (!image.levelTables[c]) return false;
    block.normalizeTable[c] = image.levelTables[c];
    block.unnormalizeFactor[c] = image.inputFactors[c];
    block.channelGain[c] = image.gains[c];
    std::copy_n(image.grainArrays[c], g::kGridCells, block.noiseShape + c * g::kGridCells);
  }
  return true;
}

bool g_grainPhase10Ready = false;

}  // namespace

void ForgetBlobTables() {
  g::GrainImageBlock& block = Grain().block;
  for (const float* table : Core().image.levelTables) {
    for (const float*& own : block.normalizeTable) {
      if (table && own == table) own = nullptr;
    }
  }
}

namespace {

void ProcessTile10(uint16_t** inputRows, uint16_t** outputRows, const MORVPhaseEntry& entry,
                   bool firstTile) {
  g::GrainPhases& grain = Grain();
  CoreState& core = Core();
  CopyParameters(grain.params);
  if (firstTile) {
    CopyGeometry(grain.block);
    CopyLayout(grain.layout);
    g_grainPhase10Ready = TakeBlobResults(grain.block);
    if (!g_grainPhase10Ready) RaiseCoreError();
  }
  gatherTile16(inputRows, g_grainTile16, core.image);
  if (!g_grainPhase10Ready) {
    // No tables to work with: the tile goes out as it came in.
    storeTile16(g_grainTile16, outputRows, core.image, 0);
    return;
  }
  grain.processTile10(g_grainTile16, g_grainFloatTile, firstTile);
  applyChannelGains(g_grainFloatTile, core.image);
  storeTileFloat(g_grainFloatTile, outputRows, core.image, entry.overlapped);
  grain.afterStore10(outputRows, firstTile);
}

// Phase 35: the tiles whitened and synthesised on the overlapped grid, the
// finished corner of every tile brought back from the store's scale to
// levels.
void ProcessTile35(uint16_t** inputRows, uint16_t** outputRows, const MORVPhaseEntry& entry,
                   bool firstTile) {
  g::GrainPhases& grain = Grain();
  CoreState& core = Core();
  CopyParameters(grain.params);
  if (firstTile) {
    CopyGeometry(grain.block);
    CopyLayout(grain.layout);
    g_grainPhase10Ready = TakeBlobResults(grain.block);
    if (!g_grainPhase10Ready) RaiseCoreError();
  }
  gatherTile16(inputRows, g_grainTile16, core.image);
  if (!g_grainPhase10Ready) {
    storeTile16(g_grainTile16, outputRows, core.image, 0);
    return;
  }
  grain.processTile35(g_grainTile16, g_grainFloatTile, firstTile);
  applyChannelGains(g_grainFloatTile, core.image);
  storeTileFloat(g_grainFloatTile, outputRows, core.image, entry.overlapped);
  rescaleOutputRows(outputRows, core.image);
}

}  // namespace

grain::GrainPhases& GrainState() {
  static grain::GrainPhases phases;
  return phases;
}

bool PrepareGrainProcessing() {
  g::GrainPhases& grain = Grain();
  CopyParameters(grain.params);
  CopyGeometry(grain.block);
  CopyLayout(grain.layout);
  return TakeBlobResults(grain.block);
}

void PrepareGrainTile() { CopyParameters(Grain().params); }

bool SetUpGrainImage() {
  g::GrainPhases& grain = Grain();
  CopyGeometry(grain.block);
  CopyParameters(grain.params);
  return grain.setUpImage();
}

bool GrainTilesApart(const MORVPhaseEntry& entry) {
  return entry.id == 10 && g_grainPhase10Ready;
}

void WorkGrainTile(uint16_t* const* inputRows, TileScratch& scratch, float* result) {
  g::GrainPhases& grain = Grain();
  const ImageBlock& image = Core().image;
  gatherTile16(inputRows, scratch.tile16, image);
  grain.processTile10(scratch.tile16, result, scratch.floatTile, scratch.analysis);
  applyChannelGains(result, image);
}

void StoreGrainTileLine(const float* result, uint16_t* outputRow, int channel, int row,
                        const MORVPhaseEntry& entry) {
  storeTileFloatLine(result, outputRow, Core().image, channel, row, entry.overlapped);
  Grain().afterStore10Line(outputRow, channel, row);
}

bool RunGrainPhase(uint16_t** inputRows, uint16_t** outputRows, MORVPhaseEntry& entry,
                   bool firstTile, bool lastTile) {
  switch (entry.id) {
    case 0: case 1: case 2: case 3: case 4: case 6: case 7: case 34:
      StatisticsTile(entry.id, inputRows, entry, firstTile, lastTile);
      return true;
    case 10:
      ProcessTile10(inputRows, outputRows, entry, firstTile);
      return true;
    case 35:
      ProcessTile35(inputRows, outputRows, entry, firstTile);
      return true;
    default:
      return false;
  }
}

}  // namespace morv
