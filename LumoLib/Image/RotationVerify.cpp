// Self-verification routines of the rotation and flip kernels: a stored small
// example and a random-sized one for the anticlockwise and mirrored turns, a
// 10 x 10 ramp for the clockwise turns, a byte ramp for the row flip.
#include <cmath>
#include <cstring>
#include <type_traits>

#include "LogMessage.h"
#include "LumoKernelTable.h"
#include "LumoVerify.h"
#include "LumoVerifySupport.h"

using lumo::verify::Random;
using lumo::verify::SeedFromTime;

namespace {

template <class S>
constexpr bool kIsFloat = std::is_same_v<S, float>;

template <class S>
bool Differs(S found, S expected) {
  // Floats may differ by 1e-6, and the negated test makes a NaN differ; whole-number samples must
  // match exactly.
  if constexpr (kIsFloat<S>) {
    return !(std::fabs(double(found) - double(expected)) <= 1e-6);
  } else {
    return found != expected;
  }
}

template <class S>
void ReportFixed(int32_t i, S expected, S found) {
  if constexpr (kIsFloat<S>) {
    // This format prints the index with %f as well, so it has to be passed as a double.
    LogMessage(0, "Error.  i is %f, test is %f, d is %f\n", double(i), double(expected),
               double(found));
  } else {
    LogMessage(0, "Error.  i is %d, test is %d, d is %d\n", i, int(expected), int(found));
  }
}

template <class S>
S Reduce(int64_t v) {
  // Wraps a linear index into the sample type, so 300 becomes 44 in a byte image. The source
  // pattern and the expected values must both go through it to agree.
  if constexpr (std::is_same_v<S, uint16_t>) return static_cast<S>(v & 0xffff);
  if constexpr (std::is_same_v<S, uint8_t>) return static_cast<S>(v & 0xff);
  return static_cast<S>(v);
}

// The anticlockwise turns (mirrored or not): the stored 4 x 3 example, then a
// random-sized image.
template <class S, bool Mirrored>
int32_t VerifyAnticlockwise(S* src, S* result, S* expected, int32_t n,
                            uint32_t flags, void (*kernel)(const S*, int32_t, int32_t, S*, uint32_t)) {
  const int32_t seed = SeedFromTime();
  int32_t failed = 0;
  // With 12 elements or fewer the stored example is skipped, not failed.
  if (n > 12) {
    // The 4 x 3 source becomes 3 wide and 4 tall. The plain turn starts with the last source
    // column read downwards (4, 8, 12 of 1 to 12), the mirrored one with that column read upwards
    // (11, 7, 3 of 0 to 11).
    static const int kMirrored[12] = {11, 7, 3, 10, 6, 2, 9, 5, 1, 8, 4, 0};
    static const int kTurned[12] = {4, 8, 12, 3, 7, 11, 2, 6, 10, 1, 5, 9};
    for (int i = 0; i < 12; ++i) src[i] = static_cast<S>(Mirrored ? i : i + 1);
    kernel(src, 4, 3, result, flags);
    for (int i = 0; i < 12; ++i) {
      const S want = static_cast<S>(Mirrored ? kMirrored[i] : kTurned[i]);
      if (Differs(result[i], want)) {
        ReportFixed<S>(i, want, result[i]);
        failed = 1;
        break;
      }
    }
  }
  const float unit = 1.0f / 32767.0f;
  const float r1 = Random() * unit, r2 = Random() * unit;
  // Adding 1 keeps both sides from starting at 0. With n = 100 and r1 = 0.5 the width is 6 and n /
  // width is 16; r2 = 1 would give height 17, or 102 elements, which the check below cuts back to
  // 16.
  const int32_t width = static_cast<int32_t>(r1 * std::sqrt(double(n)) + 1);
  int32_t height = static_cast<int32_t>(r2 * (n / width) + 1);
  if (int64_t(width) * height > n) {
    LogMessage(0, "ERROR!  Array too big!!! \n");
    height = n / width;  // what fits: nothing beyond the caller's arrays
  }
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      src[static_cast<size_t>(y) * width + x] =
          Mirrored ? static_cast<S>((x + y) % 256) : Reduce<S>(int64_t(y) * width + x);
    }
  }
  kernel(src, width, height, result, flags);
  // A failure in the stored example is returned only here, after the kernel has also run on the
  // random image, whose result is then not compared.
  if (failed) return 1;
  // Destination: height wide, width tall.
  for (int32_t i = 0; i < width; ++i) {
    for (int32_t j = 0; j < height; ++j) {
      // Destination row i comes from source column width - 1 - i. Its column j comes from source
      // row height - 1 - j when mirrored, so x + y is width + height - i - j - 2; otherwise from
      // row j, which gives the index j x width + width - 1 - i.
      const S want = Mirrored ? static_cast<S>((width + height - i - j - 2) % 256)
                              : Reduce<S>(int64_t(width - 1 - i) + int64_t(j) * width);
      // Filled as the comparison goes, so after a mismatch it holds values only up to that
      // element.
      expected[static_cast<size_t>(i) * height + j] = want;
      const int32_t k = i * height + j;
      if (Differs(result[k], want)) {
        if constexpr (kIsFloat<S>) {
          LogMessage(0, "Error.  i is %d, test is %f, d is %f seed is %d\n", k, double(want),
                     double(result[k]), seed);
        } else {
          LogMessage(0, "Error.  i is %d, test is %d, d is %d seed is %d\n", k, int(want),
                     int(result[k]), seed);
        }
        return 1;
      }
    }
  }
  return 0;
}

// The clockwise turns: a 10 x 10 image whose row y holds y turns into rows
// reading 9 down to 0.
template <class S>
int32_t VerifyClockwise(S* src, S* result, int32_t n,
                        void (*kernel)(const S*, int32_t, int32_t, S*, uint32_t)) {
  if (n < 100) return 1;
  SeedFromTime();
  std::memset(src, 0, static_cast<size_t>(n) * sizeof(S));
  for (int32_t i = 0; i < 100; ++i) src[i] = static_cast<S>(i / 10);
  kernel(src, 10, 10, result, 0);
  for (int32_t i = 0; i < 100; ++i) {
    // A clockwise turn puts source row y in column 9 - y, so column i % 10 holds 9 minus itself:
    // element 23 is in column 3 and must be 6.
    const S want = static_cast<S>(9 - i % 10);
    if (Differs(result[i], want)) {
      ReportFixed<S>(i, want, result[i]);
      return 1;
    }
  }
  return 0;
}

}  // namespace

// The kernel is fetched by its slot, so these routines test whatever LumoKernel returns for it,
// with the caller's flags passed on.
#define LUMO_VERIFY_CCW(name, type, mirrored)                                                 \
  int32_t LumoVerify##name(type* src, type* result, type* expected, int32_t n, uint32_t flags) { \
    return VerifyAnticlockwise<type, mirrored>(src, result, expected, n, flags,      \
                                               LumoKernel<kLumoSlot##name>());                \
  }
// The expected buffer and the flags are accepted only to keep the signature of the anticlockwise
// routines; the kernel runs with flags 0.
#define LUMO_VERIFY_CW(name, type)                                                            \
  int32_t LumoVerify##name(type* src, type* result, type*, int32_t n, uint32_t) {             \
    return VerifyClockwise<type>(src, result, n, LumoKernel<kLumoSlot##name>());               \
  }

LUMO_VERIFY_CCW(RotateCCW90, float, false)
LUMO_VERIFY_CCW(RotateCCW90US, uint16_t, false)
LUMO_VERIFY_CCW(RotateCCW90UC, uint8_t, false)
LUMO_VERIFY_CCW(RotateCCW90FlipH, float, true)
LUMO_VERIFY_CCW(RotateCCW90FlipHUS, uint16_t, true)
LUMO_VERIFY_CCW(RotateCCW90FlipHUC, uint8_t, true)
LUMO_VERIFY_CW(RotateCW90, float)
LUMO_VERIFY_CW(RotateCW90US, uint16_t)
LUMO_VERIFY_CW(RotateCW90UC, uint8_t)

int32_t LumoVerifyFlipHRGBInterleaveUC(uint8_t* src, uint8_t* result, int32_t n) {
  // 13 rows of 10 bytes make 130. The width handed to this kernel counts bytes, not pixels, so it
  // need not be a multiple of 3.
  if (n < 130) return 1;
  SeedFromTime();
  for (int32_t i = 0; i < 130; ++i) src[i] = static_cast<uint8_t>(i + 1);
  // Bytes past the 13 rows get values from -10 up, wrapped into a byte; the size passed to the
  // kernel leaves them out.
  for (int32_t i = 130; i < n; ++i) src[i] = static_cast<uint8_t>(Random() * 20 / 32767 - 10);
  LumoKernel<kLumoSlotFlipHRGBInterleaveUC>()(src, 10, 13, result, 0);
  int32_t failed = 0;
  // The loop runs on after a failure, so each zero byte is logged.
  for (int32_t i = 0; i < 130; ++i) {
    // Every source byte of the 13 rows is 1 .. 130: a 0 was never written.
    if (result[i] == 0) {
      LogMessage(0, "d is %d and test is %d\n", int(result[i]), int(result[i]));
      failed = 1;
    }
  }
  return failed;
}
