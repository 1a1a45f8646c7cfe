// Shadow/highlight phases in the engine: the masks of the statistics pass
// (phase 8 for scanner sources, 9 for camera and unknown sources) and their
// application in the processing pass (phases 14 and 15), with
// the core state copied into the shadow library's plain records around every
// call and what the library writes copied back.
#include <cstdint>

#include "Downsizing.h"
#include "EngineState.h"
#include "GrainPhases.h"
#include "MorvCore.h"
#include "ShadowHighlight.h"
#include "TileTransfer.h"
#include "phases/PassThroughPhase.h"
#include "phases/PhaseWiring.h"

namespace morv {
namespace {

namespace s = morv::shadow;
namespace g = morv::grain;

s::UlwImageInfo g_info;
s::UlwTilePosition g_position;
s::UlwParams g_ulw;
s::ScannerApplyState g_scannerState;
s::DscApplyState g_dscState;

float g_tile[3 * s::kTileSamples];
float g_maskTile[s::kTileSamples];
float g_maskBlock[9 * 9];

// Set on a phase's first tile: false when the phase's buffers or the stored
// mask are missing; the phase then measures nothing and passes its tiles
// through.
bool g_ready = false;

// The core's fields in; the reserved word of the core's record is skipped.
void CopyIn() {
  const CoreState& core = Core();
  const ImageBlock& image = core.image;
  const ParameterRecord& p = core.params;
  g_info.width = image.width;
  g_info.height = image.height;
  g_info.maxLevel = image.maxLevel;
  g_info.downWidth = image.downWidth;
  g_info.downHeight = image.downHeight;
  g_info.interiorWidth = image.interiorWidth;
  g_info.interiorHeight = image.interiorHeight;
  g_position.maskToImageStep = p.maskToImageStep;
  g_position.originX = p.originX;
  g_position.originY = p.originY;
  g_position.tileRow = p.tileRow;
  g_position.tileIndex = p.tileIndex;
  g_position.tileRows = p.tileRows;
  g_position.tilesInRow = p.tilesInRow;
  const UlwParams& u = p.ulw;
  g_ulw.thresholdBase = u.thresholdBase;
  g_ulw.levelParameter = u.levelParameter;
  g_ulw.asymmetry = u.asymmetry;
  g_ulw.dhGamma = u.dhGamma;
  g_ulw.sbLumaGain = u.sbLumaGain;
  g_ulw.chromaGain = u.chromaGain;
  g_ulw.dhStrength = u.dhStrength;
  g_ulw.gtValue = u.gtValue;
  g_ulw.anchorBin = u.anchorBin;
  g_ulw.tableSize = u.tableSize;
  g_ulw.maxLevel = u.maxLevel;
  g_ulw.maskValue = u.maskValue;
}

// What the library writes back into the core: the mask-to-image step and
// the method's parameters.
void CopyOut() {
  ParameterRecord& p = Core().params;
  p.maskToImageStep = g_position.maskToImageStep;
  UlwParams& u = p.ulw;
  u.thresholdBase = g_ulw.thresholdBase;
  u.levelParameter = g_ulw.levelParameter;
  u.asymmetry = g_ulw.asymmetry;
  u.dhGamma = g_ulw.dhGamma;
  u.sbLumaGain = g_ulw.sbLumaGain;
  u.chromaGain = g_ulw.chromaGain;
  u.dhStrength = g_ulw.dhStrength;
  u.gtValue = g_ulw.gtValue;
  u.anchorBin = g_ulw.anchorBin;
  u.tableSize = g_ulw.tableSize;
  u.maxLevel = g_ulw.maxLevel;
}

bool BuffersPresent(const MORVPhaseEntry& entry, int count) {
  if (!entry.hasBuffers || entry.bufferCount < count) return false;
  for (int b = 0; b < count; ++b) {
    if (!entry.buffers[b]) return false;
  }
  return true;
}

// Phases 8 and 9: the half-size mask gathered tile by tile into B0; on the
// last tile (phase 8) the two pyramids, or (phase 9) the plane as it is, then
// the 16-bit mask for the blob and its range.
void MaskTile(uint16_t** inputRows, const MORVPhaseEntry& entry, bool firstTile,
              bool lastTile) {
  CoreState& core = Core();
  const bool scanner = entry.id == 8;
  CopyIn();
  if (firstTile) {
    g_ready = BuffersPresent(entry, scanner ? 4 : 1) && core.image.channels == 3;
    if (!g_ready) {
      RaiseCoreError();
      return;
    }
    // The scanner mask always takes its value from the brightest of red
    // and the green/blue mix.
    core.params.ulw.maskValue = s::monoScanner;
    g_ulw.maskValue = s::monoScanner;
    s::BeginMaskPhase(g_info, g_position);
    CopyOut();
    const size_t plane = static_cast<size_t>(core.image.downWidth) * core.image.downHeight;
    float* b0 = static_cast<float*>(entry.buffers[0]);
    for (size_t i = 0; i < plane; ++i) b0[i] = 0.0f;
  }
  if (!g_ready) return;
  g::GrainPhases& grain = GrainState();
  g::GrainImageBlock block = grain.block;
  block.channelCount = 3;
  block.width = core.image.width;
  block.height = core.image.height;
  block.maxLevel = static_cast<int32_t>(core.image.maxLevel);
  g::GrainParams params = grain.params;
  params.tileRow = core.params.tileRow;
  params.tileColumn = core.params.tileIndex;
  params.tileRows = core.params.tileRows;
  params.tilesPerRow = core.params.tilesInRow;
  float* b0 = static_cast<float*>(entry.buffers[0]);
  g::Downsizer::gatherMaskTile(inputRows, g_maskTile, block, params, g_ulw.maskValue);
  g::Downsizer::downsizeMaskTile(g_maskTile, g_maskBlock);
  g::Downsizer::addMaskBlock(g_maskBlock, b0, block, params);
  if (!lastTile) return;
  FixupTopAndLeftEdges(b0, core.image.downWidth, core.image.downHeight);
  s::UlwMaskRange range;
  if (!scanner) {
    s::FinishCameraMask(b0, g_info, &range);
  } else {
    s::FinishScannerMask(b0, static_cast<float*>(entry.buffers[1]),
                       static_cast<float*>(entry.buffers[2]), static_cast<float*>(entry.buffers[3]),
                       static_cast<int32_t>(entry.bufferSizes[3]), g_info,
                         core.params.zelPreview, g_ulw, &range);
  }
  CopyOut();
  core.image.mask = reinterpret_cast<uint16_t*>(b0);
  core.image.measure28 = range.max;
  core.image.measure32 = range.min;
}

// Phase 14: the stored mask expanded and adjusted on the first tile, then
// every tile lifted under it.
void ScannerApplyTile(uint16_t** inputRows, uint16_t** outputRows, const MORVPhaseEntry& entry,
                      bool firstTile) {
  CoreState& core = Core();
  CopyIn();
  if (firstTile) {
    g_ready = BuffersPresent(entry, 3) && core.image.mask && core.image.channels == 3;
    if (g_ready) {
      const s::UlwMaskRange range{core.image.measure28, core.image.measure32};
      s::BeginScannerApply(core.image.mask, range, static_cast<float*>(entry.buffers[0]),
                           static_cast<float*>(entry.buffers[1]),
                           static_cast<float*>(entry.buffers[2]), g_info, g_ulw,
                           &g_scannerState);
      CopyOut();
    } else {
      RaiseCoreError();
    }
  }
  if (!g_ready) {
    PassThroughTile(inputRows, outputRows, entry);
    return;
  }
  gatherTileFloat(inputRows, g_tile, core.image);
  s::ScannerApplyTile(*reinterpret_cast<s::FloatTile*>(g_tile),
                      static_cast<const float*>(entry.buffers[0]),
                      static_cast<const float*>(entry.buffers[1]),
                      static_cast<const float*>(entry.buffers[2]), g_ulw, g_info, g_position,
                      g_scannerState);
  storeTileClamped(g_tile, outputRows, core.image);
}

// Phase 15: the stored mask expanded, smoothed and shaped into B0 .. B5 on
// the first tile; every tile divided, mapped and scaled under it, stored
// scaled or as floats as the library says.
void DscApplyTile(uint16_t** inputRows, uint16_t** outputRows, const MORVPhaseEntry& entry,
                  bool firstTile) {
  CoreState& core = Core();
  CopyIn();
  if (firstTile) {
    g_ready = BuffersPresent(entry, 6) && core.image.mask && core.image.channels == 3;
    if (g_ready) {
      const s::UlwMaskRange range{core.image.measure28, core.image.measure32};
      float* b[6];
      for (int i = 0; i < 6; ++i) b[i] = static_cast<float*>(entry.buffers[i]);
      s::BeginDscApply(core.image.mask, range, b[0], b[1], b[2],
                       static_cast<int32_t>(entry.bufferSizes[2]), b[3], b[4], b[5], g_info,
                       core.params.zelPreview, g_ulw, &g_dscState);
      CopyOut();
    } else {
      RaiseCoreError();
    }
  }
  if (!g_ready) {
    PassThroughTile(inputRows, outputRows, entry);
    return;
  }
  gatherTileFloat(inputRows, g_tile, core.image);
  const s::DscStore store = s::DscApplyTile(
      *reinterpret_cast<s::FloatTile*>(g_tile), static_cast<const float*>(entry.buffers[0]),
      static_cast<const float*>(entry.buffers[1]), static_cast<const float*>(entry.buffers[2]),
      static_cast<const float*>(entry.buffers[4]), g_info, g_position, g_dscState);
  if (store == s::DscStore::ScaledClamped) {
    storeTileScaledClamped(g_tile, outputRows, core.image, firstTile ? 1 : 0,
                           g_dscState.storeGain);
  } else {
    storeTileFloat(g_tile, outputRows, core.image, entry.overlapped);
  }
}

}  // namespace

bool RunShadowPhase(uint16_t** inputRows, uint16_t** outputRows, MORVPhaseEntry& entry,
                    bool firstTile, bool lastTile) {
  switch (entry.id) {
    case 8:
    case 9:
      MaskTile(inputRows, entry, firstTile, lastTile);
      return true;
    case 15:
      DscApplyTile(inputRows, outputRows, entry, firstTile);
      return true;
    case 14:
      ScannerApplyTile(inputRows, outputRows, entry, firstTile);
      return true;
    default:
      return false;
  }
}

}  // namespace morv
