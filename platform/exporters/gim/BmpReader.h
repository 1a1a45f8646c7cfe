// Reads Windows bitmap files for printing: 1, 4 and 8-bit palette images
// (uncompressed or run-length encoded), 16, 24 and 32-bit images (with or
// without bit-field masks), core, info and later headers, bottom-up or
// top-down; every row comes out as 24-bit blue, green, red.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tvx::exporters {

class BmpImage {
 public:
  // Parses a whole file held in memory; false for anything it cannot read
  // safely (short, damaged, compressed in a way it does not know). The bytes
  // must outlive the object.
  bool Parse(const uint8_t* data, size_t size);

  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  int32_t xPelsPerMeter() const { return xPpm_; }
  int32_t yPelsPerMeter() const { return yPpm_; }

  // Pixels [left, left + count) of row y (row 0 at the top) as blue, green,
  // red bytes. The range must lie inside the picture.
  void RowBgr(uint32_t y, uint32_t left, uint32_t count, uint8_t* out) const;

 private:
  struct Field {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
  };
  static Field MakeField(uint32_t mask);
  static uint8_t FieldValue(const Field& f, uint32_t pixel);
  bool DecodeRle(const uint8_t* data, size_t size);

  const uint8_t* pixels_ = nullptr;  // first stored row
  uint64_t stride_ = 0;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  bool topDown_ = false;
  int bitCount_ = 0;
  int32_t xPpm_ = 0;
  int32_t yPpm_ = 0;
  Field fields_[3];  // red, green, blue
  RGBQUAD palette_[256] = {};
  std::vector<uint8_t> expanded_;  // run-length images, one index per pixel
};

}  // namespace tvx::exporters
