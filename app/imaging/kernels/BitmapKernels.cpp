/*
 * Reduces images to the 256-colour table or to black and white by error diffusion, and rotates and
 * mirrors pixel buffers. Both dithering functions walk a row from left to right, read each pixel
 * through SourceColor, add the error gathered for it, choose an output and hand the remainder to
 * ErrorRows, which they advance after each row. Rotation walks the destination and looks up the
 * source, so no output pixel is left without a value; mirroring swaps in place.
 */
#include "BitmapKernels.h"

#include <algorithm>
#include <vector>

namespace {

// The colour of source pixel x in 8 bits per channel.
void SourceColor(const uint8_t* row, int32_t x, int32_t bits, const ColorEntry* palette, int32_t& r,
                 int32_t& g, int32_t& b) {
  switch (bits) {
    case 1: {
      // The leftmost pixel is the highest bit, and the palette is not consulted at this depth.
      const int32_t v = (row[x >> 3] >> (7 - (x & 7))) & 1 ? 0 : 255;
      r = g = b = v;
      return;
    }
    case 4:
    case 8: {
      // At 4 bits an even x is the high half of its byte, an odd x the low half. Without a palette
      // the index itself serves as the grey level.
      const int32_t index = bits == 8 ? row[x] : (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF;
      const ColorEntry e = palette ? palette[index] : ColorEntry{uint8_t(index), uint8_t(index), uint8_t(index), 0};
      r = e.red;
      g = e.green;
      b = e.blue;
      return;
    }
    default: {
      const uint8_t* p = row + ptrdiff_t(x) * (bits / 8);
      b = p[0];
      g = p[1];
      r = p[2];
    }
  }
}

// Whole part of a 16.16 value, held to 0..255; 0xFF0000 is 255 in that form.
int32_t ClampFixed(int32_t v) { return v < 0 ? 0 : v <= 0xFF0000 ? v >> 16 : 255; }

// Errors of the current and the next row, one spare entry at either end.
struct ErrorRows {
  // Two rows of width + 2 entries in one block. The spare entries take what Spread writes at x - 1
  // in the first column and x + 1 in the last, so it needs no edge tests.
  explicit ErrorRows(int32_t width, int32_t channels)
      : width(width), channels(channels), rows(2 * size_t(width + 2) * channels, 0) {}
  int32_t* Current(int32_t x) { return &rows[(size_t(x) + 1) * channels]; }
  int32_t* Next(int32_t x) { return &rows[(size_t(width) + 2 + x + 1) * channels]; }
  void Spread(int32_t x, int32_t c, int32_t error) {
    // Arithmetic shifts: the errors are signed and the diffusion has always
    // rounded toward minus infinity.
    Current(x + 1)[c] += (error * 7) >> 4;
    Next(x - 1)[c] += (error * 3) >> 4;
    Next(x)[c] += (error * 5) >> 4;
    // Each share is rounded down on its own, so the four need not add up to the error: an error of
    // -1 gives -1 to all four neighbours.
    Next(x + 1)[c] += error >> 4;
  }
  // Must follow each finished row: the next row's errors become the current ones, and the freed
  // half is zeroed because Spread only adds to it.
  void Advance() {
    const size_t half = size_t(width + 2) * channels;
    std::copy(rows.begin() + half, rows.end(), rows.begin());
    std::fill(rows.begin() + half, rows.end(), 0);
  }
  int32_t width, channels;
  std::vector<int32_t> rows;
};

// 16 bits is left out because SourceColor reads deeper pixels as three separate bytes, blue first.
bool SourceDepthOk(int32_t bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32; }

}  // namespace

int32_t StandardPaletteIndex(int32_t r, int32_t g, int32_t b) {
  if (r == g && g == b) {
    // Tested before the ramp, since 128 is also divisible by 32 and would otherwise give entry
    // 230.
    if (r == 128) return 7;
    if (r % 32 == 0) return 226 + r / 32;
  }
  // Each channel goes to the nearest multiple of 51: 25 gives step 0, 26 gives step 1. White gives
  // 10 + 180 + 30 + 5 = 225, the last entry of the cube.
  return 10 + 36 * ((r + 25) / 51) + 6 * ((g + 25) / 51) + (b + 25) / 51;
}

bool DitherToStandardPalette(const PixelBuffer& source, int32_t sourceBits, const ColorEntry* sourcePalette,
                             const PixelBuffer& destination, const ColorEntry* table) {
  if (source.IsEmpty() || !source.SameSize(destination) || !SourceDepthOk(sourceBits) || !table) return false;
  ErrorRows errors(source.width, 3);
  for (int32_t y = 0; y < source.height; ++y) {
    const uint8_t* in = source.Row(y);
    uint8_t* out = destination.Row(y);
    for (int32_t x = 0; x < source.width; ++x) {
      int32_t rgb[3];
      SourceColor(in, x, sourceBits, sourcePalette, rgb[0], rgb[1], rgb[2]);
      int32_t value[3], level[3];
      for (int c = 0; c < 3; ++c) {
        value[c] = (rgb[c] << 16) + errors.Current(x)[c];
        level[c] = ClampFixed(value[c]);
      }
      const int32_t index = StandardPaletteIndex(level[0], level[1], level[2]);
      out[x] = uint8_t(index);
      const ColorEntry& e = table[index];
      const int32_t chosen[3] = {e.red, e.green, e.blue};
      // The error is taken from the unclamped value, so what lies beyond 0..255 is also passed on
      // to the neighbours.
      for (int c = 0; c < 3; ++c) errors.Spread(x, c, value[c] - (chosen[c] << 16));
    }
    errors.Advance();
  }
  return true;
}

bool DitherToMonochrome(const PixelBuffer& source, int32_t sourceBits, const ColorEntry* sourcePalette,
                        const PixelBuffer& destination) {
  if (source.IsEmpty() || !source.SameSize(destination) || !SourceDepthOk(sourceBits)) return false;
  ErrorRows errors(source.width, 1);
  for (int32_t y = 0; y < source.height; ++y) {
    const uint8_t* in = source.Row(y);
    uint8_t* out = destination.Row(y);
    // The loop below only sets bits for white, so the row has to start out black.
    std::fill(out, out + (source.width + 7) / 8, 0);
    for (int32_t x = 0; x < source.width; ++x) {
      int32_t r, g, b;
      SourceColor(in, x, sourceBits, sourcePalette, r, g, b);
      // Multiplying before dividing keeps the fraction of the mean: a sum of 1 becomes 21845, a
      // third of 65536.
      const int32_t value = int32_t(int64_t(r + g + b) * 65536 / 3) + errors.Current(x)[0];
      const bool white = ClampFixed(value) & 0x80;
      if (white) out[x >> 3] |= uint8_t(0x80 >> (x & 7));
      errors.Spread(x, 0, value - ((white ? 255 : 0) << 16));
    }
    errors.Advance();
  }
  return true;
}

void RotatePixels(const PixelBuffer& source, const PixelBuffer& destination, int32_t bitCount, int32_t ox,
                  int32_t oy, int32_t s, int32_t c) {
  if (source.IsEmpty() || destination.IsEmpty() || bitCount <= 0) return;
  const int32_t bytes = bitCount / 8;
  const int32_t mask = bitCount < 8 ? (1 << bitCount) - 1 : 0;
  for (int32_t i = 0; i < destination.height; ++i) {
    // Source position of column 0 in 8.8 fixed point, where 256 is 1. With s = 0, c = 256 and no
    // offsets, column j of row i reads source pixel (j, i). Starting afresh for each row and
    // adding c and s per column gives exact sums, with no drift.
    int64_t X = int64_t(c) * ox - int64_t(s) * (int64_t(oy) + i);
    int64_t Y = int64_t(s) * ox + int64_t(c) * (int64_t(oy) + i);
    uint8_t* out = destination.Row(i);
    if (bitCount < 8) std::fill(out, out + (int64_t(destination.width) * bitCount + 7) / 8, 0);
    for (int32_t j = 0; j < destination.width; ++j, X += c, Y += s) {
      // Arithmetic shifts: positions left of or above the source are
      // negative and must stay outside it.
      const int64_t sx = X >> 8, sy = Y >> 8;
      // Compared in 64 bits, before the row number is narrowed for Row.
      const bool inside = sx >= 0 && sy >= 0 && sx < source.width && sy < source.height;
      if (bitCount >= 8) {
        uint8_t* o = out + ptrdiff_t(j) * bytes;
        if (inside) std::copy_n(source.Row(int32_t(sy)) + sx * bytes, bytes, o);
        else std::fill_n(o, bytes, 0);
      } else if (inside) {
        // Bit groups count from the high end of the byte: at 4 bits, sx = 3 starts at bit 12,
        // which is byte 1 with a shift of 0, its low half.
        const int64_t bit = sx * bitCount;
        const int32_t v = (source.Row(int32_t(sy))[bit >> 3] >> (8 - bitCount - (bit & 7))) & mask;
        const int64_t outBit = int64_t(j) * bitCount;
        out[outBit >> 3] |= uint8_t(v << (8 - bitCount - (outBit & 7)));
      }
    }
  }
}

void FlipPixels(const PixelBuffer& pixels, int32_t bytesPerPixel, bool leftRight, bool topBottom) {
  if (pixels.IsEmpty()) return;
  if (topBottom) {
    // The stride may be negative, so its magnitude is the row length; padding bytes are swapped
    // along with the pixels.
    const size_t rowBytes = size_t(pixels.stride < 0 ? -pixels.stride : pixels.stride);
    for (int32_t y = 0; y < pixels.height / 2; ++y)
      std::swap_ranges(pixels.Row(y), pixels.Row(y) + rowBytes, pixels.Row(pixels.height - 1 - y));
  }
  if (leftRight && bytesPerPixel > 0) {
    for (int32_t y = 0; y < pixels.height; ++y) {
      uint8_t* row = pixels.Row(y);
      // Stopping at half the width swaps each pair once: of 5 pixels, 0 trades with 4 and 1 with
      // 3, while 2 stays.
      for (int32_t x = 0; x < pixels.width / 2; ++x)
        std::swap_ranges(row + ptrdiff_t(x) * bytesPerPixel, row + ptrdiff_t(x + 1) * bytesPerPixel,
                         row + ptrdiff_t(pixels.width - 1 - x) * bytesPerPixel);
    }
  }
}
