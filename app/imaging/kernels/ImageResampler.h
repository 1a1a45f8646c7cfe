// CImageResampler: a rectangle of one pixel buffer scaled to the whole of
// another, bicubic (8 or 16 bits per sample) or bilinear. The image record
// uses it to make reduced print images, the bitmap class for its resampled
// creators and drawing. It has no state of its own; the bicubic weight
// table is shared by the whole program and built on first use.
#pragma once

#include <cstdint>

#include "BoxResample.h"

struct ResampleSize {
  int32_t width, height;
};

class CImageResampler {
public:
  // The buffers are addressed as bottom-up DIBs: the source rectangle (in
  // top-down coordinates) starts at storage row (source height - bottom),
  // and the destination is written from its first storage row, so both
  // keep their row order. The destination rectangle is only tested for
  // emptiness: the whole destination is filled. Samples are bytes or
  // 16-bit little-endian words, `channels` of them per pixel. 0 for a null
  // buffer, an empty rectangle, or bits other than 8 and 16; else 1.
  int ResampleBicubic(const void* sourcePixels, void* destinationPixels, ResampleSize sourceSize,
                      ResampleSize destinationSize, const PixelRect& sourceRect, const PixelRect& destinationRect,
                      int32_t sourceRowBytes, int32_t destinationRowBytes, int32_t channels,
                      int32_t bitsPerSample) const;

  // Each destination pixel mixes the two by two source pixels around its
  // position; a flag set means that buffer's storage starts at the image's
  // bottom row. More than one channel resamples the first three. Equal
  // sizes copy the source's bytes. Always 1.
  int ResampleBilinear(const void* sourcePixels, void* destinationPixels, bool sourceBottomUp,
                       bool destinationBottomUp, ResampleSize sourceSize, ResampleSize destinationSize,
                       const PixelRect& sourceRect, const PixelRect& destinationRect, int32_t sourceRowBytes,
                       int32_t destinationRowBytes, int32_t channels, int32_t bitsPerSample) const;
};
