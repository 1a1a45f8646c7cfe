/*
 * Turns the raw bytes of BMP and device-bitmap headers into checked layouts, so that a reader
 * knows the sizes of table and pixels beforehand. The two layout readers fill a local copy and
 * assign the output only after the last check, so a failure leaves the caller's layout as it was.
 * For a BMP file, the offset from the file header and the layout from the info header come
 * together in BitmapPixelsFit.
 */
#include "BitmapHeaders.h"

#include <cstdint>

#include "ByteOrder.h"
#include "ImageTypes.h"

namespace {

// The compression codes of the info header.
constexpr uint32_t kUncompressed = 0;
constexpr uint32_t kBitFields = 3;

bool SupportedDepth(uint32_t bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

}  // namespace

bool ReadBitmapInfoHeader(const uint8_t* bytes, BitmapLayout& out) {
  tvx::ByteReader r(bytes, kBitmapInfoHeaderBytes);
  BitmapInfoFields h;
  h.size = r.LE32();
  h.width = r.LE32s();
  h.height = r.LE32s();
  h.planes = r.LE16();
  h.bitCount = r.LE16();
  h.compression = r.LE32();
  h.sizeImage = r.LE32();
  h.xPelsPerMeter = r.LE32s();
  h.yPelsPerMeter = r.LE32s();
  h.clrUsed = r.LE32();
  h.clrImportant = r.LE32();
  // INT32_MIN is refused because negative heights are negated below, and its negation does not fit
  // 32 bits.
  if (!r.ok() || h.size != kBitmapInfoHeaderBytes || h.width <= 0 || h.height == 0 || h.height == INT32_MIN ||
      h.planes != 1 || !SupportedDepth(h.bitCount))
    return false;
  const bool bitFields = h.compression == kBitFields;
  if (h.compression != kUncompressed && !(bitFields && (h.bitCount == 16 || h.bitCount == 32))) return false;
  // A palette bitmap cannot use more colours than its indices reach; a
  // deeper one keeps a table only of at most 256 entries.
  if (h.bitCount <= 8 && h.clrUsed > (1u << h.bitCount)) return false;
  if (h.clrUsed > 256) h.clrUsed = 0;
  // A count of 0 stands for the full palette: 8 bits give 256 entries and a table of 1024 bytes,
  // 24 bits give none.
  const uint32_t colors = h.clrUsed ? h.clrUsed : h.bitCount <= 8 ? 1u << h.bitCount : 0;
  const uint64_t imageBytes = DibImageSize(h.width, h.height < 0 ? -h.height : h.height, h.bitCount);
  if (imageBytes == 0 || imageBytes > kLargestBitmapImage) return false;
  // The computed size replaces the stored one; the limit just checked keeps it within 32 bits.
  h.sizeImage = uint32_t(imageBytes);
  out.header = h;
  out.tableBytes = bitFields ? 12 : 4 * size_t(colors);
  out.imageBytes = imageBytes;
  return true;
}

bool BitmapPixelsFit(uint64_t pixelsAt, const BitmapLayout& layout, uint64_t length) {
  // The offset is compared with the length before the subtraction, which would wrap for an offset
  // past the end.
  return pixelsAt >= kBitmapFileHeaderBytes + kBitmapInfoHeaderBytes + layout.tableBytes && pixelsAt <= length &&
         layout.imageBytes <= length - pixelsAt;
}

bool ReadBitmapFileHeader(const uint8_t* bytes, uint64_t& pixelsAt) {
  if (tvx::LoadLE16(bytes) != 0x4D42) return false;
  pixelsAt = tvx::LoadLE32(bytes + 10);
  return true;
}

bool ReadDeviceBitmapRecord(const uint8_t* record, uint64_t length, DeviceBitmapLayout& out) {
  tvx::ByteReader r(record, kDeviceBitmapRecordBytes);
  r.LE32();  // type
  DeviceBitmapLayout d;
  d.width = r.LE32s();
  d.height = r.LE32s();
  d.widthBytes = r.LE32s();
  d.planes = r.LE16();
  d.bits = r.LE16();
  if (!r.ok() || d.width <= 0 || d.height <= 0 || d.widthBytes <= 0 || d.planes != 1 || !SupportedDepth(d.bits))
    return false;
  // Device bitmaps keep rows in whole 16-bit words; anything else is not a
  // record this program wrote.
  if (uint64_t(d.widthBytes) != (uint64_t(d.width) * d.bits + 15) / 16 * 2) return false;
  d.bytes = uint64_t(d.widthBytes) * uint64_t(d.height);
  // The length is tested against the record size first, so that the subtraction at the end cannot
  // wrap.
  if (length < kDeviceBitmapRecordBytes || d.bytes > kLargestBitmapImage || d.bytes > length - kDeviceBitmapRecordBytes)
    return false;
  out = d;
  return true;
}
