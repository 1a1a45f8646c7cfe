// The unsharp mask: sharpens the luminance only (the polar form's third
// channel, or the single channel of a grey image) with a separable
// Gaussian blur of at most 11 integer taps. Rows stream through a ring of
// 11 rows, so that an image of any size in any store is sharpened with a
// few rows of work memory and the same bytes as a blur over whole planes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ImageRows.h"
#include "PixelStorage.h"

struct UnsharpParams {
  int32_t amount;        // percent; below 1 nothing is done
  int32_t radius;        // tenths of a pixel
  int32_t threshold;     // in 8-bit levels
  int32_t minimumLevel;  // in 8-bit levels; pixels at or below stay
};

struct GaussianKernel {
  static constexpr int kMaxTaps = 11;
  int32_t taps;
  int32_t weight[kMaxTaps];
  int32_t Sum() const;
};

// sigma = radius x 0.07 + 0.34 (a negative radius counts as 0); the 11
// taps w = trunc(scale x exp(-n^2 / 2 sigma^2)) for n = 5 .. -5, without
// the zero taps at both ends. Radius 0 gives {3, 255, 3}.
GaussianKernel BuildGaussianKernel(int32_t radius, int32_t scale = 255);

// Sharpens a bitmap's pixels in place: 1 or 3 channels of 8 or 16 bits
// (3 channels through the polar form, blue first). 1 when done or when
// there is nothing to do, 0 when it failed or the format is not one of
// these (the pixels then stay as they were).
int UnsharpMaskBuffer(const UnsharpParams& params, uint8_t* pixels, int32_t width, int32_t height,
                      size_t stride, int32_t channels, int32_t bitsPerChannel);

// Sharpens one channel (channel 2 of 3, or the single channel) from the
// source store into the destination store, the other channels copied.
int SharpenPlane8(const UnsharpParams& params, CPixelStorage& source, CPixelStorage& destination,
                  int32_t width, int32_t height, size_t stride, int32_t channels);
int SharpenPlane16(const UnsharpParams& params, CPixelStorage& source, CPixelStorage& destination,
                   int32_t width, int32_t height, size_t stride, int32_t channels);

// Sharpens a record in place, whatever store holds it: grey and colour
// types of 8 and 16 bits; colour through the polar form read blue first.
int UnsharpMaskImage(const UnsharpParams& params, const ImageRef& image);
