// Fuzzing target: the bitmaps of the main program's cache folder (index
// thumbnails and previews, BMP files) and the device-bitmap records of its
// streams, as a reader checks their headers before it makes a bitmap. An
// accepted header never sends the reader past the file's end: the pixels
// it names are copied here from the input as the reader copies them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "BitmapHeaders.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint64_t pixelsAt = 0;
  if (size >= kBitmapFileHeaderBytes && ReadBitmapFileHeader(data, pixelsAt)) {
    BitmapLayout layout;
    if (size < kBitmapFileHeaderBytes + kBitmapInfoHeaderBytes ||
        !ReadBitmapInfoHeader(data + kBitmapFileHeaderBytes, layout))
      return 0;
    const BitmapInfoFields& h = layout.header;
    Check(h.width > 0 && h.height != 0 && h.planes == 1 && h.clrUsed <= 256);
    Check(layout.tableBytes <= 1024 && layout.imageBytes > 0 && layout.imageBytes <= kLargestBitmapImage);
    Check(h.sizeImage == layout.imageBytes);
    const size_t tableAt = kBitmapFileHeaderBytes + kBitmapInfoHeaderBytes;
    if (layout.tableBytes > size - tableAt || !BitmapPixelsFit(pixelsAt, layout, size)) return 0;
    std::vector<uint8_t> table(1024), pixels(size_t(layout.imageBytes));
    std::memcpy(table.data(), data + tableAt, layout.tableBytes);
    std::memcpy(pixels.data(), data + pixelsAt, pixels.size());
    return 0;
  }
  if (size < kDeviceBitmapRecordBytes) return 0;
  DeviceBitmapLayout d;
  if (!ReadDeviceBitmapRecord(data, size, d)) return 0;
  Check(d.width > 0 && d.height > 0 && d.planes == 1);
  Check(d.bytes == uint64_t(d.widthBytes) * uint64_t(d.height) && d.bytes <= size - kDeviceBitmapRecordBytes);
  std::vector<uint8_t> rows(size_t(d.bytes));
  std::memcpy(rows.data(), data + kDeviceBitmapRecordBytes, rows.size());
  return 0;
}
