// The pixel layouts behind the image type codes, and the row conversions the
// writers need. Each writer converts one row at a time into a buffer it owns,
// so no conversion allocates.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace tvx::exporters {

enum class PixelLayout {
  kPalette,    // packed indices of 1 to 8 bits
  kGrey,       // 8 or 16 bits
  kRgb,        // red, green, blue; 8 or 16 bits per sample
  kBgr,        // blue, green, red; 8 or 16 bits per sample
  kColor15,    // 16-bit pixels with three 5-bit fields
};

struct PixelFormat {
  int32_t type;
  PixelLayout layout;
  int channels;
  int bitsPerSample;
  int redShift;  // kColor15 only: where the red field starts (blue is at 10 - redShift)
};

// The format of a type code, or null for a code that no plug-in writes (12,
// 17 and anything unknown).
const PixelFormat* FindPixelFormat(int32_t type);

// Bytes that one row of `width` pixels occupies at least, unpadded.
size_t MinimumRowBytes(const PixelFormat& format, uint32_t width);
// The 4-byte-padded row length the image records use.
size_t PaddedRowBytes(const PixelFormat& format, uint32_t width);

// 256 colours for a palette image: the host's palette where one is given
// (only its 2^bits entries are read), else an even grey ramp.
struct PaletteTable {
  uint8_t red[256];
  uint8_t green[256];
  uint8_t blue[256];
  int entries;  // 2^bits
};
void BuildPaletteTable(const PixelFormat& format, const RGBQUAD* palette, PaletteTable* out);

// Palette index of pixel x of a packed row.
inline unsigned PaletteIndex(const uint8_t* row, uint32_t x, int bits) {
  size_t bit = size_t(x) * unsigned(bits);
  unsigned word = unsigned(row[bit / 8]) << 8;
  if ((bit % 8) + unsigned(bits) > 8) word |= row[bit / 8 + 1];
  return (word >> (16 - bit % 8 - unsigned(bits))) & ((1u << bits) - 1);
}

// Row conversions. `out` holds width x 3 bytes (RGB/BGR), width bytes (grey,
// indices) or width x 6 bytes (16-bit RGB).
void RowToRgb8(const PixelFormat& format, const PaletteTable& palette, const uint8_t* in,
               uint32_t width, uint8_t* out);
void RowToBgr8(const PixelFormat& format, const PaletteTable& palette, const uint8_t* in,
               uint32_t width, uint8_t* out);
// Grey layouts only: 16-bit samples keep their high byte.
void RowToGrey8(const PixelFormat& format, const uint8_t* in, uint32_t width, uint8_t* out);
// 16-bit colour layouts only: samples in red, green, blue order, little-endian.
void RowToRgb16(const PixelFormat& format, const uint8_t* in, uint32_t width, uint8_t* out);
// Palette layouts only: one index per byte.
void RowToIndices8(const PixelFormat& format, const uint8_t* in, uint32_t width, uint8_t* out);

}  // namespace tvx::exporters
