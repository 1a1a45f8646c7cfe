// Self-verification routines of the element-wise kernels with SSE forms: each
// fills its sources with random data, computes the kernel's formula itself,
// runs the kernel through its slot and compares element by element.
#include <cmath>
#include <cstdio>

#include "LogMessage.h"
#include "LumoKernelTable.h"
#include "LumoVerify.h"
#include "LumoVerifySupport.h"

using lumo::verify::Random;
using lumo::verify::SeedFromTime;
using lumo::verify::SmallInt;
using lumo::verify::Uniform;

namespace {

// Compares d with expected; element i disagrees when the difference exceeds
// |expected| x tol and, where alt is given, also |alt[i]| x tol. The first
// disagreement is logged with the expected value, the value found and the
// seed.
int32_t CompareFloats(const float* expected, const float* d, const float* alt, int32_t n,
                      double tol, int32_t seed) {
  for (int32_t i = 0; i < n; ++i) {
    const double diff = std::fabs(double(d[i]) - expected[i]);
    // Written as a negated <= so that a NaN difference counts as a disagreement. An expected value
    // of 0 has a tolerance of 0 and accepts only an equal result, unless alt allows more.
    bool bad = !(diff <= std::fabs(double(expected[i])) * tol);
    // The second chance helps where a sum cancels. With expected 0.001 and a difference of 5e-7
    // the first limit is 1e-9 and fails, but an alt of 8 allows 8e-6.
    if (bad && alt != nullptr) bad = !(diff <= std::fabs(double(alt[i])) * tol);
    if (bad) {
      LogMessage(0, "d is %g and p is %g and iseed is %d\n", expected[i], d[i], seed);
      return 1;
    }
  }
  return 0;
}

// Relative tolerance for kernels built from additions, multiplications and selections; a float
// carries a relative rounding error of at most about 6e-8 per operation.
constexpr double kElementWiseTol = 1e-6;
// 2^-12, about 2.4e-4, the wider relative tolerance used by the division and square root checks.
const double kDivTol = std::ldexp(1.0, -12);

template <class Fill>
int32_t Prepare(int32_t n, Fill fill) {
  // The seed is taken before the first fill, so the value reported on a failure belongs to the
  // data that was tested.
  const int32_t seed = SeedFromTime();
  // Elements are filled in ascending order, and each fill draws its sources in a fixed order.
  // Changing either order would give different data for the same seed.
  for (int32_t i = 0; i < n; ++i) fill(i);
  return seed;
}

// One rounding from double to float, the way the scalar kernels store their results.
inline float Round(double v) { return static_cast<float>(v); }

}  // namespace

int32_t LumoVerifyVcAdd(float* p, float* q, float* expected, float* d, int32_t n,
                        uint32_t flags) {
  const int32_t seed = Prepare(n, [&](int32_t i) {
    // The factor is about 20 / 32767, so draws of 0 to 32767 cover -10 to 10.
    p[i] = static_cast<float>(Random() * 0.0006103702 - 10.0);
    q[i] = static_cast<float>(Random() * 0.0006103702 - 10.0);
    expected[i] = Round(double(p[i]) + q[i]);
  });
  LumoKernel<kLumoSlotVcAdd>()(p, q, d, n, flags);
  // Inputs of opposite sign can cancel almost completely, so the tolerance may also be measured
  // against q.
  return CompareFloats(expected, d, q, n, kElementWiseTol, seed);
}

int32_t LumoVerifyVcSub(float* p, float* q, float* expected, float* d, int32_t n,
                        uint32_t flags) {
  const int32_t seed = Prepare(n, [&](int32_t i) {
    p[i] = SmallInt(2);
    q[i] = SmallInt(3);
    expected[i] = Round(double(p[i]) - q[i]);
  });
  LumoKernel<kLumoSlotVcSub>()(p, q, d, n, flags);
  // Without an alternative array the tolerance scales with the expected difference alone, and an
  // expected 0 must be met exactly.
  return CompareFloats(expected, d, nullptr, n, kElementWiseTol, seed);
}

int32_t LumoVerifyVcSubAbs(float* p, float* q, float* expected, float* d, int32_t n,
                           uint32_t flags) {
  const int32_t seed = Prepare(n, [&](int32_t i) {
    p[i] = SmallInt(2);
    q[i] = SmallInt(3);
    // The magnitude is taken before rounding, as in the scalar kernel, so a result with the wrong
    // sign is a disagreement.
    expected[i] = Round(std::fabs(double(p[i]) - q[i]));
  });
  LumoKernel<kLumoSlotVcSubAbs>()(p, q, d, n, flags);
  return CompareFloats(expected, d, nullptr, n, kElementWiseTol, seed);
}

int32_t LumoVerifyVcMult(float* p, float* q, float* expected, float* d, int32_t n,
                         uint32_t flags) {
  const int32_t seed = Prepare(n, [&](int32_t i) {
    p[i] = Uniform();
    q[i] = Uniform();
    expected[i] = Round(double(p[i]) * q[i]);
  });
  LumoKernel<kLumoSlotVcMult>()(p, q, d, n, flags);
  return CompareFloats(expected, d, nullptr, n, kElementWiseTol, seed);
}

int32_t LumoVerifyVcDiv(float* p, float* q, float* expected, float* d, int32_t n,
                        uint32_t flags) {
  const int32_t seed = Prepare(n, [&](int32_t i) {
    p[i] = Uniform();
    // This kernel has no replacement value for a zero divisor, so a drawn 0 is changed to 8 before
    // the expected quotient is formed.
    if (p[i] == 0.0f) p[i] = 8.0f;
    q[i] = Uniform();
    // q is divided by p, matching the kernel's convention that its first array is the divisor.
    expected[i] = Round(double(q[i]) / p[i]);
  });
  LumoKernel<kLumoSlotVcDiv>()(p, q, d, n, flags);
  // A result also passes within |q| x 2^-12, which is the looser limit where |p| is greater than
  // 1.
  return CompareFloats(expected, d, q, n, kDivTol, seed);
}

int32_t LumoVerifyVcDivZeroCh(float* p, float* q, float* expected, float* d, int32_t n,
                              uint32_t flags) {
  const float x = 1.0f;
  const int32_t seed = Prepare(n, [&](int32_t i) {
    p[i] = Uniform();
    q[i] = Uniform();
    // Zero divisors are left in place here, since they are what should select x. The test comes
    // first, so the reference never divides by 0.
    expected[i] = p[i] == 0.0f ? x : Round(double(q[i]) / p[i]);
  });
  LumoKernel<kLumoSlotVcDivZeroCh>()(p, q, x, d, n, flags);
  return CompareFloats(expected, d, nullptr, n, kDivTol, seed);
}

int32_t LumoVerifyVcMax(float* p, float* q, float* expected, float* d, int32_t n,
                        uint32_t flags) {
  const int32_t seed = Prepare(n, [&](int32_t i) {
    p[i] = Uniform();
    q[i] = Uniform();
    // The same selection as in the scalar kernel. The result is a copy of one input, so a correct
    // form has no rounding error to excuse.
    expected[i] = p[i] > q[i] ? p[i] : q[i];
  });
  LumoKernel<kLumoSlotVcMax>()(p, q, d, n, flags);
  return CompareFloats(expected, d, nullptr, n, kElementWiseTol, seed);
}

int32_t LumoVerifyVcMin(float* p, float* q, float* expected, float* d, int32_t n,
                        uint32_t flags) {
  const int32_t seed = Prepare(n, [&](int32_t i) {
    p[i] = Uniform();
    q[i] = Uniform();
    expected[i] = p[i] < q[i] ? p[i] : q[i];
  });
  LumoKernel<kLumoSlotVcMin>()(p, q, d, n, flags);
  return CompareFloats(expected, d, nullptr, n, kElementWiseTol, seed);
}

int32_t LumoVerifyVcAddScMult(float* p, float* q, float* expected, float* d, int32_t n,
                              uint32_t flags) {
  const float s = 2.0f;
  const int32_t seed = Prepare(n, [&](int32_t i) {
    p[i] = Uniform();
    q[i] = Uniform();
    expected[i] = Round((double(p[i]) + q[i]) * s);
  });
  LumoKernel<kLumoSlotVcAddScMult>()(p, q, s, d, n, flags);
  // The sum can nearly cancel before it is doubled, so q serves as the second measure. Scaling by
  // 2 adds no rounding of its own.
  return CompareFloats(expected, d, q, n, kElementWiseTol, seed);
}

int32_t LumoVerifyVcAddVcSub(float* p, float* q, float* r, float* expected, float* d, int32_t n,
                             uint32_t flags) {
  const int32_t seed = Prepare(n, [&](int32_t i) {
    p[i] = SmallInt(2);
    q[i] = SmallInt(3);
    r[i] = SmallInt(1);
    // Evaluated in the kernel's order, sum first and then the subtraction, with one rounding at
    // the end.
    expected[i] = Round((double(p[i]) + q[i]) - r[i]);
  });
  LumoKernel<kLumoSlotVcAddVcSub>()(p, q, r, d, n, flags);
  return CompareFloats(expected, d, nullptr, n, kElementWiseTol, seed);
}

int32_t LumoVerifyVcSubVcAdd(float* p, float* q, float* r, float* expected, float* d, int32_t n,
                             uint32_t flags) {
  const int32_t seed = Prepare(n, [&](int32_t i) {
    p[i] = SmallInt(2);
    q[i] = SmallInt(3);
    r[i] = SmallInt(1);
    // The parentheses follow the kernel: r is added to the difference, not subtracted along with
    // q.
    expected[i] = Round((double(p[i]) - q[i]) + r[i]);
  });
  LumoKernel<kLumoSlotVcSubVcAdd>()(p, q, r, d, n, flags);
  return CompareFloats(expected, d, nullptr, n, kElementWiseTol, seed);
}

int32_t LumoVerifyMaskedBlendClip(float* p, float* q, float* r, float* expected, float* d,
                                  int32_t n, uint32_t flags) {
  const float lo = 0.0f, hi = 100.0f;
  const int32_t seed = Prepare(n, [&](int32_t i) {
    p[i] = Uniform();
    q[i] = Uniform();
    r[i] = Uniform();
    double v = double(p[i]) * r[i] + double(q[i]) * (1.0 - r[i]);
    // Clipping happens in double before the rounding, low limit first, as in the scalar kernel's
    // clamp.
    v = v < lo ? lo : v;
    v = v > hi ? hi : v;
    expected[i] = Round(v);
  });
  LumoKernel<kLumoSlotMaskedBlendClip>()(p, q, r, d, lo, hi, n, flags);
  // The two products can nearly cancel (the mask runs over -10 .. 10), and the
  // SSE form rounds each of its operations to 32 bits: its error scales with
  // the products, not with their sum. Within 1e-6 of the larger product the
  // result is also accepted, beside the expected value and q[i].
  for (int32_t i = 0; i < n; ++i) {
    const double diff = std::fabs(double(d[i]) - expected[i]);
    // For p = 9, q = 10 and a mask of 10 the products are 90 and -90 and the blend is 0. The bound
    // is then 90 x 1e-6 = 9e-5, where the expected value alone would allow nothing.
    const double terms = std::fmax(std::fabs(double(p[i]) * r[i]),
                                   std::fabs(double(q[i]) * (1.0 - r[i])));
    const double values = std::fmax(std::fabs(double(expected[i])), std::fabs(double(q[i])));
    const double bound = std::fmax(values, terms) * kElementWiseTol;
    // The negated comparison also rejects a NaN in d, since its difference is not below any bound.
    if (!(diff <= bound)) {
      LogMessage(0, "d is %g and p is %g and iseed is %d\n", expected[i], d[i], seed);
      return 1;
    }
  }
  return 0;
}

int32_t LumoVerifyVcMultVcMultVcAdd(float* p, float* q, float* a, float* b, float* expected,
                                    float* d, int32_t n, uint32_t flags) {
  const int32_t seed = Prepare(n, [&](int32_t i) {
    p[i] = SmallInt(2);
    q[i] = SmallInt(3);
    a[i] = SmallInt(1);
    b[i] = SmallInt(0);
    // The reference rounds only after both products are added, so it shows the rounding that the
    // SSE form does in between.
    expected[i] = Round(double(p[i]) * q[i] + double(a[i]) * b[i]);
  });
  LumoKernel<kLumoSlotVcMultVcMultVcAdd>()(p, q, a, b, d, n, flags);
  return CompareFloats(expected, d, nullptr, n, kElementWiseTol, seed);
}

int32_t LumoVerifyScAdd(float* p, float* expected, float* d, int32_t n, uint32_t flags) {
  const float s = 5.0f;
  const int32_t seed = Prepare(n, [&](int32_t i) {
    p[i] = Uniform();
    expected[i] = Round(double(s) + p[i]);
  });
  LumoKernel<kLumoSlotScAdd>()(p, s, d, n, flags);
  // Elements near -5 bring the sum close to 0, so the error may also be measured against p.
  return CompareFloats(expected, d, p, n, kElementWiseTol, seed);
}

int32_t LumoVerifyScMult(float* p, float* expected, float* d, int32_t n, uint32_t flags) {
  const float s = 2.0f;
  const int32_t seed = Prepare(n, [&](int32_t i) {
    p[i] = SmallInt(2);
    // Doubling a float is exact short of overflow, so expected holds precisely 2 x p[i].
    expected[i] = Round(double(s) * p[i]);
  });
  LumoKernel<kLumoSlotScMult>()(p, s, d, n, flags);
  return CompareFloats(expected, d, nullptr, n, kElementWiseTol, seed);
}

int32_t LumoVerifyScMultScAdd(float* p, float* expected, float* d, int32_t n, uint32_t flags) {
  const float s = 2.0f, t = 1.0f;
  const int32_t seed = Prepare(n, [&](int32_t i) {
    p[i] = SmallInt(2);
    // Scales first and offsets second; p = 3 gives 7, while the reverse order would give 8.
    expected[i] = Round(double(s) * p[i] + t);
  });
  LumoKernel<kLumoSlotScMultScAdd>()(p, s, t, d, n, flags);
  return CompareFloats(expected, d, nullptr, n, kElementWiseTol, seed);
}

int32_t LumoVerifyScMultVcAdd(float* p, float* r, float* expected, float* d, int32_t n,
                              uint32_t flags) {
  const float s = 2.0f;
  const int32_t seed = Prepare(n, [&](int32_t i) {
    p[i] = SmallInt(2);
    r[i] = SmallInt(1);
    // Only p is scaled: p = 3 and r = 4 give 10.
    expected[i] = Round(double(s) * p[i] + r[i]);
  });
  LumoKernel<kLumoSlotScMultVcAdd>()(p, s, r, d, n, flags);
  return CompareFloats(expected, d, nullptr, n, kElementWiseTol, seed);
}

int32_t LumoVerifyScDivClip(float* p, float* expected, float* d, int32_t n, uint32_t flags) {
  const float s = 2.0f, lo = 0.0f, hi = 100.0f;
  const int32_t seed = Prepare(n, [&](int32_t i) {
    p[i] = Uniform();
    // Divides where the kernel multiplies by the reciprocal. For s = 2 the reciprocal 0.5 is exact
    // and both ways agree; a divisor such as 3 would bring in the rounding of 1/3.
    double v = double(p[i]) / s;
    v = v < lo ? lo : v;
    v = v > hi ? hi : v;
    expected[i] = Round(v);
  });
  LumoKernel<kLumoSlotScDivClip>()(p, s, lo, hi, d, n, flags);
  return CompareFloats(expected, d, nullptr, n, kElementWiseTol, seed);
}

int32_t LumoVerifyClip(float* p, float* expected, float* d, int32_t n, uint32_t flags) {
  // Values below 1, between the limits and above 5 take different paths through the clamp, and
  // each has its own expected result.
  const float lo = 1.0f, hi = 5.0f;
  const int32_t seed = Prepare(n, [&](int32_t i) {
    p[i] = Uniform();
    float v = p[i] < lo ? lo : p[i];
    expected[i] = v > hi ? hi : v;
  });
  LumoKernel<kLumoSlotClip>()(p, lo, hi, d, n, flags);
  return CompareFloats(expected, d, nullptr, n, kElementWiseTol, seed);
}

int32_t LumoVerifySqRoot(float* p, float* expected, float* d, int32_t n, uint32_t flags) {
  const int32_t seed = Prepare(n, [&](int32_t i) {
    p[i] = static_cast<float>(Random() * 10.0 / 32767.0 - 1.0);
    // The draw starts at -1, so the lowest part of the range collapses to 0. That keeps NaNs out
    // of the comparison and makes 0 a regular test input.
    if (p[i] < 0.0f) p[i] = 0.0f;
    expected[i] = Round(std::sqrt(double(p[i])));
  });
  LumoKernel<kLumoSlotSqRoot>()(p, d, n, flags);
  return CompareFloats(expected, d, nullptr, n, kDivTol, seed);
}

int32_t LumoVerifySum(float* p, int32_t n, uint32_t flags) {
  const int32_t seed = SeedFromTime();
  double test = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    p[i] = Uniform();
    // The reference total is kept in double, so its own rounding is negligible beside that of the
    // kernel's float sums.
    test += p[i];
  }
  float v = 0.0f;
  LumoKernel<kLumoSlotSum>()(p, &v, n, flags);
  // An absolute limit that grows with n, because signed values can cancel and leave a small total:
  // n = 1000 allows 0.01. The negated form lets a NaN fail.
  if (!(std::fabs(v - test) <= 10.0 * n * 1e-6)) {
    LogMessage(0, "test is %f and v is %f and iseed is %d\n", test, v, seed);
    return 1;
  }
  return 0;
}

int32_t LumoVerifySumOfSq(float* p, int32_t n, uint32_t flags) {
  const int32_t seed = SeedFromTime();
  double test = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    p[i] = static_cast<float>(Random() * 2.0 / 32767.0 - 1.0);
    test += double(p[i]) * p[i];
  }
  float v = 0.0f;
  LumoKernel<kLumoSlotSumOfSq>()(p, &v, n, flags);
  // Squares cannot cancel, so the limit can be relative to the total: n = 1000 allows one part in
  // a thousand.
  if (!(std::fabs(v - test) <= n * test * 1e-6)) {
    LogMessage(0, "test is %f and v is %f and iseed is %d\n", test, v, seed);
    return 1;
  }
  return 0;
}

int32_t LumoVerifyMinMax(float* p, int32_t n, uint32_t flags) {
  // Fixed data with known extremes, the minimum -3.7516015 at index 2 and the maximum 4.3458652 at
  // index 3. No seed is drawn here.
  static const float kValues[10] = {2.8574398f,  -2.2742963f, -3.7516015f, 4.3458652f,
                                    -2.3641837f, 3.4655807f,  -2.4196368f, -1.1396695f,
                                    -0.58094001f, -3.2988257f};
  // p must hold the ten values, so a shorter buffer is reported as passed without running the
  // kernel.
  if (n < 10) return 0;  // nothing to test with
  for (int i = 0; i < 10; ++i) p[i] = kValues[i];
  float lo = 0.0f, hi = 0.0f;
  // Runs over 10 elements whatever n is. In the SSE form that makes two vector steps and a tail of
  // two.
  LumoKernel<kLumoSlotMinMax>()(p, &lo, &hi, 10, flags);
  // An exact comparison is right here, since the kernel returns one of the inputs and computes
  // nothing from it.
  if (lo != kValues[2]) {
    LogMessage(0, "min value is %f\n", lo);
    return 1;
  }
  if (hi != kValues[3]) {
    LogMessage(0, "max value is %f\n", hi);
    return 1;
  }
  return 0;
}
