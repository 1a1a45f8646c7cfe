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

PlaneGrainPlanes g_planes;
float g_threshold = 0.0f;
bool g_ready = false;

float g_block[kTileSamples];
float g_median[kTileSamples];
float g_weight[kTileSamples];
float g_tile[kMaxChannels * kTileSamples];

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
  g_planes = PlaneGrainPlanes{};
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
  g_planes.plane0 = planes[0];
  g_planes.plane1 = planes[1];
  // Plane 1 doubles as the pyramid's work area; only what lies past its
  // aligned start is usable.
  g_planes.workBytes = static_cast<int32_t>(usable[1] > 0x7fffffffu ? 0x7fffffffu : usable[1]);
  g_planes.width = width;
  g_planes.height = height;
  return true;
}

}  // namespace

bool StartPlanePhase(const MORVPhaseEntry& entry, bool bindPlanes, int channel, PlaneStep step) {
  if (bindPlanes) g_ready = BindPlanes(entry);
  // A later phase runs on the planes the first acquire phase bound; the
  // image must still fit them and have the channel.
  const ImageBlock& image = Core().image;
  const bool fits = g_planes.plane0 && PlanesFitImage(image) &&
                    image.planeStride == g_planes.width && image.planeHeight == g_planes.height &&
                    image.maxLevel > 0 && channel >= 0 && channel < image.channels;
  if (!g_ready || !fits) {
    g_ready = false;
    RaiseCoreError();
    return false;
  }
  if (step == PlaneStep::Acquire) {
    // The padding beyond the image is never written by a tile, yet the
    // threshold counts it: start every channel from a cleared plane.
    std::memset(g_planes.plane1, 0,
                static_cast<size_t>(g_planes.width) * g_planes.height * sizeof(float));
  }
  return true;
}

bool PlanesReady() { return g_ready; }

void AcquireBlock(const float* block, float factor, bool lastTile) {
  const CoreState& core = Core();
  scatterTileToPlaneScaled(block, g_planes.plane1, core.image, core.params, factor);
  if (!lastTile) return;
  g_threshold = s::estimateGrainThreshold(g_planes.plane1, g_planes.plane0, g_planes.width,
                                          g_planes.height, 0.0f,
                                          core.params.grainResidueSquared, 1);
}

void ProcessBlock(const float* block, float factor, bool lastTile) {
  const CoreState& core = Core();
  fetchTileFromPlane(g_planes.plane0, g_median, core.image, core.params);
  fetchTileFromPlane(g_planes.plane1, g_weight, core.image, core.params);
  blendTileIntoPlane(block, g_median, g_weight, factor);
  scatterTileToPlane(g_median, g_planes.plane0, core.image, core.params);
  if (!lastTile) return;
  g_threshold = static_cast<float>(s::reduceGrainPlane(
      g_planes.plane0, g_planes.plane1, g_planes.workBytes, g_planes.width, g_planes.height,
      g_threshold, core.params.grainResidueSquared, 2, 4, core.image.maxLevel));
}

void FetchProcessedBlock(float* block, float factor) {
  const CoreState& core = Core();
  fetchTileFromPlaneScaled(g_planes.plane0, block, core.image, core.params, factor);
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

const PlaneGrainPlanes& BoundPlaneGrainPlanes() { return g_planes; }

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
      gatherChannelTileFloat(inputRows + channel * kTileSide, g_block);
      AcquireBlock(g_block, toPlane, lastTile);
      break;
    case PlaneStep::Process:
      gatherChannelTileFloat(inputRows + channel * kTileSide, g_block);
      ProcessBlock(g_block, toPlane, lastTile);
      break;
    case PlaneStep::Store:
      gatherTileFloat(inputRows, g_tile, image);
      FetchProcessedBlock(g_tile + channel * kTileSamples, static_cast<float>(image.maxLevel));
      storeTileFloat(g_tile, outputRows, image, 0);
      break;
  }
  return true;
}

}  // namespace morv
