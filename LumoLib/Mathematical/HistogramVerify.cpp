// Self-verification routines of the histogram kernels.
#include <cmath>
#include <cstdio>

#include "LogMessage.h"
#include "LumoKernelTable.h"
#include "LumoVerify.h"
#include "LumoVerifySupport.h"

using lumo::verify::Random;
using lumo::verify::SeedFromTime;
using lumo::verify::Uniform;

namespace {

// The counts of n values must add up to n.
int32_t CountsAddUp(const float* d, int32_t n) {
  // Summing in double keeps the total exact for whole-number bins, so plain equality is enough.
  // This shows that no value was dropped or counted twice, but not that each landed in the right
  // bin.
  double total = 0.0;
  for (int32_t i = 0; i < n; ++i) total += d[i];
  return total == n ? 0 : 1;
}

}  // namespace

// Feeds the ramp i / n, which stays below 1 for ordinary n, into n bins, so p and d both need room
// for n floats.
int32_t LumoVerifyHistN(float* p, float* d, int32_t n) {
  for (int32_t i = 0; i < n; ++i) p[i] = static_cast<float>(double(i) / n);
  LumoKernel<kLumoSlotHistN>()(p, d, n, n, kLumoClearFirst);
  return CountsAddUp(d, n);
}

int32_t LumoVerifyHist(float* p, float* d, int32_t n) {
  for (int32_t i = 0; i < n; ++i) p[i] = static_cast<float>(i);
  LumoKernel<kLumoSlotHist>()(p, d, n, n, kLumoClearFirst);
  return CountsAddUp(d, n);
}

// Ten fixed values over the range -20 .. 20 give bins 4 wide. The value 3 falls in bin trunc(23 /
// 4) = 5 together with 0 and 2, -25 is clamped into bin 0, and 25 into bin 9.
int32_t LumoVerifyHistMinMax(float* p, float* d, int32_t n) {
  static const float kValues[10] = {-25, -20, 3, 14, 18, -12, -7, 0, 25, 2};
  static const float kCounts[10] = {2, 0, 1, 1, 0, 3, 0, 0, 1, 2};
  // Arrays too short for the fixed table count as a failure, not as a skipped check.
  if (n < 10) return 1;
  for (int i = 0; i < 10; ++i) p[i] = kValues[i];
  LumoKernel<kLumoSlotHistMinMax>()(p, d, 10, 10, 20.0f, -20.0f, kLumoClearFirst);
  for (int i = 0; i < 10; ++i) {
    // An expected count of 0 makes the tolerance 0, so an empty bin has to be exactly empty.
    if (std::fabs(double(d[i]) - kCounts[i]) > kCounts[i] * 1e-6) {
      std::printf("test is %g and p is %g\n", kCounts[i], d[i]);
      return 1;
    }
  }
  return 0;
}

int32_t LumoVerifySmoothHist(float* p, float* e, int32_t n, uint32_t flags) {
  const int32_t seed = SeedFromTime();
  for (int32_t i = 0; i < n; ++i) p[i] = Uniform();
  // The expected values come from p before the kernel runs, because the kernel overwrites p in
  // place.
  for (int32_t i = n - 1; i >= 1; --i) {
    e[i] = static_cast<float>((double(p[i]) + p[i - 1]) * 0.5);
  }
  if (n > 0) e[0] = p[0] * 0.5f;
  LumoKernel<kLumoSlotSmoothHist>()(p, n, flags);
  for (int32_t i = 0; i < n; ++i) {
    // Written as a negated <= so that a NaN result fails instead of slipping through.
    if (!(std::fabs(double(p[i]) - e[i]) <= std::fabs(double(e[i])) * 1e-6)) {
      LogMessage(0, "d is %g and p is %g and iseed is %d\n", e[i], p[i], seed);
      return 1;
    }
  }
  return 0;
}

// The expected value for bin i is the running sum divided by the total: counts 3, 0, 1 give 0.75,
// 0.75, 1. With n below 1 there is nothing to normalise, and the check passes.
int32_t LumoVerifyCumulativeHist(float* p, float* e, int32_t n) {
  if (n < 1) return 0;
  const int32_t seed = SeedFromTime();
  double total = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    p[i] = static_cast<float>(Random() % 10);
    total += p[i];
  }
  if (total == 0.0) {  // an empty histogram has no distribution
    // One count in the last bin keeps the division by total, here and in the kernel, away from
    // zero.
    p[n - 1] = 1.0f;
    total = 1.0;
  }
  double acc = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    acc += p[i];
    e[i] = static_cast<float>(acc / total);
  }
  LumoKernel<kLumoSlotCumulativeHist>()(p, n);
  for (int32_t i = 0; i < n; ++i) {
    if (!(std::fabs(double(p[i]) - e[i]) <= std::fabs(double(e[i])) * 1e-6)) {
      LogMessage(0, "d is %g and p is %g and iseed is %d\n", e[i], p[i], seed);
      return 1;
    }
  }
  return 0;
}
