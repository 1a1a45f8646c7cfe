// Whole-plane repairs of the downsized image: the mirrored border that no
// neighbouring tile completes, the fixed gain on the mask plane's top row
// and left column, and the 5 x 5 median that smooths the downsized colour
// image at the end of the downsizing phase.
#pragma once

#include <cstdint>

namespace morv::colour {

// Mirrors a border of `border` samples on all four sides of each of
// `planeCount` planes of width x height (one after another), without
// repeating the edge sample; the corners are mirrored too. A plane of twice
// the border or less in a direction has no interior to mirror and is left
// unchanged.
void FixupEdgeBuffers(float* planes, int32_t width, int32_t height, int32_t border,
                      int32_t planeCount);
void FixupEdgeBuffers_int(uint16_t* planes, int32_t width, int32_t height, int32_t border,
                          int32_t planeCount);

// Scales the first row and the first column by 1.3333: at the top and left
// edges only 3/4 of the mask filter lies inside the plane. The top-left
// sample is scaled twice.
void FixupTopAndLeftEdges(float* plane, int32_t width, int32_t height);

// 5 x 5 median (the 13th smallest of the window) of every plane into the
// scratch plane, the border of 6 mirrored, and the result copied back. The
// planes follow one another; the scratch plane holds one plane. A plane of
// 12 samples or less in a direction (no interior beyond the mirrored
// border) is left unchanged.
void medianFilterPlanes(float* planes, float* scratch, int32_t width, int32_t height,
                        int32_t planeCount);

// Global range and normalisation to 0 .. 1 of `planeCount` planes of width x
// height. When minimum and maximum are both 0 on entry, they are first found
// over all planes (starting from the largest finite and the smallest normal
// single-precision value) and returned. Planes without a range (maximum not
// above minimum) are left unchanged.
void normalizePlanesToRange(float* planes, int32_t width, int32_t height, int32_t planeCount,
                            float& minimum, float& maximum);

// For planes of (width + 2 border) x (height + 2 border) samples, moves each
// plane's width x height interior to the start of the plane, keeping the row
// stride width + 2 border, which it returns.
int32_t cropPlanesInPlace(float* planes, int32_t planeCount, int32_t width, int32_t height,
                          int32_t border);

// The 13th smallest of 25 values, found by partial selection; `values` is
// reordered.
float MedianOf25(float* values);

}  // namespace morv::colour
