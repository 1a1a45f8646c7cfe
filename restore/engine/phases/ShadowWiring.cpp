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

s::UlwImageInfo g_shadowInfo;
s::UlwTilePosition g_shadowPosition;
s::UlwParams g_shadowUlw;
s::ScannerApplyState g_shadowScannerState;
s::DscApplyState g_shadowDscState;

float g_shadowTile[3 * s::kTileSamples];
float g_shadowMaskTile[s::kTileSamples];
float g_shadowMaskBlock[9 * 9];

// Set on a phase's first tile: false when the phase's buffers or the stored
// mask are missing; the phase then measures nothing and passes its tiles
// through.
bool g_shadowReady = false;

// The core's fields in; the reserved word of the core's record is skipped.
void CopyIn() {
  const CoreState& core = Core();
  const ImageBlock& image = core.image;
  const ParameterRecord& p = core.params;
  g_shadowInfo.width = image.width;
  g_shadowInfo.height = image.height;
  g_shadowInfo.maxLevel = image.maxLevel;
  g_shadowInfo.downWidth = image.downWidth;
  g_shadowInfo.downHeight = image.downHeight;
  g_shadowInfo.interiorWidth = image.interiorWidth;
  g_shadowInfo.interiorHeight = image.interiorHeight;
  g_shadowPosition.maskToImageStep = p.maskToImageStep;
  g_shadowPosition.originX = p.originX;
  g_shadowPosition.originY = p.originY;
  g_shadowPosition.tileRow = p.tileRow;
  g_shadowPosition.tileIndex = p.tileIndex;
  g_shadowPosition.tileRows = p.tileRows;
  g_shadowPosition.tilesInRow = p.tilesInRow;
  const UlwParams& u = p.ulw;
  g_shadowUlw.thresholdBase = u.thresholdBase;
  g_shadowUlw.levelParameter = u.levelParameter;
  g_shadowUlw.asymmetry = u.asymmetry;
  g_shadowUlw.dhGamma = u.dhGamma;
  g_shadowUlw.sbLumaGain = u.sbLumaGain;
  g_shadowUlw.chromaGain = u.chromaGain;
  g_shadowUlw.dhStrength = u.dhStrength;
  g_shadowUlw.gtValue = u.gtValue;
  g_shadowUlw.anchorBin = u.anchorBin;
  g_shadowUlw.tableSize = u.tableSize;
  g_shadowUlw.maxLevel = u.maxLevel;
  g_shadowUlw.maskValue = u.maskValue;
}

// What the library writes back into the core: the mask-to-image step and
// the method's parameters.
void CopyOut() {
  ParameterRecord& p = Core().params;
  p.maskToImageStep = g_shadowPosition.maskToImageStep;
  UlwParams& u = p.ulw;
  u.thresholdBase = g_shadowUlw.thresholdBase;
  u.levelParameter = g_shadowUlw.levelParameter;
  u.asymmetry = g_shadowUlw.asymmetry;
  u.dhGamma = g_shadowUlw.dhGamma;
  u.sbLumaGain = g_shadowUlw.sbLumaGain;
  u.chromaGain = g_shadowUlw.chromaGain;
  u.dhStrength = g_shadowUlw.dhStrength;
  u.gtValue = g_shadowUlw.gtValue;
  u.anchorBin = g_shadowUlw.anchorBin;
  u.tableSize = g_shadowUlw.tableSize;
  u.maxLevel = g_shadowUlw.maxLevel;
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
    g_shadowReady = BuffersPresent(entry, scanner ? 4 : 1) && core.image.channels == 3;
    if (!g_shadowReady) {
      RaiseCoreError();
      return;
    }
    // The scanner mask always takes its value from the brightest of red
    // and the green/blue mix.
    core.params.ulw.maskValue = s::monoScanner;
    g_shadowUlw.maskValue = s::monoScanner;
    s::BeginMaskPhase(g_shadowInfo, g_shadowPosition);
    CopyOut();
    const size_t plane = static_cast<size_t>(core.image.downWidth) * core.image.downHeight;
    float* b0 = static_cast<float*>(entry.buffers[0]);
    for (size_t i = 0; i < plane; ++i) b0[i] = 0.0f;
  }
  if (!g_shadowReady) return;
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
  g::Downsizer::gatherMaskTile(inputRows, g_shadowMaskTile, block, params, g_shadowUlw.maskValue);
  g::Downsizer::downsizeMaskTile(g_shadowMaskTile, g_shadowMaskBlock);
  g::Downsizer::addMaskBlock(g_shadowMaskBlock, b0, block, params);
  if (!lastTile) return;
  FixupTopAndLeftEdges(b0, core.image.downWidth, core.image.downHeight);
  s::UlwMaskRange range;
  if (!scanner) {
    s::FinishCameraMask(b0, g_shadowInfo, &range);
  } else {
    s::FinishScannerMask(b0, static_cast<float*>(entry.buffers[1]),
                       static_cast<float*>(entry.buffers[2]), static_cast<float*>(entry.buffers[3]),
                       static_cast<int32_t>(entry.bufferSizes[3]), g_shadowInfo,
                         core.params.zelPreview, g_shadowUlw, &range);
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
    g_shadowReady = BuffersPresent(entry, 3) && core.image.mask && core.image.channels == 3;
    if (g_shadowReady) {
      const s::UlwMaskRange range{core.image.measure28, core.image.measure32};
      s::BeginScannerApply(core.image.mask, range, static_cast<float*>(entry.buffers[0]),
                           static_cast<float*>(entry.buffers[1]),
                           static_cast<float*>(entry.buffers[2]), g_shadowInfo, g_shadowUlw,
                           &g_shadowScannerState);
      CopyOut();
    } else {
      RaiseCoreError();
    }
  }
  if (!g_shadowReady) {
    PassThroughTile(inputRows, outputRows, entry);
    return;
  }
  gatherTileFloat(inputRows, g_shadowTile, core.image);
  s::ScannerApplyTile(*reinterpret_cast<s::FloatTile*>(g_shadowTile),
                      static_cast<const float*>(entry.buffers[0]),
                      static_cast<const float*>(entry.buffers[1]),
                      static_cast<const float*>(entry.buffers[2]), g_shadowUlw, g_shadowInfo, g_shadowPosition,
                      g_shadowScannerState);
  storeTileClamped(g_shadowTile, outputRows, core.image);
}

// Phase 15: the stored mask expanded, smoothed and shaped into B0 .. B5 on
// the first tile; every tile divided, mapped and scaled under it, stored
// scaled or as floats as the library says.
void DscApplyTile(uint16_t** inputRows, uint16_t** outputRows, const MORVPhaseEntry& entry,
                  bool firstTile) {
  CoreState& core = Core();
  CopyIn();
  if (firstTile) {
    g_shadowReady = BuffersPresent(entry, 6) && core.image.mask && core.image.channels == 3;
    if (g_shadowReady) {
      const s::UlwMaskRange range{core.image.measure28, core.image.measure32};
      float* b[6];
      for (int i = 0; i < 6; ++i) b[i] = static_cast<float*>(entry.buffers[i]);
      s::BeginDscApply(core.image.mask, range, b[0], b[1], b[2],
                       static_cast<int32_t>(entry.bufferSizes[2]), b[3], b[4], b[5], g_shadowInfo,
                       core.params.zelPreview, g_shadowUlw, &g_shadowDscState);
      CopyOut();
    } else {
      RaiseCoreError();
    }
  }
  if (!g_shadowReady) {
    PassThroughTile(inputRows, outputRows, entry);
    return;
  }
  gatherTileFloat(inputRows, g_shadowTile, core.image);
  const s::DscStore store = s::DscApplyTile(
      *reinterpret_cast<s::FloatTile*>(g_shadowTile), static_cast<const float*>(entry.buffers[0]),
      static_cast<const float*>(entry.buffers[1]), static_cast<const float*>(entry.buffers[2]),
      static_cast<const float*>(entry.buffers[4]), g_shadowInfo, g_shadowPosition, g_shadowDscState);
  if (store == s::DscStore::ScaledClamped) {
    storeTileScaledClamped(g_shadowTile, outputRows, core.image, firstTile ? 1 : 0,
                           g_shadowDscState.storeGain);
  } else {
    storeTileFloat(g_shadowTile, outputRows, core.image, entry.overlapped);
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
