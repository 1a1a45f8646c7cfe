// Self-verification routines of the transcendental kernels.
#include <cmath>

#include "LogMessage.h"
#include "LumoKernelTable.h"
#include "LumoVerify.h"
#include "LumoVerifySupport.h"

using lumo::verify::Random;
using lumo::verify::SeedFromTime;

namespace {

constexpr double kTranscendentalTol = 1e-6;

int32_t Standard(const float* e, const float* d, int32_t n, int32_t seed) {
  for (int32_t i = 0; i < n; ++i) {
    // Relative comparison, written negated so that a NaN result counts as a failure. Where the
    // expected value is 0, the result must be 0 too.
    if (!(std::fabs(double(d[i]) - e[i]) <= std::fabs(double(e[i])) * kTranscendentalTol)) {
      LogMessage(0, "d is %g and p is %g and iseed is %d\n", double(e[i]), double(d[i]), seed);
      return 1;
    }
  }
  return 0;
}

// Draws from 0 to 32767 map to about -15 to 15, so powers of ten lie between 1e-15 and 1e15, well
// inside the float range.
inline float Exponent() { return static_cast<float>(Random() * 0.0009155553 - 15.0); }

}  // namespace

int32_t LumoVerifyLog(float* p, float* e, float* d, int32_t n, uint32_t flags) {
  const int32_t seed = SeedFromTime();
  for (int32_t i = 0; i < n; ++i) {
    p[i] = static_cast<float>(Random() * 0.0003051851);
    // A zero argument would give minus infinity on both sides, and their difference, NaN, would
    // fail the check. Element 0 becomes 0.0001 instead, element 1 becomes 0.0002.
    if (p[i] == 0.0f) p[i] = static_cast<float>((i + 1) * 0.0001);
    // The natural logarithm is taken directly here, while the kernel scales a base-2 logarithm, so
    // the two routes check each other.
    e[i] = static_cast<float>(std::log(std::fabs(double(p[i]))));
  }
  LumoKernel<kLumoSlotLog>()(p, d, n, flags);
  int32_t failures = 0;
  for (int32_t i = 0; i < n; ++i) {
    // The tolerance is absolute because the logarithm passes through 0 at an argument of 1, where
    // a relative one would shrink to nothing.
    if (!(std::fabs(double(d[i]) - e[i]) <= kTranscendentalTol)) {
      // The first two mismatches are logged and the scan goes on; the third ends it. A single
      // mismatch is enough for the routine to fail.
      if (++failures > 2) return 1;
      LogMessage(2, "i is %d, d is %g, p is %g, input is %g and iseed is %d\n", i, double(e[i]),
                 double(d[i]), double(p[i]), seed);
    }
  }
  return failures != 0 ? 1 : 0;
}

int32_t LumoVerifyVcDivLog(float* p, float* q, float* d, float* e, int32_t n, uint32_t flags) {
  const int32_t seed = SeedFromTime();
  for (int32_t i = 0; i < n; ++i) {
    p[i] = static_cast<float>(Random() * 10.0 / 32767.0);
    // Redrawn until positive, since a quotient of 0 has no finite logarithm. The divisor p may be
    // 0, which exercises the kernel's rule for that case.
    do q[i] = static_cast<float>(Random() * 10.0 / 32767.0); while (q[i] <= 0.0f);
    e[i] = p[i] == 0.0f ? 0.0f
                        : static_cast<float>(std::log10(std::fabs(double(q[i]) / p[i])));
  }
  LumoKernel<kLumoSlotVcDivLog>()(p, q, d, n, flags);
  for (int32_t i = 0; i < n; ++i) {
    // A zero divisor must give 0 and is tested without tolerance; other elements may differ by
    // 1e-6 in absolute terms.
    const bool bad = p[i] == 0.0f ? d[i] != 0.0f : !(std::fabs(double(d[i]) - e[i]) <= kTranscendentalTol);
    if (bad) {
      LogMessage(0, "d is %g and test is %g and iseed is %d\n", double(d[i]), double(e[i]), seed);
      LogMessage(0, "input p is %g, input q is %g and index ii is %d\n", double(p[i]),
                 double(q[i]), i);
      return 1;
    }
  }
  return 0;
}

int32_t LumoVerifyPow(float* p, float* e, float* d, int32_t n) {
  const int32_t seed = SeedFromTime();
  // The base runs from 0.1 to about 10.1. It is positive, so the absolute value the kernel takes
  // of it changes nothing.
  const float x = static_cast<float>(Random() * 10.0 / 32767.0 + 0.1);
  for (int32_t i = 0; i < n; ++i) {
    p[i] = Exponent();
    e[i] = static_cast<float>(std::pow(double(x), double(p[i])));
  }
  LumoKernel<kLumoSlotPow>()(x, p, d, n, 1);
  for (int32_t i = 0; i < n; ++i) {
    const double diff = double(d[i]) - e[i];
    // The bound scales with the expected value because the powers span many orders of magnitude; a
    // fixed one would pass anything near 1e-15.
    if (!(std::fabs(diff) <= std::fabs(double(e[i])) * 3e-6)) {
      LogMessage(0,
                 "x is %f test is %20.15g and d is %20.15g diff is %20.15g input is %g and iseed "
                 "is %d\n",
                 double(x), double(e[i]), double(d[i]), diff / e[i], double(p[i]), seed);
      return 1;
    }
  }
  return 0;
}

int32_t LumoVerify10Pow(float* p, float* e, float* d, int32_t n) {
  const int32_t seed = SeedFromTime();
  for (int32_t i = 0; i < n; ++i) {
    p[i] = Exponent();
    e[i] = static_cast<float>(std::pow(10.0, double(p[i])));
  }
  LumoKernel<kLumoSlot10Pow>()(p, d, n, 1);
  for (int32_t i = 0; i < n; ++i) {
    const double diff = double(d[i]) - e[i];
    // At 1e15 this allows a difference of 3e9, at 1e-15 one of 3e-21. The expected value is never
    // 0, so the relative error logged below is defined.
    if (!(std::fabs(diff) <= std::fabs(double(e[i])) * 3e-6)) {
      LogMessage(0, "test is %20.15g and d is %20.15g diff is %20.15g input is %g and iseed is %d\n",
                 double(e[i]), double(d[i]), diff / e[i], double(p[i]), seed);
      return 1;
    }
  }
  return 0;
}

int32_t LumoVerify4thRoot(float* p, float* e, float* d, int32_t n, uint32_t flags) {
  const int32_t seed = SeedFromTime();
  for (int32_t i = 0; i < n; ++i) {
    p[i] = static_cast<float>(Random() * 10.0 / 32767.0 - 1.0);
    // The draws run from -1 to 9. A negative one would make both square roots NaN and fail the
    // comparison, so it becomes 0, which the kernel must return as 0.
    if (p[i] < 0.0f) p[i] = 0.0f;
    e[i] = static_cast<float>(std::sqrt(std::sqrt(double(p[i]))));
  }
  LumoKernel<kLumoSlot4thRoot>()(p, d, n, flags);
  return Standard(e, d, n, seed);
}

int32_t LumoVerify4thPower(float* p, float* e, float* d, int32_t n, uint32_t flags) {
  const int32_t seed = SeedFromTime();
  for (int32_t i = 0; i < n; ++i) {
    p[i] = static_cast<float>(Random() * 20.0 / 32767.0 - 10.0);
    const double v = p[i];
    // As in the kernel, the product is formed in double and rounded once; rounding after each
    // multiplication could give a different last bit.
    e[i] = static_cast<float>(v * v * v * v);
  }
  LumoKernel<kLumoSlot4thPower>()(p, d, n, flags);
  return Standard(e, d, n, seed);
}
