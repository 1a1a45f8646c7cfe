// Colour phases in the engine: the leakage determination of the statistics
// pass and the look-up-table phases of the processing passes, with the core
// state copied into the colour library's records; also the colour steps of
// the KAP channel phases 25 to 33 (KapChannelWiring.cpp runs their planes).
#include <algorithm>

#include "ColourPhases.h"
#include "EngineState.h"
#include "GrainPhases.h"
#include "TileTransfer.h"
#include "phases/PhaseWiring.h"

namespace morv {
namespace {

namespace c = morv::colour;
namespace g = morv::grain;

c::ColourImageInfo g_image;
c::ColourParameters g_params;
c::ColourPhaseState g_state;
c::LeakageAccumulator g_accumulator;
g::TileAnalysis g_analysis;

uint16_t g_tile16[kMaxChannels * kTileSamples];
float g_floatTile[kMaxChannels * kTileSamples];
float g_grainTile[kMaxChannels * kTileSamples];
float g_magnitudes[kMaxChannels * g::kGridCells];

// Set on a phase's first tile: false when what the phase works on is
// missing (no tables or downsized image in the blob, no buffers); the phase
// then measures nothing and passes its tiles through.
bool g_ready = false;

void CopyParameters() {
  const ParameterRecord& p = Core().params;
  g_params.coreMode = p.coreMode;
  g_params.kapAmount = p.kapAmount;
  g_params.constant2 = p.constant2;
  std::copy(std::begin(p.grayGains), std::end(p.grayGains), g_params.grayLevelGains);
}

// The image block's fields; false when the normalisation tables are missing.
bool CopyImage() {
  const ImageBlock& image = Core().image;
  g_image.maxLevel = image.maxLevel;
  g_image.downsizedWidth = image.downWidth;
  g_image.downsizedHeight = image.downHeight;
  g_image.interiorWidth = image.interiorWidth;
  g_image.interiorHeight = image.interiorHeight;
  bool tables = true;
  for (int ch = 0; ch < c::kChannels; ++ch) {
    g_image.normalisationTables[ch] = image.levelTables[ch];
    g_image.inputFactors[ch] = image.inputFactors[ch];
    tables = tables && image.levelTables[ch] != nullptr;
  }
  std::copy(std::begin(image.leakage), std::end(image.leakage), g_image.leakage);
  return tables;
}

// Phase 5 after the grain tables of phases 0 to 4: the tile in normalised
// values, its spectra weighted by the noise shape, the magnitudes, and the
// tile densities.
void LeakageTile(uint16_t** inputRows, bool firstTile, bool lastTile) {
  g::GrainPhases& grain = GrainState();
  CoreState& core = Core();
  if (firstTile) {
    g_ready = core.image.channels == 3;
    for (int ch = 0; ch < c::kChannels; ++ch) {
      g_ready = g_ready && grain.block.normalizeTable[ch] != nullptr;
    }
    CopyImage();
    c::initLeakageAccumulator(g_accumulator);
  }
  if (!g_ready) return;
  gatherTile16(inputRows, g_tile16, core.image);
  g::lutGatherTile(g_tile16, g_floatTile, grain.block);
  g::analyseTileFloat(g_floatTile, g_analysis, grain.block);
  g::weightSpectrum(g_analysis.spectra, grain.block.noiseShape, grain.block);
  g::complexMagnitudes(g_analysis.spectra, g_magnitudes, c::kChannels);
  float densities[c::kChannels];
  for (int ch = 0; ch < c::kChannels; ++ch) {
    densities[ch] = g_analysis.mean[ch] + g_analysis.zeroFrequency[ch];
  }
  const FrequencyTables& f = core.frequency;
  c::SpectrumMasks masks;
  masks.mask1 = f.mask1;
  masks.mask2 = f.mask2;
  masks.count1 = f.mask1Count;
  masks.count2 = f.mask2Count;
  c::measureLeakageTile(g_analysis.spectra, g_magnitudes, densities, masks, firstTile ? 1 : 0,
                        g_accumulator, g_image);
  if (lastTile) {
    c::computeLeakageCoefficients(g_accumulator, g_image);
    std::copy(std::begin(g_image.leakage), std::end(g_image.leakage), core.image.leakage);
  }
}

// First tile of phases 11, 12 and 13: buffers 0 .. 2 the final tables,
// buffer 3 the local-colour work area.
bool BeginToneTables(int phase, const MORVPhaseEntry& entry) {
  const ImageBlock& image = Core().image;
  if (!CopyImage() || !image.downsized || image.channels != 3 || !entry.hasBuffers ||
      entry.bufferCount < 4) {
    return false;
  }
  for (int b = 0; b < 4; ++b) {
    if (!entry.buffers[b]) return false;
  }
  for (int ch = 0; ch < c::kChannels; ++ch) {
    g_image.finalTables[ch] = static_cast<float*>(entry.buffers[ch]);
  }
  if (!c::beginToneTablePhase(phase, image.downsized, static_cast<float*>(entry.buffers[3]),
                              g_params, g_image)) {
    RaiseCoreError();
  }
  return true;
}

void ToneTableTile(uint16_t** inputRows, uint16_t** outputRows, const MORVPhaseEntry& entry,
                   bool firstTile) {
  CoreState& core = Core();
  const int phase = entry.id;
  CopyParameters();
  if (firstTile) {
    g_ready = BeginToneTables(phase, entry);
    if (g_ready && phase == 12) g_ready = PrepareGrainProcessing();
    if (!g_ready) RaiseCoreError();
  }
  gatherTile16(inputRows, g_tile16, core.image);
  if (!g_ready) {
    if (entry.writesOutput) storeTile16(g_tile16, outputRows, core.image, 0);
    return;
  }
  const int32_t first = firstTile ? 1 : 0;
  const bool gray = c::grayLevelModeActive(g_params.coreMode);
  switch (phase) {
    case 11:
      c::unmixGatherTile(g_tile16, g_floatTile, g_image, g_params, first, g_state);
      c::applyFinalTablesFloat(g_floatTile, g_image, first, g_state);
      if (gray) c::adjustGrayLevelsFloat(g_floatTile, g_image, g_params, first, g_state);
      storeTileFloat(g_floatTile, outputRows, core.image, entry.overlapped);
      break;
    case 12:
      PrepareGrainTile();
      c::unmixGatherTile(g_tile16, g_floatTile, g_image, g_params, first, g_state);
      GrainState().processNormalizedTile(g_floatTile, g_grainTile, firstTile);
      applyChannelGains(g_grainTile, core.image);
      storeTileFloat(g_grainTile, outputRows, core.image, entry.overlapped);
      c::applyFinalTablesRows(outputRows, g_image, first, g_state);
      if (gray) c::adjustGrayLevelsRows(outputRows, g_image, g_params, first, g_state);
      break;
    default:  // 13
      c::applyFinalTables16(g_tile16, g_image);
      storeTile16(g_tile16, outputRows, core.image, 0);
      break;
  }
}

// Buffer b of the entry holds at least `bytes` bytes.
bool HasBuffer(const MORVPhaseEntry& entry, int b, uint64_t bytes) {
  return entry.hasBuffers && b < entry.bufferCount && entry.buffers[b] &&
         entry.bufferSizes[b] >= bytes;
}

}  // namespace

bool BeginKapChannelTables(const MORVPhaseEntry& entry) {
  CopyParameters();
  const ImageBlock& image = Core().image;
  if (!CopyImage() || !image.downsized || image.channels != 3) return false;
  const uint64_t tableBytes = (static_cast<uint64_t>(image.maxLevel) + 1) * sizeof(float);
  const uint64_t workBytes = static_cast<uint64_t>(image.interiorWidth) * image.interiorHeight *
                             c::kChannels * sizeof(float);
  for (int ch = 0; ch < c::kChannels; ++ch) {
    if (!HasBuffer(entry, 2 + ch, tableBytes)) return false;
  }
  if (!HasBuffer(entry, 5, workBytes)) return false;
  for (int ch = 0; ch < c::kChannels; ++ch) {
    g_image.finalTables[ch] = static_cast<float*>(entry.buffers[2 + ch]);
  }
  if (!c::beginToneTablePhase(c::kPhaseKapAcquireRed, image.downsized,
                              static_cast<float*>(entry.buffers[5]), g_params, g_image)) {
    RaiseCoreError();
  }
  return true;
}

void KapGatherChannel(uint16_t** inputRows, int channel, bool firstTile, float* block) {
  CopyParameters();
  gatherTile16(inputRows, g_tile16, Core().image);
  c::unmixGatherChannelTile(g_tile16, block, g_image, g_params, channel, firstTile ? 1 : 0,
                            g_state);
}

void KapFinishChannel(float* block, int channel, bool firstTile) {
  CopyParameters();
  const int32_t first = firstTile ? 1 : 0;
  c::applyFinalTableChannel(block, channel, g_image, first, g_state);
  if (c::grayLevelModeActive(g_params.coreMode)) {
    c::adjustGrayLevelsChannel(block, channel, g_image, g_params, first, g_state);
  }
}

bool RunColourPhase(uint16_t** inputRows, uint16_t** outputRows, MORVPhaseEntry& entry,
                    bool firstTile, bool lastTile) {
  switch (entry.id) {
    case 5:
      LeakageTile(inputRows, firstTile, lastTile);
      return true;
    case 11:
    case 12:
    case 13:
      ToneTableTile(inputRows, outputRows, entry, firstTile);
      return true;
    default:
      return false;
  }
}

}  // namespace morv
