/*
 * Fills the margins of a planar strip in place, first sideways in every row and then, when asked,
 * by whole rows at the top and bottom. Because the copied rows already have their side margins,
 * the corners come out mirrored both ways.
 */
#include "MarginMirror.h"

#include <cstring>

namespace morv {

void MirrorStripMargins(uint16_t* strip, int32_t stride, int32_t rows, int32_t channels,
                        int32_t margin, bool top, bool bottom) {
  if (stride < 2 * margin) return;
  for (int32_t c = 0; c < channels; ++c) {
    uint16_t* plane = strip + static_cast<size_t>(c) * rows * stride;
    for (int32_t y = 0; y < rows; ++y) {
      uint16_t* row = plane + static_cast<size_t>(y) * stride;
      for (int32_t k = 1; k <= margin; ++k) {
        // With a margin of 24, k = 1 copies sample 24 to 23 and k = 24 copies sample 47 to 0.
        row[margin - k] = row[margin + k - 1];
        row[stride - margin + k - 1] = row[stride - margin - k];
      }
    }
    if (rows < 2 * margin) continue;
    const size_t rowBytes = static_cast<size_t>(stride) * sizeof(uint16_t);
    for (int32_t k = 1; k <= margin; ++k) {
      if (top) {
        std::memcpy(plane + static_cast<size_t>(margin - k) * stride,
                    plane + static_cast<size_t>(margin + k - 1) * stride, rowBytes);
      }
      if (bottom) {
        std::memcpy(plane + static_cast<size_t>(rows - margin + k - 1) * stride,
                    plane + static_cast<size_t>(rows - margin - k) * stride, rowBytes);
      }
    }
  }
}

}  // namespace morv
