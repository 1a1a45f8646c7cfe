// Per-channel grain reduction on whole planes in the engine (phases 16 to 24):
// each channel is acquired into a float plane, blended with its median under
// a detail mask, corrected by the coarse pyramid levels and stored. The
// planes are phase 16's buffers 0 and 1 at addresses rounded up to 32 bytes,
// so the vector kernels never see a misaligned or odd-sized plane.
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

enum class Step { Acquire, Process, Store };

int32_t Padded(uint32_t side) { return static_cast<int32_t>((side + 31u) / 32u * 32u); }

// The tile moves address the planes with the image's plane stride: it must
// be the rounded-up width the planes were sized for.
bool PlanesFitImage(const ImageBlock& image) {
  return image.width > 0 && image.height > 0 && image.planeStride == Padded(image.width) &&
         image.planeHeight == Padded(image.height);
}

// Phase 16: the two planes from the entry's buffers, their sizes from the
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

void AcquireTile(uint16_t** inputRows, int channel, bool lastTile) {
  const CoreState& core = Core();
  const float scale = 1.0f / static_cast<float>(core.image.maxLevel);
  gatherChannelTileFloat(inputRows + channel * kTileSide, g_block);
  scatterTileToPlaneScaled(g_block, g_planes.plane1, core.image, core.params, scale);
  if (!lastTile) return;
  g_threshold = s::estimateGrainThreshold(g_planes.plane1, g_planes.plane0, g_planes.width,
                                          g_planes.height, 0.0f,
                                          core.params.grainResidueSquared, 1);
}

void ProcessTile(uint16_t** inputRows, int channel, bool lastTile) {
  const CoreState& core = Core();
  gatherChannelTileFloat(inputRows + channel * kTileSide, g_block);
  fetchTileFromPlane(g_planes.plane0, g_median, core.image, core.params);
  fetchTileFromPlane(g_planes.plane1, g_weight, core.image, core.params);
  blendTileIntoPlane(g_block, g_median, g_weight, 1.0f / static_cast<float>(core.image.maxLevel));
  scatterTileToPlane(g_median, g_planes.plane0, core.image, core.params);
  if (!lastTile) return;
  g_threshold = static_cast<float>(s::reduceGrainPlane(
      g_planes.plane0, g_planes.plane1, g_planes.workBytes, g_planes.width, g_planes.height,
      g_threshold, core.params.grainResidueSquared, 2, 4, core.image.maxLevel));
}

void StoreTile(uint16_t** inputRows, uint16_t** outputRows, int channel) {
  const CoreState& core = Core();
  gatherTileFloat(inputRows, g_tile, core.image);
  fetchTileFromPlaneScaled(g_planes.plane0, g_tile + channel * kTileSamples, core.image,
                           core.params, static_cast<float>(core.image.maxLevel));
  storeTileFloat(g_tile, outputRows, core.image, 0);
}

}  // namespace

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
  const Step step = static_cast<Step>(offset % 3);
  if (firstTile) {
    if (entry.id == 16) g_ready = BindPlanes(entry);
    // A later channel's phases run on the planes phase 16 bound; the image
    // must still fit them and have the channel.
    const ImageBlock& image = Core().image;
    const bool fits = g_planes.plane0 && PlanesFitImage(image) &&
                      image.planeStride == g_planes.width &&
                      image.planeHeight == g_planes.height && image.maxLevel > 0 &&
                      channel < image.channels;
    if (!g_ready || !fits) {
      g_ready = false;
      RaiseCoreError();
    } else if (step == Step::Acquire) {
      // The padding beyond the image is never written by a tile, yet the
      // threshold counts it: start every channel from a cleared plane.
      std::memset(g_planes.plane1, 0,
                  static_cast<size_t>(g_planes.width) * g_planes.height * sizeof(float));
    }
  }
  if (!g_ready) {
    PassThroughTile(inputRows, outputRows, entry);
    return true;
  }
  switch (step) {
    case Step::Acquire:
      AcquireTile(inputRows, channel, lastTile);
      break;
    case Step::Process:
      ProcessTile(inputRows, channel, lastTile);
      break;
    case Step::Store:
      StoreTile(inputRows, outputRows, channel);
      break;
  }
  return true;
}

}  // namespace morv
