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

// Set up by a phase's first tile and then shared by its other tiles, including those worked on
// several threads.
c::ColourImageInfo g_colourImage;
c::ColourParameters g_colourParams;
c::ColourPhaseState g_colourState;
c::LeakageAccumulator g_colourAccumulator;
g::TileAnalysis g_colourAnalysis;

// Scratch for tiles worked one at a time through RunColourPhase and KapGatherChannel.
// WorkLeakageTile and WorkToneTile use the caller's TileScratch instead, so that tiles worked at
// once do not overwrite each other.
uint16_t g_colourTile16[kMaxChannels * kTileSamples];
float g_colourFloatTile[kMaxChannels * kTileSamples];
float g_colourGrainTile[kMaxChannels * kTileSamples];

// Set on a phase's first tile: false when what the phase works on is
// missing (no tables or downsized image in the blob, no buffers); the phase
// then measures nothing and passes its tiles through.
bool g_colourReady = false;

void CopyParameters() {
  const ParameterRecord& p = Core().params;
  g_colourParams.coreMode = p.coreMode;
  g_colourParams.kapAmount = p.kapAmount;
  g_colourParams.constant2 = p.constant2;
  std::copy(std::begin(p.grayGains), std::end(p.grayGains), g_colourParams.grayLevelGains);
}

// The image block's fields; false when the normalisation tables are missing.
bool CopyImage() {
  // The fields are copied even when the result is false; LeakageTile relies on that and ignores
  // the result.
  const ImageBlock& image = Core().image;
  g_colourImage.maxLevel = image.maxLevel;
  g_colourImage.downsizedWidth = image.downWidth;
  g_colourImage.downsizedHeight = image.downHeight;
  g_colourImage.interiorWidth = image.interiorWidth;
  g_colourImage.interiorHeight = image.interiorHeight;
  bool tables = true;
  for (int ch = 0; ch < c::kChannels; ++ch) {
    g_colourImage.normalisationTables[ch] = image.levelTables[ch];
    g_colourImage.inputFactors[ch] = image.inputFactors[ch];
    tables = tables && image.levelTables[ch] != nullptr;
  }
  // Carries the coefficients that phase 5 left in the core's image block into the phases that call
  // this later.
  std::copy(std::begin(image.leakage), std::end(image.leakage), g_colourImage.leakage);
  return tables;
}

// Phase 5 after the grain tables of phases 0 to 4: the tile in normalised
// values, its spectra weighted by the noise shape, the magnitudes, and the
// tile densities, into `found` (kLeakageFloats: spectra, magnitudes,
// densities). Reads only what the phase's first tile set up.
constexpr int kFoundSpectra = g::kMaxChannels * g::kGridFloats;
constexpr int kFoundMagnitudes = g::kMaxChannels * g::kGridCells;
// Callers size their result buffers by kLeakageFloats, so the three sections must fill it exactly.
static_assert(kLeakageFloats == kFoundSpectra + kFoundMagnitudes + c::kChannels);

// Writes only to the buffers passed in, which lets several threads run it on different tiles. The
// shared accumulator is left to MeasureLeakage.
void FindLeakage(uint16_t* const* inputRows, uint16_t* tile16, float* floatTile,
                 g::TileAnalysis& analysis, float* found) {
  const g::GrainPhases& grain = GrainState();
  gatherTile16(inputRows, tile16, Core().image);
  g::lutGatherTile(tile16, floatTile, grain.block);
  g::analyseTileFloat(floatTile, analysis, grain.block);
  g::weightSpectrum(analysis.spectra, grain.block.noiseShape, grain.block);
  // The copy and the magnitudes both come after the weighting, so the two sections of found
  // describe the same weighted spectra.
  std::copy_n(analysis.spectra, kFoundSpectra, found);
  g::complexMagnitudes(analysis.spectra, found + kFoundSpectra, c::kChannels);
  float* densities = found + kFoundSpectra + kFoundMagnitudes;
  for (int ch = 0; ch < c::kChannels; ++ch) {
    densities[ch] = analysis.mean[ch] + analysis.zeroFrequency[ch];
  }
}

// Adds one tile's findings to the shared accumulator, so calls must not overlap. It splits found
// at the offsets FindLeakage wrote to.
void MeasureLeakage(const float* found, bool firstTile) {
  const FrequencyTables& f = Core().frequency;
  c::SpectrumMasks masks;
  masks.mask1 = f.mask1;
  masks.mask2 = f.mask2;
  masks.count1 = f.mask1Count;
  masks.count2 = f.mask2Count;
  c::measureLeakageTile(found, found + kFoundSpectra, found + kFoundSpectra + kFoundMagnitudes,
                        masks, firstTile ? 1 : 0, g_colourAccumulator, g_colourImage);
}

float g_colourFound[kLeakageFloats];

void LeakageTile(uint16_t** inputRows, bool firstTile, bool lastTile) {
  g::GrainPhases& grain = GrainState();
  CoreState& core = Core();
  if (firstTile) {
    // Phase 5 depends on the normalising tables in the grain state, not on the level tables that
    // CopyImage checks.
    g_colourReady = core.image.channels == 3;
    for (int ch = 0; ch < c::kChannels; ++ch) {
      g_colourReady = g_colourReady && grain.block.normalizeTable[ch] != nullptr;
    }
    CopyImage();
    c::initLeakageAccumulator(g_colourAccumulator);
  }
  // Returning here skips the last tile's step too, so the core's leakage coefficients stay as they
  // were.
  if (!g_colourReady) return;
  FindLeakage(inputRows, g_colourTile16, g_colourFloatTile, g_colourAnalysis, g_colourFound);
  MeasureLeakage(g_colourFound, firstTile);
  if (lastTile) {
    // The coefficients come from the sums of the whole phase, so every other tile must have been
    // measured before the last one arrives.
    c::computeLeakageCoefficients(g_colourAccumulator, g_colourImage);
    std::copy(std::begin(g_colourImage.leakage), std::end(g_colourImage.leakage), core.image.leakage);
  }
}

// First tile of phases 11, 12 and 13: buffers 0 .. 2 the final tables,
// buffer 3 the local-colour work area.
bool BeginToneTables(int phase, const MORVPhaseEntry& entry) {
  const ImageBlock& image = Core().image;
  // CopyImage stands first so that the image record is refreshed whichever later condition fails.
  if (!CopyImage() || !image.downsized || image.channels != 3 || !entry.hasBuffers ||
      entry.bufferCount < 4) {
    return false;
  }
  for (int b = 0; b < 4; ++b) {
    if (!entry.buffers[b]) return false;
  }
  for (int ch = 0; ch < c::kChannels; ++ch) {
    // The final tables live in the phase entry's buffers, not in this file's storage, so those
    // buffers must outlast the phase's tiles.
    g_colourImage.finalTables[ch] = static_cast<float*>(entry.buffers[ch]);
  }
  // A failure here raises the core error but still returns true, so the phase does not fall back
  // to passing its tiles through.
  if (!c::beginToneTablePhase(phase, image.downsized, static_cast<float*>(entry.buffers[3]),
                              g_colourParams, g_colourImage)) {
    RaiseCoreError();
  }
  return true;
}

// The whole path for one tile, from input rows to output rows. The first tile decides whether the
// phase can work, and g_colourReady carries that decision to the later tiles.
void ToneTableTile(uint16_t** inputRows, uint16_t** outputRows, const MORVPhaseEntry& entry,
                   bool firstTile) {
  CoreState& core = Core();
  const int phase = entry.id;
  CopyParameters();
  if (firstTile) {
    g_colourReady = BeginToneTables(phase, entry);
    // Phase 12 also runs the grain processing, so it needs that preparation to succeed as well.
    if (g_colourReady && phase == 12) g_colourReady = PrepareGrainProcessing();
    if (!g_colourReady) RaiseCoreError();
  }
  gatherTile16(inputRows, g_colourTile16, core.image);
  if (!g_colourReady) {
    // Stored with accumulate 0 even in an overlapped phase: neighbouring tiles then rewrite the
    // same input samples, where adding would count them several times.
    if (entry.writesOutput) storeTile16(g_colourTile16, outputRows, core.image, 0);
    return;
  }
  const int32_t first = firstTile ? 1 : 0;
  const bool gray = c::grayLevelModeActive(g_colourParams.coreMode);
  switch (phase) {
    case 11:
      c::unmixGatherTile(g_colourTile16, g_colourFloatTile, g_colourImage, g_colourParams, first, g_colourState);
      // Phase 11 applies the tables to the float tile before the store, so the overlapped sums are
      // built from values that already have their final tone.
      c::applyFinalTablesFloat(g_colourFloatTile, g_colourImage, first, g_colourState);
      if (gray) c::adjustGrayLevelsFloat(g_colourFloatTile, g_colourImage, g_colourParams, first, g_colourState);
      storeTileFloat(g_colourFloatTile, outputRows, core.image, entry.overlapped);
      break;
    case 12:
      PrepareGrainTile();
      c::unmixGatherTile(g_colourTile16, g_colourFloatTile, g_colourImage, g_colourParams, first, g_colourState);
      GrainState().processNormalizedTile(g_colourFloatTile, g_colourGrainTile, firstTile);
      applyChannelGains(g_colourGrainTile, core.image);
      storeTileFloat(g_colourGrainTile, outputRows, core.image, entry.overlapped);
      // Phase 12 applies the tables to the output rows, so the store above must already have added
      // this tile's share.
      c::applyFinalTablesRows(outputRows, g_colourImage, first, g_colourState);
      if (gray) c::adjustGrayLevelsRows(outputRows, g_colourImage, g_colourParams, first, g_colourState);
      break;
    default:  // 13
      // Phase 13 works on the 16-bit samples in place, with no unmixing and no float tile, and its
      // store replaces the output.
      c::applyFinalTables16(g_colourTile16, g_colourImage);
      storeTile16(g_colourTile16, outputRows, core.image, 0);
      break;
  }
}

// Buffer b of the entry holds at least `bytes` bytes.
bool HasBuffer(const MORVPhaseEntry& entry, int b, uint64_t bytes) {
  // The bound on b is tested before the buffer arrays are read at b.
  return entry.hasBuffers && b < entry.bufferCount && entry.buffers[b] &&
         entry.bufferSizes[b] >= bytes;
}

}  // namespace

// Prepares the tone tables for the KAP channel phases: buffers 2 and up take one final table per
// channel, and buffer 5 is the work area. False means that an input or a buffer is missing or too
// small.
bool BeginKapChannelTables(const MORVPhaseEntry& entry) {
  CopyParameters();
  const ImageBlock& image = Core().image;
  if (!CopyImage() || !image.downsized || image.channels != 3) return false;
  // One float for each level from 0 to maxLevel inclusive: 4095 needs 4096 * 4 = 16384 bytes.
  // Widening before the addition keeps the sum from overflowing.
  const uint64_t tableBytes = (static_cast<uint64_t>(image.maxLevel) + 1) * sizeof(float);
  const uint64_t workBytes = static_cast<uint64_t>(image.interiorWidth) * image.interiorHeight *
                             c::kChannels * sizeof(float);
  for (int ch = 0; ch < c::kChannels; ++ch) {
    if (!HasBuffer(entry, 2 + ch, tableBytes)) return false;
  }
  if (!HasBuffer(entry, 5, workBytes)) return false;
  // The table pointers change only after every buffer has passed its size check, so a refused
  // entry leaves the earlier ones in place.
  for (int ch = 0; ch < c::kChannels; ++ch) {
    g_colourImage.finalTables[ch] = static_cast<float*>(entry.buffers[2 + ch]);
  }
  if (!c::beginToneTablePhase(c::kPhaseKapAcquireRed, image.downsized,
                              static_cast<float*>(entry.buffers[5]), g_colourParams, g_colourImage)) {
    RaiseCoreError();
  }
  return true;
}

// All the channels are gathered though one is produced, because the unmixing takes the whole tile.
// The shared 16-bit tile means that calls must not overlap.
void KapGatherChannel(uint16_t** inputRows, int channel, bool firstTile, float* block) {
  CopyParameters();
  gatherTile16(inputRows, g_colourTile16, Core().image);
  c::unmixGatherChannelTile(g_colourTile16, block, g_colourImage, g_colourParams, channel, firstTile ? 1 : 0,
                            g_colourState);
}

// Completes a channel block from KapGatherChannel: the final table first, then, when the mode is
// active, the gray-level adjustment on the table's result.
void KapFinishChannel(float* block, int channel, bool firstTile) {
  CopyParameters();
  const int32_t first = firstTile ? 1 : 0;
  c::applyFinalTableChannel(block, channel, g_colourImage, first, g_colourState);
  if (c::grayLevelModeActive(g_colourParams.coreMode)) {
    c::adjustGrayLevelsChannel(block, channel, g_colourImage, g_colourParams, first, g_colourState);
  }
}

// The answer holds only once the phase's first tile has gone through RunColourPhase; before that
// g_colourReady still belongs to an earlier phase.
bool LeakageTilesApart(const MORVPhaseEntry& entry) { return entry.id == 5 && g_colourReady; }

void WorkLeakageTile(uint16_t* const* inputRows, TileScratch& scratch, float* found) {
  FindLeakage(inputRows, scratch.tile16, scratch.floatTile, scratch.analysis, found);
}

// Passes false for the first tile, and never computes the coefficients, so the phase's first and
// last tiles have to go through RunColourPhase.
void MeasureLeakageTile(const float* found) { MeasureLeakage(found, false); }

// Phase 13 is left out, so its tiles go through RunColourPhase.
bool ToneTilesApart(const MORVPhaseEntry& entry) {
  return (entry.id == 11 || entry.id == 12) && g_colourReady;
}

// Does the work of ToneTableTile up to the store. It passes 0 for the first-tile flag and does not
// call CopyParameters, since writing the shared records here would race with other threads; it
// relies on what the first tile set up.
void WorkToneTile(uint16_t* const* inputRows, const MORVPhaseEntry& entry, TileScratch& scratch,
                  float* result) {
  const ImageBlock& image = Core().image;
  gatherTile16(inputRows, scratch.tile16, image);
  if (entry.id == 11) {
    c::unmixGatherTile(scratch.tile16, result, g_colourImage, g_colourParams, 0, g_colourState);
    c::applyFinalTablesFloat(result, g_colourImage, 0, g_colourState);
    if (c::grayLevelModeActive(g_colourParams.coreMode)) {
      c::adjustGrayLevelsFloat(result, g_colourImage, g_colourParams, 0, g_colourState);
    }
    return;
  }
  // For phase 12 the result stops short of the final tables, which StoreToneTileLine applies to
  // the output row.
  c::unmixGatherTile(scratch.tile16, scratch.floatTile, g_colourImage, g_colourParams, 0,
                     g_colourState);
  GrainState().processNormalizedTile(scratch.floatTile, result, false, scratch.analysis);
  applyChannelGains(result, image);
}

// Expects result placed so that channel * 256 + row * 16 floats further on lies the wanted line,
// as in a whole tile or as tileInLineRuns arranges it.
void StoreToneTileLine(const float* result, uint16_t* outputRow, int channel, int row,
                       const MORVPhaseEntry& entry) {
  // Phase 12's corner steps take all three channels.
  storeTileFloatLine(result, outputRow, Core().image, channel, row, entry.overlapped);
  if (entry.id != 12 || row >= c::kCornerRows) return;
  // Runs after this tile's share has been stored, as in ToneTableTile, and before the gray-level
  // step, which works on the table's output.
  c::applyFinalTablesLine(outputRow, channel, g_colourImage, g_colourState);
  if (c::grayLevelModeActive(g_colourParams.coreMode)) {
    c::adjustGrayLevelsLine(outputRow, channel, g_colourImage, g_colourState);
  }
}

// Returns false, with nothing touched, for phases that are not handled here. Tiles must start with
// firstTile set, since the buffers and tables are prepared then; lastTile matters only to phase 5.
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
