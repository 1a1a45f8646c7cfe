// The headers of the bitmaps the program keeps in its cache folder and
// reads from streams (BMP files, device-bitmap records, packed bitmaps), as
// bytes: what a reader checks of them before it makes anything, with no
// file in between, so the checks are tested and fuzzed on their own.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr size_t kBitmapFileHeaderBytes = 14;
inline constexpr size_t kBitmapInfoHeaderBytes = 40;
inline constexpr size_t kDeviceBitmapRecordBytes = 24;  // BITMAP as 32-bit programs store it
// No bitmap of this program comes near it; a header asking for more is
// damaged.
inline constexpr uint64_t kLargestBitmapImage = uint64_t(1) << 30;

// The 40-byte info header's fields as stored.
struct BitmapInfoFields {
  uint32_t size = 0;
  int32_t width = 0, height = 0;
  uint16_t planes = 0, bitCount = 0;
  uint32_t compression = 0, sizeImage = 0;
  int32_t xPelsPerMeter = 0, yPelsPerMeter = 0;
  uint32_t clrUsed = 0, clrImportant = 0;
};

// An info header a reader can take, and what follows it.
struct BitmapLayout {
  BitmapInfoFields header;  // clrUsed above 256 cleared, sizeImage the image's bytes
  size_t tableBytes = 0;    // colour table, or the three masks of bit fields (at most 1024)
  uint64_t imageBytes = 0;  // at most kLargestBitmapImage
};

// The info header (kBitmapInfoHeaderBytes bytes); false for one this
// program cannot hold or that contradicts itself.
bool ReadBitmapInfoHeader(const uint8_t* bytes, BitmapLayout& out);
// Whether a BMP file of `length` bytes holds the pixels where its file
// header puts them: after the headers and the table, and whole.
bool BitmapPixelsFit(uint64_t pixelsAt, const BitmapLayout& layout, uint64_t length);
// The offset of the pixels in a BMP file's header (kBitmapFileHeaderBytes
// bytes); false when it is not a BMP file header ("BM").
bool ReadBitmapFileHeader(const uint8_t* bytes, uint64_t& pixelsAt);

// A device-bitmap record: the BITMAP fields, then its rows in whole 16-bit
// words.
struct DeviceBitmapLayout {
  int32_t width = 0, height = 0, widthBytes = 0;
  uint32_t planes = 0, bits = 0;
  uint64_t bytes = 0;  // the rows' bytes
};
// The record (kDeviceBitmapRecordBytes bytes) of a stream with `length`
// bytes from its start; false for one this program did not write or whose
// rows the stream does not hold.
bool ReadDeviceBitmapRecord(const uint8_t* record, uint64_t length, DeviceBitmapLayout& out);
