// A plain pixel buffer: the pixels of a bitmap or of one contiguous image,
// addressed as rows from the top. A bitmap stored bottom-up is passed with
// pixels at its top row and a negative stride.
#pragma once

#include <cstddef>
#include <cstdint>

struct PixelBuffer {
  uint8_t* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  ptrdiff_t stride = 0;

  uint8_t* Row(int32_t y) const { return pixels + ptrdiff_t(y) * stride; }
  bool IsEmpty() const { return !pixels || width <= 0 || height <= 0; }
  bool SameSize(const PixelBuffer& o) const { return width == o.width && height == o.height; }
};

// Luminance of an 8-bit pixel, the weights the correction tools share.
inline int32_t Luminance8(int32_t r, int32_t g, int32_t b) { return (307 * r + 604 * g + 113 * b) >> 10; }
