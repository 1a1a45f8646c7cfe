// Self-verification routines of the minimum and maximum filters: the scalar
// form against a window-by-window reference, then the SSE form against the
// scalar form.
#include <cmath>
#include <cstdio>

#include "Image/MinMaxFilters.h"
#include "LumoKernelTable.h"
#include "LumoVerify.h"
#include "LumoVerifySupport.h"

using lumo::verify::Random;
using lumo::verify::SeedFromTime;

namespace {

#include "Image/Min19x19Stored.inc"

// Both sides are multiples of 4 and above 20, so one image meets the size rules of both window
// sizes.
constexpr int32_t kWidth = 256, kHeight = 240;
constexpr int32_t kPixels = kWidth * kHeight;  // 61440

// The definition itself: the extreme over the clipped window of each pixel.
void Reference(const float* src, int32_t width, int32_t height, float* dest, int r, bool max) {
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      // The centre pixel lies in its own clipped window, so it can start the search without an
      // artificial extreme.
      float m = src[y * width + x];
      // Rows and columns past an edge are left out: with r = 8, y = 0 scans rows 0 to 8 and y =
      // 239 scans rows 231 to 239.
      for (int32_t yy = (y - r < 0 ? 0 : y - r); yy <= y + r && yy < height; ++yy) {
        for (int32_t xx = (x - r < 0 ? 0 : x - r); xx <= x + r && xx < width; ++xx) {
          const float v = src[yy * width + xx];
          if (max ? v > m : v < m) m = v;
        }
      }
      dest[y * width + x] = m;
    }
  }
}

void RandomImage(float* image) {
  for (int32_t i = 0; i < kPixels; ++i) image[i] = static_cast<float>(Random() / 32767.0);
}

// First pixel whose values differ by more than 0.0001, or -1.
int32_t FirstDifference(const float* a, const float* b) {
  for (int32_t i = 0; i < kPixels; ++i) {
    // The test is negated so that a NaN in either image, which fails the <=, counts as a
    // difference.
    if (!(std::fabs(a[i] - b[i]) <= 0.0001)) return i;
  }
  return -1;
}

// Returns 0 on agreement, and 1 on a difference or when n is below kPixels. The scalar form is
// judged first; only once it has passed does its output, written over reference, become the
// measure for the SSE form.
int32_t Verify(LumoWindowFilterFn scalar, int slot, int r, bool max, float* src, float* dest,
               float* reference, float* temp, int32_t n) {
  if (n < kPixels) return 1;
  const uint32_t tempBytes = static_cast<uint32_t>(n) * sizeof(float);
  SeedFromTime();
  RandomImage(src);
  scalar(src, kWidth, kHeight, dest, temp, tempBytes, 0);
  Reference(src, kWidth, kHeight, reference, r, max);
  int32_t at = FirstDifference(reference, dest);
  if (at >= 0) {
    std::printf("scalar difference on pixel %d (%f versus %f)", at, reference[at], dest[at]);
    std::fflush(stdout);
    return 1;
  }
  // Without an SSE form the check ends as a pass, since the scalar form has already matched.
  const auto vector = reinterpret_cast<LumoWindowFilterFn>(LumoSSEForm(slot));
  if (vector == nullptr) return 0;
  RandomImage(src);
  scalar(src, kWidth, kHeight, reference, temp, tempBytes, 0);
  vector(src, kWidth, kHeight, dest, temp, tempBytes, 0);
  at = FirstDifference(reference, dest);
  if (at >= 0) {
    std::printf(" difference on pixel %d (%f versus %f)", at, reference[at], dest[at]);
    std::fflush(stdout);
    return 1;
  }
  return 0;
}

}  // namespace

int32_t LumoVerify2DMin17x17(float* src, float* dest, float* reference, float* temp, int32_t n) {
  // Radius 8 gives the window 2 x 8 + 1 = 17; false asks Reference for the minimum.
  return Verify(Lumo2DMin17x17Scalar, kLumoSlot2DMin17x17, 8, false, src, dest, reference, temp,
                n);
}

int32_t LumoVerify2DMax19x19(float* src, float* dest, float* reference, float* temp, int32_t n) {
  return Verify(Lumo2DMax19x19Scalar, kLumoSlot2DMax19x19, 9, true, src, dest, reference, temp,
                n);
}

int32_t LumoVerify2DMax17x17(float* src, float* dest, float* reference, float* temp, int32_t n) {
  return Verify(Lumo2DMax17x17Scalar, kLumoSlot2DMax17x17, 8, true, src, dest, reference, temp,
                n);
}

int32_t LumoVerify2DMin19x19(float* src, float* dest, float* reference, float* temp, int32_t n) {
  // Verify tests this too, but Reference writes 144 floats into reference before that.
  if (n < kPixels) return 1;
  // The reference itself first, on a stored image with stored answers.
  Reference(kStoredImage, 4, 36, reference, 9, false);
  // Radius 9 spans all 4 columns, so the four answers of a row are equal. A minimum is a copy of
  // an input, so exact comparison is right.
  for (int i = 0; i < 144; ++i) {
    if (reference[i] != kStoredMinimum[i]) return 1;
  }
  return Verify(Lumo2DMin19x19Scalar, kLumoSlot2DMin19x19, 9, false, src, dest, reference, temp,
                n);
}
