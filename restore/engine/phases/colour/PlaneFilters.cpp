#include "PlaneFilters.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ColourTypes.h"

namespace morv::colour {

namespace {

template <typename Sample>
void MirrorBorder(Sample* planes, int32_t width, int32_t height, int32_t border,
                  int32_t planeCount) {
  if (planes == nullptr || border <= 0 || width <= 2 * border || height <= 2 * border) return;
  const size_t planeSize = static_cast<size_t>(width) * height;
  for (int32_t p = 0; p < planeCount; ++p) {
    Sample* plane = planes + p * planeSize;
    for (int32_t y = border; y < height - border; ++y) {
      Sample* row = plane + static_cast<size_t>(y) * width;
      for (int32_t i = 0; i < border; ++i) {
        row[border - 1 - i] = row[border + i];
        row[width - border + i] = row[width - border - 1 - i];
      }
    }
    for (int32_t i = 0; i < border; ++i) {
      std::copy_n(plane + static_cast<size_t>(border + i) * width, width,
                  plane + static_cast<size_t>(border - 1 - i) * width);
      std::copy_n(plane + static_cast<size_t>(height - border - 1 - i) * width, width,
                  plane + static_cast<size_t>(height - border + i) * width);
    }
  }
}

}  // namespace

void FixupEdgeBuffers(float* planes, int32_t width, int32_t height, int32_t border,
                      int32_t planeCount) {
  MirrorBorder(planes, width, height, border, planeCount);
}

void FixupEdgeBuffers_int(uint16_t* planes, int32_t width, int32_t height, int32_t border,
                          int32_t planeCount) {
  MirrorBorder(planes, width, height, border, planeCount);
}

void FixupTopAndLeftEdges(float* plane, int32_t width, int32_t height) {
  if (plane == nullptr || width <= 0 || height <= 0) return;
  // A double constant, not 4/3: the stored masks depend on this gain.
  const double gain = 1.3333;
  for (int32_t x = 0; x < width; ++x) plane[x] = static_cast<float>(plane[x] * gain);
  for (int32_t y = 0; y < height; ++y) {
    float& s = plane[static_cast<size_t>(y) * width];
    s = static_cast<float>(s * gain);
  }
}

void normalizePlanesToRange(float* planes, int32_t width, int32_t height, int32_t planeCount,
                            float& minimum, float& maximum) {
  if (planes == nullptr || width <= 0 || height <= 0 || planeCount <= 0) return;
  const size_t count = static_cast<size_t>(width) * height * planeCount;
  if (minimum == 0.0f && maximum == 0.0f) {
    float lo = std::numeric_limits<float>::max();
    float hi = std::numeric_limits<float>::min();
    for (size_t i = 0; i < count; ++i) {
      lo = std::min(lo, planes[i]);
      hi = std::max(hi, planes[i]);
    }
    minimum = lo;
    maximum = hi;
  }
  // One single value has no range to stretch; dividing by it would fill the
  // planes with infinities.
  if (!(maximum > minimum)) return;
  const float inverse = 1.0f / (maximum - minimum);
  for (size_t i = 0; i < count; ++i) planes[i] = (planes[i] - minimum) * inverse;
}

int32_t cropPlanesInPlace(float* planes, int32_t planeCount, int32_t width, int32_t height,
                          int32_t border) {
  const int32_t stride = width + 2 * border;
  if (planes == nullptr || width <= 0 || height <= 0 || border < 0) return stride;
  const size_t planeSize = static_cast<size_t>(stride) * (height + 2 * border);
  for (int32_t p = 0; p < planeCount; ++p) {
    float* plane = planes + p * planeSize;
    for (int32_t y = 0; y < height; ++y) {
      // The source row lies after the destination: a forward move is safe.
      std::memmove(plane + static_cast<size_t>(y) * stride,
                   plane + static_cast<size_t>(y + border) * stride + border,
                   sizeof(float) * width);
    }
  }
  return stride;
}

float MedianOf25(float* v) {
  constexpr int kMiddle = 12;
  int lo = 0;
  int hi = 24;
  while (hi > lo) {
    // Median of three as the pivot, moved to the end.
    const int mid = lo + (hi - lo) / 2;
    if (v[mid] < v[lo]) std::swap(v[mid], v[lo]);
    if (v[hi] < v[lo]) std::swap(v[hi], v[lo]);
    if (v[hi] < v[mid]) std::swap(v[hi], v[mid]);
    std::swap(v[mid], v[hi]);
    const float pivot = v[hi];
    int store = lo;
    for (int i = lo; i < hi; ++i) {
      if (v[i] < pivot) std::swap(v[i], v[store++]);
    }
    std::swap(v[store], v[hi]);
    if (store == kMiddle) break;
    if (store < kMiddle) {
      lo = store + 1;
    } else {
      hi = store - 1;
    }
  }
  return v[kMiddle];
}

namespace {

#if defined(__SSE2__)
inline __m128 Min(__m128 a, __m128 b) { return _mm_min_ps(a, b); }
inline __m128 Max(__m128 a, __m128 b) { return _mm_max_ps(a, b); }
inline void Sort(__m128& a, __m128& b) {
  const __m128 low = _mm_min_ps(a, b);
  b = _mm_max_ps(a, b);
  a = low;
}

// The 13th smallest of 25 values in each of four lanes: a sorting network
// for 32 inputs (odd-even merge) with the seven missing inputs taken as
// +infinity, cut down to the comparisons that lead to the middle output;
// where only the smaller or the larger of two values goes on, only that is
// computed. For values without NaN it is the value the selection in
// MedianOf25 finds; only the sign of a zero can differ.
__m128 MedianOf25x4(__m128* v) {
  Sort(v[0], v[1]); Sort(v[2], v[3]); Sort(v[4], v[5]); Sort(v[6], v[7]); Sort(v[8], v[9]);
  Sort(v[10], v[11]); Sort(v[12], v[13]); Sort(v[14], v[15]); Sort(v[16], v[17]);
  Sort(v[18], v[19]); Sort(v[20], v[21]); Sort(v[22], v[23]); Sort(v[0], v[2]); Sort(v[1], v[3]);
  Sort(v[4], v[6]); Sort(v[5], v[7]); Sort(v[8], v[10]); Sort(v[9], v[11]); Sort(v[12], v[14]);
  Sort(v[13], v[15]); Sort(v[16], v[18]); Sort(v[17], v[19]); Sort(v[20], v[22]);
  Sort(v[21], v[23]); Sort(v[1], v[2]); Sort(v[5], v[6]); Sort(v[9], v[10]); Sort(v[13], v[14]);
  Sort(v[17], v[18]); Sort(v[21], v[22]); Sort(v[0], v[4]); Sort(v[1], v[5]); Sort(v[2], v[6]);
  Sort(v[3], v[7]); Sort(v[8], v[12]); Sort(v[9], v[13]); Sort(v[10], v[14]); Sort(v[11], v[15]);
  Sort(v[16], v[20]); Sort(v[17], v[21]); Sort(v[18], v[22]); Sort(v[19], v[23]);
  Sort(v[2], v[4]); Sort(v[3], v[5]); Sort(v[10], v[12]); Sort(v[11], v[13]); Sort(v[18], v[20]);
  Sort(v[19], v[21]); Sort(v[1], v[2]); Sort(v[3], v[4]); Sort(v[5], v[6]); Sort(v[9], v[10]);
  Sort(v[11], v[12]); Sort(v[13], v[14]); Sort(v[17], v[18]); Sort(v[19], v[20]);
  Sort(v[21], v[22]); Sort(v[0], v[8]); Sort(v[1], v[9]); Sort(v[2], v[10]); Sort(v[3], v[11]);
  Sort(v[4], v[12]); Sort(v[5], v[13]); Sort(v[6], v[14]); v[7] = Min(v[7], v[15]);
  Sort(v[16], v[24]); Sort(v[4], v[8]); Sort(v[5], v[9]); Sort(v[6], v[10]); Sort(v[7], v[11]);
  Sort(v[20], v[24]); Sort(v[2], v[4]); Sort(v[3], v[5]); Sort(v[6], v[8]); Sort(v[7], v[9]);
  Sort(v[10], v[12]); Sort(v[11], v[13]); Sort(v[18], v[20]); Sort(v[19], v[21]);
  Sort(v[22], v[24]); Sort(v[1], v[2]); Sort(v[3], v[4]); Sort(v[5], v[6]); Sort(v[7], v[8]);
  Sort(v[9], v[10]); Sort(v[11], v[12]); v[13] = Min(v[13], v[14]); Sort(v[17], v[18]);
  Sort(v[19], v[20]); Sort(v[21], v[22]); Sort(v[23], v[24]); v[16] = Max(v[0], v[16]);
  v[17] = Max(v[1], v[17]); v[18] = Max(v[2], v[18]); v[19] = Max(v[3], v[19]);
  v[20] = Max(v[4], v[20]); v[21] = Max(v[5], v[21]); v[6] = Min(v[6], v[22]);
  v[7] = Min(v[7], v[23]); v[8] = Min(v[8], v[24]); v[16] = Max(v[8], v[16]);
  v[17] = Max(v[9], v[17]); v[10] = Min(v[10], v[18]); v[11] = Min(v[11], v[19]);
  v[12] = Min(v[12], v[20]); v[13] = Min(v[13], v[21]); v[10] = Max(v[6], v[10]);
  v[11] = Max(v[7], v[11]); v[12] = Min(v[12], v[16]); v[13] = Min(v[13], v[17]);
  v[12] = Max(v[10], v[12]); v[11] = Min(v[11], v[13]); v[12] = Max(v[11], v[12]);
  return v[12];
}
#endif

}  // namespace

void medianFilterPlanes(float* planes, float* scratch, int32_t width, int32_t height,
                        int32_t planeCount) {
  // The mirrored border must fit inside the plane; smaller planes are left as
  // they came rather than mirrored from outside their memory.
  if (planes == nullptr || scratch == nullptr || width <= 2 * kDownsizedBorder ||
      height <= 2 * kDownsizedBorder) {
    return;
  }
  const size_t planeSize = static_cast<size_t>(width) * height;
  float window[25];
  for (int32_t p = 0; p < planeCount; ++p) {
    float* plane = planes + p * planeSize;
#if defined(__SSE2__)
    // Four pixels at a time through the network; a plane with a NaN, and a
    // median of zero (whose sign the network may choose otherwise), take the
    // selection, so that every result is the one it gives.
    const bool anyNaN = std::any_of(plane, plane + planeSize, [](float f) { return f != f; });
#endif
    for (int32_t y = 2; y < height - 2; ++y) {
      int32_t x = 2;
#if defined(__SSE2__)
      for (; !anyNaN && x + 4 <= width - 2; x += 4) {
        __m128 v[25];
        int n = 0;
        for (int32_t dy = -2; dy <= 2; ++dy) {
          const float* row = plane + static_cast<size_t>(y + dy) * width + x;
          for (int32_t dx = -2; dx <= 2; ++dx) v[n++] = _mm_loadu_ps(row + dx);
        }
        float* out = scratch + static_cast<size_t>(y) * width + x;
        _mm_storeu_ps(out, MedianOf25x4(v));
        for (int32_t k = 0; k < 4; ++k) {
          if (out[k] != 0.0f) continue;
          n = 0;
          for (int32_t dy = -2; dy <= 2; ++dy) {
            const float* row = plane + static_cast<size_t>(y + dy) * width + x + k;
            for (int32_t dx = -2; dx <= 2; ++dx) window[n++] = row[dx];
          }
          out[k] = MedianOf25(window);
        }
      }
#endif
      for (; x < width - 2; ++x) {
        int n = 0;
        for (int32_t dy = -2; dy <= 2; ++dy) {
          const float* row = plane + static_cast<size_t>(y + dy) * width + x;
          for (int32_t dx = -2; dx <= 2; ++dx) window[n++] = row[dx];
        }
        scratch[static_cast<size_t>(y) * width + x] = MedianOf25(window);
      }
    }
    FixupEdgeBuffers(scratch, width, height, kDownsizedBorder, 1);
    std::copy_n(scratch, planeSize, plane);
  }
}

}  // namespace morv::colour
