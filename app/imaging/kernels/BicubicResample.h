// Bicubic resampling of 8- and 16-bit samples: cubic convolution (a = -0.7)
// in two separable passes, positions in 1/64 pixel. An 8-bit tap is one
// read of a table of precomputed value x weight products; a 16-bit tap
// multiplies by the weight of its distance.
#pragma once

#include <cstdint>

#include "BoxResample.h"
#include "PixelBuffer.h"

// 129 rows of 256: row p holds trunc(K(p / 64) x v) for v = 0..255, the
// last row (distance 2) zero. Built once, on first use.
using BicubicRow = int32_t[256];
const BicubicRow* BicubicWeightTable();

// trunc(K(p / 64) x v) for any sample value: the table's rule for 16 bits.
int32_t BicubicWeightTimes(int32_t p, int32_t v);

struct BicubicOptions {
  // The main program steps its positions over the source length with its
  // lowest bit cleared (n - n mod 2) whenever the length changes.
  bool evenSourceSpan = true;
};

// Where output i of m samples a line of n: i x span x 64 / m, in 1/64
// pixel, the span being n, or with evenSourceSpan (when n and m differ)
// n - n mod 2.
int64_t BicubicSamplePosition(int32_t i, int32_t n, int32_t m, const BicubicOptions& options);

// One line of n pixels to m pixels: the first floor(m / n) + 1 outputs
// copy input 0, as many at the end copy input n - 1, the rest are
// interpolated; taps beyond the line read its end pixels. Steps are in
// samples; each pixel has `channels` samples.
void ResampleLineBicubic(const uint8_t* in, int32_t inStep, int32_t n, uint8_t* out, int32_t outStep,
                         int32_t m, int32_t channels, const BicubicOptions& options);
void ResampleLineBicubic16(const uint16_t* in, int32_t inStep, int32_t n, uint16_t* out, int32_t outStep,
                           int32_t m, int32_t channels, const BicubicOptions& options);

// The source rectangle (in the source's row order) scaled to the whole
// destination: across every source row into a work buffer, then down. False for an empty rectangle or buffer.
// The 16-bit form takes buffers of 16-bit samples (strides still in bytes,
// even).
bool ResampleBicubic(const PixelBuffer& source, const PixelRect& sourceRect, const PixelBuffer& destination,
                     int32_t channels, const BicubicOptions& options = {});
bool ResampleBicubic16(const PixelBuffer& source, const PixelRect& sourceRect, const PixelBuffer& destination,
                       int32_t channels, const BicubicOptions& options = {});
