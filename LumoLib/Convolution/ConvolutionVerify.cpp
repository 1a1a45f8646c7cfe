// Self-verification routines of the convolution kernels: stored examples
// with known answers, no random values.
#include <cmath>
#include <cstdio>
#include <new>

#include "Convolution/Convolution.h"
#include "LogMessage.h"
#include "LumoKernelTable.h"
#include "LumoVerify.h"

namespace {

// Exact agreement over the first `count` elements.
int32_t Exactly(const float* expected, const float* result, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    if (result[i] != expected[i]) return 1;
  }
  return 0;
}

template <size_t N>
void Load(float* d, const float (&values)[N]) {
  for (size_t i = 0; i < N; ++i) d[i] = values[i];
}

// Two values agree when both are 0, or they differ by less than 1e-4 of
// the sum of their magnitudes, or by less than 1e-4.
bool Close(double a, double b) {
  if (a == 0.0 && b == 0.0) return true;
  const double diff = std::fabs(a - b);
  return diff < 1e-4 * (std::fabs(a) + std::fabs(b)) || diff < 1e-4;
}

// The binomial weights C(18, t) / 2^18: exact in floats, summing to 1.
void Binomial19(float* k) {
  double c = 1.0;
  for (int t = 0; t < 19; ++t) {
    k[t] = static_cast<float>(c / 262144.0);
    c = c * (18 - t) / (t + 1);
  }
}

// Elements whose value is not 3 times the weights that fall inside a zero-
// padded line of `length` (1e-6 apart); the stride steps between the
// elements of one line, `lines` lines side by side.
int32_t CountOff19(const float* result, const float* k, int32_t length, int32_t lines,
                   int32_t stride) {
  int32_t off = 0;
  for (int32_t i = 0; i < length; ++i) {
    double inside = 0.0;
    for (int32_t t = 0; t < 19; ++t) {
      const int32_t m = i + t - 9;
      if (m >= 0 && m < length) inside += k[t];
    }
    for (int32_t line = 0; line < lines; ++line) {
      const float v = result[static_cast<size_t>(i) * stride + line];
      if (std::fabs(double(v) - 3.0 * inside) > 1e-6) ++off;
    }
  }
  return off;
}

// The three cases of the n-tap filters: a signal, its weights, the answer.
struct NTapCase {
  int32_t length;
  float signal[13];
  int32_t taps;
  float ker[6];
  float answer[13];
  const char* title;
  const char* valueLine;
};
const NTapCase kNTapCases[3] = {
    {13,
     {1, 2, 4, 5, 4, 2, 1, 2, 4, 5, 4, 2, 1},
     5,
     {0.1f, 0.2f, 0.4f, 0.2f, 0.1f},
     {1.2f, 2.3f, 3.5f, 4, 3.5f, 2.5f, 2, 2.5f, 3.5f, 4, 3.5f, 2.3f, 1.2f},
     "Test 1. \n",
     " d is %g and test is %g \n"},
    {13,
     {1, 2, 4, 5, 4, 2, 1, 2, 4, 5, 4, 2, 1},
     6,
     {0.1f, 0.2f, 0.4f, 0.5f, 0.2f, 0.1f},
     {2.7f, 4.4f, 5.6f, 5.5f, 4.4f, 3.4f, 3.5f, 4.6f, 5.6f, 5.5f, 4.2f, 2.6f, 1.2f},
     "Test 2.\n",
     " d is %g and test is %g \n"},
    {12,
     {-3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8},
     5,
     {0.1f, 0.2f, 0.4f, 0.2f, 0.1f},
     {-1.7f, -1.6f, -1, 0, 1, 2, 3, 4, 5, 6, 6.1f, 5.2f},
     "Test 3. \n",
     " d is %g and test is %g\n"},
};

// Runs the three cases with the signal along `lines` lines: down the
// columns (the signal's position is the row) or along the rows.
template <int Slot>
int32_t VerifyNTap(float* source, float* result, float* weights, float* expected, int32_t N,
                   uint32_t flags, bool downColumns) {
  int32_t lines = N / 13;
  if (lines > 5) lines = 5;
  if (lines < 1) return 0;
  for (const NTapCase& c : kNTapCases) {
    const int32_t width = downColumns ? lines : c.length;
    const int32_t height = downColumns ? c.length : lines;
    for (int32_t line = 0; line < lines; ++line) {
      for (int32_t pos = 0; pos < c.length; ++pos) {
        const size_t at = downColumns ? static_cast<size_t>(pos) * width + line
                                      : static_cast<size_t>(line) * width + pos;
        source[at] = c.signal[pos];
        expected[at] = c.answer[pos];
      }
    }
    for (int32_t t = 0; t < c.taps; ++t) weights[t] = c.ker[t];
    LumoKernel<Slot>()(source, width, height, weights, c.taps, result, flags);
    for (int32_t line = 0; line < lines; ++line) {
      for (int32_t pos = 0; pos < c.length; ++pos) {
        const size_t at = downColumns ? static_cast<size_t>(pos) * width + line
                                      : static_cast<size_t>(line) * width + pos;
        if (std::fabs(double(result[at]) - expected[at]) > 1e-6) {
          LogMessage(0, "%s", c.title);
          LogMessage(0, c.valueLine, double(result[at]), double(expected[at]));
          LogMessage(0, " input p is %g, \n", double(source[at]));
          LogMessage(0, "  iscan is %d and ipix is %d \n", line, pos);
          return 1;
        }
      }
    }
  }
  return 0;
}

// The scalar seven- or nine-tap row filter on a row of ones: every output
// is the sum of the weights 1 .. taps whatever the edge rule.
template <int Taps>
int32_t VerifyRowFilter(LumoRowFilterFn kernel, float* source, float* result, int32_t N,
                        uint32_t flags) {
  if (N <= Taps) return 0;
  float k[Taps];
  for (int t = 0; t < Taps; ++t) k[t] = static_cast<float>(t + 1);
  const double total = Taps * (Taps + 1) / 2;
  for (int32_t i = 0; i < N; ++i) source[i] = 1.0f;
  kernel(source, result, k, N, flags);
  for (int32_t i = 0; i < N; ++i) {
    if (std::fabs(result[i] - total) > 1e-4) {
      LogMessage(0, "element %d should be %g but instead it's %g\n", i, total, double(result[i]));
      return 1;
    }
  }
  return 0;
}

// The scalar stack filter on rows whose first `used` floats are ones.
template <int Taps>
int32_t VerifyStack(LumoStackFilterFn kernel, const float* const* src, float* const* dest,
                    const float* k, int32_t rows, int32_t used, int32_t mode) {
  const double total = Taps * (Taps + 1) / 2;
  kernel(src, dest, k, rows, used, mode);
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t e = 0; e < used; ++e) {
      if (std::fabs(dest[r][e] - total) > 1e-4) {
        LogMessage(0, "element %d, %d should be %g but instead it's %g\n", r, e, total,
                   double(dest[r][e]));
        return 1;
      }
    }
  }
  return 0;
}

}  // namespace

int32_t LumoVerifyConv2(float* source, float* result, int32_t n) {
  // Runs of the Fibonacci numbers 1, 1, 2, ..., 2178309, restarted every 32
  // elements: every value and every difference of two stays an integer below
  // 2^24, exact in single precision, so both forms must give the difference
  // p[k] - p[k - 1] exactly; within a run that is p[k - 2]. (One unbroken
  // sequence would leave exact floats after 36 elements and overflow later.)
  for (int32_t i = 0; i < n; ++i) {
    source[i] = i % 32 < 2 ? 1.0f : source[i - 1] + source[i - 2];
  }
  LumoKernel<kLumoSlotConv2>()(source, -1.0f, 1.0f, result, n, 0);
  for (int32_t i = 2; i < n; ++i) {
    const float expected = i % 32 >= 2 ? source[i - 2] : source[i] - source[i - 1];
    if (result[i] != expected) return 1;
  }
  return 0;
}

int32_t LumoVerifyfir2x2(float* source, float* expected, float* result, int32_t N) {
  static const float kSource[20] = {4, 3, 7, 6, 5, 6, 4, 2, 6, 5, 6, 7, 3, 6, 0, 2, 0, 0, 0, 0};
  static const float kAnswer[20] = {17, 27, 32, 27, 28, 24, 14, 22, 27, 28,
                                    33, 23, 24, 12, 6,  4,  0,  0,  0,  0};
  static const float kWeights[2] = {2, 3};
  if (N < 20) return 0;
  Load(source, kSource);
  Load(expected, kAnswer);
  LumoKernel<kLumoSlotfir2x2>()(source, kWeights, result, 20, 0);
  return Exactly(expected, result, 20);
}

int32_t LumoVerifyfir2x(float* source, float* q, float* expected, float* result, int32_t N) {
  static const float kSource[20] = {5, 2, 9, 2, 9, 3, 6, 1, 8, 4, 8, 1, 5, 9, 8, 7, 1, 0, 6, 7};
  static const float kQ[20] = {1, 1, 2, 5, 4, 5, 5, 2, 6, 7, 1, 2, 4, 8, 4, 5, 1, 3, 9, 2};
  static const float kAnswer[20] = {19.25f, 37,     29.25f, 41,    34.75f, 32.75f, 22,
                                    32.25f, 38,     44,     22.5f, 21.75f, 46.75f, 56.25f,
                                    46.5f,  24.25f, 3.25f,  24,    47,     17.75f};
  static const float kWeights[2] = {2.25f, 3.5f};
  if (N < 20) return 0;
  Load(source, kSource);
  Load(q, kQ);
  Load(expected, kAnswer);
  LumoKernel<kLumoSlotfir2x>()(source, kWeights, q, result, 20, 0);
  return Exactly(expected, result, 20);
}

int32_t LumoVerifyConv5Dec2(float* weights, float* source, float* expected, float* result,
                            int32_t N) {
  static const float kWeights[5] = {5, 5, 3, 6, 2};
  static const float kSource[21] = {0, 5, 7, 0, 8, 4, 4, 5, 8, 6, 2, 2, 7, 4, 4, 4, 0, 4, 0, 9, 3};
  static const float kAnswer[11] = {44, 62, 91, 118, 109, 102, 73, 91, 64, 80, 54};
  if (N <= 21) return 0;
  Load(weights, kWeights);
  Load(source, kSource);
  Load(expected, kAnswer);
  LumoKernel<kLumoSlotConv5Dec2>()(source, weights, result, 21, 0);
  return Exactly(expected, result, 11);
}

int32_t LumoVerifyWindowSum(float* source, float* expected, float* result, int32_t N) {
  static const float kAnswer[7] = {6, 10, 14, 18, 22, 26, 30};
  if (N <= 10) return 0;
  for (int i = 0; i < 10; ++i) source[i] = static_cast<float>(i);
  Load(expected, kAnswer);
  LumoKernel<kLumoSlotWindowSum>()(source, result, 7, 4, 0);
  return Exactly(expected, result, 7);
}

int32_t LumoVerifyConv1x9(float* source, float* result, float*, int32_t N, uint32_t flags) {
  return VerifyRowFilter<9>(LumoConv1x9, source, result, N, flags);
}

int32_t LumoVerifyConv1x7(float* source, float* result, float*, int32_t N, uint32_t flags) {
  return VerifyRowFilter<7>(LumoConv1x7, source, result, N, flags);
}

int32_t LumoVerifyConv9x1(float* source, float* result, float* weights, int32_t N, int32_t mode) {
  // Each of the first two arrays holds `rows` rows of 8 floats followed by
  // the rows' pointers; the count of rows leaves room for pointers of this
  // platform's width.
  const int32_t rows = static_cast<int32_t>(static_cast<int64_t>(N) * sizeof(float) /
                                            (8 * sizeof(float) + sizeof(float*)));
  if (rows < 10) return 0;
  const float** sourceRows = reinterpret_cast<const float**>(source + 8 * rows);
  float** resultRows = reinterpret_cast<float**>(result + 8 * rows);
  for (int32_t r = 0; r < rows; ++r) {
    float* row = source + 8 * r;
    for (int e = 0; e < 8; ++e) row[e] = e < 5 ? 1.0f : 0.0f;
    new (&sourceRows[r]) const float*(row);
    new (&resultRows[r]) float*(result + 8 * r);
  }
  for (int t = 0; t < 9; ++t) weights[t] = static_cast<float>(t + 1);
  return VerifyStack<9>(LumoConv9x1, sourceRows, resultRows, weights, rows, 5, mode);
}

int32_t LumoVerifyConv7x1(float* source, float* result, float* weights, int32_t N, int32_t mode) {
  const int32_t m = N / 20 / 4 * 4;
  if (m <= 4) return 0;
  const float* sourceRows[20];
  float* resultRows[20];
  for (int32_t r = 0; r < 20; ++r) {
    float* row = source + static_cast<size_t>(r) * m;
    for (int32_t e = 0; e < m; ++e) row[e] = 1.0f;
    sourceRows[r] = row;
    resultRows[r] = result + static_cast<size_t>(r) * m;
  }
  for (int t = 0; t < 7; ++t) weights[t] = static_cast<float>(t + 1);
  return VerifyStack<7>(LumoConv7x1, sourceRows, resultRows, weights, 20, m, mode);
}

int32_t LumoVerifyConv1x19(float* source, float* result, int32_t N) {
  if (N < 19) return 0;
  float k[19];
  Binomial19(k);
  for (int32_t i = 0; i < N; ++i) source[i] = 3.0f;
  LumoKernel<kLumoSlotConv1x19>()(source, result, k, N, 0);
  return CountOff19(result, k, N, 1, 1);
}

int32_t LumoVerifyConv1x19Interior(float* source, float* result, int32_t N) {
  if (N < 400) return 0;
  float k[19];
  Binomial19(k);
  for (int32_t i = 0; i < N; ++i) source[i] = 3.0f;
  LumoKernel<kLumoSlotConv1x19>()(source, result, k, N, 0);
  for (int32_t i = 9; i <= N - 10; ++i) {
    if (result[i] != 3.0f) return 1;
  }
  return 0;
}

int32_t LumoVerifyConv19x1xN(float* source, float* result, int32_t N, uint32_t flags) {
  if (N < 400) return 0;
  const int32_t rows = static_cast<int32_t>(std::sqrt(static_cast<double>(N)));
  const int32_t cols = rows / 16 * 16;
  float k[19];
  Binomial19(k);
  for (int32_t i = 0; i < rows * cols; ++i) source[i] = 3.0f;
  LumoKernel<kLumoSlotConv19x1xN>()(source, rows, cols, result, k, flags);
  return CountOff19(result, k, rows, cols, cols);
}

int32_t LumoVerifyConvnx1(float* source, float* result, float* weights, float* expected, int32_t N,
                          uint32_t flags) {
  return VerifyNTap<kLumoSlotConvnx1>(source, result, weights, expected, N, flags, true);
}

int32_t LumoVerifyConv1xn(float* source, float* result, float* weights, float* expected, int32_t N,
                          uint32_t flags) {
  return VerifyNTap<kLumoSlotConv1xn>(source, result, weights, expected, N, flags, false);
}

int32_t LumoVerifyConv5Sep(float* source, float* expected, float* result, int32_t width,
                           int32_t height) {
  static const float kImage[36] = {4, 5, 2, 1, 0, 3, 4, 0, 8, 7, 8, 3, 5, 8, 7, 1, 5, 7,
                                   2, 1, 6, 5, 8, 7, 2, 3, 0, 7, 0, 3, 3, 4, 2, 7, 8, 7};
  // The row pass, then the column pass, with zero padding; every weight is a
  // sum of powers of two, so these are exact.
  static const float kAnswer[36] = {
      1.84765625f, 2.52734375f, 2.65625f,    2.48828125f, 2.19140625f, 1.58203125f,
      2.6328125f,  3.83203125f, 4.3359375f,  4.34375f,    4.0078125f,  2.92578125f,
      2.734375f,   4.1484375f,  4.8515625f,  5.0625f,     4.9375f,     3.7734375f,
      2.234375f,   3.453125f,   4.27734375f, 4.8203125f,  4.8828125f,  3.765625f,
      1.73828125f, 2.62109375f, 3.46875f,    4.31640625f, 4.45703125f, 3.33203125f,
      1.3046875f,  1.87890625f, 2.5f,        3.296875f,   3.5078125f,  2.59765625f};
  static const float kWeights[5] = {0.0625f, 0.25f, 0.375f, 0.25f, 0.0625f};
  if (static_cast<int64_t>(width) * height < 36) return 0;
  Load(source, kImage);
  Load(expected, kAnswer);
  LumoKernel<kLumoSlotConv5Sep>()(source, kWeights, result, 6, 6, 0);
  for (int i = 0; i < 36; ++i) {
    if (!Close(result[i], expected[i])) return 1;
  }
  return 0;
}

int32_t LumoVerifyMean5x5(float* source, float* result) {
  // Every interior 5 x 5 window holds each of 0 .. 24 once: mean 12.
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 10; ++x) source[y * 10 + x] = static_cast<float>((x % 5 + 5 * y) % 25);
  }
  LumoKernel<kLumoSlotMean5x5>()(source, 10, 10, result, 0);
  for (int y = 2; y < 8; ++y) {
    for (int x = 2; x < 8; ++x) {
      if (result[y * 10 + x] != 12.0f) return 1;
    }
  }
  return 0;
}

int32_t LumoVerify2DConv3x3(float* source, float* result, float*, int32_t N) {
  static const float kWeights[9] = {0.0625f, 0.125f, 0.25f,  0.5f,   0.75f,
                                    0.1875f, 0.375f, 0.875f, 0.3125f};
  // The image ((5x + 3y) mod 16) / 16 filtered with the edge pixels repeated.
  static const float kAnswer[64] = {
      0.52734375f, 1.30859375f, 2.0703125f,  1.83203125f, 1.65625f,    1.85546875f, 1.6171875f,
      1.20703125f, 1.08984375f, 1.55859375f, 1.5703125f,  1.26953125f, 1.71875f,    2.23046875f,
      1.4296875f,  1.26953125f, 1.734375f,   2.015625f,   1.21484375f, 1.2890625f,  1.98828125f,
      1.75f,       1.57421875f, 1.8515625f,  2.06640625f, 1.53515625f, 1.359375f,   1.55859375f,
      1.5703125f,  1.26953125f, 1.71875f,    2.49609375f, 2.5234375f,  1.4296875f,  1.50390625f,
      2.015625f,   1.21484375f, 1.2890625f,  1.98828125f, 1.953125f,   1.66796875f, 1.57421875f,
      1.7734375f,  1.53515625f, 1.359375f,   1.55859375f, 1.5703125f,  1.28515625f, 1.0625f,
      1.71875f,    2.23046875f, 1.4296875f,  1.50390625f, 2.015625f,   1.21484375f, 1.0546875f,
      1.2265625f,  2.0078125f,  2.33203125f, 1.65625f,    1.79296875f, 2.1171875f,  1.44140625f,
      1.34375f};
  if (N < 64) return 1;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) source[y * 8 + x] = static_cast<float>((5 * x + 3 * y) % 16) / 16;
  }
  Lumo2DConv3x3(source, 8, 8, result, kWeights, 0);
  for (int i = 0; i < 64; ++i) {
    if (std::fabs(double(result[i]) - kAnswer[i]) > 1e-4) {
      std::printf("differ on pixel %d: %f versus %f ", i, double(result[i]), double(kAnswer[i]));
      std::fflush(stdout);
      return 1;
    }
  }
  return 0;
}
