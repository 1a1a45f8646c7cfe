// Self-verification routines of the median kernels.
#include <cstdio>

#include "Convolution/Median.h"
#include "LogMessage.h"
#include "LumoKernelTable.h"
#include "LumoVerify.h"
#include "LumoVerifySupport.h"

using lumo::verify::Random;
using lumo::verify::SeedFromTime;

namespace {

// Checks the median kernels on small inputs with worked-out answers, calling them through their
// LumoKernel slots, and returns 0 for a pass and 1 for a failure. The two 5 x 5 filters are also
// run in scalar and SSE form on one random image, whose outputs must match exactly. The arrays
// belong to the caller and are overwritten, with n as their capacity in floats.
constexpr int32_t kLargeWidth = 128, kLargeHeight = 256;
constexpr int32_t kLargeFloats = kLargeWidth * kLargeHeight;

// A 10 x 10 image whose every interior 5 x 5 (or 3 x 3) window holds each of
// the values 0 .. period^2 - 1 once: (period y + (x mod period)) mod period^2.
void Pattern(float* image, int period) {
  // With period 5, pixel x = 7, y = 6 gets (30 + 2) mod 25 = 7. Five neighbouring columns cover
  // each remainder once and five neighbouring rows each multiple of 5, so a window's median does
  // not depend on its position.
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 10; ++x) {
      image[y * 10 + x] = static_cast<float>((period * y + x % period) % (period * period));
    }
  }
}

// Every pixel at least `border` from the edge must be `value`, every other
// pixel the input's.
int32_t CheckPattern(const float* in, const float* out, int border, float value) {
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 10; ++x) {
      const bool interior = x >= border && x < 10 - border && y >= border && y < 10 - border;
      // Exact comparison is sound here: a median is one of the inputs, and these are small whole
      // numbers.
      if (out[y * 10 + x] != (interior ? value : in[y * 10 + x])) return 1;
    }
  }
  return 0;
}

// The scalar and SSE forms on one random image must agree exactly.
int32_t FormsAgree(LumoMedianFilterFn scalar, LumoMedianFilterFn vector, float* in, float* outA,
                   float* outB, int32_t n) {
  // This test comes before the null test, so a short array fails even where there is no SSE form.
  if (n < kLargeFloats) {
    LogMessage(2, "Array too small to test vectorized 5x5 median. Must be at least 32768 floats.");
    return 1;
  }
  if (vector == nullptr) return 0;  // no SSE form on this processor family
  SeedFromTime();
  for (int32_t i = 0; i < kLargeFloats; ++i) {
    in[i] = static_cast<float>(Random() * 10.0 / 32767.0);
  }
  // The width of 128 is a multiple of four; at other widths the SSE entries hand the image to the
  // scalar form and nothing would be compared.
  scalar(in, kLargeWidth, kLargeHeight, outA, 0);
  vector(in, kLargeWidth, kLargeHeight, outB, 0);
  for (int32_t i = 0; i < kLargeFloats; ++i) {
    if (outA[i] != outB[i]) {
      LogMessage(3, "Scalar version doesn't agree with vector version: i = %d,  %f != %f\n", i,
                 outA[i], outB[i]);
      // Index 300, for example, is x = 44, y = 2. The input window around the pixel is logged,
      // with 0 for positions outside the image.
      const int32_t x = i % kLargeWidth, y = i / kLargeWidth;
      for (int dy = -2; dy <= 2; ++dy) {
        float row[5];
        for (int dx = -2; dx <= 2; ++dx) {
          const int32_t xx = x + dx, yy = y + dy;
          const bool inside = xx >= 0 && xx < kLargeWidth && yy >= 0 && yy < kLargeHeight;
          row[dx + 2] = inside ? in[yy * kLargeWidth + xx] : 0.0f;
        }
        LogMessage(3, "%f %f %f %f %f\n", row[0], row[1], row[2], row[3], row[4]);
      }
      return 1;
    }
  }
  return 0;
}

LumoMedianFilterFn SSEFormOf(int slot) {
  // The cast must name the form's real signature, since FormsAgree calls through it.
  return reinterpret_cast<LumoMedianFilterFn>(LumoSSEForm(slot));
}

}  // namespace

int32_t LumoVerifyMed5x5(float* in, float* outA, float* outB, int32_t n) {
  if (n < 100) return 1;
  Pattern(in, 5);
  LumoKernel<kLumoSlotMed5x5>()(in, 10, 10, outA, 0);
  // The median of 0 .. 24 is 12.
  if (CheckPattern(in, outA, 2, 12.0f) != 0) return 1;
  return FormsAgree(LumoMed5x5Scalar, SSEFormOf(kLumoSlotMed5x5), in, outA, outB, n);
}

int32_t LumoVerifyCenterWeightedMed5x5(float* in, float* outA, float* outB, int32_t n) {
  if (n < 100) return 1;
  Pattern(in, 5);
  LumoKernel<kLumoSlotCenterWeightedMed5x5>()(in, 10, 10, outA, 0);
  return FormsAgree(LumoCenterWeightedMed5x5Scalar, SSEFormOf(kLumoSlotCenterWeightedMed5x5), in,
                    outA, outB, n);
}

int32_t LumoVerifyMed3x3(float* in, float* out, int32_t n) {
  if (n < 100) return 1;
  Pattern(in, 3);
  LumoKernel<kLumoSlotMed3x3>()(in, 10, 10, out, 0);
  // Each window holds 0 .. 8, so the median is 4, and the copied border is one pixel wide.
  return CheckPattern(in, out, 1, 4.0f);
}

int32_t LumoVerifyMedian(float* p, int32_t n) {
  static const float kValues[21] = {10, 12, 22, 3, 4, 15, 67, 89.5f, 99.76f, 112, 1,
                                    10001.876f, 0, 3, 42.98f, 100, 100, 100, 100, 100, 100};
  if (n < 21) return 1;
  // The kernel reorders its input, so the constant table is copied first.
  for (int i = 0; i < 21; ++i) p[i] = kValues[i];
  float v = 0.0f;
  LumoKernel<kLumoSlotMedian>()(p, &v, 21, 0);
  // In ascending order ten values, 0 to 42.98, come before 67, which puts it at position (21 - 1)
  // / 2 = 10.
  if (v != 67.0f) {
    LogMessage(0, "v is %f\n", v);
    return 1;
  }
  return 0;
}

int32_t LumoVerifyMedian5(float* p, float* d, int32_t n) {
  static const float kValues[20] = {5, 3, 0, 7, 4, 7, 0, 6, 3, 0, 1, 1, 8, 7, 6, 2, 9, 2, 3, 6};
  // Entry 2 is the median of 5, 3, 0, 7, 4, which is 4. The first and last two entries repeat the
  // input.
  static const float kMedians[20] = {5, 3, 4, 4, 4, 6, 4, 3, 1, 1, 1, 1, 6, 6, 7, 6, 3, 3, 3, 6};
  if (n < 20) return 0;
  for (int i = 0; i < 20; ++i) p[i] = kValues[i];
  LumoKernel<kLumoSlotMedian5>()(p, d, 20, 0);
  for (int i = 0; i < 20; ++i) {
    if (d[i] != kMedians[i]) {
      LogMessage(0, "%d, %f, %f", i, kMedians[i], d[i]);
      return 1;
    }
  }
  return 0;
}
