// LumoWriteTiffUC. The header goes to the file directly; the caller's buffer
// stages only the pixel rows, so a buffer just above the flush threshold
// (one row plus a margin) works and the header never runs past it.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "ByteOrder.h"
#include "Image/TiffWriter.h"

namespace {

struct TiffFileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

enum : uint16_t { kShort = 3, kLong = 4, kRational = 5 };

void Entry(uint8_t* at, uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
  tvx::StoreBE16(at, tag);
  tvx::StoreBE16(at + 2, type);
  tvx::StoreBE32(at + 4, count);
  if (type == kShort && count == 1) {
    // A SHORT sits in the first two bytes of the value field.
    tvx::StoreBE16(at + 8, static_cast<uint16_t>(value));
    tvx::StoreBE16(at + 10, 0);
  } else {
    tvx::StoreBE32(at + 8, value);
  }
}

void BuildTiffHeader(uint8_t* h, uint32_t width, uint32_t height) {
  std::memset(h, 0, kLumoTiffHeaderBytes);
  h[0] = 'M';
  h[1] = 'M';
  tvx::StoreBE16(h + 2, 42);
  tvx::StoreBE32(h + 4, 8);
  tvx::StoreBE16(h + 8, 12);
  const uint32_t pixelBytes = 3u * width * height;
  struct Field {
    uint16_t tag, type;
    uint32_t count, value;
  };
  const Field fields[12] = {
      {256, kLong, 1, width},       {257, kLong, 1, height},
      {258, kShort, 3, 158},        {259, kShort, 1, 1},
      {262, kShort, 1, 2},          {273, kLong, 1, kLumoTiffHeaderBytes},
      {277, kShort, 1, 3},          {278, kLong, 1, height},
      {279, kLong, 1, pixelBytes},  {282, kRational, 1, 164},
      {283, kRational, 1, 172},     {296, kShort, 1, 1},
  };
  for (int k = 0; k < 12; ++k) {
    Entry(h + 10 + 12 * k, fields[k].tag, fields[k].type, fields[k].count, fields[k].value);
  }
  tvx::StoreBE32(h + 154, 0);
  for (int k = 0; k < 3; ++k) tvx::StoreBE16(h + 158 + 2 * k, 8);
  for (int k = 0; k < 2; ++k) {
    tvx::StoreBE32(h + 164 + 8 * k, 1);
    tvx::StoreBE32(h + 168 + 8 * k, 1);
  }
}

}  // namespace

int32_t LumoWriteTiffUC(const uint8_t* r, const uint8_t* g, const uint8_t* b, int32_t width,
                        int32_t height, const char* name, uint8_t* buf, uint32_t size) {
  const uint32_t w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
  const uint64_t threshold = 3ull * w + 58;
  if (size <= threshold) return 2;

  // The name in a 256-byte area, ".tif" appended when it appears nowhere;
  // a name too long for the area is cut so the suffix still fits.
  char path[256];
  std::snprintf(path, sizeof path, "%s", name);
  if (std::strstr(path, ".tif") == nullptr) {
    const size_t keep = std::min<size_t>(std::strlen(path), sizeof path - 5);
    std::memcpy(path + keep, ".tif", 5);
  }
  std::unique_ptr<std::FILE, TiffFileCloser> file(std::fopen(path, "wb"));
  if (!file) return 1;

  uint8_t header[kLumoTiffHeaderBytes];
  BuildTiffHeader(header, w, h);
  std::fwrite(header, 1, sizeof header, file.get());

  // Rows staged in buf; written out whenever the room left (size - 3 minus
  // what is staged) could not take another row and its margin.
  uint64_t used = 0;
  auto flush = [&] {
    if (used > 0) std::fwrite(buf, 1, static_cast<size_t>(used), file.get());
    used = 0;
  };
  for (uint32_t y = 0; y < h; ++y) {
    const size_t row = static_cast<size_t>(y) * w;
    uint8_t* out = buf + used;
    for (uint32_t x = 0; x < w; ++x) {
      out[3 * x] = r[row + x];
      out[3 * x + 1] = g[row + x];
      out[3 * x + 2] = b[row + x];
    }
    used += 3ull * w;
    if (uint64_t(size) - 3 - used < threshold) flush();
  }
  flush();
  return 0;
}
