// Per-channel grain reduction on whole planes in the engine (phases 16 to 24,
// and the plane steps of the KAP channel phases 25 to 33): each channel is
// acquired into a float plane, blended with its median under a detail mask,
// corrected by the coarse pyramid levels and stored. The planes are the first
// acquire phase's buffers 0 and 1 at addresses rounded up to 32 bytes, so the
// vector kernels never see a misaligned or odd-sized plane.
#include <cstdint>
#include <cstring>

#include "EngineState.h"
#include "ShadowHighlight.h"
#include "TileTransfer.h"
#include "phases/PassThroughPhase.h"
#include "phases/PhaseWiring.h"

namespace morv {
namespace {

namespace s = morv::shadow;

PlaneGrainPlanes g_planePlanes;
float g_planeThreshold = 0.0f;
bool g_planeReady = false;

float g_planeBlock[kTileSamples];
float g_planeMedian[kTileSamples];
float g_planeWeight[kTileSamples];
float g_planeTile[kMaxChannels * kTileSamples];

int32_t Padded(uint32_t side) { return static_cast<int32_t>((side + 31u) / 32u * 32u); }

// The tile moves address the planes with the image's plane stride: it must
// be the rounded-up width the planes were sized for.
bool PlanesFitImage(const ImageBlock& image) {
  return image.width > 0 && image.height > 0 && image.planeStride == Padded(image.width) &&
         image.planeHeight == Padded(image.height);
}

// Phase 16 or 25: the two planes from the entry's buffers, their sizes from the
// image. False when a buffer is missing or too small for a rounded-up plane
// once its start has been aligned.
bool BindPlanes(const MORVPhaseEntry& entry) {
  const ImageBlock& image = Core().image;
  g_planePlanes = PlaneGrainPlanes{};
  if (!entry.hasBuffers || entry.bufferCount < 2 || !PlanesFitImage(image)) return false;
  const int32_t width = Padded(image.width);
  const int32_t height = Padded(image.height);
  const uint64_t planeBytes = static_cast<uint64_t>(width) * height * sizeof(float);
  float* planes[2] = {nullptr, nullptr};
  uint32_t usable[2] = {0, 0};
  for (int b = 0; b < 2; ++b) {
    if (!AlignPlaneBuffer(entry.buffers[b], entry.bufferSizes[b], &planes[b], &usable[b]) ||
        usable[b] < planeBytes) {
      return false;
    }
  }
  g_planePlanes.plane0 = planes[0];
  g_planePlanes.plane1 = planes[1];
  // Plane 1 doubles as the pyramid's work area; only what lies past its
  // aligned start is usable.
  g_planePlanes.workBytes = static_cast<int32_t>(usable[1] > 0x7fffffffu ? 0x7fffffffu : usable[1]);
  g_planePlanes.width = width;
  g_planePlanes.height = height;
  return true;
}

}  // namespace

bool StartPlanePhase(const MORVPhaseEntry& entry, bool bindPlanes, int channel, PlaneStep step) {
  if (bindPlanes) g_planeReady = BindPlanes(entry);
  // A later phase runs on the planes the first acquire phase bound; the
  // image must still fit them and have the channel.
  const ImageBlock& image = Core().image;
  const bool fits = g_planePlanes.plane0 && PlanesFitImage(image) &&
                    image.planeStride == g_planePlanes.width && image.planeHeight == g_planePlanes.height &&
                    image.maxLevel > 0 && channel >= 0 && channel < image.channels;
  if (!g_planeReady || !fits) {
    g_planeReady = false;
    RaiseCoreError();
    return false;
  }
  if (step == PlaneStep::Acquire) {
    // The padding beyond the image is never written by a tile, yet the
    // threshold counts it: start every channel from a cleared plane.
    std::memset(g_planePlanes.plane1, 0,
                static_cast<size_t>(g_planePlanes.width) * g_planePlanes.height * sizeof(float));
  }
  return true;
}

bool PlanesReady() { return g_planeReady; }

void AcquireBlock(const float* block, float factor, bool lastTile) {
  const CoreState& core = Core();
  scatterTileToPlaneScaled(block, g_planePlanes.plane1, core.image, core.params, factor);
  if (!lastTile) return;
  g_planeThreshold = s::estimateGrainThreshold(g_planePlanes.plane1, g_planePlanes.plane0, g_planePlanes.width,
                                          g_planePlanes.height, 0.0f,
                                          core.params.grainResidueSquared, 1);
}

void ProcessBlock(const float* block, float factor, bool lastTile) {
  const CoreState& core = Core();
  fetchTileFromPlane(g_planePlanes.plane0, g_planeMedian, core.image, core.params);
  fetchTileFromPlane(g_planePlanes.plane1, g_planeWeight, core.image, core.params);
  blendTileIntoPlane(block, g_planeMedian, g_planeWeight, factor);
  scatterTileToPlane(g_planeMedian, g_planePlanes.plane0, core.image, core.params);
  if (!lastTile) return;
  g_planeThreshold = static_cast<float>(s::reduceGrainPlane(
      g_planePlanes.plane0, g_planePlanes.plane1, g_planePlanes.workBytes, g_planePlanes.width, g_planePlanes.height,
      g_planeThreshold, core.params.grainResidueSquared, 2, 4, core.image.maxLevel));
}

void FetchProcessedBlock(float* block, float factor) {
  const CoreState& core = Core();
  fetchTileFromPlaneScaled(g_planePlanes.plane0, block, core.image, core.params, factor);
}

bool AlignPlaneBuffer(void* buffer, uint32_t bytes, float** plane, uint32_t* usableBytes) {
  *plane = nullptr;
  *usableBytes = 0;
  if (!buffer) return false;
  const uintptr_t start = reinterpret_cast<uintptr_t>(buffer);
  const uintptr_t aligned = (start + 31u) & ~static_cast<uintptr_t>(31u);
  const uintptr_t skip = aligned - start;
  if (skip > bytes) return false;
  *plane = reinterpret_cast<float*>(aligned);
  *usableBytes = bytes - static_cast<uint32_t>(skip);
  return true;
}

const PlaneGrainPlanes& BoundPlaneGrainPlanes() { return g_planePlanes; }

bool RunPlaneGrainPhase(uint16_t** inputRows, uint16_t** outputRows, MORVPhaseEntry& entry,
                        bool firstTile, bool lastTile) {
  if (entry.id < 16 || entry.id > 24) return false;
  const int offset = entry.id - 16;
  const int channel = offset / 3;
  const PlaneStep step = static_cast<PlaneStep>(offset % 3);
  if (firstTile) StartPlanePhase(entry, entry.id == 16, channel, step);
  if (!PlanesReady()) {
    PassThroughTile(inputRows, outputRows, entry);
    return true;
  }
  const ImageBlock& image = Core().image;
  const float toPlane = 1.0f / static_cast<float>(image.maxLevel);
  switch (step) {
    case PlaneStep::Acquire:
      gatherChannelTileFloat(inputRows + channel * kTileSide, g_planeBlock);
      AcquireBlock(g_planeBlock, toPlane, lastTile);
      break;
    case PlaneStep::Process:
      gatherChannelTileFloat(inputRows + channel * kTileSide, g_planeBlock);
      ProcessBlock(g_planeBlock, toPlane, lastTile);
      break;
    case PlaneStep::Store:
      gatherTileFloat(inputRows, g_planeTile, image);
      FetchProcessedBlock(g_planeTile + channel * kTileSamples, static_cast<float>(image.maxLevel));
      storeTileFloat(g_planeTile, outputRows, image, 0);
      break;
  }
  return true;
}

}  // namespace morv
