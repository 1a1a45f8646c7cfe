// The edge-preserving smoother of the shadow/highlight mask: every sample
// becomes a weighted mean of its 5 x 5 neighbourhood, each neighbour's weight
// falling linearly with its difference from the centre (darker neighbours
// faster), and a sample stays put as soon as one of its eight immediate
// neighbours differs by more than the threshold.
#pragma once

#include <cstdint>

namespace morv {
namespace shadow {

// Range weight of neighbour v around centre c with scale s = 1/threshold and
// asymmetry d: 1 - e' when e' < 1, else 0, e' = -e(1 + d) for a darker and
// e(1 - d) for a brighter neighbour, e = (v - c) * s.
float tentWeight(float v, float c, float s, float d);

// Smooths in (width x height) into out, which must not overlap it. A
// threshold of 0 (or below) copies the input. Planes narrower or lower than
// 4 samples are copied unchanged as well: too small to be smoothed.
void sandBlaster(const float* in, int32_t width, int32_t height, float* out, float threshold,
                 float asymmetry);

// Separable variant (rows into work, then columns into out); the centre's
// weight is the scale s itself. 0, or -1 when workBytes < width*height*4.
int32_t fastSandBlaster(const float* in, int32_t width, int32_t height, float* out, float scale,
                        float asymmetry, float* work, int32_t workBytes);

}  // namespace shadow
}  // namespace morv
