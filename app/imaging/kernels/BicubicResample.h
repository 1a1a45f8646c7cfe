// Bicubic resampling of 8-bit samples: cubic convolution (a = -0.7) in two
// separable passes, positions in 1/64 pixel, every tap one read of a table
// of precomputed value x weight products.
#pragma once

#include <cstdint>

#include "BoxResample.h"
#include "PixelBuffer.h"

// 129 rows of 256: row p holds trunc(K(p / 64) x v) for v = 0..255, the
// last row (distance 2) zero. Built once, on first use.
using BicubicRow = int32_t[256];
const BicubicRow* BicubicWeightTable();

struct BicubicOptions {
  // The main program steps its positions over the source length with its
  // lowest bit cleared (n - n mod 2) whenever the length changes.
  bool evenSourceSpan = true;
};

// One line of n pixels to m pixels: the first floor(m / n) + 1 outputs
// copy input 0, as many at the end copy input n - 1, the rest are
// interpolated; taps beyond the line read its end pixels. Steps are in
// bytes; each pixel has `channels` bytes.
void ResampleLineBicubic(const uint8_t* in, int32_t inStep, int32_t n, uint8_t* out, int32_t outStep,
                         int32_t m, int32_t channels, const BicubicOptions& options);

// The source rectangle (in the source's row order) scaled to the whole
// destination: across every source row into a transposed work buffer, then
// down every destination column. False for an empty rectangle or buffer.
bool ResampleBicubic(const PixelBuffer& source, const PixelRect& sourceRect, const PixelBuffer& destination,
                     int32_t channels, const BicubicOptions& options = {});
