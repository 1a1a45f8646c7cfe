// Bitmaps for the tests, painted pixel by pixel.
#pragma once

#include <cstdint>

#include "Dib.h"

namespace test {

// A 24-bit bitmap of the size; paint(x, y, pixel) sets each pixel's blue,
// green and red bytes, y counted from the top.
template <class Paint>
CDib PaintedBitmap(SIZE size, Paint&& paint) {
  CDib dib;
  dib.Create(size, 24, nullptr, nullptr, 0xFFFFFF);
  const PixelBuffer v = dib.TopDownView();
  for (int32_t y = 0; y < v.height; ++y)
    for (int32_t x = 0; x < v.width; ++x) paint(x, y, v.Row(y) + 3 * x);
  return dib;
}

}  // namespace test
