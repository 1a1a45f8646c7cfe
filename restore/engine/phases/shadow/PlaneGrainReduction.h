// Grain reduction on whole channel planes for the frame-grain core modes: a
// detail mask from a centre-weighted median, and a small pyramid whose
// coarser levels add their corrections to the processed plane. The work
// runs through the vector kernel table.
//
// Planes hold values normalised to 0 .. 1. The engine's planes are 32-byte
// aligned with widths and heights divisible by 32; the functions here check
// what the kernels would otherwise end the process for, and call the kernels
// with their checks only where those checks hold (see each function).
#pragma once

#include <cstdint>

namespace morv {
namespace shadow {

// Running-filter flags: bit 30 skips the alignment and size checks.
constexpr uint32_t kFilterUnchecked = 0x40000000u;

// 19 x 19 maximum and 17 x 17 minimum, separable running filters with the
// edge sample repeated beyond the border; source and destination may be one
// plane. Unless the flags (or the kernel library's flags word) skip the
// checks, both planes must be 16-byte aligned and width and height divisible
// by 4: a violation is logged and ends the process, like the kernels'.
void maxFilter19(const float* source, int32_t width, int32_t height, float* destination,
                 uint32_t flags);
void minFilter17(const float* source, int32_t width, int32_t height, float* destination,
                 uint32_t flags);

// The work-area cursor that WorkBufferAlloc advances.
struct GrainWork {
  uint8_t* cursor;
  int32_t remaining;
};

// After the last acquire tile: q becomes the centre-weighted median of p, p
// the detail mask clamp(10|p - q|' / t, 0, 1) (|p - q| widened by the
// maximum and minimum filters); returns the threshold t.
float estimateGrainThreshold(float* p, float* q, int32_t width, int32_t height, float limit,
                             float rho, int32_t depth);

// After the last process tile: adds the coarse-level corrections of a
// two-level pyramid to q and limits it to 0 .. 1. A maximum level below 3
// changes nothing. 0; -1 when the work area is short; -3 when width is not
// divisible by 16 or height by 4 (the pyramid's kernels need it); q is then
// left unchanged.
int32_t reduceGrainPlane(float* q, void* work, int32_t workBytes, int32_t width, int32_t height,
                         float threshold, float rho, int32_t depth, int32_t levelCount,
                         uint32_t maxLevel);

// One pyramid level: out = clamp((1 - m) out + m p, 0, 1) with out the
// median of p and m its detail mask; returns the level's threshold, or -1
// when the work area cannot hold the mask.
float grainMaskLevel(const float* p, float* out, int32_t width, int32_t height, float limit,
                     float rho, int32_t depth, GrainWork work);
// The half-size correction F of the top level (a block of the work area),
// or null when the work area is short. result receives the levels' result.
float* grainPyramidTop(const float* plane, int32_t width, int32_t height, float threshold,
                       float rho, int32_t depth, int32_t levelCount, GrainWork* work,
                       int32_t* result);
int32_t grainPyramidLevel(const float* plane, float* out, int32_t width, int32_t height,
                          float threshold, float rho, int32_t depth, int32_t levelCount,
                          GrainWork work);
int32_t grainPyramidBase(const float* plane, float* out, int32_t width, int32_t height,
                         float threshold, float rho, GrainWork work);

}  // namespace shadow
}  // namespace morv
