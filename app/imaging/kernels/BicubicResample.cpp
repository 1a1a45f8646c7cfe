#include "BicubicResample.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// K(p / 64) x v exactly, truncated toward zero: with a = -7/10 and d =
// p / 64 every weight is a fraction over 10 x 64^3, so the products are
// computed in integers and no rounding of the kernel can move a value.
int32_t WeightTimes(int64_t p, int64_t v) {
  constexpr int64_t d = 64;
  int64_t numerator;
  if (p < 64) numerator = 13 * p * p * p - 23 * p * p * d + 10 * d * d * d;
  else if (p < 128) numerator = -7 * (p * p * p - 5 * p * p * d + 8 * p * d * d - 4 * d * d * d);
  else numerator = 0;
  return int32_t(numerator * v / (10 * d * d * d));
}

}  // namespace

const BicubicRow* BicubicWeightTable() {
  static const std::unique_ptr<BicubicRow[]> table = [] {
    std::unique_ptr<BicubicRow[]> t(new BicubicRow[129]);
    for (int p = 0; p <= 128; ++p)
      for (int v = 0; v < 256; ++v) t[p][v] = WeightTimes(p, v);
    return t;
  }();
  return table.get();
}

void ResampleLineBicubic(const uint8_t* in, int32_t inStep, int32_t n, uint8_t* out, int32_t outStep,
                         int32_t m, int32_t channels, const BicubicOptions& options) {
  if (n <= 0 || m <= 0) return;
  const BicubicRow* w = BicubicWeightTable();
  const int32_t copies = std::min(m / n, m - 1);
  const int64_t span = n == m || !options.evenSourceSpan ? n : n - n % 2;
  const auto at = [&](int64_t i) { return in + std::min<int64_t>(std::max<int64_t>(i, 0), n - 1) * inStep; };
  const auto copy = [&](int32_t i, const uint8_t* from) {
    for (int32_t c = 0; c < channels; ++c) out[ptrdiff_t(i) * outStep + c] = from[c];
  };
  for (int32_t i = 0; i <= copies; ++i) copy(i, in);
  for (int32_t i = copies + 1; i < m - copies - 1; ++i) {
    const int64_t pos = int64_t(i) * span * 64 / m;
    const int64_t x = pos >> 6;
    const int32_t t = int32_t(pos & 63);
    const uint8_t *a = at(x - 1), *b = at(x), *c = at(x + 1), *d = at(x + 2);
    uint8_t* o = out + ptrdiff_t(i) * outStep;
    for (int32_t ch = 0; ch < channels; ++ch) {
      const int32_t v = w[64 + t][a[ch]] + w[t][b[ch]] + w[64 - t][c[ch]] + w[128 - t][d[ch]];
      o[ch] = uint8_t(std::min(std::max(v, 0), 255));
    }
  }
  for (int32_t i = std::max(m - copies - 1, 0); i < m; ++i) copy(i, at(n - 1));
}

bool ResampleBicubic(const PixelBuffer& source, const PixelRect& r, const PixelBuffer& destination,
                     int32_t channels, const BicubicOptions& options) {
  const int32_t rw = r.right - r.left, rh = r.bottom - r.top;
  if (source.IsEmpty() || destination.IsEmpty() || rw <= 0 || rh <= 0 || channels <= 0) return false;
  if (r.left < 0 || r.top < 0 || r.right > source.width || r.bottom > source.height) return false;
  const int32_t dw = destination.width, dh = destination.height;
  // Transposed: for each destination column, its rh samples.
  std::vector<uint8_t> columns(size_t(dw) * rh * channels);
  const int32_t columnStep = rh * channels;
  for (int32_t y = 0; y < rh; ++y)
    ResampleLineBicubic(source.Row(r.top + y) + ptrdiff_t(r.left) * channels, channels, rw,
                        columns.data() + size_t(y) * channels, columnStep, dw, channels, options);
  for (int32_t x = 0; x < dw; ++x)
    ResampleLineBicubic(columns.data() + size_t(x) * columnStep, channels, rh,
                        destination.Row(0) + ptrdiff_t(x) * channels, int32_t(destination.stride), dh, channels,
                        options);
  return true;
}
