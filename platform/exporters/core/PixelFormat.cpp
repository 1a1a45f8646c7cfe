/*
 * Maps type codes to pixel layouts and converts stored rows to the byte orders the writers need.
 * FindPixelFormat supplies the format that the other functions take, and BuildPaletteTable must
 * run before RowToRgb8 or RowToBgr8 handles a palette image. Those two copy a row whole when it
 * already has the wanted order and otherwise go through PixelRgb8 pixel by pixel. The input row
 * must hold at least MinimumRowBytes bytes.
 */
#include "PixelFormat.h"

#include <cstring>

namespace tvx::exporters {
namespace {

// The last column matters to the 15-bit types only: type 9 has red at bit 10, type 15 at bit 0.
constexpr PixelFormat kFormats[] = {
    {1, PixelLayout::kPalette, 1, 1, 0},  {2, PixelLayout::kPalette, 1, 2, 0},
    {3, PixelLayout::kPalette, 1, 3, 0},  {4, PixelLayout::kPalette, 1, 4, 0},
    {5, PixelLayout::kPalette, 1, 5, 0},  {6, PixelLayout::kPalette, 1, 6, 0},
    {7, PixelLayout::kPalette, 1, 7, 0},  {8, PixelLayout::kPalette, 1, 8, 0},
    {9, PixelLayout::kColor15, 3, 5, 10}, {10, PixelLayout::kGrey, 1, 16, 0},
    {11, PixelLayout::kBgr, 3, 8, 0},     {13, PixelLayout::kBgr, 3, 16, 0},
    {14, PixelLayout::kGrey, 1, 8, 0},    {15, PixelLayout::kColor15, 3, 5, 0},
    {16, PixelLayout::kRgb, 3, 8, 0},     {18, PixelLayout::kRgb, 3, 16, 0},
};

// Bits one pixel occupies in a stored row; 5-bit colour is a 16-bit word.
unsigned StoredBitsPerPixel(const PixelFormat& f) {
  // Channels times bits would give 15 here, one bit short of the stored word.
  if (f.layout == PixelLayout::kColor15) return 16;
  return unsigned(f.channels * f.bitsPerSample);
}

// A 5-bit field widened to 8 bits so that 31 becomes 255.
inline uint8_t Expand5(unsigned v) { return uint8_t((v << 3) | (v >> 2)); }

}  // namespace

const PixelFormat* FindPixelFormat(int32_t type) {
  for (const PixelFormat& f : kFormats)
    if (f.type == type) return &f;
  return nullptr;
}

// Rounds up to whole bytes: 10 pixels of 3 bits are 30 bits, so 4 bytes.
size_t MinimumRowBytes(const PixelFormat& format, uint32_t width) {
  return (size_t(width) * StoredBitsPerPixel(format) + 7) / 8;
}

// Rounds up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, 15 bytes unpadded and 16
// padded.
size_t PaddedRowBytes(const PixelFormat& format, uint32_t width) {
  return (size_t(width) * StoredBitsPerPixel(format) + 31) / 32 * 4;
}

void BuildPaletteTable(const PixelFormat& format, const RGBQUAD* palette, PaletteTable* out) {
  // Slots past the entry count stay black, and a format without a palette gets 0 entries.
  std::memset(out, 0, sizeof(*out));
  out->entries = format.layout == PixelLayout::kPalette ? 1 << format.bitsPerSample : 0;
  for (int i = 0; i < out->entries; ++i) {
    if (palette) {
      out->red[i] = palette[i].rgbRed;
      out->green[i] = palette[i].rgbGreen;
      out->blue[i] = palette[i].rgbBlue;
    } else {
      // Two bits give 0, 85, 170 and 255. There are at least 2 entries, so the divisor is never 0.
      uint8_t grey = uint8_t(i * 255 / (out->entries - 1));
      out->red[i] = out->green[i] = out->blue[i] = grey;
    }
  }
}

// One pixel as 8-bit red, green, blue.
static inline void PixelRgb8(const PixelFormat& f, const PaletteTable& pal, const uint8_t* in,
                             uint32_t x, uint8_t rgb[3]) {
  switch (f.layout) {
    case PixelLayout::kPalette: {
      unsigned i = PaletteIndex(in, x, f.bitsPerSample);
      rgb[0] = pal.red[i];
      rgb[1] = pal.green[i];
      rgb[2] = pal.blue[i];
      return;
    }
    case PixelLayout::kGrey:
      // Samples are little-endian, so the second byte is the high one: 0x1234 is stored as 34 12
      // and gives 0x12.
      rgb[0] = rgb[1] = rgb[2] = f.bitsPerSample == 16 ? in[2 * x + 1] : in[x];
      return;
    case PixelLayout::kRgb:
    case PixelLayout::kBgr: {
      const uint8_t* p = in + size_t(x) * 3 * (f.bitsPerSample / 8);
      uint8_t a, b, c;
      if (f.bitsPerSample == 16) {
        a = p[1];
        b = p[3];
        c = p[5];
      } else {
        a = p[0];
        b = p[1];
        c = p[2];
      }
      bool rgbOrder = f.layout == PixelLayout::kRgb;
      rgb[0] = rgbOrder ? a : c;
      rgb[1] = b;
      rgb[2] = rgbOrder ? c : a;
      return;
    }
    case PixelLayout::kColor15: {
      unsigned v = unsigned(in[2 * x]) | unsigned(in[2 * x + 1]) << 8;
      rgb[0] = Expand5((v >> f.redShift) & 31);
      // Green sits at bit 5 in both 15-bit types, while red and blue trade places: a red shift of
      // 10 puts blue at 0, and 0 puts it at 10. A field of 16 widens to 128 + 4 = 132.
      rgb[1] = Expand5((v >> 5) & 31);
      rgb[2] = Expand5((v >> (10 - f.redShift)) & 31);
      return;
    }
  }
}

void RowToRgb8(const PixelFormat& format, const PaletteTable& palette, const uint8_t* in,
               uint32_t width, uint8_t* out) {
  if (format.layout == PixelLayout::kRgb && format.bitsPerSample == 8) {
    std::memcpy(out, in, size_t(width) * 3);
    return;
  }
  for (uint32_t x = 0; x < width; ++x) PixelRgb8(format, palette, in, x, out + size_t(x) * 3);
}

void RowToBgr8(const PixelFormat& format, const PaletteTable& palette, const uint8_t* in,
               uint32_t width, uint8_t* out) {
  if (format.layout == PixelLayout::kBgr && format.bitsPerSample == 8) {
    std::memcpy(out, in, size_t(width) * 3);
    return;
  }
  for (uint32_t x = 0; x < width; ++x) {
    uint8_t rgb[3] = {0, 0, 0};
    PixelRgb8(format, palette, in, x, rgb);
    out[3 * x] = rgb[2];
    out[3 * x + 1] = rgb[1];
    out[3 * x + 2] = rgb[0];
  }
}

void RowToGrey8(const PixelFormat& format, const uint8_t* in, uint32_t width, uint8_t* out) {
  if (format.bitsPerSample == 8) {
    std::memcpy(out, in, width);
    return;
  }
  for (uint32_t x = 0; x < width; ++x) out[x] = in[2 * x + 1];
}

void RowToRgb16(const PixelFormat& format, const uint8_t* in, uint32_t width, uint8_t* out) {
  if (format.layout == PixelLayout::kRgb) {
    std::memcpy(out, in, size_t(width) * 6);
    return;
  }
  for (uint32_t x = 0; x < width; ++x) {
    const uint8_t* p = in + size_t(x) * 6;
    uint8_t* q = out + size_t(x) * 6;
    // Red and blue change places as byte pairs, which keeps each sample little-endian.
    q[0] = p[4];
    q[1] = p[5];
    q[2] = p[2];
    q[3] = p[3];
    q[4] = p[0];
    q[5] = p[1];
  }
}

void RowToIndices8(const PixelFormat& format, const uint8_t* in, uint32_t width, uint8_t* out) {
  if (format.bitsPerSample == 8) {
    std::memcpy(out, in, width);
    return;
  }
  // With 4 bits, the byte 0x3A yields index 3 and then 10, the high bits first.
  for (uint32_t x = 0; x < width; ++x) out[x] = uint8_t(PaletteIndex(in, x, format.bitsPerSample));
}

}  // namespace tvx::exporters
