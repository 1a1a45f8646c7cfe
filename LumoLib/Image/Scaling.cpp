// Scaling, warping and resampling kernels (scalar forms).
#include "Image/Scaling.h"

#include <cmath>

#include "FastRound.h"
#include "LogMessage.h"
#include "LumoChecks.h"

using lumo::Enter;
using lumo::RequireAligned;

namespace {

// Four-point Lagrange weights at t = k / 32 for the samples at -1, 0, +1, +2.
struct CubicTables {
  // Row k holds the weights of phase k, in the order -1, 0, +1, +2.
  float f[32][4];
  int32_t fixed[32][4];
  CubicTables() {
    for (int k = 0; k < 32; ++k) {
      const double t = k / 32.0;
      const double w[4] = {-t * (t - 1) * (t - 2) / 6, (t + 1) * (t - 1) * (t - 2) / 2,
                           -(t + 1) * t * (t - 2) / 2, (t + 1) * t * (t - 1) / 6};
      for (int j = 0; j < 4; ++j) {
        f[k][j] = static_cast<float>(w[j]);
        // Scaled by 2^14 and rounded to nearest. Phase 16 (t = 0.5) gives -0.0625, 0.5625, 0.5625,
        // -0.0625, stored as -1024, 9216, 9216, -1024.
        fixed[k][j] = static_cast<int32_t>(std::lround(w[j] * 16384.0));
      }
    }
  }
};

// Built on the first call and kept until the process ends, so pointers into the tables stay valid.
const CubicTables& CubicTablesOnce() {
  static const CubicTables tables;
  return tables;
}

// Neighbour positions of the table-driven scalers: outside the image a
// neighbour is replaced by the centre sample.
struct Taps {
  int32_t m1, c, p1, p2;
};

inline Taps TapsAt(int32_t i, int32_t size) {
  Taps t{i - 1, i, i + 1, i + 2};
  if (i == 0) t.m1 = i;
  // The fallback is the centre, not the nearest edge sample: with size 4, i = 2 gives taps 1, 2,
  // 3, 2 and i = 3 gives 2, 3, 3, 3.
  if (i + 1 >= size) t.p1 = t.p2 = i;
  if (i + 2 >= size) t.p2 = i;
  return t;
}

inline int32_t Phase(float x, int32_t ix) {
  // Per output pixel: the inline floor, not the C library's.
  int32_t k = tvx::FloorToInt32(32.0f * (x - static_cast<float>(ix)));
  // The upper bound matters when Base has pulled ix back to the last sample: the fraction can then
  // reach 1, and phase 32 would index past the table.
  return k < 0 ? 0 : (k > 31 ? 31 : k);
}

// Integer part of an accumulated position, kept inside [0, size - 1] so that
// rounding in the accumulation never reads past the image.
inline int32_t Base(float x, int32_t size) {
  int32_t ix = static_cast<int32_t>(x);
  return ix < 0 ? 0 : (ix > size - 1 ? size - 1 : ix);
}

// The two passes of the table-driven scalers; Mix forms one output sample
// from four inputs and a phase.
template <class T, class Mix>
void ScaleTable(const T* p, int32_t width, int32_t height, T* d, int32_t* dw, int32_t* dh,
                T* t, int32_t tn, Mix mix) {
  // The first pass needs *dw x height elements in t; the product is taken in 64 bits so it cannot
  // wrap. A refusal is reported only through the zeroed sizes, with d untouched. The room in d is
  // not checked, so the caller must provide *dw x *dh elements.
  if (*dw <= 0 || *dh <= 0 || width <= 0 || height <= 0 ||
      int64_t(tn) < int64_t(*dw) * height) {
    *dw = 0;
    *dh = 0;
    return;
  }
  const int32_t w = *dw, h = *dh;
  // Source samples per output sample: 4 columns scaled to 3 step by 4/3, giving positions 0, 4/3
  // and 8/3 and phases 0, 10 and 21.
  const float stepX = static_cast<float>(width) / static_cast<float>(w);
  const float stepY = static_cast<float>(height) / static_cast<float>(h);
  // First pass: every source row is scaled horizontally into t, which then holds height rows of w
  // samples.
  for (int32_t r = 0; r < height; ++r) {
    const T* row = p + int64_t(r) * width;
    T* out = t + int64_t(r) * w;
    float x = 0.0f;
    for (int32_t i = 0; i < w; ++i, x += stepX) {
      const int32_t ix = Base(x, width);
      const Taps s = TapsAt(ix, width);
      out[i] = mix(row[s.m1], row[s.c], row[s.p1], row[s.p2], Phase(x, ix));
    }
  }
  float y = 0.0f;
  // Second pass: each output row mixes four rows of t with one phase, so the taps here select
  // rows, and the row length is w rather than width.
  for (int32_t j = 0; j < h; ++j, y += stepY) {
    const int32_t iy = Base(y, height);
    const Taps s = TapsAt(iy, height);
    const int32_t k = Phase(y, iy);
    const T* rm1 = t + int64_t(s.m1) * w;
    const T* r0 = t + int64_t(s.c) * w;
    const T* rp1 = t + int64_t(s.p1) * w;
    const T* rp2 = t + int64_t(s.p2) * w;
    T* out = d + int64_t(j) * w;
    for (int32_t i = 0; i < w; ++i) out[i] = mix(rm1[i], r0[i], rp1[i], rp2[i], k);
  }
}

// The Catmull-Rom basis, rows for t^3, t^2, t, 1.
constexpr double kCatmullRom[4][4] = {{-0.5, 1.5, -1.5, 0.5},
                                      {1.0, -2.5, 2.0, -0.5},
                                      {-0.5, 0.0, 0.5, 0.0},
                                      {0.0, 1.0, 0.0, 0.0}};

inline int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Destination size: nearest integer, halves up.
inline int32_t ScaledSize(int32_t size, float factor) {
  // The fraction is rounded apart from the whole part: 5 x 0.5 = 2.5 splits into 2 and 0.5, and
  // 0.5 + 0.5 truncates to 1, giving 3.
  const double v = double(size) * double(factor);
  const double whole = std::floor(v);
  return static_cast<int32_t>(whole) + static_cast<int32_t>(v - whole + 0.5);
}

}  // namespace

const float* LumoCubicWeights() { return &CubicTablesOnce().f[0][0]; }
const int32_t* LumoCubicWeightsFixed() { return &CubicTablesOnce().fixed[0][0]; }

void LumoScaleImage(const float* p, float* d, float in_hi, float in_lo, float out_hi,
                    float out_lo, int32_t n, uint32_t flags) {
  const float s = (out_hi - out_lo) / (in_hi - in_lo);
  Enter(flags, LUMO_SOURCE(Image, ScaleImage), {{p, "p"}, {d, "d"}});
  for (int32_t i = 0; i < n; ++i) {
    double v = (double(p[i]) - in_lo) * s + out_lo;
    // Written as a negated comparison so that a value that is not a number also becomes out_lo.
    // The upper clip comes second and therefore wins: if out_hi is below out_lo, every output is
    // out_hi.
    if (!(v > out_lo)) v = out_lo;
    if (v >= out_hi) v = out_hi;
    d[i] = static_cast<float>(v);
  }
}

void LumoScaleBicubInt(const int32_t* p, int32_t width, int32_t height, int32_t* d, int32_t dn,
                       float sx, float sy, uint32_t flags) {
  Enter(flags, LUMO_SOURCE(Image, ScaleBicubInt), {{p, "p"}, {d, "d"}});
  // A negative factor becomes 0, which makes the destination size 0, so the size test below
  // returns before the factor is used as a divisor.
  if (sx < 0.0f || sy < 0.0f) {
    LogMessage(3, "Invalid input. \n");
    if (sx < 0.0f) sx = 0.0f;
    if (sy < 0.0f) sy = 0.0f;
  }
  const int32_t w = ScaledSize(width, sx), h = ScaledSize(height, sy);
  if (w <= 0 || h <= 0 || width <= 0 || height <= 0) return;
  if (int64_t(dn) < int64_t(w) * h) {
    // Writing on would run past the caller's array.
    LogMessage(3, "destination array too small.\n");
    return;
  }
  // Steps come from the requested factors, not from the rounded sizes as in ScaleTable.
  const double invX = 1.0 / sx, invY = 1.0 / sy;
  for (int32_t j = 0; j < h; ++j) {
    const double y = j * invY;
    const int32_t iy = static_cast<int32_t>(y);
    const double fy = y - iy;
    for (int32_t i = 0; i < w; ++i) {
      const double x = i * invX;
      const int32_t ix = static_cast<int32_t>(x);
      const double fx = x - ix;
      double v[4][4];
      for (int a = 0; a < 4; ++a) {
        // Positions outside the image repeat the nearest edge sample, unlike TapsAt, which falls
        // back to the centre. v is indexed by column first, then row.
        const int32_t col = Clamp(ix - 1 + a, 0, width - 1);
        for (int b = 0; b < 4; ++b) {
          const int32_t row = Clamp(iy - 1 + b, 0, height - 1);
          v[a][b] = p[int64_t(row) * width + col];
        }
      }
      // Applies the basis across the columns: mv[n][b] is the coefficient of fx^(3-n) for
      // neighbour row b.
      double mv[4][4];
      for (int n = 0; n < 4; ++n) {
        for (int b = 0; b < 4; ++b) {
          double s = 0.0;
          for (int a = 0; a < 4; ++a) s += kCatmullRom[n][a] * v[a][b];
          mv[n][b] = s;
        }
      }
      // Horner evaluation in two levels: inner sums the powers of fy, highest first, and result
      // does the same for fx. Both loops must run from index 0 because the basis rows start at the
      // cubic term.
      double result = 0.0;
      for (int n = 0; n < 4; ++n) {
        double inner = 0.0;
        for (int m = 0; m < 4; ++m) {
          double c = 0.0;
          for (int b = 0; b < 4; ++b) c += mv[n][b] * kCatmullRom[m][b];
          inner = inner * fy + c;
        }
        result = result * fx + inner;
      }
      // The cast drops the fraction and nothing limits overshoot. Along a row reading 200, 200,
      // 100, 100, position 4/3 gives 170.37, stored as 170.
      d[int64_t(j) * w + i] = static_cast<int32_t>(result);
    }
  }
}

void LumoScaleBicub(const float* p, int32_t width, int32_t height, float* d, int32_t* dw,
                    int32_t* dh, float* t, int32_t tn) {
  const CubicTables& tab = CubicTablesOnce();
  ScaleTable(p, width, height, d, dw, dh, t, tn,
             [&tab](float m1, float c, float p1, float p2, int32_t k) {
               const float* w = tab.f[k];
               // Float addition depends on order, so rearranging these terms can change the last
               // bits of the result.
               return w[1] * c + w[2] * p1 + w[3] * p2 + w[0] * m1;
             });
}

void LumoScaleBicubUC(const uint8_t* p, int32_t width, int32_t height, uint8_t* d, int32_t* dw,
                      int32_t* dh, uint8_t* t, int32_t tn) {
  const CubicTables& tab = CubicTablesOnce();
  // The intermediate t holds bytes, so the horizontal result is already rounded down and clamped
  // before the vertical pass reads it.
  ScaleTable(p, width, height, d, dw, dh, t, tn,
             [&tab](uint8_t m1, uint8_t c, uint8_t p1, uint8_t p2, int32_t k) {
               const int32_t* w = tab.fixed[k];
               const int32_t sum = w[0] * m1 + w[1] * c + w[2] * p1 + w[3] * p2;
               // Arithmetic shift: rounds toward minus infinity.
               const int32_t v = sum >= 0 ? sum >> 14 : -((-sum + 16383) >> 14);
               // The outer weights are negative or zero, so sharp edges overshoot: 0, 255, 255, 0
               // at phase 16 gives 286, cut to 255.
               return static_cast<uint8_t>(Clamp(v, 0, 255));
             });
}

void LumoWarpRow(const float* src, float* dest, const float* xoffs, uint32_t n, uint32_t rows,
                 int32_t stride, const float* ktable) {
  // There is no flags word here, so the arrays are checked on every call.
  RequireAligned(LUMO_SOURCE(Image, WarpRow),
                 {{src, "src"}, {dest, "dest"}, {xoffs, "xoffs"}, {ktable, "ktable"}});
  for (uint32_t u = 0; u < n; ++u) {
    // Offsets are cut to sixteenths of a sample. v then splits into q, which moves the window by
    // four samples per unit, and one of 64 table rows of 12 weights. An offset of 5.25 gives v =
    // 84, q = 1 and row 20.
    const int32_t v = static_cast<int32_t>(16.0f * xoffs[u]);
    // Plain division would round toward zero and disagree with v & 63 for negative offsets; v = -1
    // must give q = -1 with row 63.
    const int32_t q = v >= 0 ? v / 64 : -((-v + 63) / 64);  // floor(v / 64)
    const float* k = ktable + (v & 63) * 12;
    // The 12 taps cover first to first + 11, which is u - 4 to u + 7 when q is 0. Nothing is
    // bounds-checked, so src needs readable margins on both sides.
    const int64_t first = int64_t(u) + 4 * int64_t(q) - 4;
    for (uint32_t r = 0; r < rows; ++r) {
      const float* s = src + int64_t(r) * stride + first;
      float sum = 0.0f;
      for (int j = 0; j < 12; ++j) sum += k[j] * s[j];
      dest[int64_t(r) * stride + u] = sum;
    }
  }
}

int32_t LumoResampleH(const float* source, float* dest, int32_t src_w, int32_t dst_w,
                      int32_t rows, float offset, float step, uint32_t flags) {
  Enter(flags, LUMO_SOURCE(Image, ResampleH), {{source, "source"}, {dest, "dest"}});
  for (int32_t i = 0; i < dst_w; ++i) {
    const float x = static_cast<float>(i) * step + offset;
    // Interpolation reads s[1], so ix + 1 must stay inside the row. With src_w = 4, x = 2.9 blends
    // samples 2 and 3, while x = 3 already gives 0. A source one sample wide yields only zeros.
    if (x < 0.0f || x >= static_cast<float>(src_w - 1)) {
      for (int32_t r = 0; r < rows; ++r) dest[int64_t(r) * dst_w + i] = 0.0f;
      continue;
    }
    const int32_t ix = static_cast<int32_t>(x);
    const float f = x - static_cast<float>(ix);
    for (int32_t r = 0; r < rows; ++r) {
      const float* s = source + int64_t(r) * src_w + ix;
      dest[int64_t(r) * dst_w + i] = f * s[1] + (1.0f - f) * s[0];
    }
  }
  return 0;
}

int32_t LumoResampleV(const float* source, float* dest, int32_t width, int32_t src_h,
                      int32_t dst_h, float offset, float step, uint32_t flags) {
  Enter(flags, LUMO_SOURCE(Image, ResampleV), {{source, "source"}, {dest, "dest"}});
  for (int32_t j = 0; j < dst_h; ++j) {
    float* out = dest + int64_t(j) * width;
    const float y = static_cast<float>(j) * step + offset;
    // The same limit as in LumoResampleH, applied to rows: it keeps iy at most src_h - 2, so row b
    // below exists.
    if (y < 0.0f || y >= static_cast<float>(src_h - 1)) {
      for (int32_t c = 0; c < width; ++c) out[c] = 0.0f;
      continue;
    }
    const int32_t iy = static_cast<int32_t>(y);
    const float f = y - static_cast<float>(iy);
    const float* a = source + int64_t(iy) * width;
    const float* b = a + width;
    for (int32_t c = 0; c < width; ++c) out[c] = (1.0f - f) * a[c] + f * b[c];
  }
  return 0;
}
