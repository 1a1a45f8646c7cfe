// SSE forms of the element-wise kernels and reductions. Every one honours the
// unchecked bit by handing the call to its scalar twin; otherwise it checks
// the same arrays and computes four elements per operation in 32-bit
// arithmetic.
#include <cfloat>

#include "LumoChecks.h"
#include "LumoSse.h"
#include "Mathematical/ElementWise.h"

using lumo::CombinedFlags;
using lumo::RequireAligned;
using lumo::Unchecked;
using lumo::sse::Map;

namespace {

// The operand order matters: _mm_max_ps returns its second operand when either is a NaN, so a NaN
// in v comes out as lo. The upper limit is applied last and therefore wins if lo exceeds hi: v = 3
// with lo = 5 and hi = 1 gives 1.
inline __m128 Clamp(__m128 v, __m128 lo, __m128 hi) {
  return _mm_min_ps(_mm_max_ps(v, lo), hi);
}

}  // namespace

// Hands a call with the unchecked bit to the scalar twin, else runs the checks.
#define LUMO_SSE_PROLOGUE(name, call, ...)                              \
  const uint32_t combined = CombinedFlags(flags);                        \
  if (Unchecked(combined)) {                                             \
    Lumo##name##Scalar call;                                             \
    return;                                                              \
  }                                                                      \
  RequireAligned(LUMO_SOURCE(Mathematical, name), {__VA_ARGS__})

LUMO_SSE_ENTRY void LumoVcAddSSE(const float* p, const float* q, float* d, int32_t n,
                                 uint32_t flags) {
  LUMO_SSE_PROLOGUE(VcAdd, (p, q, d, n, combined), {p, "p"}, {q, "q"}, {d, "d"});
  Map(d, n, [=](auto L, int32_t i) { return _mm_add_ps(L.Load(p + i), L.Load(q + i)); });
}

LUMO_SSE_ENTRY void LumoVcSubSSE(const float* p, const float* q, float* d, int32_t n,
                                 uint32_t flags) {
  LUMO_SSE_PROLOGUE(VcSub, (p, q, d, n, combined), {p, "p"}, {q, "q"}, {d, "d"});
  Map(d, n, [=](auto L, int32_t i) { return _mm_sub_ps(L.Load(p + i), L.Load(q + i)); });
}

LUMO_SSE_ENTRY void LumoVcSubAbsSSE(const float* p, const float* q, float* d, int32_t n,
                                    uint32_t flags) {
  LUMO_SSE_PROLOGUE(VcSubAbs, (p, q, d, n, combined), {p, "p"}, {q, "q"}, {d, "d"});
  // The magnitude: the difference with its sign bit cleared.
  const __m128 sign = _mm_set1_ps(-0.0f);
  // _mm_andnot_ps inverts its first operand, so the mask must come first. For p = 2 and q = 5 the
  // difference -3 loses its sign bit and becomes 3.
  Map(d, n, [=](auto L, int32_t i) {
    return _mm_andnot_ps(sign, _mm_sub_ps(L.Load(p + i), L.Load(q + i)));
  });
}

LUMO_SSE_ENTRY void LumoVcAddVcSubSSE(const float* p, const float* q, const float* r, float* d,
                                      int32_t n, uint32_t flags) {
  LUMO_SSE_PROLOGUE(VcAddVcSub, (p, q, r, d, n, combined), {p, "p"}, {q, "q"}, {r, "r"},
                    {d, "d"});
  // The sum is rounded to 32 bits before r is subtracted. With p = r = 16777216 and q = 1 the sum
  // rounds back to 16777216 and the result is 0, where the scalar form gives 1.
  Map(d, n, [=](auto L, int32_t i) {
    return _mm_sub_ps(_mm_add_ps(L.Load(p + i), L.Load(q + i)), L.Load(r + i));
  });
}

LUMO_SSE_ENTRY void LumoVcSubVcAddSSE(const float* p, const float* q, const float* r, float* d,
                                      int32_t n, uint32_t flags) {
  LUMO_SSE_PROLOGUE(VcSubVcAdd, (p, q, r, d, n, combined), {p, "p"}, {q, "q"}, {r, "r"},
                    {d, "d"});
  // The order of the two operations is part of the result, since the difference is rounded before
  // r is added; regrouping them would change the last bits.
  Map(d, n, [=](auto L, int32_t i) {
    return _mm_add_ps(_mm_sub_ps(L.Load(p + i), L.Load(q + i)), L.Load(r + i));
  });
}

LUMO_SSE_ENTRY void LumoVcMultSSE(const float* p, const float* q, float* d, int32_t n,
                                  uint32_t flags) {
  LUMO_SSE_PROLOGUE(VcMult, (p, q, d, n, combined), {p, "p"}, {q, "q"}, {d, "d"});
  Map(d, n, [=](auto L, int32_t i) { return _mm_mul_ps(L.Load(p + i), L.Load(q + i)); });
}

LUMO_SSE_ENTRY void LumoVcMultVcMultVcAddSSE(const float* p, const float* q, const float* a,
                                             const float* b, float* d, int32_t n,
                                             uint32_t flags) {
  LUMO_SSE_PROLOGUE(VcMultVcMultVcAdd, (p, q, a, b, d, n, combined), {p, "p"}, {q, "q"},
                    {a, "a"}, {b, "b"}, {d, "d"});
  Map(d, n, [=](auto L, int32_t i) {
    // Three roundings per element, one for each product and one for the sum. When the products
    // nearly cancel, their rounding errors remain in the small result.
    return _mm_add_ps(_mm_mul_ps(L.Load(p + i), L.Load(q + i)),
                      _mm_mul_ps(L.Load(a + i), L.Load(b + i)));
  });
}

LUMO_SSE_ENTRY void LumoVcDivSSE(const float* p, const float* q, float* d, int32_t n,
                                 uint32_t flags) {
  LUMO_SSE_PROLOGUE(VcDiv, (p, q, d, n, combined), {p, "p"}, {q, "q"}, {d, "d"});
  // The first array is the divisor, so the loads are swapped against the argument order: p = 2 and
  // q = 6 give 3. A zero in p is not intercepted here; VcDivZeroCh is the kernel that substitutes
  // a value.
  Map(d, n, [=](auto L, int32_t i) { return _mm_div_ps(L.Load(q + i), L.Load(p + i)); });
}

LUMO_SSE_ENTRY void LumoVcDivZeroChSSE(const float* p, const float* q, float x, float* d,
                                       int32_t n, uint32_t flags) {
  LUMO_SSE_PROLOGUE(VcDivZeroCh, (p, q, x, d, n, combined), {p, "p"}, {q, "q"}, {d, "d"});
  const __m128 vx = _mm_set1_ps(x);
  const __m128 zero = _mm_setzero_ps();
  Map(d, n, [=](auto L, int32_t i) {
    const __m128 divisor = L.Load(p + i);
    // The comparison yields all ones in a lane whose divisor is 0, and it holds for -0 as well. A
    // NaN divisor compares unequal and keeps its quotient.
    const __m128 isZero = _mm_cmpeq_ps(divisor, zero);
    // Divides in all four lanes, also by 0; the infinity or NaN that results there is masked away
    // below. With p = {2, 0, 4, -0}, q = {6, 5, 8, 1} and x = 9 the stored lanes are {3, 9, 2, 9}.
    const __m128 quotient = _mm_div_ps(L.Load(q + i), divisor);
    return _mm_or_ps(_mm_and_ps(isZero, vx), _mm_andnot_ps(isZero, quotient));
  });
}

LUMO_SSE_ENTRY void LumoVcMaxSSE(const float* p, const float* q, float* d, int32_t n,
                                 uint32_t flags) {
  LUMO_SSE_PROLOGUE(VcMax, (p, q, d, n, combined), {p, "p"}, {q, "q"}, {d, "d"});
  // If either operand is a NaN, or both are zeros, _mm_max_ps returns the second one. Keeping q
  // second matches the scalar expression p > q ? p : q.
  Map(d, n, [=](auto L, int32_t i) { return _mm_max_ps(L.Load(p + i), L.Load(q + i)); });
}

LUMO_SSE_ENTRY void LumoVcMinSSE(const float* p, const float* q, float* d, int32_t n,
                                 uint32_t flags) {
  LUMO_SSE_PROLOGUE(VcMin, (p, q, d, n, combined), {p, "p"}, {q, "q"}, {d, "d"});
  // As with the maximum, q must stay the second operand to agree with the scalar form on NaNs and
  // on zeros of unlike sign.
  Map(d, n, [=](auto L, int32_t i) { return _mm_min_ps(L.Load(p + i), L.Load(q + i)); });
}

LUMO_SSE_ENTRY void LumoVcAddScMultSSE(const float* p, const float* q, float s, float* d,
                                       int32_t n, uint32_t flags) {
  LUMO_SSE_PROLOGUE(VcAddScMult, (p, q, s, d, n, combined), {p, "p"}, {q, "q"}, {d, "d"});
  const __m128 vs = _mm_set1_ps(s);
  Map(d, n, [=](auto L, int32_t i) {
    // The sum is rounded before it is scaled, so this is not interchangeable with p x s + q x s.
    return _mm_mul_ps(_mm_add_ps(L.Load(p + i), L.Load(q + i)), vs);
  });
}

LUMO_SSE_ENTRY void LumoScAddSSE(const float* p, float s, float* d, int32_t n, uint32_t flags) {
  LUMO_SSE_PROLOGUE(ScAdd, (p, s, d, n, combined), {p, "p"}, {d, "d"});
  const __m128 vs = _mm_set1_ps(s);
  Map(d, n, [=](auto L, int32_t i) { return _mm_add_ps(vs, L.Load(p + i)); });
}

LUMO_SSE_ENTRY void LumoScMultSSE(const float* p, float s, float* d, int32_t n,
                                  uint32_t flags) {
  LUMO_SSE_PROLOGUE(ScMult, (p, s, d, n, combined), {p, "p"}, {d, "d"});
  const __m128 vs = _mm_set1_ps(s);
  Map(d, n, [=](auto L, int32_t i) { return _mm_mul_ps(vs, L.Load(p + i)); });
}

LUMO_SSE_ENTRY void LumoScMultScAddSSE(const float* p, float s, float t, float* d, int32_t n,
                                       uint32_t flags) {
  LUMO_SSE_PROLOGUE(ScMultScAdd, (p, s, t, d, n, combined), {p, "p"}, {d, "d"});
  const __m128 vs = _mm_set1_ps(s);
  const __m128 vt = _mm_set1_ps(t);
  // A separate multiply and add, hence two roundings. A fused multiply-add would round once and
  // could give different last bits.
  Map(d, n, [=](auto L, int32_t i) { return _mm_add_ps(_mm_mul_ps(vs, L.Load(p + i)), vt); });
}

LUMO_SSE_ENTRY void LumoScMultVcAddSSE(const float* p, float s, const float* r, float* d,
                                       int32_t n, uint32_t flags) {
  LUMO_SSE_PROLOGUE(ScMultVcAdd, (p, s, r, d, n, combined), {p, "p"}, {r, "r"}, {d, "d"});
  const __m128 vs = _mm_set1_ps(s);
  Map(d, n, [=](auto L, int32_t i) {
    return _mm_add_ps(_mm_mul_ps(vs, L.Load(p + i)), L.Load(r + i));
  });
}

LUMO_SSE_ENTRY void LumoScDivClipSSE(const float* p, float s, float lo, float hi, float* d,
                                     int32_t n, uint32_t flags) {
  LUMO_SSE_PROLOGUE(ScDivClip, (p, s, lo, hi, d, n, combined), {p, "p"}, {d, "d"});
  // The shared helper gives both forms the same float factor. For s = 0 the factor is 0, so finite
  // elements become 0 and are then clamped: limits of 1 and 5 give 1.
  const __m128 vr = _mm_set1_ps(LumoScDivClipReciprocal(s));
  const __m128 vlo = _mm_set1_ps(lo);
  const __m128 vhi = _mm_set1_ps(hi);
  // For s = 2, lo = 0 and hi = 3 an element of 8 is scaled to 4 and stored as 3.
  Map(d, n, [=](auto L, int32_t i) { return Clamp(_mm_mul_ps(L.Load(p + i), vr), vlo, vhi); });
}

LUMO_SSE_ENTRY void LumoClipSSE(const float* p, float lo, float hi, float* d, int32_t n,
                                uint32_t flags) {
  LUMO_SSE_PROLOGUE(Clip, (p, lo, hi, d, n, combined), {p, "p"}, {d, "d"});
  const __m128 vlo = _mm_set1_ps(lo);
  const __m128 vhi = _mm_set1_ps(hi);
  Map(d, n, [=](auto L, int32_t i) { return Clamp(L.Load(p + i), vlo, vhi); });
}

LUMO_SSE_ENTRY void LumoMaskedBlendClipSSE(const float* p, const float* q, const float* r,
                                           float* d, float lo, float hi, int32_t n,
                                           uint32_t flags) {
  LUMO_SSE_PROLOGUE(MaskedBlendClip, (p, q, r, d, lo, hi, n, combined), {p, "p"}, {q, "q"},
                    {r, "r"}, {d, "d"});
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 vlo = _mm_set1_ps(lo);
  const __m128 vhi = _mm_set1_ps(hi);
  // The mask weighs p by m and q by 1 - m: p = 10, q = 20 and m = 0.25 give 2.5 + 15 = 17.5. The
  // mask itself is not limited to 0 .. 1; only the blended value is clamped.
  Map(d, n, [=](auto L, int32_t i) {
    const __m128 m = L.Load(r + i);
    const __m128 fromQ = _mm_mul_ps(L.Load(q + i), _mm_sub_ps(one, m));
    const __m128 fromP = _mm_mul_ps(L.Load(p + i), m);
    return Clamp(_mm_add_ps(fromP, fromQ), vlo, vhi);
  });
}

LUMO_SSE_ENTRY void LumoSqRootSSE(const float* p, float* d, int32_t n, uint32_t flags) {
  LUMO_SSE_PROLOGUE(SqRoot, (p, d, n, combined), {p, "p"}, {d, "d"});
  // A negative element gives a NaN, as it does in the scalar form.
  Map(d, n, [=](auto L, int32_t i) { return _mm_sqrt_ps(L.Load(p + i)); });
}

namespace {

// Four lane sums of f(element) over the vector part of the blocking; returns
// the index of the first element left for the one-at-a-time tail.
template <class F>
inline int32_t LaneSums(const float* p, int32_t n, __m128& acc, F f) {
  int32_t i = 0;
  // The strict comparison holds back the last elements even when n is a multiple of the block. For
  // n = 37 this loop takes 32 elements, the next one takes 4 and the tail takes 1.
  for (; i + 32 < n; i += 32) {
    for (int k = 0; k < 32; k += 4) {
      // The aligned load needs a 16-byte boundary. Steps of four floats keep the alignment of p,
      // so the check made at kernel entry covers every load.
      acc = _mm_add_ps(acc, f(_mm_load_ps(p + i + k)));
    }
  }
  // For n = 8 one step is taken and four elements are left over; for any positive n the tail
  // receives one to four elements.
  for (; i + 4 < n; i += 4) {
    acc = _mm_add_ps(acc, f(_mm_load_ps(p + i)));
  }
  return i;
}

// ((lane 3 + lane 2) + lane 1) + lane 0, rounded once.
inline float CombineLanes(__m128 acc) {
  alignas(16) float lane[4];
  // Stores lane 0 first, so lane[j] holds the sum of the indexes i with i mod 4 = j.
  _mm_store_ps(lane, acc);
  return static_cast<float>(((double(lane[3]) + lane[2]) + lane[1]) + lane[0]);
}

}  // namespace

LUMO_SSE_ENTRY void LumoSumSSE(const float* p, float* out, int32_t n, uint32_t flags) {
  LUMO_SSE_PROLOGUE(Sum, (p, out, n, combined), {p, "p"});
  __m128 acc = _mm_setzero_ps();
  // The lanes are combined before the tail is added, so the grouping of the additions, and with it
  // the rounding, depends on n.
  int32_t i = LaneSums(p, n, acc, [](__m128 v) { return v; });
  float sum = CombineLanes(acc);
  for (; i < n; ++i) {
    sum += p[i];
  }
  *out = sum;
}

LUMO_SSE_ENTRY void LumoSumOfSqSSE(const float* p, float* out, int32_t n, uint32_t flags) {
  LUMO_SSE_PROLOGUE(SumOfSq, (p, out, n, combined), {p, "p"});
  __m128 acc = _mm_setzero_ps();
  // Squares are formed per lane in 32 bits and rounded before they are accumulated, unlike the
  // scalar form, which squares in double.
  int32_t i = LaneSums(p, n, acc, [](__m128 v) { return _mm_mul_ps(v, v); });
  float sum = CombineLanes(acc);
  for (; i < n; ++i) {
    sum += p[i] * p[i];
  }
  *out = sum;
}

LUMO_SSE_ENTRY void LumoMinMaxSSE(const float* p, float* min, float* max, int32_t n,
                                  uint32_t flags) {
  LUMO_SSE_PROLOGUE(MinMax, (p, min, max, n, combined), {p, "p"});
  // Opposite extremes as starting values let the first ordinary element replace both. The lower
  // one is -FLT_MAX because FLT_MIN is the smallest positive normal float, not the most negative
  // one.
  __m128 vlo = _mm_set1_ps(FLT_MAX);
  __m128 vhi = _mm_set1_ps(-FLT_MAX);
  int32_t i = 0;
  for (; i + 32 < n; i += 32) {
    for (int k = 0; k < 32; k += 4) {
      const __m128 v = _mm_load_ps(p + i + k);
      vlo = _mm_min_ps(vlo, v);
      vhi = _mm_max_ps(vhi, v);
    }
  }
  // Same strict bound as in LaneSums, so the last one to four elements go to the scalar loop
  // below.
  for (; i + 4 < n; i += 4) {
    const __m128 v = _mm_load_ps(p + i);
    vlo = _mm_min_ps(vlo, v);
    vhi = _mm_max_ps(vhi, v);
  }
  alignas(16) float los[4], his[4];
  _mm_store_ps(los, vlo);
  _mm_store_ps(his, vhi);
  float lo = FLT_MAX, hi = -FLT_MAX;
  // Reduces the four lane results to one pair. With fewer than five elements no vector was loaded,
  // the lanes still hold the starting values and the tail loop alone decides.
  for (int lane = 0; lane < 4; ++lane) {
    if (los[lane] < lo) lo = los[lane];
    if (his[lane] > hi) hi = his[lane];
  }
  for (; i < n; ++i) {
    if (p[i] < lo) lo = p[i];
    if (p[i] > hi) hi = p[i];
  }
  // Either output pointer may be null when the caller wants only one of the two values. For n of 0
  // the starting values FLT_MAX and -FLT_MAX are written.
  if (min != nullptr) *min = lo;
  if (max != nullptr) *max = hi;
}
