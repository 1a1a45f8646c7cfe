// Self-verification routines of the pyramid kernels: stored inputs with
// stored answers, and for the 16-bit and 8-bit decimators random images
// against a direct evaluation of the sampling grid.
#include <cmath>
#include <cstdio>

#include "LogMessage.h"
#include "LumoKernelTable.h"
#include "LumoVerify.h"
#include "LumoVerifySupport.h"

using lumo::verify::Random;
using lumo::verify::Seed;
using lumo::verify::SeedFromTime;

namespace {

#include "Image/PyramidStored.inc"

const float kDownsampleRows[3][18] = {
    {2, 0, 2, 1, 8, 2, 7, 8, 1, 2, 8, 9, 5, 1, 8, 9, 8, 9},
    {5, 8, 4, 5, 6, 9, 4, 7, 0, 8, 6, 7, 5, 6, 8, 8, 1, 2},
    {1, 1, 3, 1, 6, 1, 8, 3, 1, 9, 1, 9, 3, 9, 8, 9, 3, 0}};
// The first answer, with column -1 read as column 0: the rows weigh to 2 + 4 + 0 = 6, 5 + 10 + 8 =
// 23 and 1 + 2 + 1 = 4, and (6 + 2 x 23 + 4) / 16 = 3.5. Sixteenths of small whole numbers are
// exact in float, so the result can be compared for equality.
const float kDownsampleOut[9] = {3.5f, 3.4375f, 5.3125f, 5.75f, 3.5f, 6.3125f, 5.625f, 7.5f, 4.5625f};

void Copy(const float* from, float* to, int count) {
  for (int i = 0; i < count; ++i) to[i] = from[i];
}

int32_t Exact(const float* want, const float* got, int count) {
  for (int i = 0; i < count; ++i) {
    if (got[i] != want[i]) return 1;
  }
  return 0;
}

// Produced size and samples of the whole-number decimators, worked out
// directly: steps ceil(w / rw) and ceil(h / rh).
template <class T>
int32_t CheckDecimation(const T* p, uint32_t w, uint32_t h, const T* d, int32_t rw, int32_t rh,
                        int32_t gotW, int32_t gotH, bool random, int32_t seed) {
  // A size of 0 x 0 is the expected answer when a requested side is 0 or the request holds at
  // least as many samples as the source.
  int32_t wantW = 0, wantH = 0, stepX = 1, stepY = 1;
  if (rw > 0 && rh > 0 && w * h > uint32_t(rw) * uint32_t(rh)) {
    // Rounding up in whole numbers, apart from the kernel's floating-point ceil. A 4 x 3 image
    // asked for 2 x 2 gets steps 2 and (3 + 1) / 2 = 2, then sizes (4 + 1) / 2 = 2 and (3 + 1) / 2
    // = 2.
    stepX = static_cast<int32_t>((w + rw - 1) / rw);
    stepY = static_cast<int32_t>((h + rh - 1) / rh);
    wantW = static_cast<int32_t>((w + stepX - 1) / stepX);
    wantH = static_cast<int32_t>((h + stepY - 1) / stepY);
  }
  // The size is settled before the samples, because wantW is also the row length by which d is
  // indexed below.
  if (gotW != wantW || gotH != wantH) {
    LogMessage(0, "Length incorrect. md value %d, nd value %d\n", gotW * gotH, wantW * wantH);
    return 1;
  }
  for (int32_t k = 0; k < wantH; ++k) {
    for (int32_t i = 0; i < wantW; ++i) {
      const int32_t at = k * wantW + i;
      const int test = p[size_t(k) * stepY * w + size_t(i) * stepX];
      if (d[at] != test) {
        if (random) {
          LogMessage(0, "Error.  i is %d, test is %d, d is %d seed is %d\n", at, test, int(d[at]),
                     seed);
        } else {
          LogMessage(0, "Error.  i is %d, test is %d, d is %d\n", at, test, int(d[at]));
        }
        return 1;
      }
    }
  }
  return 0;
}

template <class T, class Fn>
int32_t VerifyDecimation(T* p, T* d, int32_t n, Fn kernel, bool fixedSeed, int32_t maxValue) {
  if (n < 12) return 1;
  // The stored 4 x 3 image holding 1 .. 12, asked for 2 x 2.
  for (int i = 0; i < 12; ++i) p[i] = static_cast<T>(i + 1);
  // The kernel reads the requested size from wd and hd and overwrites them with the produced size,
  // so they must be set again before each call.
  int32_t wd = 2, hd = 2;
  kernel(p, 4, 3, d, &wd, &hd, 0);
  if (CheckDecimation(p, 4, 3, d, 2, 2, wd, hd, false, 0) != 0) return 1;
  const T want[4] = {1, 3, 9, 11};
  for (int i = 0; i < 4; ++i) {
    if (d[i] != want[i]) return 1;
  }
  // The seed is kept so that a failure in the random rounds can log it.
  int32_t seed = 4321;
  if (fixedSeed) {
    Seed(static_cast<uint32_t>(seed));
  } else {
    seed = SeedFromTime();
  }
  for (int round = 0; round < 20; ++round) {
    // Random sizes that fit the memory given.
    uint32_t w = 1 + static_cast<uint32_t>(Random() % 64);
    uint32_t h = 1 + static_cast<uint32_t>(Random() % 64);
    // Halving with rounding up never takes a side below 1, and the loop ends because n is at least
    // 12. With n = 1000, 64 x 64 becomes 32 x 32 = 1024 and then 16 x 16.
    while (w * h > static_cast<uint32_t>(n)) {
      w = (w + 1) / 2;
      h = (h + 1) / 2;
    }
    for (uint32_t i = 0; i < w * h; ++i) p[i] = static_cast<T>(Random() % (maxValue + 1));
    // The range includes 0 and sizes beyond the source, so the 0 x 0 answer can come up as well.
    const int32_t rw = Random() % 40, rh = Random() % 40;
    wd = rw;
    hd = rh;
    kernel(p, w, h, d, &wd, &hd, 0);
    if (CheckDecimation(p, w, h, d, rw, rh, wd, hd, true, seed) != 0) return 1;
  }
  return 0;
}

}  // namespace

int32_t LumoVerifyDownsample(float* work, int32_t n) {
  // The output starts at 60 and takes 9 floats, so 69 of the 72 are used.
  if (n < 72) return 1;
  // Rows 20 floats apart keep every row on a 16-byte boundary.
  for (int r = 0; r < 3; ++r) Copy(kDownsampleRows[r], work + 20 * r, 18);
  LumoKernel<kLumoSlotDownsample>()(work, work + 20, work + 40, work + 60, 18, 0);
  return Exact(kDownsampleOut, work + 60, 9);
}

int32_t LumoVerifyUpsample(float* work, int32_t n) {
  // Inputs of 13 floats sit at 0 and 16, outputs of 26 at 32 and 64, ending at 90. Offsets in
  // multiples of 16 floats keep the 16-byte alignment of work.
  if (n < 96) return 1;
  Copy(kUpsampleRow0, work, 13);
  Copy(kUpsampleRow1, work + 16, 13);
  LumoKernel<kLumoSlotUpsample>()(work, work + 16, work + 32, work + 64, 13, 0);
  // The single | runs both comparisons and gives 1 if either fails.
  return Exact(kUpsampleOut0, work + 32, 26) | Exact(kUpsampleOut1, work + 64, 26);
}

int32_t LumoVerify2DUndecimate(float* work, int32_t n) {
  // The 8 x 5 input takes 40 floats and the 16 x 10 output 160.
  if (n < 200) return 1;
  Copy(kUndecimateIn, work, 40);
  LumoKernel<kLumoSlot2DUndecimate>()(work, 8, 5, work + 40, 16, 10, 0);
  for (int i = 0; i < 160; ++i) {
    if (!(std::fabs(work[40 + i] - kUndecimateOut[i]) <= 0.00001)) return 1;
  }
  return 0;
}

int32_t LumoVerify2DDecimate(float* work, int32_t n) {
  if (n < 52) return 1;
  // Even columns of rows 0 and 2 survive; row 2 of the 10-wide ramp starts at 21.
  static const float kWant[10] = {1, 3, 5, 7, 9, 21, 23, 25, 27, 29};
  for (int i = 0; i < 40; ++i) work[i] = static_cast<float>(i + 1);
  LumoKernel<kLumoSlot2DDecimate>()(work, 10, 4, work + 40, 5, 2, 0);
  for (int i = 0; i < 10; ++i) {
    if (work[40 + i] != kWant[i]) {
      LogMessage(0, "p is %f but test value is %f.  Not good!\n", work[40 + i], kWant[i]);
      return 1;
    }
  }
  return 0;
}

int32_t LumoVerifyDecimateByN() { return 1; }

int32_t LumoVerifyDecimateUS(uint16_t* p, uint16_t* d, int32_t n) {
  return VerifyDecimation(p, d, n, LumoKernel<kLumoSlotDecimateUS>(), true, 65535);
}

int32_t LumoVerifyDecimateUC(uint8_t* p, uint8_t* d, int32_t n) {
  return VerifyDecimation(p, d, n, LumoKernel<kLumoSlotDecimateUC>(), false, 255);
}
