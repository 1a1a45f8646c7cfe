#include "BicubicResample.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// K(p / 64) x v exactly, truncated toward zero: with a = -7/10 and d =
// p / 64 every weight is a fraction over 10 x 64^3, so the products are
// computed in integers and no rounding of the kernel can move a value.
constexpr int64_t kWeightDenominator = 10 * 64 * 64 * 64;

int64_t WeightNumerator(int64_t p) {
  constexpr int64_t d = 64;
  if (p < 64) return 13 * p * p * p - 23 * p * p * d + 10 * d * d * d;
  if (p < 128) return -7 * (p * p * p - 5 * p * p * d + 8 * p * d * d - 4 * d * d * d);
  return 0;
}

// The interpolation of one line, for either sample size; `Taps` sums the
// four weighted taps of one channel at fraction t.
template <typename Sample, int32_t kMax, typename Taps>
void ResampleLine(const Sample* in, int32_t inStep, int32_t n, Sample* out, int32_t outStep, int32_t m,
                  int32_t channels, const BicubicOptions& options, const Taps& taps) {
  if (n <= 0 || m <= 0) return;
  const int32_t copies = std::min(m / n, m - 1);
  // Taps past either end repeat the end pixel. Near the end of an
  // enlargement u + 1 and u + 2 reach inputs n and n + 1.
  const auto at = [&](int64_t i) { return in + std::min<int64_t>(std::max<int64_t>(i, 0), n - 1) * inStep; };
  const auto copy = [&](int32_t i, const Sample* from) {
    for (int32_t c = 0; c < channels; ++c) out[ptrdiff_t(i) * outStep + c] = from[c];
  };
  for (int32_t i = 0; i <= copies; ++i) copy(i, in);
  for (int32_t i = copies + 1; i < m - copies - 1; ++i) {
    const int64_t pos = BicubicSamplePosition(i, n, m, options);
    const int64_t x = pos >> 6;
    const int32_t t = int32_t(pos & 63);
    const Sample *a = at(x - 1), *b = at(x), *c = at(x + 1), *d = at(x + 2);
    Sample* o = out + ptrdiff_t(i) * outStep;
    for (int32_t ch = 0; ch < channels; ++ch) {
      const int64_t v = taps(t, a[ch], b[ch], c[ch], d[ch]);
      o[ch] = Sample(std::min<int64_t>(std::max<int64_t>(v, 0), kMax));
    }
  }
  for (int32_t i = std::max(m - copies - 1, 0); i < m; ++i) copy(i, at(n - 1));
}

template <typename Sample, typename Line>
bool ResampleSeparable(const PixelBuffer& source, const PixelRect& r, const PixelBuffer& destination,
                       int32_t channels, const Line& line) {
  const int32_t rw = r.right - r.left, rh = r.bottom - r.top;
  if (source.IsEmpty() || destination.IsEmpty() || rw <= 0 || rh <= 0 || channels <= 0) return false;
  if (r.left < 0 || r.top < 0 || r.right > source.width || r.bottom > source.height) return false;
  const int32_t dw = destination.width, dh = destination.height;
  const auto row = [](const PixelBuffer& b, int32_t y) { return reinterpret_cast<Sample*>(b.Row(y)); };
  const int32_t destinationStep = int32_t(destination.stride / ptrdiff_t(sizeof(Sample)));
  // Across every rectangle row into a work image of dw x rh pixels, then
  // down: a whole work row is one "pixel" of dw x channels samples, so the
  // vertical pass reads and writes whole rows instead of striding down
  // each column (the same sums, column by column, in a cache-friendly
  // order).
  const int32_t workRow = dw * channels;
  std::vector<Sample> work(size_t(workRow) * rh);
  for (int32_t y = 0; y < rh; ++y)
    line(row(source, r.top + y) + ptrdiff_t(r.left) * channels, channels, rw, work.data() + size_t(y) * workRow,
         channels, dw, channels);
  line(work.data(), workRow, rh, row(destination, 0), destinationStep, dh, workRow);
  return true;
}

}  // namespace

int64_t BicubicSamplePosition(int32_t i, int32_t n, int32_t m, const BicubicOptions& options) {
  const int64_t span = n == m || !options.evenSourceSpan ? n : n - n % 2;
  // In 64 bits: i x n x 64 passes 2^31 from about 8,000 x 4,000 pixels.
  return int64_t(i) * span * 64 / m;
}

int32_t BicubicWeightTimes(int32_t p, int32_t v) {
  return int32_t(WeightNumerator(p) * v / kWeightDenominator);
}

const BicubicRow* BicubicWeightTable() {
  static const std::unique_ptr<BicubicRow[]> table = [] {
    std::unique_ptr<BicubicRow[]> t(new BicubicRow[129]);
    for (int p = 0; p <= 128; ++p)
      for (int v = 0; v < 256; ++v) t[p][v] = BicubicWeightTimes(p, v);
    return t;
  }();
  return table.get();
}

void ResampleLineBicubic(const uint8_t* in, int32_t inStep, int32_t n, uint8_t* out, int32_t outStep,
                         int32_t m, int32_t channels, const BicubicOptions& options) {
  const BicubicRow* w = BicubicWeightTable();
  ResampleLine<uint8_t, 255>(in, inStep, n, out, outStep, m, channels, options,
                             [w](int32_t t, uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
                               return int64_t(w[64 + t][a] + w[t][b] + w[64 - t][c] + w[128 - t][d]);
                             });
}

void ResampleLineBicubic16(const uint16_t* in, int32_t inStep, int32_t n, uint16_t* out, int32_t outStep,
                           int32_t m, int32_t channels, const BicubicOptions& options) {
  ResampleLine<uint16_t, 65535>(in, inStep, n, out, outStep, m, channels, options,
                                [](int32_t t, uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
                                  return int64_t(BicubicWeightTimes(64 + t, a)) + BicubicWeightTimes(t, b) +
                                         BicubicWeightTimes(64 - t, c) + BicubicWeightTimes(128 - t, d);
                                });
}

bool ResampleBicubic(const PixelBuffer& source, const PixelRect& r, const PixelBuffer& destination,
                     int32_t channels, const BicubicOptions& options) {
  return ResampleSeparable<uint8_t>(
      source, r, destination, channels,
      [&](const uint8_t* in, int32_t inStep, int32_t n, uint8_t* out, int32_t outStep, int32_t m, int32_t samples) {
        ResampleLineBicubic(in, inStep, n, out, outStep, m, samples, options);
      });
}

bool ResampleBicubic16(const PixelBuffer& source, const PixelRect& r, const PixelBuffer& destination,
                       int32_t channels, const BicubicOptions& options) {
  return ResampleSeparable<uint16_t>(
      source, r, destination, channels,
      [&](const uint16_t* in, int32_t inStep, int32_t n, uint16_t* out, int32_t outStep, int32_t m,
          int32_t samples) {
        ResampleLineBicubic16(in, inStep, n, out, outStep, m, samples, options);
      });
}
