/*
 * Turns a bitmap file in memory into 24-bit rows, whatever its own depth. Parse has to return true
 * before RowBgr is called: it reads the header, settles the channel masks, loads the palette and
 * checks that the pixel data is all there. Uncompressed rows are then read straight from the
 * caller's bytes, while run-length data is first expanded by DecodeRle into one index byte per
 * pixel. Both ways end in the same pixels_, stride_ and bitCount_, so RowBgr needs no case for
 * compression.
 */
#include "BmpReader.h"

#include <cstring>

#include "ByteOrder.h"

namespace tvx::exporters {
namespace {

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6;
// Pictures beyond this size are not printed: their 24-bit rows would not fit
// the 32-bit image size of the header handed back.
constexpr uint64_t kMaxOutputBytes = 0x7FFFFFFF;

}  // namespace

// Mask 0x07E0 gives shift 5 and 6 bits. An empty mask returns early because the first loop would
// find no set bit to stop at; FieldValue then yields 0 for it.
BmpImage::Field BmpImage::MakeField(uint32_t mask) {
  Field f;
  f.mask = mask;
  if (!mask) return f;
  while (!(mask & 1)) {
    mask >>= 1;
    ++f.shift;
  }
  while (mask & 1) {
    mask >>= 1;
    ++f.bits;
  }
  return f;
}

// A field narrower than 8 bits is widened by repeating its bits (5 bits
// abcde become abcdeabc), as Windows and the common image programs do, so
// that the printed colours match what they show.
uint8_t BmpImage::FieldValue(const Field& f, uint32_t pixel) {
  if (!f.bits) return 0;
  uint32_t v = (pixel & f.mask) >> f.shift;
  // Wide fields keep their top 8 bits: a 10-bit value is shifted right by 2.
  if (f.bits >= 8) return uint8_t(v >> (f.bits - 8));
  uint32_t out = 0;
  // For the 5 bits 10110 (22), the first pass gives 22 << 3 = 176 and the second, with shift -2,
  // adds 22 >> 2 = 5, making 181. A 1-bit field comes out as 0 or 255.
  for (int filled = 0; filled < 8; filled += f.bits) {
    int shift = 8 - filled - f.bits;
    out |= shift >= 0 ? v << shift : v >> -shift;
  }
  return uint8_t(out);
}

bool BmpImage::Parse(const uint8_t* data, size_t size) {
  ByteReader file(data, size);
  if (file.U8() != 'B' || file.U8() != 'M') return false;
  file.Skip(8);
  uint32_t offBits = file.LE32();
  uint32_t headerSize = file.LE32();
  if (!file.ok()) return false;

  int64_t width, height;
  uint32_t compression = kRgb, colorsUsed = 0;
  int paletteEntrySize = 4;
  uint32_t masks[3] = {};
  bool haveMasks = false;
  // A second reader starts after the header size, at byte 18. The subtraction cannot wrap because
  // the ok() check above has already covered those 18 bytes.
  ByteReader header(data + kFileHeaderSize + 4, size - kFileHeaderSize - 4);
  if (headerSize == kCoreHeaderSize) {
    // Core headers hold unsigned 16-bit sizes, so such a picture cannot be marked top-down.
    width = header.LE16();
    height = header.LE16();
    header.Skip(2);
    bitCount_ = header.LE16();
    paletteEntrySize = 3;
  } else if (headerSize >= kInfoHeaderSize && headerSize <= size) {
    width = header.LE32s();
    height = header.LE32s();
    header.Skip(2);
    bitCount_ = header.LE16();
    compression = header.LE32();
    header.Skip(4);  // image size: recomputed, often 0
    xPpm_ = header.LE32s();
    yPpm_ = header.LE32s();
    colorsUsed = header.LE32();
    header.Skip(4);
    if (compression == kBitFields || compression == kAlphaBitFields) {
      // Masks follow a 40-byte header, or are part of a longer one.
      for (uint32_t& m : masks) m = header.LE32();
      haveMasks = true;
      // The masks lie between a 40-byte header and what follows, so the header is counted as 52
      // bytes, or 56 with an alpha mask.
      if (headerSize == kInfoHeaderSize) headerSize += 12;
      if (compression == kAlphaBitFields && headerSize == kInfoHeaderSize + 12) headerSize += 4;
    }
  } else {
    return false;
  }
  if (!header.ok() || width <= 0 || height == 0) return false;
  topDown_ = height < 0;
  // The 64-bit type matters here: negating -2147483648 would overflow 32 bits.
  if (topDown_) height = -height;
  width_ = uint32_t(width);
  height_ = uint32_t(height);
  if ((uint64_t(width_) * 24 + 31) / 32 * 4 * height_ > kMaxOutputBytes) return false;

  switch (bitCount_) {
    case 1: case 4: case 8:
      if (haveMasks) return false;
      break;
    case 16: case 24: case 32:
      if (compression != kRgb && !haveMasks) return false;
      break;
    default:
      return false;
  }
  if ((compression == kRle8 && bitCount_ != 8) || (compression == kRle4 && bitCount_ != 4))
    return false;
  if (compression != kRgb && compression != kRle8 && compression != kRle4 && !haveMasks)
    return false;
  // DecodeRle fills its rows from the bottom up, which leaves no meaning for a top-down flag.
  if (topDown_ && (compression == kRle8 || compression == kRle4)) return false;

  // Without masks 16-bit pixels are 5-5-5. The 0x0000FF blue mask also selects the plain copy for
  // 24-bit rows in RowBgr.
  if (!haveMasks) {
    if (bitCount_ == 16) {
      masks[0] = 0x7C00;
      masks[1] = 0x03E0;
      masks[2] = 0x001F;
    } else {
      masks[0] = 0xFF0000;
      masks[1] = 0x00FF00;
      masks[2] = 0x0000FF;
    }
  }
  for (int i = 0; i < 3; ++i) fields_[i] = MakeField(masks[i]);

  if (bitCount_ <= 8) {
    // A count of 0 means a full table, 16 entries at 4 bits. The limit of 256 is the size of
    // palette_, so an 8-bit index from the pixels stays inside it even when the file lists fewer
    // colours.
    uint32_t entries = colorsUsed ? colorsUsed : 1u << bitCount_;
    if (entries > 256) return false;
    uint64_t tableStart = uint64_t(kFileHeaderSize) + headerSize;
    if (tableStart + uint64_t(entries) * paletteEntrySize > size) return false;
    ByteReader table(data + tableStart, size_t(entries) * paletteEntrySize);
    for (uint32_t i = 0; i < entries; ++i) {
      palette_[i].rgbBlue = table.U8();
      palette_[i].rgbGreen = table.U8();
      palette_[i].rgbRed = table.U8();
      if (paletteEntrySize == 4) table.Skip(1);
    }
  }

  if (offBits >= size) return false;
  if (compression == kRle8 || compression == kRle4) return DecodeRle(data + offBits, size - offBits);
  // Rows are padded to 4 bytes: 5 pixels of 24 bits take 15 bytes and a stride of 16.
  stride_ = (uint64_t(width_) * unsigned(bitCount_) + 31) / 32 * 4;
  // The last row need not carry its padding; anything shorter is damaged.
  uint64_t need = stride_ * (height_ - 1) + (uint64_t(width_) * unsigned(bitCount_) + 7) / 8;
  if (offBits + need > size) return false;
  pixels_ = data + offBits;
  return true;
}

// Run-length data expands into one index byte per pixel, bottom-up. Runs
// that overrun a row or the picture are cut; pixels never reached stay
// index 0, as in the system's own decoder.
bool BmpImage::DecodeRle(const uint8_t* data, size_t size) {
  expanded_.assign(size_t(width_) * height_, 0);
  const bool four = bitCount_ == 4;
  uint32_t x = 0, y = 0;
  size_t p = 0;
  // x moves on even when the pixel is dropped, so the rest of an overlong run is cut and does not
  // wrap into the next row.
  auto put = [&](uint8_t index) {
    if (x < width_ && y < height_) expanded_[size_t(y) * width_ + x] = index;
    ++x;
  };
  // Data that stops without an end-of-bitmap code still counts as a picture; only a truncated
  // delta or absolute run fails.
  while (p + 1 < size && y < height_) {
    uint8_t count = data[p], value = data[p + 1];
    p += 2;
    if (count > 0) {
      // In 4-bit data the two halves of the value alternate: count 5 with 0x3A writes 3, 10, 3,
      // 10, 3.
      for (unsigned i = 0; i < count; ++i)
        put(four ? uint8_t(i % 2 ? value & 15 : value >> 4) : value);
    } else if (value == 0) {  // end of line
      x = 0;
      ++y;
    } else if (value == 1) {  // end of bitmap
      break;
    } else if (value == 2) {  // delta
      if (p + 1 >= size) return false;
      x += data[p];
      y += data[p + 1];
      p += 2;
    } else {  // absolute run of `value` pixels, padded to 16 bits
      // Five 4-bit pixels occupy 3 bytes, and the position then advances by 4 to stay on a 16-bit
      // boundary.
      size_t bytes = four ? (value + 1u) / 2 : value;
      if (p + bytes > size) return false;
      for (unsigned i = 0; i < value; ++i)
        put(four ? uint8_t(i % 2 ? data[p + i / 2] & 15 : data[p + i / 2] >> 4) : data[p + i]);
      p += (bytes + 1) & ~size_t(1);
    }
  }
  // From here on the picture is an ordinary 8-bit one without row padding. The palette was loaded
  // under the old depth and its indices still apply.
  bitCount_ = 8;
  stride_ = width_;
  pixels_ = expanded_.data();
  return true;
}

void BmpImage::RowBgr(uint32_t y, uint32_t left, uint32_t count, uint8_t* out) const {
  uint32_t stored = topDown_ ? y : height_ - 1 - y;
  const uint8_t* row = pixels_ + stored * stride_;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t x = left + i;
    uint8_t* q = out + size_t(i) * 3;
    if (bitCount_ <= 8) {
      // The leftmost pixel sits in the highest bits: at 1 bit, x = 10 is bit 5 of byte 1; at 4
      // bits, even x takes the upper half.
      unsigned index;
      if (bitCount_ == 8)
        index = row[x];
      else if (bitCount_ == 4)
        index = x % 2 ? row[x / 2] & 15 : row[x / 2] >> 4;
      else
        index = (row[x / 8] >> (7 - x % 8)) & 1;
      q[0] = palette_[index].rgbBlue;
      q[1] = palette_[index].rgbGreen;
      q[2] = palette_[index].rgbRed;
    } else if (bitCount_ == 24 && fields_[2].mask == 0xFF) {
      // The file already stores blue, green, red, so the bytes are copied as they are.
      std::memcpy(q, row + size_t(x) * 3, 3);
    } else {
      uint32_t v;
      if (bitCount_ == 16)
        v = LoadLE16(row + size_t(x) * 2);
      else if (bitCount_ == 24)
        v = uint32_t(row[3 * x]) | uint32_t(row[3 * x + 1]) << 8 | uint32_t(row[3 * x + 2]) << 16;
      else
        v = LoadLE32(row + size_t(x) * 4);
      // fields_ runs red, green, blue while the output runs blue, green, red, hence the reversed
      // indices.
      q[0] = FieldValue(fields_[2], v);
      q[1] = FieldValue(fields_[1], v);
      q[2] = FieldValue(fields_[0], v);
    }
  }
}

}  // namespace tvx::exporters
