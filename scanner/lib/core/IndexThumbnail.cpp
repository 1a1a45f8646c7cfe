#include "IndexThumbnail.h"

#include <algorithm>
#include <cstring>

namespace tvx::scanlib {
namespace {

constexpr uint32_t kInputStep = 12;   // full-resolution lines between input rows
constexpr uint32_t kOutputStep = 8;   // between thumbnail rows
constexpr uint32_t kChannelOffset = 6;

// The middle of five values without sorting them: the larger of the two
// pairs' smaller values and the smaller of their larger values bound the
// median, and the fifth value falls between, below or above them. Minimums
// and maximums only, so the loop over a row runs without branches.
inline int32_t Median3(int32_t x, int32_t y, int32_t z) {
  return std::max(std::min(x, y), std::min(std::max(x, y), z));
}

inline int32_t Median5(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e) {
  return Median3(e, std::max(std::min(a, b), std::min(c, d)), std::min(std::max(a, b), std::max(c, d)));
}

// Vertical 5-tap median of one plane into another; the two rows at either
// end are copied.
void MedianColumns(const int32_t* in, int32_t* out, uint32_t width, uint32_t rows) {
  for (uint32_t y = 0; y < rows; ++y) {
    const int32_t* row = in + size_t(y) * width;
    int32_t* o = out + size_t(y) * width;
    if (y < 2 || y + 2 >= rows) {
      std::memcpy(o, row, width * sizeof(int32_t));
      continue;
    }
    const int32_t* up2 = row - 2 * size_t(width);
    const int32_t* up1 = row - width;
    const int32_t* down1 = row + width;
    const int32_t* down2 = row + 2 * size_t(width);
    for (uint32_t x = 0; x < width; ++x) o[x] = Median5(up2[x], up1[x], row[x], down1[x], down2[x]);
  }
}

uint16_t Limit(int32_t v) { return uint16_t(std::clamp<int32_t>(v, 0, 65535)); }

}  // namespace

size_t ThumbnailWorkBytes(const ThumbnailShape& s, int channels) {
  return size_t(s.width) * s.outputRows * size_t(channels) * sizeof(uint16_t);
}

size_t ThumbnailTemporaryBytes(const ThumbnailShape& s) {
  return size_t(s.width) * s.outputRows * 4 * sizeof(int32_t);
}

bool BuildIndexThumbnail(const ThumbnailShape& s, int channels, uint16_t* block, uint16_t* work,
                         int32_t* temporary) {
  if (!s.width || !s.inputRows || !s.outputRows) return false;
  const int n = channels == 3 ? 3 : 1;
  const size_t rowSamples = size_t(s.width) * n;
  uint32_t position[3] = {0, kChannelOffset, 2 * kChannelOffset};
  uint32_t input[3] = {0, 0, 0};
  uint32_t y = n == 3 ? kChannelOffset : 0;
  const uint32_t lastInput = s.inputRows - 1;
  for (uint32_t r = 0; r < s.outputRows; ++r) {
    uint16_t* out = work + r * rowSamples;
    for (int c = 0; c < n; ++c) {
      const uint16_t* a = block + size_t(std::min(input[c], lastInput)) * rowSamples + c;
      if (position[c] + kInputStep < s.limit) {
        const uint16_t* b = block + size_t(std::min(input[c] + 1, lastInput)) * rowSamples + c;
        const uint32_t m = y > position[c] ? y - position[c] : 0;
        for (uint32_t x = 0; x < s.width; ++x)
          out[size_t(x) * n + c] =
              uint16_t((m * b[size_t(x) * n] + (kInputStep - m) * a[size_t(x) * n]) / kInputStep);
      } else {
        for (uint32_t x = 0; x < s.width; ++x) out[size_t(x) * n + c] = a[size_t(x) * n];
      }
    }
    y += kOutputStep;
    for (int c = 0; c < n; ++c)
      if (position[c] + kInputStep <= y && position[c] + kInputStep < s.limit) {
        position[c] += kInputStep;
        ++input[c];
      }
  }

  const size_t pixels = size_t(s.width) * s.outputRows;
  if (n == 1) {
    std::memcpy(block, work, pixels * sizeof(uint16_t));
    return true;
  }
  // Luminance and the two chroma differences; the differences go through
  // the median, the luminance stays.
  int32_t* l = temporary;
  int32_t* u = temporary + pixels;
  int32_t* v = temporary + 2 * pixels;
  int32_t* filtered = temporary + 3 * pixels;
  for (size_t p = 0; p < pixels; ++p) {
    const int32_t R = work[p * 3], G = work[p * 3 + 1], B = work[p * 3 + 2];
    l[p] = 3 * R + 6 * G + B;
    u[p] = G - R;
    v[p] = G - B;
  }
  MedianColumns(u, filtered, s.width, s.outputRows);
  std::memcpy(u, filtered, pixels * sizeof(int32_t));
  MedianColumns(v, filtered, s.width, s.outputRows);
  for (size_t p = 0; p < pixels; ++p) {
    const int32_t U = u[p], V = filtered[p];
    block[p * 3] = Limit((l[p] + V - 7 * U) / 10);
    block[p * 3 + 1] = Limit((l[p] + 3 * U + V) / 10);
    block[p * 3 + 2] = Limit((l[p] + 3 * U - 9 * V) / 10);
  }
  return true;
}

}  // namespace tvx::scanlib
