/*
 * Shrinks a region by walking the destination pixels and averaging one block of source pixels for
 * each. The steps are whole numbers fixed before the loops, and blocks are cut at the source
 * rectangle's edge. The images carry no bounds of their own, so both rectangles must lie inside
 * them.
 */
#include "BoxResample.h"

#include <algorithm>

namespace {
constexpr int32_t kLargestBlock = 10;
}

bool ResampleRowsBox(const Rgb24Image& destination, const Rgb24Image& source,
                     const PixelRect& destinationRect, const PixelRect& sourceRect) {
  const int64_t dw = int64_t(destinationRect.right) - destinationRect.left;
  const int64_t dh = int64_t(destinationRect.bottom) - destinationRect.top;
  const int64_t sw = int64_t(sourceRect.right) - sourceRect.left;
  const int64_t sh = int64_t(sourceRect.bottom) - sourceRect.top;
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return false;
  // A destination larger than the source steps one pixel at a time.
  const int64_t stepX = std::max<int64_t>(sw / dw, 1);
  const int64_t stepY = std::max<int64_t>(sh / dh, 1);
  // A step of 12 averages 10 columns and passes over 2.
  const int64_t blockW = std::min<int64_t>(stepX, kLargestBlock);
  const int64_t blockH = std::min<int64_t>(stepY, kLargestBlock);
  for (int64_t j = 0; j < dh; ++j) {
    const int64_t y0 = j * stepY;
    if (y0 >= sh) break;
    const int64_t y1 = std::min(y0 + blockH, sh);
    uint8_t* out = destination.pixels + (destinationRect.top + j) * destination.rowBytes +
                   3 * int64_t(destinationRect.left);
    for (int64_t i = 0; i < dw; ++i, out += 3) {
      const int64_t x0 = i * stepX;
      if (x0 >= sw) break;
      const int64_t x1 = std::min(x0 + blockW, sw);
      // At most 100 samples of 255 add up to 25500, far inside 32 bits.
      uint32_t sum[3] = {0, 0, 0};
      for (int64_t y = y0; y < y1; ++y) {
        const uint8_t* in = source.pixels + (sourceRect.top + y) * source.rowBytes +
                            3 * (sourceRect.left + x0);
        for (int64_t x = x0; x < x1; ++x, in += 3) {
          sum[0] += in[0];
          sum[1] += in[1];
          sum[2] += in[2];
        }
      }
      // Both breaks above leave at least one pixel in the block, so the count is not 0.
      const uint32_t count = uint32_t((x1 - x0) * (y1 - y0));
      for (int b = 0; b < 3; ++b) out[b] = uint8_t(sum[b] / count);
    }
  }
  return true;
}
