// The shadow/highlight mask: edge-preserving smoothing over several scales.
// Each level is smoothed (sandBlaster), decimated, handed to the next level
// with a smaller threshold, and what the coarser levels changed is brought
// back up with the cubic B-spline and added.
//
// Threshold of level k (1 = the caller's plane):
//   base * sqrt((L + 1 - k) / L) while L + 1 - k > 0, else 0 (a plain copy).
// A level narrower or lower than 4 samples cannot be smoothed: it is taken
// as the deepest level, which gives the same mask as running on with copies.
#pragma once

#include <cstdint>

#include "UlwTypes.h"

namespace morv {
namespace shadow {

// Depth limit of createMaskPyramid: starts at 5; phase 8 sets 5 or 4.
void SetMaskPyramidDepth(int32_t depth);
int32_t MaskPyramidDepth();

float pyramidThreshold(const UlwParams& params, int32_t level);

// Top form: the mask of input into output; second is a full-size plane for
// the upsampled coarser levels. Needs (w/2)*(h/2) floats of work, plus what
// the levels below take. 0 or the first error.
int32_t createMaskPyramid(float* input, float* output, float* second, int32_t width,
                          int32_t height, const UlwParams& params, float* work, int32_t workBytes,
                          int32_t startLevel);
// Level form: the result replaces plane. Needs 2*w*h + (w/2)*(h/2) floats of
// work at this level.
int32_t createMaskPyramid(float* plane, int32_t width, int32_t height, const UlwParams& params,
                          float* work, int32_t workBytes, int32_t level);
// In-place form with its own depth limit; the top flag marks the caller's
// level. Needs w*h + (w/2)*(h/2) floats at this level.
int32_t createMaskPyramid3(float* plane, int32_t width, int32_t height, const UlwParams& params,
                           float* work, int32_t workBytes, int32_t level, int32_t depthLimit,
                           int32_t top);

// Half-size mask of a monochrome image: the filtered halving, the pyramid on
// it, then either the B-spline doubling to w x h (upsample flag set) or the
// half-size mask itself into out.
int32_t createMonoMask(const float* image, float* out, int32_t width, int32_t height,
                       const UlwParams& params, int32_t upsample, float* work, int32_t workBytes);
// Full-size mask of a colour image: the mask-value function at every pixel,
// then the pyramid.
int32_t createMonoMask(const float* red, const float* green, const float* blue, float* out,
                       int32_t width, int32_t height, const UlwParams& params, float* work,
                       int32_t workBytes);

// Bytes of work with which each form runs through all its levels (with the
// depth limit in force for createMaskPyramid).
int64_t MaskPyramidWorkBytes(int32_t width, int32_t height, int32_t level);
int64_t MaskPyramidTopWorkBytes(int32_t width, int32_t height, int32_t startLevel);
int64_t MaskPyramid3WorkBytes(int32_t width, int32_t height, int32_t level, int32_t depthLimit);

// Plane arithmetic over n samples (out may be any of the inputs).
void planeSub(const float* a, const float* b, float* out, int32_t n);                  // a - b
void planeAdd(const float* a, const float* b, float* out, int32_t n);                  // a + b
void planeSubAdd(const float* a, const float* b, const float* c, float* out, int32_t n);  // a-b+c
void planeScaleAdd(const float* a, float x, const float* b, float* out, int32_t n);    // a*x + b
void planeSubScale(const float* a, const float* b, float x, float* out, int32_t n);    // (a-b)*x
void planeSubScaleAdd(const float* a, const float* b, float x, const float* c, float* out,
                      int32_t n);  // (a - b)*x + c

}  // namespace shadow
}  // namespace morv
