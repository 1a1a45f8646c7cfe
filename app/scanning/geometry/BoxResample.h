// Reduction of a 24-bit image region by box averaging.
#pragma once

#include <cstddef>
#include <cstdint>

// A 24-bit image: pixel (x, y) is the 3 bytes at pixels + y x rowBytes +
// 3 x x. rowBytes may be negative for rows stored bottom-up; both images of
// one call use the same row order.
struct Rgb24Image {
  uint8_t* pixels;
  ptrdiff_t rowBytes;
};

struct PixelRect {
  int32_t left, top, right, bottom;
};

// Each destination pixel of the destination rectangle becomes the integer
// average of a block of source pixels: steps are source extent / destination
// extent (at least 1), the block of destination pixel (i, j) starts at
// (i x step x, j x step y) of the source rectangle and spans the step, at
// most 10 pixels each way, counting only pixels inside the source
// rectangle. A destination pixel whose block starts outside the source
// rectangle is not written. False (nothing written) for an empty
// destination or source rectangle.
bool ResampleRowsBox(const Rgb24Image& destination, const Rgb24Image& source,
                     const PixelRect& destinationRect, const PixelRect& sourceRect);
