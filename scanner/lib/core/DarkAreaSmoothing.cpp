#include "DarkAreaSmoothing.h"

#include <cstring>
#include <iterator>

namespace tvx::scanlib {
namespace {

// By resolution: 5400 and more, 2700 to 5399, 1800 to 2699, 1350 to 1799,
// 675 to 899, and any other resolution below 1350. Every row weighs its
// neighbours alike and the centre more, which is what lets the fast form
// keep one sliding sum per channel.
constexpr SmoothingTaps kTaps[] = {
    {{2, 2, 2, 5, 2, 2, 2}, 17}, {{0, 1, 1, 4, 1, 1, 0}, 8}, {{0, 0, 1, 4, 1, 0, 0}, 6},
    {{0, 1, 1, 3, 1, 1, 0}, 7},  {{0, 0, 1, 1, 1, 0, 0}, 3}, {{0, 0, 1, 2, 1, 0, 0}, 4},
};

constexpr int kReachOfWindow = 3;  // the threshold test looks 3 pixels either side

// The shape of a taps row: neighbours within `reach` weigh `outer`, the
// centre `outer + extra`. The six rows of the table are fixed shapes, so
// that the division by the tap sum is one by a constant; any other taps
// run as a shape of values.
struct Shape {
  int outer, reach, extra, sum;
};

template <int Outer, int Reach, int Extra, int Sum>
struct FixedShape {
  static constexpr int outer = Outer, reach = Reach, extra = Extra, sum = Sum;
};

Shape ShapeOf(const SmoothingTaps& taps) {
  int reach = 0;
  while (reach < 3 && taps.weight[2 - reach] != 0) ++reach;
  const int outer = reach ? taps.weight[2] : 0;
  return Shape{outer, reach, taps.weight[3] - outer, taps.sum};
}

template <typename T, int C>
inline int Above(const T* pixel, uint32_t threshold) {
  int n = 0;
  for (int c = 0; c < C; ++c) n += pixel[c] > threshold;
  return n;
}

// The sliding form: a sum per channel over the neighbours within reach,
// and a count of the samples above the threshold in the seven pixels.
template <typename T, int C, typename S>
void SmoothRow(T* row, const T* s, uint32_t width, uint32_t threshold, const S& shape) {
  constexpr int R = kReachOfWindow;
  int above = 0;
  for (uint32_t x = 0; x < 2 * R + 1; ++x) above += Above<T, C>(s + x * C, threshold);
  uint32_t box[C] = {};
  for (int c = 0; c < C; ++c)
    for (int d = -shape.reach; d <= shape.reach; ++d) box[c] += s[(R + d) * C + c];
  const uint32_t last = width - R - 1;
  for (uint32_t x = R;; ++x) {
    const T* p = s + size_t(x) * C;
    if (above == 0) {
      T* out = row + size_t(x) * C;
      for (int c = 0; c < C; ++c)
        out[c] = T((uint32_t(shape.outer) * box[c] + uint32_t(shape.extra) * p[c]) / uint32_t(shape.sum));
    }
    if (x == last) break;
    above += Above<T, C>(p + (R + 1) * C, threshold) - Above<T, C>(p - R * C, threshold);
    for (int c = 0; c < C; ++c) box[c] += p[(shape.reach + 1) * C + c] - p[-shape.reach * C + c];
  }
}

template <typename T, int C>
using RowSmoother = void (*)(T*, const T*, uint32_t, uint32_t, const Shape&);

template <typename T, int C, int Outer, int Reach, int Extra, int Sum>
void SmoothFixed(T* row, const T* s, uint32_t width, uint32_t threshold, const Shape&) {
  SmoothRow<T, C>(row, s, width, threshold, FixedShape<Outer, Reach, Extra, Sum>{});
}

template <typename T, int C>
void SmoothAnyShape(T* row, const T* s, uint32_t width, uint32_t threshold, const Shape& shape) {
  SmoothRow<T, C>(row, s, width, threshold, shape);
}

template <typename T, int C>
RowSmoother<T, C> SmootherFor(const SmoothingTaps& taps) {
  static const RowSmoother<T, C> kFixed[] = {
      SmoothFixed<T, C, 2, 3, 3, 17>, SmoothFixed<T, C, 1, 2, 3, 8>, SmoothFixed<T, C, 1, 1, 3, 6>,
      SmoothFixed<T, C, 1, 2, 2, 7>,  SmoothFixed<T, C, 1, 1, 0, 3>, SmoothFixed<T, C, 1, 1, 1, 4>,
  };
  static_assert(std::size(kFixed) == std::size(kTaps), "one smoother per taps row");
  for (size_t i = 0; i < std::size(kTaps); ++i)
    if (&taps == &kTaps[i]) return kFixed[i];
  return SmoothAnyShape<T, C>;
}

template <typename T, int C>
void SmoothRows(T* pixels, T* line, uint32_t width, uint32_t rows, uint32_t threshold,
                const SmoothingTaps& taps) {
  const RowSmoother<T, C> smooth = SmootherFor<T, C>(taps);
  const Shape shape = ShapeOf(taps);
  const size_t samples = size_t(width) * C;
  for (uint32_t y = 0; y < rows; ++y, pixels += samples) {
    std::memcpy(line, pixels, samples * sizeof(T));
    smooth(pixels, line, width, threshold, shape);
  }
}

template <typename T>
void SmoothTyped(void* pixels, void* line, uint32_t width, uint32_t rows, int channels,
                 uint32_t threshold, const SmoothingTaps& taps) {
  auto* p = static_cast<T*>(pixels);
  auto* l = static_cast<T*>(line);
  if (channels == 3) SmoothRows<T, 3>(p, l, width, rows, threshold, taps);
  else if (channels == 1) SmoothRows<T, 1>(p, l, width, rows, threshold, taps);
}

}  // namespace

const SmoothingTaps& SmoothingTapsFor(uint16_t resolution) {
  if (resolution >= 5400) return kTaps[0];
  if (resolution >= 2700) return kTaps[1];
  if (resolution >= 1800) return kTaps[2];
  if (resolution >= 1350) return kTaps[3];
  if (resolution >= 675 && resolution < 900) return kTaps[4];
  return kTaps[5];
}

template <typename T>
void SmoothDarkRowReference(T* row, const T* copy, uint32_t width, int channels, uint32_t threshold,
                            const SmoothingTaps& taps) {
  if (width < kSmoothingMinimumWidth) return;
  const int n = channels;
  for (uint32_t x = 3; x + 3 < width; ++x) {
    bool keep = false;
    // The pixel's own samples (for one channel: it and the next two pixels),
    // then every channel of the seven pixels.
    for (int k = 0; k < 3; ++k) keep = keep || copy[size_t(x) * n + k] > threshold;
    for (int d = -3; d <= 3; ++d)
      for (int c = 0; c < n; ++c) keep = keep || copy[(size_t(x) + d) * n + c] > threshold;
    if (keep) continue;
    for (int c = 0; c < n; ++c) {
      uint32_t sum = 0;
      for (int d = -3; d <= 3; ++d) sum += taps.weight[d + 3] * uint32_t(copy[(size_t(x) + d) * n + c]);
      row[size_t(x) * n + c] = T(sum / taps.sum);
    }
  }
}

template void SmoothDarkRowReference<uint8_t>(uint8_t*, const uint8_t*, uint32_t, int, uint32_t,
                                              const SmoothingTaps&);
template void SmoothDarkRowReference<uint16_t>(uint16_t*, const uint16_t*, uint32_t, int, uint32_t,
                                               const SmoothingTaps&);

void SmoothDarkRows(void* pixels, void* line, uint32_t width, uint32_t rows, int channels,
                    int bytesPerSample, uint32_t threshold, const SmoothingTaps& taps) {
  if (width < kSmoothingMinimumWidth) return;
  if (bytesPerSample == 1) SmoothTyped<uint8_t>(pixels, line, width, rows, channels, threshold, taps);
  else SmoothTyped<uint16_t>(pixels, line, width, rows, channels, threshold, taps);
}

}  // namespace tvx::scanlib
