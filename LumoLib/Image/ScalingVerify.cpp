// Self-verification routines of the scaling and resampling kernels: known
// answers for the scalers, and the scalar form against the slot's form for the
// resamplers.
#include <cmath>
#include <initializer_list>

#include "Image/Scaling.h"
#include "LogMessage.h"
#include "LumoKernelTable.h"
#include "LumoVerify.h"
#include "LumoVerifySupport.h"

using lumo::verify::Random;
using lumo::verify::SeedFromTime;

namespace {

// Both values 0, or within 1e-4 relative to their magnitudes or absolutely.
inline bool Agree(float a, float b) {
  if (a == 0.0f && b == 0.0f) return true;
  const double diff = std::fabs(double(a) - double(b));
  return diff < 1e-4 * (std::fabs(double(a)) + std::fabs(double(b))) || diff < 1e-4;
}

inline void FillUnit(float* p, int64_t n) {
  for (int64_t i = 0; i < n; ++i) p[i] = static_cast<float>(Random() / 32767.0);
}

// Runs one resampler both ways with the two steps and compares count results.
template <class Call>
int32_t CompareForms(float* r1, float* r2, int64_t count, Call call) {
  for (float step : {0.8f, 1.12863f}) {
    call(step);
    for (int64_t i = 0; i < count; ++i) {
      if (!Agree(r1[i], r2[i])) return 1;
    }
  }
  return 0;
}

}  // namespace

int32_t LumoVerifyScaleImage(float* source, float* expected, float* result, int32_t n) {
  const int32_t seed = SeedFromTime();
  for (int32_t i = 0; i < n; ++i) {
    source[i] = static_cast<float>(Random() % 10 - 2);
    float v = source[i] - 1.0f + 2.0f;
    expected[i] = v < 2.0f ? 2.0f : (v > 11.0f ? 11.0f : v);
  }
  LumoKernel<kLumoSlotScaleImage>()(source, result, 10.0f, 1.0f, 11.0f, 2.0f, n, 0);
  for (int32_t i = 0; i < n; ++i) {
    if (std::fabs(double(result[i]) - expected[i]) > std::fabs(expected[i]) * 1e-6) {
      LogMessage(0, "d is %g and p is %g and iseed is %d\n", double(expected[i]),
                 double(result[i]), seed);
      return 1;
    }
  }
  return 0;
}

int32_t LumoVerifyScaleBicubInt(int32_t* source, int32_t* result, int32_t* expected, int32_t N) {
  SeedFromTime();
  if (N <= 16) return 0;
  static const int32_t kRow[4] = {200, 200, 100, 100};
  static const int32_t kAnswer[3] = {200, 170, 96};
  for (int32_t i = 0; i < 16; ++i) source[i] = kRow[i % 4];
  for (int32_t i = 0; i < 9; ++i) expected[i] = kAnswer[i % 3];
  LumoKernel<kLumoSlotScaleBicubInt>()(source, 4, 4, result, 16, 0.75f, 0.75f, 0);
  for (int32_t i = 0; i < 9; ++i) {
    if (result[i] != expected[i]) {
      LogMessage(0, "Error. indx is %d, test is %d, d is %d\n", i, expected[i], result[i]);
      return 1;
    }
  }
  return 0;
}

int32_t LumoVerifyScaleBicub(float* source, float* result, float* t, int32_t tn) {
  if (tn < 12) return 1;
  // What the 32-phase cubic table gives at the positions 0, 4/3 and 8/3 of a
  // row reading 2, 2, 1, 1 (phases 0, 10 and 21; the last reaches past the
  // row and takes its centre sample there).
  static const float kAnswer[3] = {2.0f, 1.70092773f, 0.94947815f};
  static const float kRow[4] = {2.0f, 2.0f, 1.0f, 1.0f};
  for (int32_t i = 0; i < 16; ++i) source[i] = kRow[i % 4];
  int32_t dw = 3, dh = 3;
  LumoKernel<kLumoSlotScaleBicub>()(source, 4, 4, result, &dw, &dh, t, tn);
  if (dw != 3 || dh != 3) return 1;
  for (int32_t i = 0; i < 9; ++i) {
    const float e = kAnswer[i % 3];
    if (std::fabs(double(result[i]) - e) > std::fabs(e) * 1e-6) return 1;
  }
  return 0;
}

int32_t LumoVerifyResampleH(float* source, float* result1, float* result2, int32_t width,
                            int32_t rows) {
  FillUnit(source, int64_t(width) * rows);
  return CompareForms(result1, result2, int64_t(width) * rows, [&](float step) {
    LumoResampleH(source, result1, width, width, rows, 8.3f, step, 0);
    LumoKernel<kLumoSlotResampleH>()(source, result2, width, width, rows, 8.3f, step, 0);
  });
}

int32_t LumoVerifyResampleV(float* source, float* result1, float* result2, int32_t width,
                            int32_t height) {
  FillUnit(source, int64_t(width) * height);
  return CompareForms(result1, result2, int64_t(width) * height, [&](float step) {
    LumoResampleV(source, result1, width, height, height, 8.3f, step, 0);
    LumoKernel<kLumoSlotResampleV>()(source, result2, width, height, height, 8.3f, step, 0);
  });
}
