// Self-verification routines of the approximation kernels: the slot's form
// against the exact value, the largest error against a limit that the SSE
// polynomials keep. The generator is drawn from without reseeding.
#include <cmath>
#include <cstdio>

#include "LumoKernelTable.h"
#include "LumoVerify.h"
#include "LumoVerifySupport.h"

using lumo::verify::Random;

namespace {

enum class ErrorKind { kAbsolute, kRelative };

// Fills p through input, stores the float-rounded reference in exact and runs the slot's kernel
// into d. All three arrays need room for n elements; with n of 0 the error stays 0 and the result
// is 0.
template <int Slot, class Input, class Exact>
int32_t Verify(float* p, float* exact, float* d, int32_t n, float parameter, ErrorKind kind,
               double limit, Input input, Exact exactOf) {
  for (int32_t i = 0; i < n; ++i) {
    p[i] = input(Random());
    exact[i] = static_cast<float>(exactOf(double(p[i])));
  }
  LumoKernel<Slot>()(p, parameter, d, n, 0);
  double worst = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    const double error = kind == ErrorKind::kAbsolute ? std::fabs(double(d[i]) - exact[i])
                                                      : std::fabs(double(exact[i]) / d[i] - 1.0);
    // A NaN error counts as the worst.
    if (!(error <= worst)) worst = error;
  }
  if (!(worst <= limit)) {
    std::printf("max error of %f\n", worst);
    std::fflush(stdout);
    return 1;
  }
  return 0;
}

}  // namespace

int32_t LumoVerifyLogBase(float* p, float* exact, float* d, int32_t n) {
  // Widens the float nearest 2.1, the same base the kernel receives, so that the reference does
  // not differ through the constant.
  const double lnBase = std::log(double(2.1f));
  // The error is absolute because the logarithm crosses 0 at x = 1, where a ratio would blow up.
  return Verify<kLumoSlotLogBase>(
      p, exact, d, n, 2.1f, ErrorKind::kAbsolute, 0.00015,
      [](int32_t r) { return static_cast<float>(r * 1000.0 / 32767.0 + 0.5); },
      [=](double x) { return std::log(x) / lnBase; });
}

int32_t LumoVerifyScPowVc(float* p, float* exact, float* d, int32_t n) {
  // Draws of 0 to 32767 give exponents of -20 to 20 and results from about 3.6e-7 to 2.8e6, which
  // no single absolute limit would suit.
  return Verify<kLumoSlotScPowVc>(
      p, exact, d, n, 2.1f, ErrorKind::kRelative, 1.2e-5,
      [](int32_t r) { return static_cast<float>(r * 40.0 / 32767.0 - 20.0); },
      [](double x) { return std::pow(double(2.1f), x); });
}

int32_t LumoVerifyVcPowSc(float* p, float* exact, float* d, int32_t n) {
  // The offset 0.1 keeps the base above 0 for non-negative draws.
  return Verify<kLumoSlotVcPowSc>(
      p, exact, d, n, 1.7f, ErrorKind::kRelative, 0.0002,
      [](int32_t r) { return static_cast<float>(r * 2.0 / 32767.0 + 0.1); },
      [](double x) { return std::pow(x, double(1.7f)); });
}
