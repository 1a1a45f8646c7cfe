// Halving and doubling of planes for the mask pyramid, the mask functions and
// the whole-image drivers. Every function takes a caller-owned scratch or
// work area with its size in bytes; one that reports -1 or -3 writes nothing
// into its output or work area.
#pragma once

#include <cstdint>

#include "UlwTypes.h"

namespace morv {
namespace shadow {

// Plain decimation: out(r, c) = in(2r, 2c), (w/2) x (h/2). The pyramid
// smooths before it decimates. 0; -1 unless h*(w/2)*4 < scratchBytes.
int32_t DownSampleBy2Decimate(const float* in, int32_t width, int32_t height, float* out,
                              float* scratch, int32_t scratchBytes);

// Filtered halving with a 1-2-1 kernel, rows then columns; width and height
// at least 4. 0; -1 when scratchBytes < h*(w/2)*4.
int32_t DownSampleBy2(const float* in, int32_t width, int32_t height, float* out, float* scratch,
                      int32_t scratchBytes);
int32_t DownSampleBy2_UStoF(const uint16_t* in, int32_t width, int32_t height, float* out,
                            float* scratch, int32_t scratchBytes);
int32_t DownSampleBy2_UCtoF(const uint8_t* in, int32_t width, int32_t height, float* out,
                            float* scratch, int32_t scratchBytes);
// The filtered halving of the mask values of a colour image. 0; -3 without a
// mask-value function; -1 unless h*(w/2)*4 < scratchBytes.
int32_t MonoDownSampleBy2(const float* red, const float* green, const float* blue,
                          const UlwParams& params, int32_t width, int32_t height, float* out,
                          float* scratch, int32_t scratchBytes);

// Doubling with the cubic B-spline to outWidth x outHeight (2n or 2n + 1 of
// the input size). 0; -1 when workBytes < (inW + 4)*(inH + 4)*4.
int32_t BicubicUpsample(const float* in, int32_t inWidth, int32_t inHeight, float* out,
                        int32_t outWidth, int32_t outHeight, float* work, int32_t workBytes);
// Linear doubling. 0; -1 when scratchBytes < inH*outW*4.
int32_t UpSampleBy2(const float* in, int32_t inWidth, int32_t inHeight, float* out,
                    int32_t outWidth, int32_t outHeight, float* scratch, int32_t scratchBytes);
// Divides image by the B-spline doubling of the half-size mask (a sample
// whose mask value is exactly 0 stays). 0; -1 as BicubicUpsample.
int32_t UpsampleAndApplyMask(const float* mask, int32_t inWidth, int32_t inHeight, float* image,
                             int32_t outWidth, int32_t outHeight, float* work, int32_t workBytes);

}  // namespace shadow
}  // namespace morv
