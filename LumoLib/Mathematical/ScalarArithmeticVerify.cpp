// Self-verification routines of the scalar arithmetic kernels: each fills its
// sources (mostly with random data seeded by the time), computes the kernel's
// formula itself, runs the kernel through its slot and compares element by
// element.
#include <cmath>

#include "LogMessage.h"
#include "LumoKernelTable.h"
#include "LumoVerify.h"
#include "LumoVerifySupport.h"

using lumo::verify::Random;
using lumo::verify::SeedFromTime;
using lumo::verify::SmallInt;
using lumo::verify::Uniform;

namespace {

// Relative tolerance for most kernels, a few float rounding steps wide.
constexpr double kArithmeticTol = 1e-6;
// About 2.4e-4, the looser tolerance used for the scalar-plus-vector division and the root of
// squares.
const double kCoarseTol = std::ldexp(1.0, -12);

// Element i fails when |d - expected| exceeds |expected| x tol and, where alt
// is given (the two-sided check), also |alt[i]| x tol.
template <class T>
int32_t Compare(const T* expected, const T* d, const T* alt, int32_t n, double tol,
                int32_t seed) {
  // Stops at the first bad element, logs it and returns 1, so one run reports at most one
  // mismatch.
  for (int32_t i = 0; i < n; ++i) {
    const double diff = std::fabs(double(d[i]) - double(expected[i]));
    // The negated <= makes a NaN difference fail. The tolerance is relative, so an expected value
    // of 0 demands an exact 0 unless alt gives more room.
    bool bad = !(diff <= std::fabs(double(expected[i])) * tol);
    // Where terms nearly cancel, the expected value is tiny while the rounding error follows the
    // size of the operands. With expected 0.001, alt 1 and tol 1e-6, a difference of 5e-7 exceeds
    // the first bound of 1e-9 but meets the second of 1e-6.
    if (bad && alt != nullptr) bad = !(diff <= std::fabs(double(alt[i])) * tol);
    if (bad) {
      // A two-byte T is one of the 16-bit kernels' integers, printed with %d. For these even 65535
      // x 1e-6 is below 1, so a difference of a single unit fails with or without alt.
      if constexpr (sizeof(T) == 2) {
        LogMessage(0, "d is %d and p is %d and iseed is %d\n", int(expected[i]), int(d[i]), seed);
      } else {
        // In this message the value labelled d is the expected one, and the value labelled p is
        // what the kernel produced.
        LogMessage(0, "d is %g and p is %g and iseed is %d\n", double(expected[i]), double(d[i]),
                   seed);
      }
      return 1;
    }
  }
  return 0;
}

// Takes the seed before the first fill, so that the draws follow it, and returns it for the
// failure message. The callers' fill also stores the expected value, so the formula is worked out
// before the kernel runs, and a check without an alt array does not read its sources again
// afterwards.
template <class Fill>
int32_t PrepareOperands(int32_t n, Fill fill) {
  const int32_t seed = SeedFromTime();
  for (int32_t i = 0; i < n; ++i) fill(i);
  return seed;
}

// Matches the kernels' single rounding at the store: the callers evaluate in double and convert
// once.
inline float RoundOnce(double v) { return static_cast<float>(v); }
// Redraws until the value is not zero, so that a reciprocal of it stays finite.
inline float NonZeroUniform() {
  float v;
  do v = Uniform(); while (v == 0.0f);
  return v;
}

// Exact comparison with no message.
int32_t Exact(const float* d, int32_t n, float (*expected)(int32_t, const float*), const float* p) {
  // The expected value is computed here, after the kernel has run, from p as it then stands. The
  // negated == makes a NaN fail.
  for (int32_t i = 0; i < n; ++i) {
    if (!(d[i] == expected(i, p))) return 1;
  }
  return 0;
}

}  // namespace

// p is read again for the expected values, so d must be a separate array: run in place, the result
// would be compared with itself.
int32_t LumoVerifyThresholdLow(float* p, float* d, int32_t n, uint32_t flags) {
  for (int32_t i = 0; i < n; ++i) p[i] = Uniform();
  LumoKernel<kLumoSlotThresholdLow>()(p, 1.0f, d, n, flags);
  // This uses > where the kernel uses >=; the two agree, since at equality both choices are 1.
  return Exact(d, n, [](int32_t i, const float* s) { return s[i] > 1.0f ? s[i] : 1.0f; }, p);
}

// The mirror of the low check with a ceiling of 2, and with the same need for separate p and d
// arrays.
int32_t LumoVerifyThresholdHigh(float* p, float* d, int32_t n, uint32_t flags) {
  for (int32_t i = 0; i < n; ++i) p[i] = Uniform();
  LumoKernel<kLumoSlotThresholdHigh>()(p, 2.0f, d, n, flags);
  return Exact(d, n, [](int32_t i, const float* s) { return s[i] < 2.0f ? s[i] : 2.0f; }, p);
}

// Clips 2p + 1 to 0 .. 10. The limits are applied floor first, as in the kernel, though with the
// floor below the ceiling the order makes no difference.
int32_t LumoVerifyScMultScAddClip(float* p, float* e, float* d, int32_t n, uint32_t flags) {
  const int32_t seed = PrepareOperands(n, [&](int32_t i) {
    p[i] = SmallInt(2);
    double v = 2.0 * p[i] + 1.0;
    if (v < 0.0) v = 0.0;
    if (v > 10.0) v = 10.0;
    e[i] = RoundOnce(v);
  });
  LumoKernel<kLumoSlotScMultScAddClip>()(p, 2.0f, 1.0f, 0.0f, 10.0f, d, n, flags);
  // The cast gives template deduction a pointer type; a bare nullptr would not compile here. The
  // other checks name T explicitly instead.
  return Compare(e, d, static_cast<const float*>(nullptr), n, kArithmeticTol, seed);
}

int32_t LumoVerifyMaskedBlend(float* p, float* q, float* r, float* e, float* d, int32_t n,
                              uint32_t flags) {
  const int32_t seed = PrepareOperands(n, [&](int32_t i) {
    p[i] = Uniform();
    q[i] = Uniform();
    r[i] = Uniform();
    e[i] = RoundOnce(double(p[i]) * r[i] + (1.0 - r[i]) * q[i]);
  });
  LumoKernel<kLumoSlotMaskedBlend>()(p, q, r, d, n, flags);
  // q serves as the second scale, for elements where the two weighted terms nearly cancel.
  return Compare<float>(e, d, q, n, kArithmeticTol, seed);
}

int32_t LumoVerifyScAddScMultScAdd(float* p, float* e, float* d, int32_t n, uint32_t flags) {
  const int32_t seed = PrepareOperands(n, [&](int32_t i) {
    p[i] = SmallInt(2);
    // Three different constants make a swapped scalar argument visible: p = 3 should give (2 + 3)
    // * 5 + 7 = 32.
    e[i] = RoundOnce((2.0 + p[i]) * 5.0 + 7.0);
  });
  LumoKernel<kLumoSlotScAddScMultScAdd>()(p, 2.0f, 5.0f, 7.0f, d, n, flags);
  return Compare<float>(e, d, nullptr, n, kArithmeticTol, seed);
}

int32_t LumoVerifyScSub(float* p, float* e, float* d, int32_t n, uint32_t flags) {
  const int32_t seed = PrepareOperands(n, [&](int32_t i) {
    p[i] = SmallInt(2);
    // The large constant exposes a reversed subtraction, which would give the opposite sign.
    e[i] = RoundOnce(1000.0 - p[i]);
  });
  LumoKernel<kLumoSlotScSub>()(p, 1000.0f, d, n, flags);
  return Compare<float>(e, d, nullptr, n, kArithmeticTol, seed);
}

int32_t LumoVerifyVcAddVcAdd(float* p, float* q, float* r, float* e, float* d, int32_t n) {
  const int32_t seed = PrepareOperands(n, [&](int32_t i) {
    p[i] = SmallInt(2);
    q[i] = SmallInt(3);
    r[i] = SmallInt(1);
    e[i] = RoundOnce(double(p[i]) + q[i] + r[i]);
  });
  // This routine takes no flags and passes 0, so the kernel runs with none of its flag bits set by
  // the caller.
  LumoKernel<kLumoSlotVcAddVcAdd>()(p, q, r, d, n, 0);
  return Compare<float>(e, d, nullptr, n, kArithmeticTol, seed);
}

int32_t LumoVerifyVcSubScMultVcAdd(float* p, float* q, float* r, float* e, float* d,
                                   int32_t n) {
  const int32_t seed = PrepareOperands(n, [&](int32_t i) {
    p[i] = SmallInt(2);
    q[i] = SmallInt(3);
    r[i] = SmallInt(1);
    // r stays outside the scaling by 2, so a kernel that scaled the whole sum would differ
    // wherever r is not 0.
    e[i] = RoundOnce((double(p[i]) - q[i]) * 2.0 + r[i]);
  });
  LumoKernel<kLumoSlotVcSubScMultVcAdd>()(p, q, r, 2.0f, d, n, 0);
  return Compare<float>(e, d, nullptr, n, kArithmeticTol, seed);
}

// The weighted sums: constant inputs, one array passed for every source.
int32_t LumoVerifyWeightedSumOf2Vc(float* p, float* d, int32_t n, uint32_t flags) {
  for (int32_t i = 0; i < n; ++i) p[i] = 8.0f;
  // 0.5 x 8 + 0.5 x 8 = 8 has no rounding at all, which is why an exact comparison works. As the
  // sources are one array with equal weights, the result does not depend on which weight goes with
  // which source.
  LumoKernel<kLumoSlotWeightedSumOf2Vc>()(p, 0.5f, p, 0.5f, d, n, flags);
  return Exact(d, n, [](int32_t, const float*) { return 8.0f; }, p);
}

int32_t LumoVerifyWeightedSumOf3Vc(float* p, float* d, int32_t n, uint32_t flags) {
  for (int32_t i = 0; i < n; ++i) p[i] = 6.0f;
  // The weights add up to 1.5, so 6 becomes 9. Unlike in the two- and four-source checks, the
  // result differs from the input, and a plain copy would fail.
  LumoKernel<kLumoSlotWeightedSumOf3Vc>()(p, 0.5f, p, 0.5f, p, 0.5f, d, n, flags);
  return Exact(d, n, [](int32_t, const float*) { return 9.0f; }, p);
}

int32_t LumoVerifyWeightedSumOf4Vc(float* p, float* d, int32_t n, uint32_t flags) {
  for (int32_t i = 0; i < n; ++i) p[i] = 8.0f;
  // Four quarters of 8 give 8 again, and 0.25 is exact in binary, so no tolerance is needed.
  LumoKernel<kLumoSlotWeightedSumOf4Vc>()(p, 0.25f, p, 0.25f, p, 0.25f, p, 0.25f, d, n, flags);
  return Exact(d, n, [](int32_t, const float*) { return 8.0f; }, p);
}

int32_t LumoVerifyVcMultVcAddUS(uint16_t* p, uint16_t* q, uint16_t* r, uint16_t* e, uint16_t* d,
                                int32_t n, uint32_t flags) {
  const int32_t seed = PrepareOperands(n, [&](int32_t i) {
    p[i] = static_cast<uint16_t>(Random());
    q[i] = static_cast<uint16_t>(Random());
    r[i] = static_cast<uint16_t>(Random());
    // The shift of 9 must match the one passed to the kernel below. The cast reproduces the wrap
    // of the final sum: a shifted product of 65000 plus 1000 becomes 464.
    e[i] = static_cast<uint16_t>(((uint32_t(p[i]) * q[i]) >> 9) + r[i]);
  });
  LumoKernel<kLumoSlotVcMultVcAddUS>()(p, q, r, d, 9, n, flags);
  return Compare<uint16_t>(e, d, q, n, kArithmeticTol, seed);
}

int32_t LumoVerifyVcMultUS(uint16_t* p, uint16_t* q, uint16_t* e, uint16_t* d, int32_t n,
                           uint32_t flags) {
  const int32_t seed = PrepareOperands(n, [&](int32_t i) {
    p[i] = static_cast<uint16_t>(Random());
    q[i] = static_cast<uint16_t>(Random());
    // With a shift of only 5, a large product still exceeds 16 bits: 65535 * 65535 >> 5 does. The
    // check therefore also covers the dropping of the high bits.
    e[i] = static_cast<uint16_t>((uint32_t(p[i]) * q[i]) >> 5);
  });
  LumoKernel<kLumoSlotVcMultUS>()(p, q, d, 5, n, flags);
  return Compare<uint16_t>(e, d, nullptr, n, kArithmeticTol, seed);
}

int32_t LumoVerifyVcAddUS(uint16_t* p, uint16_t* q, uint16_t* e, uint16_t* d, int32_t n,
                          uint32_t flags) {
  const int32_t seed = PrepareOperands(n, [&](int32_t i) {
    // Stretches draws of 0 .. 32767 over 0 .. 65535, so that sums can pass 65535 and test the
    // wrap.
    p[i] = static_cast<uint16_t>(Random() / 32767.0 * 65535.0);
    q[i] = static_cast<uint16_t>(Random() / 32767.0 * 65535.0);
    // The mask spells out the wrap modulo 65536 that the kernel gets from its cast.
    e[i] = static_cast<uint16_t>((uint32_t(p[i]) + q[i]) & 0xffffu);
  });
  LumoKernel<kLumoSlotVcAddUS>()(p, q, d, n, flags);
  return Compare<uint16_t>(e, d, q, n, kArithmeticTol, seed);
}

int32_t LumoVerifyScAddVcDiv(float* p, float* q, float* e, float* d, int32_t n, uint32_t flags) {
  const int32_t seed = PrepareOperands(n, [&](int32_t i) {
    p[i] = Uniform();
    q[i] = Uniform();
    // A zero divisor would give an infinity or NaN, which Compare cannot accept, so it is replaced
    // before e is computed.
    if (q[i] == 0.0f) q[i] = 8.0f;
    e[i] = RoundOnce((4.5 + p[i]) / q[i]);
  });
  LumoKernel<kLumoSlotScAddVcDiv>()(p, 4.5f, q, d, n, flags);
  // Uses the coarse tolerance, with the divisor q as the second scale.
  return Compare<float>(e, d, q, n, kCoarseTol, seed);
}

// A fixed table checked in full: the first inputs 2, 1, 5 give 41 in the first row, 12 + 6 + 25 +
// 5 = 48 in the second and 4 + 9 + 40 + 5 = 58 in the third. The inputs and matrix rows differ
// enough to show up exchanged rows or channels.
int32_t LumoVerify3x4(float* in1, float* in2, float* in3, float* e1, float* e2, float* e3,
                      float* out1, float* out2, float* out3, int32_t n, uint32_t flags) {
  // Arrays shorter than the table return 0 without running the kernel, so this result reads as a
  // pass. The min/max histogram check returns 1 in the same case.
  if (n < 6) return 0;
  static const float kIn[3][6] = {
      {2, 10, 9, 7, 6, 9}, {1, 4, 2, 8, 2, 10}, {5, 4, 6, 6, 10, 1}};
  static const float kOut[3][6] = {{41, 69, 70, 82, 81, 69},
                                   {48, 109, 101, 125, 103, 124},
                                   {58, 93, 89, 139, 115, 121}};
  static const float kMatrix[12] = {3, 3, 5, 7, 6, 6, 5, 5, 2, 9, 8, 5};
  for (int i = 0; i < 6; ++i) {
    in1[i] = kIn[0][i];
    in2[i] = kIn[1][i];
    in3[i] = kIn[2][i];
    e1[i] = kOut[0][i];
    e2[i] = kOut[1][i];
    e3[i] = kOut[2][i];
  }
  LumoKernel<kLumoSlot3x4>()(in1, in2, in3, out1, out2, out3, kMatrix, 6, flags);
  for (int i = 0; i < 6; ++i) {
    // The table holds small whole numbers, which floats represent exactly, so the comparison needs
    // no tolerance.
    if (out1[i] != e1[i] || out2[i] != e2[i] || out3[i] != e3[i]) return 1;
  }
  return 0;
}

int32_t LumoVerifyVcSubScMult(float* p, float* q, float* e, float* d, int32_t n, uint32_t flags) {
  const int32_t seed = PrepareOperands(n, [&](int32_t i) {
    p[i] = SmallInt(2);
    q[i] = SmallInt(3);
    // The subtraction order matters here: exchanging p and q would flip the sign of each nonzero
    // result.
    e[i] = RoundOnce((double(p[i]) - q[i]) * 2.0);
  });
  LumoKernel<kLumoSlotVcSubScMult>()(p, q, 2.0f, d, n, flags);
  return Compare<float>(e, d, nullptr, n, kArithmeticTol, seed);
}

int32_t LumoVerifyVcSubVcMult(float* p, float* q, float* r, float* e, float* d, int32_t n,
                              uint32_t flags) {
  const int32_t seed = PrepareOperands(n, [&](int32_t i) {
    p[i] = SmallInt(2);
    q[i] = SmallInt(3);
    r[i] = SmallInt(1);
    // Here the factor r varies per element, so a kernel that reused one value of it would be
    // caught.
    e[i] = RoundOnce((double(p[i]) - q[i]) * r[i]);
  });
  LumoKernel<kLumoSlotVcSubVcMult>()(p, q, r, d, n, flags);
  return Compare<float>(e, d, nullptr, n, kArithmeticTol, seed);
}

int32_t LumoVerifySqDist(float* p, float* q, float* e, float* d, int32_t n, uint32_t flags) {
  const int32_t seed = PrepareOperands(n, [&](int32_t i) {
    // Maps draws of 0 .. 32767 onto -1 .. 9, so negative components are squared too.
    p[i] = static_cast<float>(Random() * 10.0 / 32767.0 - 1.0);
    q[i] = static_cast<float>(Random() * 10.0 / 32767.0 - 1.0);
    e[i] = RoundOnce(std::sqrt(double(p[i]) * p[i] + double(q[i]) * q[i]));
  });
  LumoKernel<kLumoSlotSqDist>()(p, q, d, n, flags);
  // The square root is held only to the coarse tolerance, and no alt is needed because a sum of
  // squares cannot cancel.
  return Compare<float>(e, d, nullptr, n, kCoarseTol, seed);
}

int32_t LumoVerifySq(float* p, float* e, float* d, int32_t n, uint32_t flags) {
  const int32_t seed = PrepareOperands(n, [&](int32_t i) {
    p[i] = Uniform();
    // The square is formed in double and rounded once, as the kernel does.
    e[i] = RoundOnce(double(p[i]) * p[i]);
  });
  LumoKernel<kLumoSlotSq>()(p, d, n, flags);
  return Compare<float>(e, d, nullptr, n, kArithmeticTol, seed);
}

int32_t LumoVerifyScMultVcSub(float* p, float* r, float* e, float* d, int32_t n, uint32_t flags) {
  const int32_t seed = PrepareOperands(n, [&](int32_t i) {
    p[i] = SmallInt(2);
    r[i] = SmallInt(1);
    // The scale of 3 applies to p alone; r is subtracted as it stands.
    e[i] = RoundOnce(3.0 * p[i] - r[i]);
  });
  LumoKernel<kLumoSlotScMultVcSub>()(p, 3.0f, r, d, n, flags);
  return Compare<float>(e, d, nullptr, n, kArithmeticTol, seed);
}

int32_t LumoVerifyReciprocal(float* p, float* e, float* d, int32_t n, uint32_t flags) {
  const int32_t seed = PrepareOperands(n, [&](int32_t i) {
    // Zeros are excluded because an infinite expected value would make the difference in Compare
    // NaN, which counts as a failure.
    p[i] = NonZeroUniform();
    e[i] = RoundOnce(1.0 / p[i]);
  });
  LumoKernel<kLumoSlotReciprocal>()(p, d, n, flags);
  return Compare<float>(e, d, nullptr, n, kArithmeticTol, seed);
}

int32_t LumoVerifyNegate(float* p, float* e, float* d, int32_t n, uint32_t flags) {
  const int32_t seed = PrepareOperands(n, [&](int32_t i) {
    p[i] = Uniform();
    // Changing the sign of a float is exact, so no widening or RoundOnce is needed.
    e[i] = -p[i];
  });
  LumoKernel<kLumoSlotNegate>()(p, d, n, flags);
  return Compare<float>(e, d, nullptr, n, kArithmeticTol, seed);
}

int32_t LumoVerifyVcMultVcAdd(float* p, float* q, float* r, float* e, float* d, int32_t n,
                              uint32_t flags) {
  const int32_t seed = PrepareOperands(n, [&](int32_t i) {
    p[i] = Uniform();
    q[i] = Uniform();
    r[i] = Uniform();
    e[i] = RoundOnce(double(p[i]) * q[i] + r[i]);
  });
  LumoKernel<kLumoSlotVcMultVcAdd>()(p, q, r, d, n, flags);
  // If p * q and r nearly cancel, e is small compared with its terms; the bound from q then gives
  // such elements more room.
  return Compare<float>(e, d, q, n, kArithmeticTol, seed);
}

int32_t LumoVerifyVcMultScAdd(float* p, float* q, float* e, float* d, int32_t n, uint32_t flags) {
  const int32_t seed = PrepareOperands(n, [&](int32_t i) {
    p[i] = Uniform();
    q[i] = Uniform();
    e[i] = RoundOnce(double(p[i]) * q[i] + 2.0);
  });
  LumoKernel<kLumoSlotVcMultScAdd>()(p, q, 2.0f, d, n, flags);
  // Same second scale as in the three-vector form, here for a product close to -2.
  return Compare<float>(e, d, q, n, kArithmeticTol, seed);
}

int32_t LumoVerifyScAddScMult(float* p, float* e, float* d, int32_t n, uint32_t flags) {
  const int32_t seed = PrepareOperands(n, [&](int32_t i) {
    p[i] = SmallInt(2);
    // The offset is scaled too: p = 3 gives 25, whereas scaling first would give 17.
    e[i] = RoundOnce((2.0 + p[i]) * 5.0);
  });
  LumoKernel<kLumoSlotScAddScMult>()(p, 2.0f, 5.0f, d, n, flags);
  return Compare<float>(e, d, nullptr, n, kArithmeticTol, seed);
}

int32_t LumoVerifyInterpolation(float* p, float* q, float* e, float* d, int32_t n,
                                uint32_t flags) {
  const int32_t seed = PrepareOperands(n, [&](int32_t i) {
    p[i] = Uniform();
    q[i] = Uniform();
    // A factor of 2 extrapolates to 2q - p, so this covers the range beyond q. The result is near
    // zero when p is close to 2q, which is where the second bound from q matters.
    e[i] = RoundOnce((double(q[i]) - p[i]) * 2.0 + p[i]);
  });
  LumoKernel<kLumoSlotInterpolation>()(p, q, 2.0f, d, n, flags);
  return Compare<float>(e, d, q, n, kArithmeticTol, seed);
}

int32_t LumoVerifyVcDivAcc(float* p, float* q, float* e, float* d, int32_t n, uint32_t flags) {
  const int32_t seed = PrepareOperands(n, [&](int32_t i) {
    p[i] = Uniform();
    // p is the divisor in this kernel, so it is p, not q, that has its zeros replaced.
    if (p[i] == 0.0f) p[i] = 8.0f;
    q[i] = Uniform();
    e[i] = RoundOnce(double(q[i]) / p[i]);
  });
  LumoKernel<kLumoSlotVcDivAcc>()(p, q, d, n, flags);
  return Compare<float>(e, d, nullptr, n, kArithmeticTol, seed);
}

int32_t LumoVerifyAbs(float* p, float* e, float* d, int32_t n, uint32_t flags) {
  const int32_t seed = PrepareOperands(n, [&](int32_t i) {
    p[i] = Uniform();
    e[i] = std::fabs(p[i]);
  });
  LumoKernel<kLumoSlotAbs>()(p, d, n, flags);
  // Has its own loop in place of Compare so that the message can give the failing index and the
  // array length. The test is the same: relative tolerance, NaN fails, stop at the first mismatch.
  for (int32_t i = 0; i < n; ++i) {
    if (!(std::fabs(double(d[i]) - e[i]) <= std::fabs(double(e[i])) * kArithmeticTol)) {
      LogMessage(0, "d[%d] is %g and p[%d] is %g and iseed is %d.  %d items.\n", i, double(e[i]),
                 i, double(d[i]), seed, n);
      return 1;
    }
  }
  return 0;
}
