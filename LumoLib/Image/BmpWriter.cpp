// The 24-bit bitmap writers. The file: a 54-byte little-endian header, then
// the rows of the planes in order (the first becomes the first stored row,
// which readers show at the bottom), each pixel blue, green, red, every row
// padded with zero bytes to a length divisible by 4.
#include "Image/BmpWriter.h"

#include <cstring>

#include "ByteOrder.h"

namespace {

uint32_t PaddedRowBytes(uint32_t width) { return (3u * width + 3u) & ~3u; }

void BuildBmpHeader(uint8_t* h, int32_t width, int32_t height) {
  const uint32_t w = static_cast<uint32_t>(width), rows = static_cast<uint32_t>(height);
  std::memset(h, 0, kLumoBmpHeaderBytes);
  h[0] = 'B';
  h[1] = 'M';
  tvx::StoreLE32(h + 2, PaddedRowBytes(w) * rows + kLumoBmpHeaderBytes);  // file size
  tvx::StoreLE32(h + 10, kLumoBmpHeaderBytes);                            // pixel data offset
  tvx::StoreLE32(h + 14, 40);                                             // information header
  tvx::StoreLE32(h + 18, w);
  tvx::StoreLE32(h + 22, rows);  // positive: bottom-up
  tvx::StoreLE16(h + 26, 1);     // planes
  tvx::StoreLE16(h + 28, 24);    // bits per pixel
  // Compression, image size, resolutions and colour counts stay 0.
}

}  // namespace

int32_t LumoWriteBmpUCDirect(const uint8_t* r, const uint8_t* g, const uint8_t* b, int32_t width,
                             int32_t height, std::FILE* file) {
  if (file == nullptr) return 0;
  uint8_t header[kLumoBmpHeaderBytes];
  BuildBmpHeader(header, width, height);
  std::fwrite(header, 1, sizeof header, file);
  if (width <= 0 || height <= 0) return 0;
  const uint32_t w = static_cast<uint32_t>(width), rows = static_cast<uint32_t>(height);
  const uint8_t pad[3] = {0, 0, 0};
  const size_t padBytes = PaddedRowBytes(w) - 3u * w;
  // 64 pixels staged at a time, so the stream sees few, large writes.
  uint8_t staged[192];
  for (uint32_t y = 0; y < rows; ++y) {
    const size_t row = static_cast<size_t>(y) * w;
    size_t used = 0;
    for (uint32_t x = 0; x < w; ++x) {
      staged[used] = b[row + x];
      staged[used + 1] = g[row + x];
      staged[used + 2] = r[row + x];
      used += 3;
      if (used == sizeof staged) {
        std::fwrite(staged, 1, used, file);
        used = 0;
      }
    }
    if (used > 0) std::fwrite(staged, 1, used, file);
    if (padBytes > 0) std::fwrite(pad, 1, padBytes, file);
  }
  return 0;
}

int32_t LumoWriteBmpUC(const uint8_t* r, const uint8_t* g, const uint8_t* b, int32_t width,
                       int32_t height, std::FILE* file, uint8_t* buf, uint32_t size) {
  const uint32_t w = static_cast<uint32_t>(width), rows = static_cast<uint32_t>(height);
  // A buffer that cannot take one row and its margin goes unbuffered.
  const uint64_t threshold = 3ull * w + 58;
  if (size <= threshold) return LumoWriteBmpUCDirect(r, g, b, width, height, file);
  if (file == nullptr) return 1;

  // The header and the rows staged in buf, written out whenever the room left
  // (size - 3 minus what is staged) could not take another row and its
  // margin. The threshold keeps every append inside buf: the header (54
  // bytes) fits in any buffer above it, and a padded row needs at most
  // 3 x width + 3 of the room that the test guarantees.
  uint64_t used = 0;
  auto flushIfFull = [&] {
    if (uint64_t(size) - 3 - used < threshold) {
      std::fwrite(buf, 1, static_cast<size_t>(used), file);
      used = 0;
    }
  };
  BuildBmpHeader(buf, width, height);
  used = kLumoBmpHeaderBytes;
  flushIfFull();
  const uint32_t padded = PaddedRowBytes(w);
  for (uint32_t y = 0; y < rows; ++y) {
    const size_t row = static_cast<size_t>(y) * w;
    uint8_t* out = buf + used;
    for (uint32_t x = 0; x < w; ++x) {
      out[3 * x] = b[row + x];
      out[3 * x + 1] = g[row + x];
      out[3 * x + 2] = r[row + x];
    }
    // The pad bytes carry no meaning; zeros keep stale buffer contents out
    // of the file.
    for (uint32_t k = 3 * w; k < padded; ++k) out[k] = 0;
    used += padded;
    flushIfFull();
  }
  if (used > 0) std::fwrite(buf, 1, static_cast<size_t>(used), file);
  return 0;
}
