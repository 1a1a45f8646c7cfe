// Self-verification routines of the scaling, warping and resampling kernels:
// known answers for the scalers and the row warp, and the scalar form against
// the slot's form for the resamplers.
#include <cmath>
#include <initializer_list>

#include "Image/InterpolationTable.h"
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

namespace {

// Row 0 of the warp of the ramp: the interpolation at u + u / 16 + 4 (the
// shifts 0 to 3 of the table rows adding u / 16 whole samples), computed in
// double precision from the windowed-sinc weights.
const float kWarpedRamp[64] = {
    4.000000f,  5.073324f,  6.143218f,  7.209557f,  8.272471f,  9.332325f,  10.389689f,
    11.445298f, 12.499999f, 13.554703f, 14.610312f, 15.667676f, 16.727528f, 17.790442f,
    18.856782f, 19.926676f, 20.999999f, 22.073324f, 23.143218f, 24.209557f, 25.272471f,
    26.332326f, 27.389690f, 28.445298f, 29.499997f, 30.554703f, 31.610313f, 32.667676f,
    33.727528f, 34.790441f, 35.856782f, 36.926676f, 37.999999f, 39.073324f, 40.143218f,
    41.209556f, 42.272470f, 43.332326f, 44.389691f, 45.445299f, 46.499995f, 47.554704f,
    48.610314f, 49.667677f, 50.727527f, 51.790441f, 52.856782f, 53.926676f, 54.999998f,
    56.073324f, 57.143218f, 58.209556f, 59.272470f, 60.332326f, 61.389692f, 62.445299f,
    63.499993f, 64.554704f, 65.610315f, 66.667677f, 67.727527f, 68.790440f, 69.856782f,
    70.926676f};

}  // namespace

int32_t LumoVerifyWarpRow(float* buffer, float* offsets, float* table) {
  constexpr int32_t kStride = 76, kRows = 3, kColumns = 64;
  LumoMakeKernels(table);
  for (int32_t i = 0; i < 228; ++i) buffer[i] = static_cast<float>(i);
  // The taps of weight 0 past the ramp's end read these; a value that is not
  // a number there would spoil the sums.
  for (int32_t i = 228; i < 232; ++i) buffer[i] = 0.0f;
  for (int32_t u = 0; u < kColumns; ++u) offsets[u] = (u + 0.5f) / 16;
  for (int32_t extra = 0; extra < 2; ++extra) {
    if (extra == 1) {
      for (int32_t u = 0; u < kColumns; ++u) offsets[u] += 1.0f;
    }
    LumoKernel<kLumoSlotWarpRow>()(buffer + 4, buffer + 232, offsets, kColumns, kRows, kStride,
                                   table);
    for (int32_t r = 0; r < kRows; ++r) {
      for (int32_t u = 0; u < kColumns; ++u) {
        const double expected = double(kWarpedRamp[u]) + kStride * r + extra;
        const double found = buffer[232 + kStride * r + u];
        if (static_cast<int32_t>((found - expected) * 10000.0) != 0) return 1;
      }
    }
  }
  return 0;
}
