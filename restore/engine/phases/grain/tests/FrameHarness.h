// A small stand-in for the engine's pass drivers, for the tests and the
// benchmark: planar 16-bit frames walked without bands or time slices. What
// the engine fixes comes from the engine's own code (morv_tiles): the
// mode-12 frequency layout, the plain statistics grid with its sub-sampling,
// the overlapped processing grid over a frame with mirrored 24-sample
// margins, and the tile gather, gains and stores.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "GrainPhases.h"

namespace morv::grain::testing {

struct PlanarImage {
  int32_t width = 0, height = 0, channels = 3;
  std::vector<uint16_t> samples;  // channel planes one after another

  PlanarImage() = default;
  PlanarImage(int32_t w, int32_t h, int32_t ch = 3)
      : width(w), height(h), channels(ch), samples(static_cast<size_t>(w) * h * ch, 0) {}
  uint16_t* plane(int c) { return samples.data() + static_cast<size_t>(width) * height * c; }
  const uint16_t* plane(int c) const { return samples.data() + static_cast<size_t>(width) * height * c; }
  uint16_t& at(int c, int y, int x) { return plane(c)[static_cast<size_t>(width) * y + x]; }
  uint16_t at(int c, int y, int x) const { return plane(c)[static_cast<size_t>(width) * y + x]; }
};

// Mask pair of modes 4, 11 and 12, radial index and radii, from the core's
// tables.
void fillModeTwelveLayout(GrainFrequencyLayout& layout);
// Radial index: cells ordered by distance from the centre, equal distances
// by angle counterclockwise from the positive column direction (rows up).
void fillRadialIndex(GrainFrequencyLayout& layout);

// Image set-up as InitMORVImageNormalize / InitMORVImageProcess would do it.
void configureImage(GrainPhases& phases, int32_t width, int32_t height, int32_t channels,
                    int32_t statisticsResolution, int32_t processingResolution);

struct PassFigures {
  double seconds = 0.0;
  int64_t tiles = 0;      // tiles worked (not skipped)
  int32_t workers = 1;    // threads that worked them, the caller's counted
};

// Statistics phases 0 to 4 and 6 on the plain grid. downsized receives the
// finished downsized planes when not null.
PassFigures runStatisticsPass(GrainPhases& phases, const PlanarImage& image, std::vector<float>* downsized);
// Processing phase 10 on the overlapped grid, on the engine's tile workers
// (TVX_RESTORE_THREADS or the processor count); out gets the frame's size.
PassFigures runProcessingPass(GrainPhases& phases, const PlanarImage& in, PlanarImage& out);

// The core's stores (plain / accumulate, rounding to nearest, ties to even)
// and channel gains, for a frame of the given channels.
void storeTileFloat(const float* tile, uint16_t* const* rows, int channels, bool accumulate);
void applyChannelGains(float* tile, const GrainImageBlock& block);

}  // namespace morv::grain::testing
