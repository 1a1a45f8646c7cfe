// Scalar convolution kernels. Every output's sum is formed in double
// precision and rounded once to a float when it is stored.
#include "Convolution/Convolution.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "LumoChecks.h"

using lumo::CombinedFlags;
using lumo::Enter;
using lumo::Require;
using lumo::RequireAligned;
using lumo::Unchecked;

namespace {

#define SOURCE(name) LUMO_SOURCE(Convolution, name)

// Alignment checks of a kernel with a flags word, skipped when unchecked.
inline size_t At(int32_t row, int32_t width, int32_t x) {
  return static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(x);
}

// The edge rules of the seven- and nine-tap filters, chosen by a whole
// value: 0 replicate, 1 mirror, anything else wrap.
enum class EdgeRule { kReplicate, kMirror, kWrap };

inline EdgeRule RuleOf(uint32_t value) {
  return value == 0 ? EdgeRule::kReplicate : value == 1 ? EdgeRule::kMirror : EdgeRule::kWrap;
}

// Position m of a line of `length` samples, brought into the line. The length
// conditions of the kernels keep m within one window's reach of an end, so one
// reflection or one turn suffices.
inline int32_t MapPosition(int32_t m, int32_t length, EdgeRule rule) {
  if (m >= 0 && m < length) return m;
  switch (rule) {
    case EdgeRule::kReplicate:
      return m < 0 ? 0 : length - 1;
    case EdgeRule::kMirror:
      return m < 0 ? -m : 2 * (length - 1) - m;
    case EdgeRule::kWrap:
    default:
      return m < 0 ? m + length : m - length;
  }
}

// One line of `length` samples through a centred filter of Taps taps under an
// edge rule; sample(m) reads position m, store(i, v) writes output i. Outputs
// whose window reaches past an end first add up the weights that meet the same
// sample, then weigh each sample once, in ascending order of position; the
// others take the taps directly.
template <int Taps, class Sample, class Store>
void FilterLine(const float* k, int32_t length, EdgeRule rule, Sample sample, Store store) {
  constexpr int32_t c = Taps / 2;
  for (int32_t i = 0; i < length; ++i) {
    double sum = 0.0;
    if (i >= c && i < length - c) {
      for (int32_t t = 0; t < Taps; ++t) sum += double(k[t]) * sample(i + t - c);
    } else {
      int32_t pos[Taps];
      double weight[Taps];
      int count = 0;
      for (int32_t t = 0; t < Taps; ++t) {
        const int32_t m = MapPosition(i + t - c, length, rule);
        int j = 0;
        while (j < count && pos[j] != m) ++j;
        if (j == count) {
          pos[count] = m;
          weight[count] = 0.0;
          ++count;
        }
        weight[j] += k[t];
      }
      for (int a = 1; a < count; ++a) {  // ascending positions
        for (int b = a; b > 0 && pos[b - 1] > pos[b]; --b) {
          std::swap(pos[b - 1], pos[b]);
          std::swap(weight[b - 1], weight[b]);
        }
      }
      for (int j = 0; j < count; ++j) sum += weight[j] * sample(pos[j]);
    }
    store(i, sum);
  }
}

template <int Taps>
void RowFilter(const float* src, float* dest, const float* k, int32_t srclength, uint32_t flags,
               const char* source, const char* condition) {
  // The edge rule is the combined flags word as a whole, so the unchecked
  // bit alone also selects the wrap rule.
  const uint32_t combined = CombinedFlags(flags);
  if (!Unchecked(combined)) {
    RequireAligned(source, {{src, "src"}, {dest, "dest"}});
  }
  Require(srclength >= Taps - 1, condition, source);
  FilterLine<Taps>(
      k, srclength, RuleOf(combined), [src](int32_t m) { return double(src[m]); },
      [dest](int32_t i, double v) { dest[i] = static_cast<float>(v); });
}

template <int Taps>
void StackFilter(const float* const* src, float* const* dest, const float* k, int32_t ncols,
                 int32_t n, int32_t mode, const char* source, const char* condition) {
  Require(ncols >= Taps - 1, condition, source);
  for (int32_t i = 0; i < ncols; ++i) {
    RequireAligned(src[i], "src[i]", source);
    RequireAligned(dest[i], "dest[i]", source);
  }
  const EdgeRule rule = RuleOf(static_cast<uint32_t>(mode));
  // Element by element: the whole column e across the rows, then e + 1.
  for (int32_t e = 0; e < n; ++e) {
    FilterLine<Taps>(
        k, ncols, rule, [src, e](int32_t m) { return double(src[m][e]); },
        [dest, e](int32_t r, double v) { dest[r][e] = static_cast<float>(v); });
  }
}

// The taps t of a zero-padded centred filter whose input position i + t - c
// lies in 0 .. length - 1.
struct TapRange {
  int32_t first, last;
};
inline TapRange InsideTaps(int32_t i, int32_t c, int32_t taps, int32_t length) {
  return {std::max(0, c - i), std::min(taps - 1, length - 1 - i + c)};
}

}  // namespace

void LumoConv2Scalar(const float* p, float a, float b, float* d, int32_t n, uint32_t flags) {
  Enter(flags, SOURCE(Conv2), {{p, "p"}, {d, "d"}});
  double previous = 0.0;  // p[-1]
  for (int32_t i = 0; i < n; ++i) {
    d[i] = static_cast<float>(double(a) * previous + double(b) * p[i]);
    previous = p[i];
  }
}

void Lumofir2x2(const float* p, const float* k, float* d, int32_t n, uint32_t flags) {
  Enter(flags, SOURCE(fir2x2), {{p, "p"}, {d, "d"}});
  if (n < 1) return;
  for (int32_t i = 0; i < n - 1; ++i) {
    d[i] = static_cast<float>(double(k[0]) * p[i] + double(k[1]) * p[i + 1]);
  }
  d[n - 1] = static_cast<float>(double(k[0]) * p[n - 1]);  // p[n] counts as 0
}

void Lumofir2x(const float* p, const float* k, const float* q, float* d, int32_t n,
               uint32_t flags) {
  Enter(flags, SOURCE(fir2x), {{p, "p"}, {q, "q"}, {d, "d"}});
  if (n < 1) return;
  for (int32_t i = 0; i < n - 1; ++i) {
    d[i] = static_cast<float>(double(k[0]) * p[i] + double(k[1]) * p[i + 1] + q[i]);
  }
  d[n - 1] = static_cast<float>(double(k[0]) * p[n - 1] + q[n - 1]);
}

void LumoConv5Dec2(const float* p, const float* k, float* d, int32_t n, uint32_t flags) {
  Enter(flags, SOURCE(Conv5Dec2), {{p, "p"}, {k, "k"}, {d, "d"}});
  // Output j is centred on input 2j; taps past either end are left out.
  const int32_t outputs = n > 0 ? (n + 1) / 2 : 0;
  for (int32_t j = 0; j < outputs; ++j) {
    const TapRange taps = InsideTaps(2 * j, 2, 5, n);
    double sum = 0.0;
    for (int32_t t = taps.first; t <= taps.last; ++t) sum += double(k[t]) * p[2 * j + t - 2];
    d[j] = static_cast<float>(sum);
  }
}

void LumoWindowSum(const float* in, float* out, int32_t n, int32_t w, uint32_t flags) {
  Enter(flags, SOURCE(WindowSum), {{in, "in"}, {out, "out"}});
  if (w < 1) return;  // no window: nothing to sum, and in[-1] is not ours
  // A running sum, never summed afresh: two additions per output whatever w.
  double acc = 0.0;
  for (int32_t i = 0; i < w - 1; ++i) acc += in[i];
  for (int32_t i = 0; i < n; ++i) {
    const double entering = in[i + w - 1];
    out[i] = static_cast<float>(acc + entering);
    acc = acc + entering - in[i];
  }
}

void LumoConv1x7(const float* src, float* dest, const float* k, int32_t srclength, uint32_t flags) {
  RowFilter<7>(src, dest, k, srclength, flags, SOURCE(Conv1x7), "srclength >= 6");
}

void LumoConv1x9(const float* src, float* dest, const float* k, int32_t srclength, uint32_t flags) {
  RowFilter<9>(src, dest, k, srclength, flags, SOURCE(Conv1x9), "srclength >= 8");
}

void LumoConv7x1(const float* const* src, float* const* dest, const float* k, int32_t ncols,
                 int32_t n, int32_t mode) {
  StackFilter<7>(src, dest, k, ncols, n, mode, SOURCE(Conv7x1), "ncols >= 6");
}

void LumoConv9x1(const float* const* src, float* const* dest, const float* k, int32_t ncols,
                 int32_t n, int32_t mode) {
  StackFilter<9>(src, dest, k, ncols, n, mode, SOURCE(Conv9x1), "ncols >= 8");
}

void LumoConv1x19(const float* p, float* d, const float* k, int32_t n, uint32_t flags) {
  Enter(flags, SOURCE(Conv1x19), {{p, "p"}, {d, "d"}});
  Require(n >= 19, "n >= 19", SOURCE(Conv1x19));
  for (int32_t i = 0; i < n; ++i) {
    const TapRange taps = InsideTaps(i, 9, 19, n);
    double sum = 0.0;
    for (int32_t t = taps.first; t <= taps.last; ++t) sum += double(k[t]) * p[i + t - 9];
    d[i] = static_cast<float>(sum);
  }
}

void LumoConv1x19xN(const float* p, int32_t width, int32_t height, float* d, const float* k,
                    uint32_t flags) {
  Enter(flags, SOURCE(Conv1x19xN), {{p, "p"}, {d, "d"}});
  // Every row through the table with flags 0, so each row start meets the
  // row kernel's alignment check and the width its length condition.
  const auto row = LumoKernel<kLumoSlotConv1x19>();
  for (int32_t y = 0; y < height; ++y) {
    row(p + At(y, width, 0), d + At(y, width, 0), k, width, 0);
  }
}

void LumoConv19x1xN(const float* p, int32_t w, int32_t cols, float* d, const float* k,
                    uint32_t flags) {
  Enter(flags, SOURCE(Conv19x1xN), {{p, "p"}, {d, "d"}});
  Require(w >= 19, "w >= 19", SOURCE(Conv19x1xN));
  for (int32_t r = 0; r < w; ++r) {
    const TapRange taps = InsideTaps(r, 9, 19, w);
    for (int32_t c = 0; c < cols; ++c) {
      double sum = 0.0;
      for (int32_t t = taps.first; t <= taps.last; ++t) {
        sum += double(k[t]) * p[At(r + t - 9, cols, c)];
      }
      d[At(r, cols, c)] = static_cast<float>(sum);
    }
  }
}

// The n-tap filters count samples outside the image as 0 and still add their
// taps times 0, so a tap that is infinite or not a number spoils the outputs
// near the edge, as it does in the middle.
void LumoConvnx1(const float* p, int32_t width, int32_t height, const float* ker, int32_t n,
                 float* d, uint32_t flags) {
  Enter(flags, SOURCE(Convnx1), {{d, "d"}, {p, "p"}});
  const int32_t c = (n - 1) / 2;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      double sum = 0.0;
      for (int32_t t = 0; t < n; ++t) {
        const int32_t m = y + t - c;
        const double sample = m >= 0 && m < height ? double(p[At(m, width, x)]) : 0.0;
        sum += double(ker[t]) * sample;
      }
      d[At(y, width, x)] = static_cast<float>(sum);
    }
  }
}

void LumoConv1xn(const float* p, int32_t width, int32_t height, const float* ker, int32_t n,
                 float* d, uint32_t flags) {
  Enter(flags, SOURCE(Conv1xn), {{ker, "ker"}, {d, "d"}, {p, "p"}});
  const int32_t c = (n - 1) / 2;
  for (int32_t y = 0; y < height; ++y) {
    const float* row = p + At(y, width, 0);
    for (int32_t x = 0; x < width; ++x) {
      double sum = 0.0;
      for (int32_t t = 0; t < n; ++t) {
        const int32_t m = x + t - c;
        const double sample = m >= 0 && m < width ? double(row[m]) : 0.0;
        sum += double(ker[t]) * sample;
      }
      d[At(y, width, x)] = static_cast<float>(sum);
    }
  }
}

void LumoConv5Sep(const float* pImage, const float* k, float* pDest, int32_t width, int32_t height,
                  uint32_t flags) {
  Enter(flags, SOURCE(Conv5Sep), {{pImage, "pImage"}, {pDest, "pDest"}});
  // Rows, from pImage into pDest, with zero padding.
  for (int32_t y = 0; y < height; ++y) {
    const float* in = pImage + At(y, width, 0);
    float* out = pDest + At(y, width, 0);
    for (int32_t x = 0; x < width; ++x) {
      const TapRange taps = InsideTaps(x, 2, 5, width);
      double sum = 0.0;
      for (int32_t t = taps.first; t <= taps.last; ++t) sum += double(k[t]) * in[x + t - 2];
      out[x] = static_cast<float>(sum);
    }
  }
  // Columns, in place: each column's five-row window is held in locals and
  // read two rows ahead of the row being written, so no scratch is needed.
  for (int32_t x = 0; x < width; ++x) {
    auto original = [&](int32_t y) { return y < height ? double(pDest[At(y, width, x)]) : 0.0; };
    double window[5] = {0.0, 0.0, original(0), original(1), original(2)};
    for (int32_t y = 0; y < height; ++y) {
      double sum = 0.0;
      for (int t = 0; t < 5; ++t) sum += double(k[t]) * window[t];
      pDest[At(y, width, x)] = static_cast<float>(sum);
      for (int t = 0; t < 4; ++t) window[t] = window[t + 1];
      window[4] = original(y + 3);
    }
  }
}

void LumoMean5x5(const float* pIn, int32_t width, int32_t height, float* pOut, uint32_t flags) {
  Enter(flags, SOURCE(Mean5x5), {{pIn, "pIn"}, {pOut, "pOut"}});
  if (width <= 4 || height <= 4) {
    if (width > 0 && height > 0) std::memcpy(pOut, pIn, At(height, width, 0) * sizeof(float));
    return;
  }
  // The 32-bit float nearest 1/25.
  const double scale = static_cast<float>(0.04);
  std::memcpy(pOut, pIn, At(2, width, 0) * sizeof(float));
  for (int32_t y = 2; y < height - 2; ++y) {
    const size_t row = At(y, width, 0);
    pOut[row] = pIn[row];
    pOut[row + 1] = pIn[row + 1];
    for (int32_t x = 2; x < width - 2; ++x) {
      double sum = 0.0;
      for (int32_t j = -2; j <= 2; ++j) {
        const float* line = pIn + At(y + j, width, x);
        for (int32_t i = -2; i <= 2; ++i) sum += line[i];
      }
      pOut[row + x] = static_cast<float>(sum * scale);
    }
    pOut[row + width - 2] = pIn[row + width - 2];
    pOut[row + width - 1] = pIn[row + width - 1];
  }
  const size_t tail = At(height - 2, width, 0);
  std::memcpy(pOut + tail, pIn + tail, At(2, width, 0) * sizeof(float));
}

void Lumo2DConv3x3(const float* src, int32_t width, int32_t height, float* dest, const float* k,
                   uint32_t flags) {
  Enter(flags, SOURCE(2DConv3x3), {{src, "src"}, {dest, "dest"}});
  // Missing neighbours at the border repeat the nearest edge pixel.
  auto clampTo = [](int32_t v, int32_t size) { return v < 0 ? 0 : v >= size ? size - 1 : v; };
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      double sum = 0.0;
      for (int32_t j = 0; j < 3; ++j) {
        const float* line = src + At(clampTo(y + j - 1, height), width, 0);
        for (int32_t i = 0; i < 3; ++i)
          sum += double(k[3 * j + i]) * line[clampTo(x + i - 1, width)];
      }
      dest[At(y, width, x)] = static_cast<float>(sum);
    }
  }
}

#undef SOURCE
