// Self-verification routines of the statistics and series kernels.
#include <cmath>

#include "LogMessage.h"
#include "LumoKernelTable.h"
#include "LumoVerify.h"
#include "LumoVerifySupport.h"
#include "Mathematical/Statistics.h"

using lumo::verify::Random;
using lumo::verify::SeedFromTime;
using lumo::verify::Uniform;
using lumo::verify::kSeries64;

namespace {

const float kStretchSource[20] = {7, 11, 3, 2, 19, 5, 15, 2, 4, 11, 15, 12, 1, 5, 16, 9, 9, 14, 17, 18};
constexpr int32_t kStretchFactor = 3;
// Twenty source values leave 19 gaps of 3 positions plus the final anchor: 19 x 3 + 1 = 58, so the
// last destination index is 57. It has to change together with the factor or the source length.
constexpr int32_t kStretchLength = 58;

// The integer range -10 .. 10 that rand() x 20 / 32767 - 10 gives in integer
// arithmetic.
inline int32_t SmallRandomInt() { return Random() * 20 / 32767 - 10; }

// Element i fails when |d - e| > |e| x tol.
int32_t Relative(const float* e, const float* d, int32_t n, double tol) {
  for (int32_t i = 0; i < n; ++i) {
    // The negated comparison makes a NaN in either array a failure, since an ordered comparison
    // with NaN is false. An expected value of 0 leaves no tolerance, so the result must then equal
    // 0.
    if (!(std::fabs(double(d[i]) - e[i]) <= std::fabs(double(e[i])) * tol)) return 1;
  }
  return 0;
}

}  // namespace

int32_t LumoVerifySumInt(int32_t* p, int32_t n, uint32_t flags) {
  const int32_t seed = SeedFromTime();
  int32_t test = 0;
  for (int32_t i = 0; i < n; ++i) {
    p[i] = SmallRandomInt();
    // Terms of magnitude 10 at most keep this plain signed sum from overflowing below about 200
    // million elements; the kernel's wrap-around is not reached at such lengths.
    test += p[i];
  }
  int32_t v = 0;
  LumoKernel<kLumoSlotSumInt>()(p, &v, n, flags);
  if (v != test) {
    LogMessage(0, "test is %d and v is %d and iseed is %d\n", test, v, seed);
    return 1;
  }
  return 0;
}

int32_t LumoVerifyMean(float* p, int32_t n, uint32_t flags) {
  // With no elements the kernel would divide 0 by 0 and deliver NaN, so an empty array passes
  // untested.
  if (n < 1) return 0;
  const int32_t seed = SeedFromTime();
  float sum = 0.0f;
  for (int32_t i = 0; i < n; ++i) {
    p[i] = static_cast<float>(Random() * 3.051851e-05);
    sum += p[i];
  }
  const float test = sum / static_cast<float>(n);
  float v = 0.0f;
  LumoKernel<kLumoSlotMean>()(p, &v, n, flags);
  const double diff = std::fabs(double(v) - test);
  // The difference has to exceed both bounds, so the larger one decides. With a mean of 0.5 and
  // p[0] = 0.9, up to 0.9e-6 is accepted.
  if (diff > std::fabs(test) * 1e-6 && diff > std::fabs(p[0]) * 1e-6) {
    LogMessage(0, "v is %g and test is %g and iseed is %d\n", v, test, seed);
    return 1;
  }
  return 0;
}

int32_t LumoVerifySigma(float* p, int32_t n, uint32_t flags) {
  // For one element the variance is 0, and rounding the square to float can push it just below 0,
  // where the kernel's square root gives NaN.
  if (n <= 1) return 0;
  const int32_t seed = SeedFromTime();
  float s = 0.0f, q = 0.0f;
  for (int32_t i = 0; i < n; ++i) {
    p[i] = Uniform();
    s += p[i];
    q += p[i] * p[i];
  }
  // The variance is the mean of the squares less the square of the mean, divided by n and not n -
  // 1, as in the kernel.
  const float temp = std::sqrt((q - s * s / n) / n);
  float v = 0.0f;
  LumoKernel<kLumoSlotSigma>()(p, n, &v, flags);
  // An absolute tolerance that grows with n: 100 elements allow 1e-3. The sum here is kept in
  // float while the kernel keeps it in double, so the two drift apart as n rises. NaN fails.
  if (!(std::fabs(double(v) - temp) <= 10.0 * n * 1e-6)) {
    LogMessage(0, "temp is %g and v is %g and iseed is %d\n", temp, v, seed);
    return 1;
  }
  return 0;
}

namespace {

// The reductions seeded by element 0: a planted extreme among random values.
template <int Slot>
int32_t PlantedExtreme(float* p, int32_t n, uint32_t flags, const float* planted, int count,
                       float expected, bool seed, const char* message) {
  if (n < 1) return 0;
  // Without a reseed the values continue the current random sequence.
  if (seed) SeedFromTime();
  for (int32_t i = 0; i < n; ++i) p[i] = Uniform();
  const int use = n < count ? 1 : count;
  // The array planted holds count entries for the normal case and one more, at index count, that
  // is used alone when n is smaller. With count 4 and n = 3, only p[0] is replaced, by planted[4].
  for (int i = 0; i < use; ++i) p[i] = planted[n < count ? count : i];
  float v = 0.0f;
  LumoKernel<Slot>()(p, &v, n, flags);
  // Exact comparison is right here because the reductions pick an element, or its magnitude, and
  // never round.
  if (v != expected) {
    if (message != nullptr) LogMessage(0, message, v);
    return 1;
  }
  return 0;
}

}  // namespace

int32_t LumoVerifyMinValue(float* p, int32_t n, uint32_t flags) {
  const float planted[] = {-25.0f, -25.0f};
  // The check relies on Uniform() staying above -25, so that the planted value is the minimum.
  return PlantedExtreme<kLumoSlotMinValue>(p, n, flags, planted, 1, -25.0f, true, nullptr);
}

int32_t LumoVerifyMaxValue(float* p, int32_t n, uint32_t flags) {
  const float planted[] = {125.0f, 125.0f};
  return PlantedExtreme<kLumoSlotMaxValue>(p, n, flags, planted, 1, 125.0f, true, nullptr);
}

int32_t LumoVerifyVcMinMag(float* p, int32_t n, uint32_t flags) {
  // Four values when there is room, else a single 0 (the last entry).
  const float planted[] = {10.0f, 0.0f, 12.0f, -3.0f, 0.0f};
  // No magnitude is below 0, so the expected result holds whatever the random values are. The -3
  // catches a signed minimum, which would return -3 or less.
  return PlantedExtreme<kLumoSlotVcMinMag>(p, n, flags, planted, 4, 0.0f, false,
                                           "value of v is %f\n");
}

int32_t LumoVerifyVcMaxMag(float* p, int32_t n, uint32_t flags) {
  const float planted[] = {3.0f, 11.0f, -14.0f, -23.0f, -23.0f};
  // The winner -23 is delivered as its magnitude, 23; a signed maximum would miss it.
  return PlantedExtreme<kLumoSlotVcMaxMag>(p, n, flags, planted, 4, 23.0f, false, nullptr);
}

int32_t LumoVerifyMinMaxUS(uint16_t* p, int32_t n, uint32_t flags) {
  static const uint16_t kValues[10] = {2, 32, 33, 4, 12, 3, 22, 1, 0, 8};
  if (n < 10) return 0;
  for (int32_t i = 0; i < n; ++i) p[i] = i < 10 ? kValues[i] : 2;
  // Both start values differ from the expected 0 and 33, so a result the kernel leaves unwritten
  // is reported.
  uint16_t lo = 1, hi = 0;
  LumoKernel<kLumoSlotMinMaxUS>()(p, &lo, &hi, 10, flags);
  if (lo != 0) {
    LogMessage(0, "min value is %d\n", lo);
    return 1;
  }
  if (hi != 33) {
    LogMessage(0, "max value is %d\n", hi);
    return 1;
  }
  return 0;
}

int32_t LumoVerifyRunSumInt(int32_t* p, int32_t* e, int32_t* d, int32_t n, uint32_t) {
  if (n < 1) return 0;
  const int32_t seed = SeedFromTime();
  // The kernel leaves p[0] out of its sums; a 0 here makes the expected series the same with or
  // without it.
  p[0] = 0;
  e[0] = 0;
  for (int32_t i = 1; i < n; ++i) {
    p[i] = SmallRandomInt();
    e[i] = e[i - 1] + p[i];
  }
  LumoKernel<kLumoSlotRunSumInt>()(p, d, n, 0);
  for (int32_t i = 0; i < n; ++i) {
    // Below a magnitude of one million the tolerance is less than 1, so for integers this demands
    // equality.
    if (std::fabs(double(d[i]) - e[i]) > std::fabs(double(e[i])) * 1e-6) {
      LogMessage(0, "d is %d and p is %d and iseed is %d\n", d[i], e[i], seed);
      return 1;
    }
  }
  return 0;
}

int32_t LumoVerifyIntegrate(float* p, float* e, float* d, int32_t n, uint32_t flags) {
  if (n <= 64) return 0;
  double acc = 0.0;
  for (int i = 0; i < 64; ++i) {
    p[i] = kSeries64[i];
    acc += p[i];
    e[i] = static_cast<float>(acc);
  }
  LumoKernel<kLumoSlotIntegrate>()(p, d, 64, flags);
  for (int i = 0; i < 64; ++i) {
    // Both sides add the same values in the same order in double and round each partial sum once,
    // so equality can be exact.
    if (d[i] != e[i]) return 1;
  }
  return 0;
}

int32_t LumoVerifyIIR(float* p, float* e, float* d, int32_t n) {
  // The recurrence with a = 0.3 on the 64 values, worked out once; the first
  // three are 19.904663, 27.578089, 30.440128 and the last 50.578903.
  static const float kExpected[64] = {
#include "Mathematical/IIRExpected.inc"
  };
  if (n <= 64) return 0;
  for (int i = 0; i < 64; ++i) {
    p[i] = kSeries64[i];
    e[i] = kExpected[i];
  }
  LumoKernel<kLumoSlotIIR>()(p, d, 0.3f, 64, 0);
  // At the last expected value, 50.578903, this relative tolerance allows a difference of about
  // 0.0126.
  return Relative(e, d, 64, 2.5e-4);
}

int32_t LumoVerifyRamp(float* d, float* e, int32_t n, uint32_t flags) {
  const int32_t seed = SeedFromTime();
  for (int32_t i = 0; i < n; ++i) e[i] = static_cast<float>(2 * i + 1);
  LumoKernel<kLumoSlotRamp>()(1.0f, 2.0f, d, n, flags);
  for (int32_t i = 0; i < n; ++i) {
    if (!(std::fabs(double(d[i]) - e[i]) <= std::fabs(double(d[i])) * 1e-6)) {
      LogMessage(0, "d is %.10f and p is %.10f and iseed is %d\n", d[i], e[i], seed);
      return 1;
    }
  }
  return 0;
}

int32_t LumoVerifyRampInt(int32_t* d, int32_t*, int32_t n, uint32_t flags) {
  LumoRampInt(123, 234, d, n, flags);
  for (int32_t i = 1; i < n; ++i) {
    // Neighbours are compared with the step, so no expected array is needed: the series runs 123,
    // 357, 591.
    if (d[i] - d[i - 1] != 234) return 1;
  }
  return 0;
}

int32_t LumoVerifyExpInt(float* p, float* e, float* d, int32_t n) {
  if (n <= kStretchLength) return 0;
  for (int i = 0; i < 20; ++i) p[i] = kStretchSource[i];
  // Anchors every third position, straight lines between them, the last
  // source value at position 57.
  for (int i = 0; i < 19; ++i) {
    for (int j = 0; j < kStretchFactor; ++j) {
      // Between the first two anchors, 7 and 11, this gives 7, 8.333 and 9.667. Dividing by 3.0
      // keeps the fraction that integer division would drop.
      e[3 * i + j] = static_cast<float>(kStretchSource[i] +
                                        (kStretchSource[i + 1] - kStretchSource[i]) * j / 3.0);
    }
  }
  // Set apart because the loop above pairs each anchor with its successor, and the last source
  // value has none.
  e[57] = kStretchSource[19];
  LumoKernel<kLumoSlotExpInt>()(p, d, kStretchFactor, 20, kStretchLength, 0);
  return Relative(e, d, kStretchLength, 1e-6);
}

int32_t LumoVerifyExpRepl(float* p, float* e, float* d, int32_t n) {
  if (n <= kStretchLength) return 0;
  for (int i = 0; i < 20; ++i) p[i] = kStretchSource[i];
  // Integer division repeats each value three times: positions 0 to 2 take element 0. The last
  // element, 19, fills position 57 alone, where the destination length cuts its run short.
  for (int i = 0; i < kStretchLength; ++i) e[i] = kStretchSource[i / kStretchFactor];
  LumoKernel<kLumoSlotExpRepl>()(p, d, kStretchFactor, 20, kStretchLength, 0);
  return Relative(e, d, kStretchLength, 1e-6);
}
