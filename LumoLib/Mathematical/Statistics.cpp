// Statistics and series kernels. They carry state from one element to the
// next, so they have no SSE forms; loops run in index order.
#include <cmath>
#include <cstdlib>

#include "LumoChecks.h"
#include "Mathematical/Statistics.h"

using lumo::Enter;

namespace {

// Integer sums wrap around modulo 2^32 by definition.
inline int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline int32_t WrapMul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

}  // namespace

void LumoSumInt(const int32_t* p, int32_t* v, int32_t n, uint32_t flags) {
  Enter(flags, LUMO_SOURCE(Mathematical, SumInt), {{p, "p"}});
  int32_t sum = 0;
  *v = 0;
  for (int32_t i = 0; i < n; ++i) {
    sum = WrapAdd(sum, p[i]);
    *v = sum;
  }
}

void LumoMean(const float* p, float* v, int32_t n, uint32_t flags) {
  Enter(flags, LUMO_SOURCE(Mathematical, Mean), {{p, "p"}});
  float sum = 0.0f;
  for (int32_t i = 0; i < n; ++i) {
    sum = static_cast<float>(double(sum) + p[i]);
  }
  *v = static_cast<float>(double(sum) / n);  // n = 0 gives NaN
}

void LumoSigma(const float* p, int32_t n, float* v, uint32_t flags) {
  Enter(flags, LUMO_SOURCE(Mathematical, Sigma), {{p, "p"}});
  double s = 0.0;
  float q = 0.0f;
  for (int32_t i = 0; i < n; ++i) {
    s += p[i];
    q = static_cast<float>(double(q) + double(p[i]) * p[i]);
  }
  const double r = 1.0 / double(static_cast<float>(n));
  // Not clamped: a variance that rounding makes negative gives NaN.
  *v = static_cast<float>(std::sqrt((q - s * s * r) * r));
}

namespace {

// Reductions that seed from element 0 (read whatever n is).
template <class Key, class Better>
void Extreme(const float* p, float* v, int32_t n, Key key, Better better) {
  float best = key(p[0]);
  for (int32_t i = 1; i < n; ++i) {
    const float k = key(p[i]);
    if (better(k, best)) best = k;
  }
  *v = best;
}

const auto kSame = [](float x) { return x; };
const auto kMagnitude = [](float x) { return std::fabs(x); };
const auto kLess = [](float a, float b) { return a < b; };
const auto kGreater = [](float a, float b) { return a > b; };

}  // namespace

void LumoMinValue(const float* p, float* v, int32_t n, uint32_t flags) {
  Enter(flags, LUMO_SOURCE(Mathematical, MinValue), {{p, "p"}});
  Extreme(p, v, n, kSame, kLess);
}

void LumoMaxValue(const float* p, float* v, int32_t n, uint32_t flags) {
  Enter(flags, LUMO_SOURCE(Mathematical, MaxValue), {{p, "p"}});
  Extreme(p, v, n, kSame, kGreater);
}

void LumoVcMinMag(const float* p, float* v, int32_t n, uint32_t flags) {
  Enter(flags, LUMO_SOURCE(Mathematical, VcMinMag), {{p, "p"}});
  Extreme(p, v, n, kMagnitude, kLess);
}

void LumoVcMaxMag(const float* p, float* v, int32_t n, uint32_t flags) {
  Enter(flags, LUMO_SOURCE(Mathematical, VcMaxMag), {{p, "p"}});
  Extreme(p, v, n, kMagnitude, kGreater);
}

void LumoMinMaxUS(const uint16_t* p, uint16_t* vmin, uint16_t* vmax, int32_t n,
                  uint32_t flags) {
  Enter(flags, LUMO_SOURCE(Mathematical, MinMaxUS), {{p, "p"}});
  // A missing result pointer is replaced by a scratch element, so the other
  // result is still delivered.
  uint16_t scratchMin, scratchMax;
  if (vmin == nullptr) vmin = &scratchMin;
  if (vmax == nullptr) vmax = &scratchMax;
  *vmin = 65535;
  *vmax = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (p[i] < *vmin) *vmin = p[i];
    if (p[i] > *vmax) *vmax = p[i];
  }
}

void LumoRunSumInt(const int32_t* p, int32_t* d, int32_t n, uint32_t flags) {
  Enter(flags, LUMO_SOURCE(Mathematical, RunSumInt), {{p, "p"}});
  // p[0] takes no part: d[i] is the sum of p[1] to p[i].
  d[0] = 0;
  int32_t acc = 0;
  for (int32_t i = 1; i < n; ++i) {
    acc = WrapAdd(acc, p[i]);
    d[i] = acc;
  }
}

void LumoIntegrate(const float* src, float* dest, int32_t n, uint32_t flags) {
  Enter(flags, LUMO_SOURCE(Mathematical, Integrate), {{src, "src"}, {dest, "dest"}});
  // Each element is read before it is replaced, so dest may be src.
  double acc = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    acc += src[i];
    dest[i] = static_cast<float>(acc);
  }
}

void LumoIIR(const float* src, float* dest, float a, int32_t n, uint32_t flags) {
  // The first element is written before the checks, as callers have always
  // seen it.
  dest[0] = src[0];
  Enter(flags, LUMO_SOURCE(Mathematical, IIR), {{src, "src"}, {dest, "dest"}});
  const float b = 1.0f - a;
  double acc = src[0];
  for (int32_t i = 1; i < n; ++i) {
    acc = double(a) * src[i] + acc * b;
    dest[i] = static_cast<float>(acc);
  }
  // The backward pass reads the forward results from dest, so src may be dest.
  for (int32_t i = n - 2; i >= 0; --i) {
    acc = acc * b + double(a) * dest[i];
    dest[i] = static_cast<float>(acc);
  }
}

void LumoRamp(float start, float step, float* d, int32_t n, uint32_t flags) {
  Enter(flags, LUMO_SOURCE(Mathematical, Ramp), {{d, "d"}});
  for (int32_t i = 0; i < n; ++i) {
    d[i] = static_cast<float>(double(i) * step + start);
  }
}

void LumoRampInt(int32_t start, int32_t step, int32_t* d, int32_t n, uint32_t flags) {
  Enter(flags, LUMO_SOURCE(Mathematical, RampInt), {{d, "d"}});
  for (int32_t i = 0; i < n; ++i) {
    d[i] = WrapAdd(start, WrapMul(i, step));
  }
}

void LumoExpInt(const float* p, float* d, int32_t f, int32_t np, int32_t nd, uint32_t flags) {
  Enter(flags, LUMO_SOURCE(Mathematical, ExpInt), {{p, "p"}, {d, "d"}});
  // The destination positions 0, f, 2f, ... are anchors holding the source
  // elements; the positions between them are interpolated linearly.
  const float inv = f != 0 ? 1.0f / static_cast<float>(f) : 1.0f;
  d[0] = p[0];
  int32_t prev = 0;
  int32_t k = 1;
  while (int64_t(prev) + f < nd && k < np) {
    const int32_t anchor = prev + f;
    d[anchor] = p[k];
    const float slope = static_cast<float>((double(p[k]) - d[prev]) * inv);
    float j = 1.0f;
    for (int32_t step = 1; step < f; ++step, j += 1.0f) {
      d[prev + step] = static_cast<float>(double(slope) * j + d[prev]);
    }
    prev = anchor;
    ++k;
  }
  for (int32_t i = prev + 1; i < nd; ++i) {
    d[i] = d[prev];
  }
}

void LumoExpRepl(const float* p, float* d, int32_t f, int32_t np, int32_t nd, uint32_t flags) {
  Enter(flags, LUMO_SOURCE(Mathematical, ExpRepl), {{p, "p"}, {d, "d"}});
  int32_t at = 0;
  if (f > 0) {
    for (int32_t k = 0; k < np && at < nd; ++k) {
      for (int32_t j = 0; j < f && at < nd; ++j) {
        d[at++] = p[k];
      }
    }
  }
  for (; at < nd; ++at) {
    d[at] = p[np - 1];
  }
}

void LumoIIR3Smooth(const float* src, int32_t width, int32_t height, float* dst, float t1,
                    float t2, float t3, float w1, float w2, float w3) {
  const float r1 = 1.0f / t1, r2 = 1.0f / t2, r3 = 1.0f / t3;
  double s1 = src[0], s2 = src[0], s3 = src[0];
  auto feed = [&](const float* from, int32_t index) {
    const double x = from[index];
    s1 = (1.0 - r1) * s1 + r1 * x;
    s2 = (1.0 - r2) * s2 + r2 * x;
    s3 = (1.0 - r3) * s3 + r3 * x;
    dst[index] = static_cast<float>(double(w1) * s1 + double(w2) * s2 + double(w3) * s3);
  };
  // One continuous serpentine path in four passes; each pass starts where the
  // previous one ended, so the states run on without a jump.
  for (int32_t y = 0; y < height; ++y) {  // rows downwards
    for (int32_t i = 0; i < width; ++i) {
      const int32_t x = (y % 2 == 0) ? i : width - 1 - i;
      feed(src, y * width + x);
    }
  }
  for (int32_t y = height - 1; y >= 0; --y) {  // rows upwards
    for (int32_t i = 0; i < width; ++i) {
      const int32_t x = (y % 2 == 0) ? width - 1 - i : i;
      feed(dst, y * width + x);
    }
  }
  for (int32_t x = 0; x < width; ++x) {  // columns rightwards
    for (int32_t i = 0; i < height; ++i) {
      const int32_t y = (x % 2 == 0) ? i : height - 1 - i;
      feed(dst, y * width + x);
    }
  }
  for (int32_t x = width - 1; x >= 0; --x) {  // columns leftwards
    for (int32_t i = 0; i < height; ++i) {
      const int32_t y = (x % 2 == 0) ? height - 1 - i : i;
      feed(dst, y * width + x);
    }
  }
}
