// Scalar arithmetic kernels. Every element's sources are read before it is
// written, so a destination may be any of the sources.
#include <cmath>

#include "LumoChecks.h"
#include "Mathematical/ScalarArithmetic.h"

using lumo::Enter;

namespace {

// Stores f(i) rounded to a float for every element.
template <class F>
inline void Each(float* d, int32_t n, F f) {
  // The loop runs upward and f reads its sources just before the store, so d may equal a source
  // exactly. A shifted overlap is different: with d = p + 1, each result would become the next
  // element's input. Nothing is written when n is zero or negative.
  for (int32_t i = 0; i < n; ++i) d[i] = static_cast<float>(f(i));
}

// Supplies the module argument once for the kernels below. It is undefined again at the end of the
// file.
#define SOURCE(name) LUMO_SOURCE(Mathematical, name)

}  // namespace

void LumoThresholdLow(const float* p, float t, float* d, int32_t n, uint32_t flags) {
  Enter(flags, SOURCE(ThresholdLow), {{p, "p"}, {d, "d"}});
  // Ordered comparison: a NaN element becomes t.
  Each(d, n, [=](int32_t i) { return p[i] >= t ? p[i] : t; });
}

void LumoThresholdHigh(const float* p, float t, float* d, int32_t n, uint32_t flags) {
  Enter(flags, SOURCE(ThresholdHigh), {{p, "p"}, {d, "d"}});
  // As in the low threshold, a NaN element fails the comparison and becomes t.
  Each(d, n, [=](int32_t i) { return p[i] <= t ? p[i] : t; });
}

// Scales, offsets, then clips: with s = 2, a = 1 and limits 0 .. 10, an input of 7 gives 15 and is
// stored as 10. A NaN fails both comparisons and passes through unclipped, unlike in the two
// threshold kernels.
void LumoScMultScAddClip(const float* p, float s, float a, float lo, float hi, float* d,
                         int32_t n, uint32_t flags) {
  Enter(flags, SOURCE(ScMultScAddClip), {{p, "p"}, {d, "d"}});
  Each(d, n, [=](int32_t i) {
    double v = double(s) * p[i] + a;
    if (v < lo) v = lo;  // the floor first: lo above hi gives hi
    if (v > hi) v = hi;
    return v;
  });
}

// r is the weight of p, and 1 - r that of q: p = 8, q = 4, r = 0.25 gives 2 + 3 = 5. r is not
// clamped, so weights outside 0 .. 1 extrapolate.
void LumoMaskedBlend(const float* p, const float* q, const float* r, float* d, int32_t n,
                     uint32_t flags) {
  Enter(flags, SOURCE(MaskedBlend), {{p, "p"}, {q, "q"}, {r, "r"}, {d, "d"}});
  Each(d, n, [=](int32_t i) { return double(p[i]) * r[i] + (1.0 - r[i]) * q[i]; });
}

// The order is add a, multiply by s, add b: p = 3 with a = 2, s = 5, b = 7 gives 32. Widening a
// first makes the whole expression double.
void LumoScAddScMultScAdd(const float* p, float a, float s, float b, float* d, int32_t n,
                          uint32_t flags) {
  Enter(flags, SOURCE(ScAddScMultScAdd), {{p, "p"}, {d, "d"}});
  Each(d, n, [=](int32_t i) { return (double(a) + p[i]) * s + b; });
}

// The scalar is the minuend: the result is s - p[i], not p[i] - s.
void LumoScSub(const float* p, float s, float* d, int32_t n, uint32_t flags) {
  Enter(flags, SOURCE(ScSub), {{p, "p"}, {d, "d"}});
  Each(d, n, [=](int32_t i) { return double(s) - p[i]; });
}

void LumoVcAddVcAdd(const float* p, const float* q, const float* r, float* d, int32_t n,
                    uint32_t flags) {
  Enter(flags, SOURCE(VcAddVcAdd), {{p, "p"}, {q, "q"}, {r, "r"}, {d, "d"}});
  // Widening the first term carries the whole sum in double. 1e8 + 1 - 1e8 therefore gives 1,
  // where float steps would lose the 1.
  Each(d, n, [=](int32_t i) { return double(p[i]) + q[i] + r[i]; });
}

void LumoVcSubScMultVcAdd(const float* p, const float* q, const float* r, float s, float* d,
                          int32_t n, uint32_t flags) {
  Enter(flags, SOURCE(VcSubScMultVcAdd), {{p, "p"}, {q, "q"}, {r, "r"}, {d, "d"}});
  // The scale applies to the difference only; r is added afterwards, unscaled.
  Each(d, n, [=](int32_t i) { return (double(p[i]) - q[i]) * s + r[i]; });
}

// The weights are used as given and need not add up to 1. Each product is widened separately,
// because an unwidened w2 * p2[i] would be rounded to float before the addition.
void LumoWeightedSumOf2Vc(const float* p1, float w1, const float* p2, float w2, float* d,
                          int32_t n, uint32_t flags) {
  Enter(flags, SOURCE(WeightedSumOf2Vc), {{p1, "p1"}, {p2, "p2"}, {d, "d"}});
  Each(d, n, [=](int32_t i) { return double(w1) * p1[i] + double(w2) * p2[i]; });
}

void LumoWeightedSumOf3Vc(const float* p1, float w1, const float* p2, float w2, const float* p3,
                          float w3, float* d, int32_t n, uint32_t flags) {
  Enter(flags, SOURCE(WeightedSumOf3Vc), {{p1, "p1"}, {p2, "p2"}, {p3, "p3"}, {d, "d"}});
  Each(d, n, [=](int32_t i) {
    return double(w1) * p1[i] + double(w2) * p2[i] + double(w3) * p3[i];
  });
}

void LumoWeightedSumOf4Vc(const float* p1, float w1, const float* p2, float w2, const float* p3,
                          float w3, const float* p4, float w4, float* d, int32_t n,
                          uint32_t flags) {
  Enter(flags, SOURCE(WeightedSumOf4Vc),
        {{p1, "p1"}, {p2, "p2"}, {p3, "p3"}, {p4, "p4"}, {d, "d"}});
  Each(d, n, [=](int32_t i) {
    return double(w1) * p1[i] + double(w2) * p2[i] + double(w3) * p3[i] + double(w4) * p4[i];
  });
}

// The 16-bit kernels: products in 32 bits (two 16-bit values always fit),
// shifted by the count modulo 32, low 16 bits kept; sums wrap.
namespace {
// Both operands are widened to unsigned first: plain uint16_t operands would be promoted to int,
// and 65535 * 65535 overflows it. The shift truncates, so 1000 * 1000 >> 9 gives 1953. A count of
// 32 acts as 0, and -1 as 31.
inline uint16_t ShiftedProduct(uint16_t p, uint16_t q, int32_t shift) {
  const uint32_t product = uint32_t(p) * uint32_t(q);
  return static_cast<uint16_t>(product >> (static_cast<uint32_t>(shift) & 31u));
}
}  // namespace

void LumoVcMultVcAddUS(const uint16_t* p, const uint16_t* q, const uint16_t* r, uint16_t* d,
                       int32_t shift, int32_t n, uint32_t flags) {
  Enter(flags, SOURCE(VcMultVcAddUS), {{p, "p"}, {q, "q"}, {r, "r"}, {d, "d"}});
  for (int32_t i = 0; i < n; ++i) {
    // r is added after the shifted product has been cut to 16 bits, and the sum is cut again:
    // 65535 + 2 is stored as 1.
    d[i] = static_cast<uint16_t>(ShiftedProduct(p[i], q[i], shift) + r[i]);
  }
}

void LumoVcMultUS(const uint16_t* p, const uint16_t* q, uint16_t* d, int32_t shift, int32_t n,
                  uint32_t flags) {
  Enter(flags, SOURCE(VcMultUS), {{p, "p"}, {q, "q"}, {d, "d"}});
  for (int32_t i = 0; i < n; ++i) d[i] = ShiftedProduct(p[i], q[i], shift);
}

void LumoVcAddUS(const uint16_t* p, const uint16_t* q, uint16_t* d, int32_t n, uint32_t flags) {
  Enter(flags, SOURCE(VcAddUS), {{p, "p"}, {q, "q"}, {d, "d"}});
  // The addition itself is done in int and cannot overflow; the cast wraps it, so 40000 + 30000 is
  // stored as 4464 and does not saturate.
  for (int32_t i = 0; i < n; ++i) d[i] = static_cast<uint16_t>(p[i] + q[i]);
}

void LumoScAddVcDiv(const float* p, float s, const float* q, float* d, int32_t n,
                    uint32_t flags) {
  Enter(flags, SOURCE(ScAddVcDiv), {{p, "p"}, {q, "q"}, {d, "d"}});
  // q is the divisor and is not tested for zero: under IEEE rules a zero gives an infinity, or NaN
  // when s + p[i] is zero too.
  Each(d, n, [=](int32_t i) { return (double(s) + p[i]) / q[i]; });
}

// matrix holds three rows of four: three coefficients, then a constant offset. With the first row
// 3, 3, 5, 7, the inputs 2, 1, 5 give 6 + 3 + 25 + 7 = 41. The outputs may be inputs but must
// differ from one another, or a later store replaces an earlier one. Enter is given the six data
// arrays, not matrix.
void Lumo3x4(const float* in1, const float* in2, const float* in3, float* out1, float* out2,
             float* out3, const float* matrix, int32_t n, uint32_t flags) {
  Enter(flags, SOURCE(3x4),
        {{in1, "in1"}, {in2, "in2"}, {in3, "in3"}, {out1, "out1"}, {out2, "out2"},
         {out3, "out3"}});
  double m[12];
  // The local copy widens the coefficients once and keeps them fixed while the outputs are
  // written.
  for (int k = 0; k < 12; ++k) m[k] = matrix[k];
  for (int32_t i = 0; i < n; ++i) {
    // All three inputs are read before any output: outputs may be inputs.
    const double a = in1[i], b = in2[i], c = in3[i];
    out1[i] = static_cast<float>(m[0] * a + m[1] * b + m[2] * c + m[3]);
    out2[i] = static_cast<float>(m[4] * a + m[5] * b + m[6] * c + m[7]);
    out3[i] = static_cast<float>(m[8] * a + m[9] * b + m[10] * c + m[11]);
  }
}

void LumoVcSubScMult(const float* p, const float* q, float s, float* d, int32_t n,
                     uint32_t flags) {
  Enter(flags, SOURCE(VcSubScMult), {{p, "p"}, {q, "q"}, {d, "d"}});
  // The subtraction is done in double, so close operands do not lose digits to a float rounding
  // before the scale.
  Each(d, n, [=](int32_t i) { return (double(p[i]) - q[i]) * s; });
}

void LumoVcSubVcMult(const float* p, const float* q, const float* r, float* d, int32_t n,
                     uint32_t flags) {
  Enter(flags, SOURCE(VcSubVcMult), {{p, "p"}, {q, "q"}, {r, "r"}, {d, "d"}});
  // Same form as the scaled difference above, with a separate factor per element.
  Each(d, n, [=](int32_t i) { return (double(p[i]) - q[i]) * r[i]; });
}

// The square root of p² + q², so 3 and 4 give 5; the two inputs are components, not points to
// subtract. Squaring in double keeps large floats from overflowing midway: 1e30 squared is 1e60,
// which a double holds.
void LumoSqDist(const float* p, const float* q, float* d, int32_t n, uint32_t flags) {
  Enter(flags, SOURCE(SqDist), {{p, "p"}, {q, "q"}, {d, "d"}});
  Each(d, n, [=](int32_t i) { return std::sqrt(double(p[i]) * p[i] + double(q[i]) * q[i]); });
}

void LumoSq(const float* p, float* d, int32_t n, uint32_t flags) {
  Enter(flags, SOURCE(Sq), {{p, "p"}, {d, "d"}});
  // The square is exact in double, but an input beyond about 1.8e19 in size has a square too large
  // for a float and is stored as infinity under IEEE rules.
  Each(d, n, [=](int32_t i) { return double(p[i]) * p[i]; });
}

void LumoScMultVcSub(const float* p, float s, const float* r, float* d, int32_t n,
                     uint32_t flags) {
  Enter(flags, SOURCE(ScMultVcSub), {{p, "p"}, {r, "r"}, {d, "d"}});
  // r is subtracted unscaled, after the multiplication.
  Each(d, n, [=](int32_t i) { return double(s) * p[i] - r[i]; });
}

void LumoReciprocal(const float* p, float* d, int32_t n, uint32_t flags) {
  Enter(flags, SOURCE(Reciprocal), {{p, "p"}, {d, "d"}});
  // No zero test: under IEEE rules a zero gives an infinity with the sign of that zero.
  Each(d, n, [=](int32_t i) { return 1.0 / p[i]; });
}

void LumoNegate(const float* p, float* d, int32_t n, uint32_t flags) {
  Enter(flags, SOURCE(Negate), {{p, "p"}, {d, "d"}});
  // Negation flips the sign bit, so 0 becomes -0, which 0 - p[i] would not give.
  Each(d, n, [=](int32_t i) { return -double(p[i]); });
}

void LumoVcMultVcAdd(const float* p, const float* q, const float* r, float* d, int32_t n,
                     uint32_t flags) {
  Enter(flags, SOURCE(VcMultVcAdd), {{p, "p"}, {q, "q"}, {r, "r"}, {d, "d"}});
  // A product of two floats is exact in double (at most 48 significant bits), so only the addition
  // and the final store can round.
  Each(d, n, [=](int32_t i) { return double(p[i]) * q[i] + r[i]; });
}

void LumoVcMultScAdd(const float* p, const float* q, float s, float* d, int32_t n,
                     uint32_t flags) {
  Enter(flags, SOURCE(VcMultScAdd), {{p, "p"}, {q, "q"}, {d, "d"}});
  // Here the addend is one scalar for the whole array.
  Each(d, n, [=](int32_t i) { return double(p[i]) * q[i] + s; });
}

void LumoScAddScMult(const float* p, float a, float s, float* d, int32_t n, uint32_t flags) {
  Enter(flags, SOURCE(ScAddScMult), {{p, "p"}, {d, "d"}});
  // The offset goes in before the scale, so a is multiplied by s as well: a = 2, p = 3, s = 5
  // gives 25.
  Each(d, n, [=](int32_t i) { return (double(a) + p[i]) * s; });
}

// s = 0 gives p and s = 1 gives q, up to rounding. s is not limited to that range: s = 2 gives 2q
// - p, a point beyond q.
void LumoInterpolation(const float* p, const float* q, float s, float* d, int32_t n,
                       uint32_t flags) {
  Enter(flags, SOURCE(Interpolation), {{p, "p"}, {q, "q"}, {d, "d"}});
  Each(d, n, [=](int32_t i) { return (double(q[i]) - p[i]) * s + p[i]; });
}

// The dividend is the second argument: p = 4 and q = 2 give 0.5. LumoScAddVcDiv, by contrast,
// divides by its q.
void LumoVcDivAcc(const float* p, const float* q, float* d, int32_t n, uint32_t flags) {
  Enter(flags, SOURCE(VcDivAcc), {{p, "p"}, {q, "q"}, {d, "d"}});
  // p is the divisor.
  Each(d, n, [=](int32_t i) { return double(q[i]) / p[i]; });
}

void LumoAbs(const float* p, float* d, int32_t n, uint32_t flags) {
  Enter(flags, SOURCE(Abs), {{p, "p"}, {d, "d"}});
  // Clears the sign, so -0 becomes 0.
  Each(d, n, [=](int32_t i) { return std::fabs(double(p[i])); });
}

#undef SOURCE
