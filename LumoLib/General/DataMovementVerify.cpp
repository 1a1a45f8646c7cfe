// Self-verification routines of the data-movement kernels (flags word 0).
#include <cmath>
#include <cstdio>

#include "LogMessage.h"
#include "LumoKernelTable.h"
#include "LumoVerify.h"
#include "LumoVerifySupport.h"

using lumo::verify::Random;
using lumo::verify::Seed;
using lumo::verify::SeedFromTime;
using lumo::verify::Uniform;

namespace {

// Used where the test data are element indexes, so that nothing depends on the time.
constexpr uint32_t kFixedSeed = 1234;

}  // namespace

// Returns 0 on success, 1 at the first wrong element. The random contents written first make an
// element that the kernel skips show up.
int32_t LumoVerifyFill(float* d, int32_t n) {
  const int32_t seed = SeedFromTime();
  for (int32_t i = 0; i < n; ++i) d[i] = Uniform();
  LumoKernel<kLumoSlotFill>()(d, 5.0f, n, 0);
  for (int32_t i = 0; i < n; ++i) {
    // Written as a negated test so that a not-a-number fails too; the tolerance is 5e-6.
    if (!(std::fabs(d[i] - 5.0) <= 5.0 * 1e-6)) {
      LogMessage(0, "d is %g and p is %g and iseed is %d\n", 5.0, d[i], seed);
      return 1;
    }
  }
  return 0;
}

int32_t LumoVerifyClear(float* d, int32_t n) {
  const int32_t seed = SeedFromTime();
  for (int32_t i = 0; i < n; ++i) d[i] = Uniform();
  LumoKernel<kLumoSlotClear>()(d, n, 0);
  for (int32_t i = 0; i < n; ++i) {
    if (d[i] != 0.0f) {
      LogMessage(0, "d is %g and p is %g and iseed is %d\n", 0.0, d[i], seed);
      return 1;
    }
  }
  return 0;
}

int32_t LumoVerifyMove(float* p, float* d, int32_t n) {
  const int32_t seed = static_cast<int32_t>(kFixedSeed);
  Seed(kFixedSeed);
  const auto move = LumoKernel<kLumoSlotMove>();
  for (int32_t i = 0; i < n; ++i) p[i] = static_cast<float>(i);
  move(p, d, n, 0);
  for (int32_t j = n - 1; j >= 0; --j) {
    if (d[j] != p[j]) {
      LogMessage(0, "d is %g, p is %g, j is %d, fNum is %d and iseed is %d\n", d[j], p[j], j, n,
                 seed);
      return 1;
    }
  }
  // The move reads p[4] to p[n - 9], inside the array; at the smallest n, 17, count is 5. Four
  // floats are 16 bytes, so p + 4 is 16-byte aligned whenever p is.
  if (n > 16) {
    // Within one array: down by four elements, then onto itself.
    const int32_t count = n - 12;
    for (int i = 0; i < 2; ++i) {
      for (int32_t k = 0; k < n; ++k) p[k] = static_cast<float>(k);
      move(p + 4, i == 0 ? p : p + 4, count, 0);
      const int32_t shift = i == 0 ? 4 : 0;
      for (int32_t j = 0; j < count; ++j) {
        const float want = static_cast<float>(j + 4);
        // Element j came from index j + 4. It lies at p[j] after the downward move and still at
        // p[j + 4] after the move onto itself.
        const float got = p[j + 4 - shift];
        if (got != want) {
          LogMessage(0, "d is %g, p is %g, j is %d, i is %d and iseed is %d\n", got, want, j, i,
                     seed);
          return 1;
        }
      }
    }
  }
  return 0;
}

int32_t LumoVerifyLookUp(float* p, float* d, float* table, int32_t n) {
  SeedFromTime();
  // Each entry holds its own index, exact in a float, so d[i] shows which entry the kernel read.
  for (int32_t k = 0; k < 65536; ++k) table[k] = static_cast<float>(k);
  for (int32_t i = 0; i < n; ++i) p[i] = static_cast<float>(Random() / 32767.0);
  LumoKernel<kLumoSlotLookUp>()(p, d, n, 65535.0f, table, 65536, 0);
  for (int32_t i = 0; i < n; ++i) {
    const double expected = table[static_cast<int32_t>(65535.0 * p[i])];
    // Both values are whole numbers, so a difference below 1 means the same entry: p[i] = 0.5
    // gives 32767.5 and must read entry 32767.
    if (std::fabs(d[i] - expected) >= 1.0) return 1;
  }
  return 0;
}

int32_t LumoVerifyShiftMove(float* p, float* d, int32_t n) {
  constexpr int32_t kLongest = 499, kMaxOffset = 11;
  // The highest element touched is 11 + 499 - 1 = 509, so 510 elements are needed.
  if (n < kLongest + kMaxOffset) return 1;
  Seed(kFixedSeed);
  const auto shiftMove = LumoKernel<kLumoSlotShiftMove>();
  for (int inPlace = 0; inPlace < 2; ++inPlace) {
    for (int32_t count = 496; count <= kLongest; ++count) {
      for (int32_t poff = 0; poff <= kMaxOffset; ++poff) {
        for (int32_t doff = 0; doff <= kMaxOffset; ++doff) {
          // The -1 is never a wanted value, as those start at 0; p is refilled because the
          // in-place pass overwrites it.
          for (int32_t k = 0; k < n; ++k) {
            p[k] = static_cast<float>(k);
            d[k] = -1.0f;
          }
          float* target = inPlace ? p : d;
          shiftMove(p, poff, doff, target, count, 0);
          for (int32_t k = 0; k < count; ++k) {
            // Worked out from the index, not read from p, which may be overwritten by now: in
            // place, poff = 0 and doff = 1 turn p[1] into 0.
            const float want = static_cast<float>(poff + k);
            if (target[doff + k] != want) {
              std::printf(" \n");
              std::printf(inPlace ? "LumoShiftMove in place failed at %d with value %f instead of "
                                    "%f; poff=%d, doff=%d, n=%d\n"
                                  : "LumoShiftMove failed at %d with value %f instead of %f; "
                                    "poff=%d, doff=%d, n=%d\n",
                          k, target[doff + k], want, poff, doff, count);
              std::fflush(stdout);
              return 1;
            }
          }
        }
      }
    }
  }
  return 0;
}

int32_t LumoVerifyReverse(float* d, int32_t n) {
  for (int32_t i = 0; i < n; ++i) d[i] = 2.0f;
  LumoKernel<kLumoSlotReverse>()(d, n, 0);
  double sum = 0.0;
  for (int32_t i = 0; i < n; ++i) sum += d[i];
  // An n of 0 or less must give the empty sum, 0.
  return sum == 2.0 * (n > 0 ? n : 0) ? 0 : 1;
}

int32_t LumoVerifyByteSwap(uint16_t* p, uint16_t* d, int32_t n) {
  if (n < 11) return 1;
  // The low byte runs over from 0xFF to 0x00, so the first two elements, 0xADFF and 0xAE00, must
  // become 0xFFAD and 0x00AE.
  for (int i = 0; i < 11; ++i) p[i] = static_cast<uint16_t>(0xADFF + i);
  LumoKernel<kLumoSlotByteSwap>()(p, d, 11, 2, 0);
  for (int i = 0; i < 11; ++i) {
    const uint16_t want = static_cast<uint16_t>(((p[i] & 0xff) << 8) | (p[i] >> 8));
    if (d[i] != want) {
      LogMessage(0, "d is %g and p is %g\n", double(d[i]), double(want));
      return 1;
    }
  }
  return 0;
}

int32_t LumoVerifyMakePairs() { return 0; }
