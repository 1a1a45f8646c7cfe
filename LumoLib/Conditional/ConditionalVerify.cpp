// Self-verification routines of the conditional kernels.
#include "Conditional/Conditional.h"
#include "LogMessage.h"
#include "LumoKernelTable.h"
#include "LumoVerify.h"
#include "LumoVerifySupport.h"

using lumo::verify::Random;
using lumo::verify::SeedFromTime;
using lumo::verify::Uniform;

// Checks the conditional kernels against selections worked out here from random inputs in the
// caller's buffers, returning 0 on agreement and 1 at the first mismatch. Expected values are
// stored or recomputed apart from d, so d must not overlap the other buffers. The comparisons are
// exact, because a selection copies or negates a value and never rounds it. Where a seed is drawn,
// it comes before the first random value and goes into the failure message, so the inputs can be
// made again.
int32_t LumoVerifyVcSelectGT(float* v1, float* v2, float* T, float* expected, float* d,
                             int32_t n, uint32_t flags) {
  const int32_t seed = SeedFromTime();
  const float threshold = float(Random());
  for (int32_t i = 0; i < n; ++i) {
    v1[i] = float(Random());
    v2[i] = float(Random());
    T[i] = float(Random());
    expected[i] = T[i] > threshold ? v1[i] : v2[i];
  }
  LumoKernel<kLumoSlotVcSelectGT>()(v1, v2, T, threshold, d, n, flags);
  for (int32_t i = 0; i < n; ++i) {
    if (d[i] != expected[i]) {
      LogMessage(0,
                 "count %d failed at %d: iseed is %d, v1=%g, v2=%g, T=%g, threshold=%g, d=%g, "
                 "correct=%g\n",
                 n, i, seed, double(v1[i]), double(v2[i]), double(T[i]), double(threshold),
                 double(d[i]), double(expected[i]));
      return 1;
    }
  }
  return 0;
}

int32_t LumoVerifyScCompare(float* p, float* expected, float* d, int32_t n, uint32_t flags) {
  const int32_t seed = SeedFromTime();
  // The threshold is drawn before the value; swapping the two would give other inputs for the same
  // seed.
  const float threshold = Uniform(), value = Uniform();
  int32_t count = 0;
  for (int32_t i = 0; i < n; ++i) {
    p[i] = Uniform();
    const bool reached = p[i] >= threshold;
    expected[i] = reached ? value : -value;
    count += reached;
  }
  const int32_t found = LumoKernel<kLumoSlotScCompare>()(p, threshold, value, d, n, flags);
  for (int32_t i = 0; i < n; ++i) {
    if (d[i] != expected[i]) {
      LogMessage(0, "d is %g and test is %g and iseed is %d\n", double(d[i]), double(expected[i]),
                 seed);
      return 1;
    }
  }
  // The count needs its own check, since correct elements in d say nothing about the value
  // returned.
  if (found != count) {
    LogMessage(0, "count is %d and test is %d and iseed is %d\n", found, count, seed);
    return 1;
  }
  return 0;
}

int32_t LumoVerifyScCompareInt(int32_t* p, int32_t* expected, int32_t* d, int32_t n,
                               uint32_t flags) {
  const int32_t seed = SeedFromTime();
  // For non-negative draws the range is -10 to 10. So narrow a range makes samples equal to the
  // threshold common, which tests >= against >, and lets -value be formed without overflow.
  const int32_t threshold = Random() % 21 - 10, value = Random() % 21 - 10;
  int32_t count = 0;
  for (int32_t i = 0; i < n; ++i) {
    p[i] = Random() % 21 - 10;
    const bool reached = p[i] >= threshold;
    expected[i] = reached ? value : -value;
    count += reached;
  }
  const int32_t found = LumoKernel<kLumoSlotScCompareInt>()(p, threshold, value, d, n, flags);
  for (int32_t i = 0; i < n; ++i) {
    if (d[i] != expected[i]) {
      LogMessage(0, "d is %d and test is %d and iseed is %d\n", d[i], expected[i], seed);
      return 1;
    }
  }
  // If value is 0, both outcomes store 0 and this count alone shows a wrong comparison.
  if (found != count) {
    LogMessage(0, "count is %d and test is %d and iseed is %d\n", found, count, seed);
    return 1;
  }
  return 0;
}

int32_t LumoVerifyVcCompare(float* p, float* q, float* d, int32_t n) {
  // The generator is not reseeded: the values continue whatever ran before.
  for (int32_t i = 0; i < n; ++i) {
    // Ten possible values make ties frequent, and ties are what separate < from <=.
    p[i] = float(Random() % 10);
    q[i] = float(Random() % 10);
  }
  for (int32_t mode = 0; mode < 3; ++mode) {
    // Called directly rather than through a slot, with 1 and 0 as the constants, so d shows the
    // truth of each comparison.
    LumoVcCompare(p, q, 1.0f, 0.0f, mode, d, n, 0);
    for (int32_t i = 0; i < n; ++i) {
      const bool holds = mode == 0 ? p[i] < q[i] : mode == 1 ? p[i] <= q[i] : p[i] == q[i];
      if (d[i] != (holds ? 1.0f : 0.0f)) return 1;
    }
  }
  return 0;
}
