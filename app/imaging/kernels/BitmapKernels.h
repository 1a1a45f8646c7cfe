// Pixel work of the bitmap class on plain buffers: error-diffusion
// dithering for palette displays, rotation by any angle in 8.8 fixed
// point, and mirroring.
#pragma once

#include <cstdint>

#include "PixelBuffer.h"

// A colour-table entry as bitmaps store it: blue, green, red, 0.
struct ColorEntry {
  uint8_t blue, green, red, reserved;
};
static_assert(sizeof(ColorEntry) == 4, "a colour-table entry is 4 bytes");

// The entry of the built-in 256-colour table nearest a colour: grey 128 is
// entry 7, a grey divisible by 32 one of the grey ramp 226..233, anything
// else the 6 x 6 x 6 cube from entry 10.
int32_t StandardPaletteIndex(int32_t r, int32_t g, int32_t b);

// Floyd-Steinberg error diffusion (7, 3, 5, 1 sixteenths in 16.16 fixed
// point) of a 1-, 4-, 8-, 24- or 32-bit source into an 8-bit buffer of
// entries of the 256-colour table (whose colours the errors are measured
// against). Rows are processed in the order the buffers give them. The
// source palette serves 4- and 8-bit sources; a set bit of a 1-bit source
// is black.
bool DitherToStandardPalette(const PixelBuffer& source, int32_t sourceBits, const ColorEntry* sourcePalette,
                             const PixelBuffer& destination, const ColorEntry* standardTable);
// The same into a 1-bit buffer (set = white) on the mean of red, green and
// blue.
bool DitherToMonochrome(const PixelBuffer& source, int32_t sourceBits, const ColorEntry* sourcePalette,
                        const PixelBuffer& destination);

// Fills the destination (rows from the top) by sampling the source at
// (X >> 8, Y >> 8) with X = c (ox + j) - s (oy + i), Y = s (ox + j) +
// c (oy + i) for destination column j and row i; a position outside the
// source gives 0 bits. Depths below 8 copy bit groups, others whole pixels.
void RotatePixels(const PixelBuffer& source, const PixelBuffer& destination, int32_t bitCount, int32_t ox,
                  int32_t oy, int32_t sine, int32_t cosine);

// Mirrors in place: top-bottom swaps whole rows; left-right swaps pixels of
// bytesPerPixel bytes (0 leaves the rows as they are).
void FlipPixels(const PixelBuffer& pixels, int32_t bytesPerPixel, bool leftRight, bool topBottom);
