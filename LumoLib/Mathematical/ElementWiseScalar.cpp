// Scalar forms of the element-wise kernels and reductions that also have an
// SSE form. Each element's expression is evaluated in double precision and
// rounded once to a float when it is stored.
#include <cfloat>
#include <cmath>

#include "LumoChecks.h"
#include "Mathematical/ElementWise.h"

using lumo::Enter;

namespace {

// Runs the checks of a kernel (unless the combined flags say unchecked).
template <class F>
inline void ForEach(int32_t n, F f) {
  // Calls f for 0 to n - 1 in ascending order, and not at all for n of 0 or less. The kernels read
  // index i of their sources before they store d[i], so this loop also works when d is exactly one
  // of the sources; a shifted overlap could overwrite input not yet read.
  for (int32_t i = 0; i < n; ++i) {
    f(i);
  }
}

// Works on the double, so a value is compared with the limits before it is rounded for storing.
// The upper limit comes last and wins if lo exceeds hi. A NaN fails both comparisons and passes
// through.
inline double Clamp(double v, float lo, float hi) {
  if (v < lo) v = lo;
  if (v > hi) v = hi;
  return v;
}

}  // namespace

void LumoVcAddScalar(const float* p, const float* q, float* d, int32_t n, uint32_t flags) {
  Enter(flags, LUMO_SOURCE(Mathematical, VcAdd), {{p, "p"}, {q, "q"}, {d, "d"}});
  // The cast on p makes the whole addition a double one; q is widened by the usual conversions.
  // The other kernels here rely on the same pattern.
  ForEach(n, [=](int32_t i) { d[i] = static_cast<float>(double(p[i]) + q[i]); });
}

void LumoVcSubScalar(const float* p, const float* q, float* d, int32_t n, uint32_t flags) {
  Enter(flags, LUMO_SOURCE(Mathematical, VcSub), {{p, "p"}, {q, "q"}, {d, "d"}});
  ForEach(n, [=](int32_t i) { d[i] = static_cast<float>(double(p[i]) - q[i]); });
}

void LumoVcSubAbsScalar(const float* p, const float* q, float* d, int32_t n, uint32_t flags) {
  Enter(flags, LUMO_SOURCE(Mathematical, VcSubAbs), {{p, "p"}, {q, "q"}, {d, "d"}});
  // The absolute value is taken before the rounding, which cannot change the magnitude: p = 2 and
  // q = 5 give 3.
  ForEach(n, [=](int32_t i) { d[i] = static_cast<float>(std::fabs(double(p[i]) - q[i])); });
}

void LumoVcAddVcSubScalar(const float* p, const float* q, const float* r, float* d, int32_t n,
                          uint32_t flags) {
  Enter(flags, LUMO_SOURCE(Mathematical, VcAddVcSub),
        {{p, "p"}, {q, "q"}, {r, "r"}, {d, "d"}});
  // Keeps the sum in double until r is subtracted: p = r = 16777216 and q = 1 give 1, although
  // 16777217 does not fit in a float.
  ForEach(n, [=](int32_t i) { d[i] = static_cast<float>((double(p[i]) + q[i]) - r[i]); });
}

void LumoVcSubVcAddScalar(const float* p, const float* q, const float* r, float* d, int32_t n,
                          uint32_t flags) {
  Enter(flags, LUMO_SOURCE(Mathematical, VcSubVcAdd),
        {{p, "p"}, {q, "q"}, {r, "r"}, {d, "d"}});
  ForEach(n, [=](int32_t i) { d[i] = static_cast<float>((double(p[i]) - q[i]) + r[i]); });
}

void LumoVcMultScalar(const float* p, const float* q, float* d, int32_t n, uint32_t flags) {
  Enter(flags, LUMO_SOURCE(Mathematical, VcMult), {{p, "p"}, {q, "q"}, {d, "d"}});
  // The product of two 24-bit significands fits in the 53 bits of a double, so the store is the
  // only rounding.
  ForEach(n, [=](int32_t i) { d[i] = static_cast<float>(double(p[i]) * q[i]); });
}

void LumoVcMultVcMultVcAddScalar(const float* p, const float* q, const float* a,
                                 const float* b, float* d, int32_t n, uint32_t flags) {
  Enter(flags, LUMO_SOURCE(Mathematical, VcMultVcMultVcAdd),
        {{p, "p"}, {q, "q"}, {a, "a"}, {b, "b"}, {d, "d"}});
  ForEach(n, [=](int32_t i) {
    // Both products are exact in double; just their sum and the final store can round.
    d[i] = static_cast<float>(double(p[i]) * q[i] + double(a[i]) * b[i]);
  });
}

void LumoVcDivScalar(const float* p, const float* q, float* d, int32_t n, uint32_t flags) {
  Enter(flags, LUMO_SOURCE(Mathematical, VcDiv), {{p, "p"}, {q, "q"}, {d, "d"}});
  // The first array is the divisor.
  ForEach(n, [=](int32_t i) { d[i] = static_cast<float>(double(q[i]) / p[i]); });
}

void LumoVcDivZeroChScalar(const float* p, const float* q, float x, float* d, int32_t n,
                           uint32_t flags) {
  Enter(flags, LUMO_SOURCE(Mathematical, VcDivZeroCh), {{p, "p"}, {q, "q"}, {d, "d"}});
  ForEach(n, [=](int32_t i) {
    // The test precedes the division, so a zero divisor of either sign yields x itself and no
    // quotient is formed. A NaN divisor is not equal to 0 and goes to the division.
    d[i] = p[i] == 0.0f ? x : static_cast<float>(double(q[i]) / p[i]);
  });
}

void LumoVcMaxScalar(const float* p, const float* q, float* d, int32_t n, uint32_t flags) {
  Enter(flags, LUMO_SOURCE(Mathematical, VcMax), {{p, "p"}, {q, "q"}, {d, "d"}});
  // Selects one of the inputs unchanged, so no rounding is involved. If either is a NaN the
  // comparison is false and q is taken.
  ForEach(n, [=](int32_t i) { d[i] = p[i] > q[i] ? p[i] : q[i]; });
}

void LumoVcMinScalar(const float* p, const float* q, float* d, int32_t n, uint32_t flags) {
  Enter(flags, LUMO_SOURCE(Mathematical, VcMin), {{p, "p"}, {q, "q"}, {d, "d"}});
  ForEach(n, [=](int32_t i) { d[i] = p[i] < q[i] ? p[i] : q[i]; });
}

void LumoVcAddScMultScalar(const float* p, const float* q, float s, float* d, int32_t n,
                           uint32_t flags) {
  Enter(flags, LUMO_SOURCE(Mathematical, VcAddScMult), {{p, "p"}, {q, "q"}, {d, "d"}});
  // The sum reaches the multiplication unrounded, so the scaling does not enlarge a float rounding
  // error.
  ForEach(n, [=](int32_t i) { d[i] = static_cast<float>((double(p[i]) + q[i]) * s); });
}

void LumoScAddScalar(const float* p, float s, float* d, int32_t n, uint32_t flags) {
  Enter(flags, LUMO_SOURCE(Mathematical, ScAdd), {{p, "p"}, {d, "d"}});
  ForEach(n, [=](int32_t i) { d[i] = static_cast<float>(double(s) + p[i]); });
}

void LumoScMultScalar(const float* p, float s, float* d, int32_t n, uint32_t flags) {
  Enter(flags, LUMO_SOURCE(Mathematical, ScMult), {{p, "p"}, {d, "d"}});
  ForEach(n, [=](int32_t i) { d[i] = static_cast<float>(double(s) * p[i]); });
}

void LumoScMultScAddScalar(const float* p, float s, float t, float* d, int32_t n,
                           uint32_t flags) {
  Enter(flags, LUMO_SOURCE(Mathematical, ScMultScAdd), {{p, "p"}, {d, "d"}});
  // The product is exact in double, which leaves one addition and the store to round; the SSE form
  // rounds the product to 32 bits first.
  ForEach(n, [=](int32_t i) { d[i] = static_cast<float>(double(s) * p[i] + t); });
}

void LumoScMultVcAddScalar(const float* p, float s, const float* r, float* d, int32_t n,
                           uint32_t flags) {
  Enter(flags, LUMO_SOURCE(Mathematical, ScMultVcAdd), {{p, "p"}, {r, "r"}, {d, "d"}});
  ForEach(n, [=](int32_t i) { d[i] = static_cast<float>(double(s) * p[i] + r[i]); });
}

void LumoScDivClipScalar(const float* p, float s, float lo, float hi, float* d, int32_t n,
                         uint32_t flags) {
  Enter(flags, LUMO_SOURCE(Mathematical, ScDivClip), {{p, "p"}, {d, "d"}});
  // One division per call; every element is scaled by the float reciprocal, so
  // the result is p x (1/s), which the SSE form reproduces exactly.
  const float r = LumoScDivClipReciprocal(s);
  // A zero divisor makes r 0, so finite elements turn into 0 before the clamp and the stored value
  // is 0 or the nearest limit.
  ForEach(n, [=](int32_t i) { d[i] = static_cast<float>(Clamp(double(p[i]) * r, lo, hi)); });
}

void LumoClipScalar(const float* p, float lo, float hi, float* d, int32_t n, uint32_t flags) {
  Enter(flags, LUMO_SOURCE(Mathematical, Clip), {{p, "p"}, {d, "d"}});
  ForEach(n, [=](int32_t i) { d[i] = static_cast<float>(Clamp(p[i], lo, hi)); });
}

void LumoMaskedBlendClipScalar(const float* p, const float* q, const float* r, float* d,
                               float lo, float hi, int32_t n, uint32_t flags) {
  Enter(flags, LUMO_SOURCE(Mathematical, MaskedBlendClip),
        {{p, "p"}, {q, "q"}, {r, "r"}, {d, "d"}});
  ForEach(n, [=](int32_t i) {
    // With m = 1 the result is p, with m = 0 it is q, and masks outside that range extrapolate.
    // The clamp acts on the unrounded sum.
    const double m = r[i];
    d[i] = static_cast<float>(Clamp(double(p[i]) * m + double(q[i]) * (1.0 - m), lo, hi));
  });
}

void LumoSqRootScalar(const float* p, float* d, int32_t n, uint32_t flags) {
  Enter(flags, LUMO_SOURCE(Mathematical, SqRoot), {{p, "p"}, {d, "d"}});
  // A negative element gives a NaN; there is no clamp to 0 in the kernel.
  ForEach(n, [=](int32_t i) { d[i] = static_cast<float>(std::sqrt(double(p[i]))); });
}

void LumoSumScalar(const float* p, float* out, int32_t n, uint32_t flags) {
  Enter(flags, LUMO_SOURCE(Mathematical, Sum), {{p, "p"}});
  // Four partial sums as in the SSE form (lane j takes the indexes j mod 4),
  // lane 0 in double and lanes 1 to 3 in float, over blocks of eight.
  double lane0 = 0.0;
  float lane1 = 0.0f, lane2 = 0.0f, lane3 = 0.0f;
  int32_t i = 0;
  // The strict bound leaves one to eight elements for the tail when n is positive: n = 16 runs one
  // block and a tail of eight, n = 17 runs two blocks and a tail of one.
  for (; i + 8 < n; i += 8) {
    lane0 += p[i];
    lane1 += p[i + 1];
    lane2 += p[i + 2];
    lane3 += p[i + 3];
    lane0 += p[i + 4];
    lane1 += p[i + 5];
    lane2 += p[i + 6];
    lane3 += p[i + 7];
  }
  // Lanes are added from 3 down to 0, the order CombineLanes uses in the SSE form. Changing it on
  // one side would alter how the two totals round.
  float sum = static_cast<float>(((double(lane3) + lane2) + lane1) + lane0);
  for (; i < n; ++i) {
    // The running total goes back to a float after each tail element, so tail additions are
    // rounded one by one.
    sum = static_cast<float>(double(sum) + p[i]);
  }
  *out = sum;
}

void LumoSumOfSqScalar(const float* p, float* out, int32_t n, uint32_t flags) {
  Enter(flags, LUMO_SOURCE(Mathematical, SumOfSq), {{p, "p"}});
  float sum = 0.0f;
  for (int32_t i = 0; i < n; ++i) {
    // The square is exact in double, but the total is rounded to a float at every element. There
    // are no partial sums here, so the result can differ from the SSE form in the last bits.
    sum = static_cast<float>(double(sum) + double(p[i]) * p[i]);
  }
  *out = sum;
}

void LumoMinMaxScalar(const float* p, float* min, float* max, int32_t n, uint32_t flags) {
  Enter(flags, LUMO_SOURCE(Mathematical, MinMax), {{p, "p"}});
  // Starting from the opposite extremes lets the first ordinary element set both values; an empty
  // array returns them as they are.
  float lo = FLT_MAX, hi = -FLT_MAX;
  for (int32_t i = 0; i < n; ++i) {
    // Two independent tests, not an else-if, because the first element normally replaces both. NaN
    // elements fail both tests and are skipped.
    if (p[i] < lo) lo = p[i];
    if (p[i] > hi) hi = p[i];
  }
  // Each result is optional; a null pointer drops it.
  if (min != nullptr) *min = lo;
  if (max != nullptr) *max = hi;
}
