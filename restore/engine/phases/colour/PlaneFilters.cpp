#include "PlaneFilters.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <utility>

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
    for (int32_t y = 2; y < height - 2; ++y) {
      for (int32_t x = 2; x < width - 2; ++x) {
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
