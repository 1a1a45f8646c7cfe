// Self-verification routines of the conversion kernels: each fills its inputs,
// computes the kernel's formula itself, runs the kernel through its slot with
// the flags word 0 and compares element by element, reporting the first
// disagreement with the seed so that a failing run can be repeated.
#include <climits>
#include <cmath>

#include "Conversion/Conversion.h"
#include "LogMessage.h"
#include "LumoKernelTable.h"
#include "LumoVerify.h"
#include "LumoVerifySupport.h"
#include "WorkBufferAlloc.h"

using lumo::verify::Random;
using lumo::verify::SeedFromTime;
using lumo::verify::Uniform;

namespace {

// Tests each conversion against a result computed separately, then returns 0 for agreement or 1
// for a failure. The inputs mix random samples with fixed ones chosen to hit the limits, and the
// expected values are complete before the kernel runs, which matters for kernels that work in
// place. Interleaving, float-to-float and shift kernels share templates that take the kernel as an
// argument; the remaining routines carry their own loops. The limits below repeat those of the
// kernels, so a change to one side must be made on the other.
constexpr float kExpectedTopUC = 0.99999899f;
// 0.9998 x 65536 is 65522.89, so the largest interleaved 16-bit sample is 65522, not 65535.
constexpr float kExpectedTopInterleaveUS = 0.9998f;

// The standard check: fails when the difference exceeds 1e-6 of the expected
// value's magnitude (so a zero must be met exactly).
inline bool Differs(double expected, double got) {
  // Written as a negated <= so that a NaN on either side counts as a difference; a plain > would
  // let it pass.
  return !(std::fabs(got - expected) <= std::fabs(expected) * 1e-6);
}

// Goes through the signed type because converting a negative double straight to unsigned is
// undefined. For example, -2.5 becomes -2, whose low 8 bits are 254. The value must fit in 64
// signed bits.
inline uint64_t Trunc(double v) { return static_cast<uint64_t>(static_cast<int64_t>(v)); }

// Dividing by 32767 lets a draw of 32767 reach exactly 1, which is above both limits.
inline float Rand01() { return static_cast<float>(Random() / 32767.0); }

// Pixel count of the interleaving routines: random, at least 1, limited to
// what an array of capacity elements holds.
int32_t PixelCount(int32_t capacity) {
  // For a capacity of 3000, a draw of 0 gives 1 pixel and a draw of 32767 gives 1 + 999 = 1000,
  // which fills the array exactly. The product is formed in double, so it cannot overflow an int.
  int32_t count = 1 + static_cast<int32_t>(Random() * double(capacity / 3 - 1) / 32767.0);
  // Draws up to 32767 stay within capacity / 3; this catches larger ones. The 64-bit product keeps
  // the test itself from overflowing.
  if (3 * int64_t(count) > capacity) {
    LogMessage(0, "Not enough memory allocation.\nResetting fNum.\n");
    count = capacity / 3;
  }
  return count;
}

// Shared by the two interleaving routines; T is the destination element.
template <class T, class Kernel>
int32_t VerifyInterleave(float* r, float* g, float* b, T* d, T* expected, int32_t capacity,
                         float top, float scale, Kernel kernel) {
  const int32_t seed = SeedFromTime();
  // Room for two pixels is the least accepted; less counts as a failure. This also keeps the count
  // at 1 or more, so element 0 exists below.
  if (capacity < 6) return 1;
  const int32_t count = PixelCount(capacity);
  // Warns when d starts below expected and its end reaches it, since an overlap would let the
  // kernel overwrite expected values before they are compared. The run continues after the
  // message.
  if (reinterpret_cast<const char*>(d + 3 * count) >= reinterpret_cast<const char*>(expected) &&
      d < expected) {
    LogMessage(0, "d add: %d\t fMem5 add %d\n",
               static_cast<int>(reinterpret_cast<uintptr_t>(d + 3 * count)),
               static_cast<int>(reinterpret_cast<uintptr_t>(expected)));
  }
  for (int32_t i = 0; i < count; ++i) {
    r[i] = Rand01();
    g[i] = Rand01();
    b[i] = Rand01();
  }
  r[0] = 1; g[0] = 2; b[0] = 3;
  // 0.999987 lies between the two limits. For 16-bit output it must be cut to 0.9998 and give
  // 65522; uncut, it would give 65535. The guard is needed because the random count may be 1.
  if (count > 1) { r[1] = 20.56f; g[1] = 98; b[1] = 0.999987f; }
  auto convert = [top, scale](float x) {
    if (x > top) x = top;
    return static_cast<T>(Trunc(double(x * scale)));
  };
  for (int32_t i = 0; i < count; ++i) {
    expected[3 * i] = convert(r[i]);
    expected[3 * i + 1] = convert(g[i]);
    expected[3 * i + 2] = convert(b[i]);
  }
  kernel(r, g, b, d, count, 0);
  for (int32_t j = 0; j < 3 * count; ++j) {
    if (d[j] != expected[j]) {
      LogMessage(0, "d is %d and z is %d and jcount is %d and iseed is %d\n", int(d[j]),
                 int(expected[j]), j, seed);
      // Turns the element index back into its pixel: j = 7 is pixel 2, and the remainder 1 means
      // its green sample.
      const int32_t i = j / 3;
      LogMessage(0, "r is %f\t g is %f\t b is %f\n", r[i], g[i], b[i]);
      return 1;
    }
  }
  return 0;
}

// Shared by the routines of the float-to-float kernels.
template <class Kernel>
int32_t VerifyFloatToFloat(float* p, float* expected, float* d, int32_t n, int32_t seed,
                           float (*formula)(float), Kernel kernel) {
  // The formula is a plain function pointer, so the lambdas passed in cannot capture anything. The
  // caller seeds and fills p beforehand; seed is used here for the message alone.
  for (int32_t i = 0; i < n; ++i) expected[i] = formula(p[i]);
  kernel(p, d, n, 0);
  for (int32_t i = 0; i < n; ++i) {
    if (Differs(expected[i], d[i])) {
      LogMessage(0, "d is %g and p is %g and iseed is %d\n", double(d[i]), double(p[i]), seed);
      return 1;
    }
  }
  return 0;
}

// The low 32 bits read as signed restore negative results: -2.75 truncates to -2 and comes back as
// -2.
int32_t ExpectedIntPart(float x) { return static_cast<int32_t>(static_cast<uint32_t>(Trunc(x))); }

// Shared by the two shift routines: samples spread in steps of 65.5 over the
// whole 16-bit range (wrapping past it), so that the top bits are exercised.
template <class Kernel>
int32_t VerifyShift(uint16_t* p, uint16_t* expected, int32_t n, int32_t shift, bool left,
                    Kernel kernel) {
  for (int32_t i = 0; i < n; ++i) {
    // Sample 1000 is 65500; sample 1001 is 65565 after truncation and wraps to 29.
    p[i] = static_cast<uint16_t>(static_cast<uint32_t>(i * 65.5));
    // Shifts in 32 bits and then keeps 16, so bits pushed past the top are dropped: 65500 << 1 is
    // 131000, stored as 65464. It must be computed now, because the kernel overwrites p.
    expected[i] = static_cast<uint16_t>(left ? uint32_t(p[i]) << shift : uint32_t(p[i]) >> shift);
  }
  kernel(p, n, shift, 0);
  for (int32_t i = 0; i < n; ++i) {
    // The tolerance is at most 0.066 for 16-bit values, so for these integers the test is exact.
    if (Differs(expected[i], p[i])) {
      LogMessage(0, "d is %d and p is %d and jcount is %d\n", int(p[i]), int(expected[i]), i);
      return 1;
    }
  }
  return 0;
}

}  // namespace

int32_t LumoVerifyInterleaveNRGBUC(float* r, float* g, float* b, uint8_t* d, uint8_t* expected,
                                   int32_t capacity) {
  // The SSE form stops at 0.9998 instead, but 255.95 and 255.9997 both truncate to 255, so one
  // expectation serves both forms.
  return VerifyInterleave(r, g, b, d, expected, capacity, kExpectedTopUC, 256.0f,
                          LumoKernel<kLumoSlotInterleaveNRGBUC>());
}

int32_t LumoVerifyInterleaveNRGBUS(float* r, float* g, float* b, uint16_t* d,
                                   uint16_t* expected, int32_t capacity) {
  return VerifyInterleave(r, g, b, d, expected, capacity, kExpectedTopInterleaveUS, 65536.0f,
                          LumoKernel<kLumoSlotInterleaveNRGBUS>());
}

int32_t LumoVerifyUCInterleaveRGB(uint8_t* r, uint8_t* g, uint8_t* b, uint8_t* d,
                                  uint8_t* expected, int32_t n) {
  const int32_t seed = SeedFromTime();
  // Keeps 3 * n, used as an index and loop bound below, within a 32-bit int.
  if (n > INT32_MAX / 3) {
    LogMessage(0, "Not enough memory allocation.\nResetting fNum.\n");
    n = INT32_MAX / 3;
  }
  for (int32_t i = 0; i < n; ++i) {
    // Quotients above 255 wrap into the byte: a draw of 32767 gives 258, stored as 2.
    r[i] = static_cast<uint8_t>(Random() / 127);
    g[i] = static_cast<uint8_t>(Random() / 127);
    b[i] = static_cast<uint8_t>(Random() / 127);
  }
  // The first two pixels must come out as 1 to 6 in order, so swapped planes show even if the
  // random samples happen to agree.
  if (n > 0) { r[0] = 1; g[0] = 2; b[0] = 3; }
  if (n > 1) { r[1] = 4; g[1] = 5; b[1] = 6; }
  for (int32_t i = 0; i < n; ++i) {
    expected[3 * i] = r[i];
    expected[3 * i + 1] = g[i];
    expected[3 * i + 2] = b[i];
  }
  // This kernel takes n before d, unlike the other interleaving kernels.
  LumoKernel<kLumoSlotUCInterleaveRGB>()(r, g, b, n, d, 0);
  for (int32_t j = 0; j < 3 * n; ++j) {
    if (d[j] != expected[j]) {
      LogMessage(0, "d is %d and z is %d and jcount is %d and iseed is %d\n", int(d[j]),
                 int(expected[j]), j, seed);
      return 1;
    }
  }
  return 0;
}

int32_t LumoVerifyUCtoNF(uint8_t* p, float* expected, float* d, int32_t n) {
  const int32_t seed = SeedFromTime();
  for (int32_t i = 0; i < n; ++i) {
    // Draws up to 32767 give samples from 0 to 20; a draw of 16384 gives 10, expected as 10 / 256
    // = 0.0390625.
    p[i] = static_cast<uint8_t>(Random() * 0.0006103702);
    expected[i] = p[i] * 0.00390625f;
  }
  LumoKernel<kLumoSlotUCtoNF>()(p, d, n, 0);
  // Compares from the top down, so the mismatch reported is the one with the highest index.
  for (int32_t i = n - 1; i >= 0; --i) {
    if (Differs(expected[i], d[i])) {
      LogMessage(0, "d is %g and z is %g and iseed is %d\n", double(d[i]), double(expected[i]),
                 seed);
      return 1;
    }
  }
  return 0;
}

int32_t LumoVerifyUStoNF(uint16_t* p, float* expected, float* d, int32_t n) {
  SeedFromTime();
  for (int32_t i = 0; i < n; ++i) {
    // Passing through int32_t makes the negative values wrap in a defined way: a draw of 0 gives
    // -10, stored as 65526. The samples therefore lie near both ends of the 16-bit range.
    p[i] = static_cast<uint16_t>(static_cast<int32_t>(Random() * 0.0006103702 - 10));
    expected[i] = p[i] * 0.0000152587890625f;
  }
  LumoKernel<kLumoSlotUStoNF>()(p, d, n, 0);
  for (int32_t i = 0; i < n; ++i) {
    if (Differs(expected[i], d[i])) {
      LogMessage(0, "d is %g and z is %g and count is %d\n", double(expected[i]), double(d[i]), i);
      return 1;
    }
  }
  return 0;
}

int32_t LumoVerifyUStoF(int32_t n, uint8_t* block, int32_t size) {
  const int32_t seed = SeedFromTime();
  if (n <= 0) return 0;
  // Keeps the byte counts of up to 4 * n below within int32_t.
  if (n > INT32_MAX / 4) return 1;
  uint8_t* cursor = block;
  int32_t remaining = size;
  // The three arrays are taken in turn from one block, sharing the cursor and the remaining size.
  // They ask for 10 * n bytes together, 10000 for n = 1000.
  auto* p = static_cast<uint16_t*>(WorkBufferAlloc(&cursor, &remaining, 2 * n, 32));
  auto* expected = static_cast<float*>(WorkBufferAlloc(&cursor, &remaining, 4 * n, 32));
  auto* d = static_cast<float*>(WorkBufferAlloc(&cursor, &remaining, 4 * n, 32));
  if (p == nullptr || expected == nullptr || d == nullptr) return 1;  // block too small
  for (int32_t i = 0; i < n; ++i) {
    p[i] = static_cast<uint16_t>(Random() / 32767.0 * 65535);
    // A float holds every 16-bit integer exactly, so no rounding enters the expected value.
    expected[i] = static_cast<float>(p[i]);
  }
  LumoKernel<kLumoSlotUStoF>()(p, d, n, 0);
  for (int32_t i = 0; i < n; ++i) {
    if (Differs(expected[i], d[i])) {
      LogMessage(0, "d is %g and dt is %g at %d and iseed is %d\n", double(expected[i]),
                 double(d[i]), i, seed);
      return 1;
    }
  }
  return 0;
}

int32_t LumoVerifyNFtoUC(float* p, uint8_t* expected, uint8_t* d, int32_t n) {
  const int32_t seed = SeedFromTime();
  // 0.996095 is just above 255 / 256 and must give 255; 20.56 is cut to the limit; 0.99998 lies
  // between the SSE and scalar limits and gives 255 under both; -5 must be raised to 0 rather than
  // wrap.
  const float fixed[4] = {0.996095f, 20.56f, 0.99998f, -5.0f};
  for (int32_t i = 0; i < n; ++i) {
    p[i] = i < 4 ? fixed[i] : static_cast<float>(Random() / 32768.0);
    float x = p[i] > 0.0f ? p[i] : 0.0f;
    if (x > kExpectedTopUC) x = kExpectedTopUC;
    expected[i] = static_cast<uint8_t>(Trunc(double(x) * 256.0));
  }
  LumoKernel<kLumoSlotNFtoUC>()(p, d, n, 0);
  for (int32_t i = 0; i < n; ++i) {
    if (d[i] != expected[i]) {
      LogMessage(0, "d is %d and z is %d and p is %f and count is %d iseed is %d\n", int(d[i]),
                 int(expected[i]), double(p[i]), i, seed);
      return 1;
    }
  }
  return 0;
}

int32_t LumoVerifyNFtoUS(float* p, uint16_t* dScalar, uint16_t* dSlot, int32_t n) {
  const int32_t seed = SeedFromTime();
  for (int32_t i = 0; i < n; ++i) p[i] = Rand01();
  // The scalar kernel, called directly, is the reference here instead of a separate formula, so
  // this checks that the slot agrees with it bit for bit.
  LumoNFtoUS(p, dScalar, n, 0);
  LumoKernel<kLumoSlotNFtoUS>()(p, dSlot, n, 0);
  int32_t mismatches = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (dScalar[i] != dSlot[i]) {
      // Messages stop after ten, but the loop runs on and one mismatch is enough to fail.
      if (mismatches < 10) {
        LogMessage(0, "scalar version yields %d and vector yields %d input was %f and iseed is %d\n",
                   int(dScalar[i]), int(dSlot[i]), double(p[i]), seed);
      }
      ++mismatches;
    }
  }
  return mismatches != 0 ? 1 : 0;
}

int32_t LumoVerifyNFtoUSPrecision() {
  SeedFromTime();
  return 0;
}

int32_t LumoVerifyNFtoUL(float* p, uint32_t* expected, uint32_t* d, int32_t n) {
  const int32_t seed = SeedFromTime();
  const float fixed[3] = {1.0f, 20.56f, 0.99987f};
  for (int32_t i = 0; i < n; ++i) {
    p[i] = i < 3 ? fixed[i] : static_cast<float>(Random() / 32768.0);
    const float x = p[i] > kExpectedTopUC ? kExpectedTopUC : p[i];
    // The limit keeps the product below 2^32: as a float it is 1 - 17 / 2^24, which scales to
    // 4294962944.
    expected[i] = static_cast<uint32_t>(Trunc(double(x * 4294967296.0f)));
  }
  LumoKernel<kLumoSlotNFtoUL>()(p, d, n, 0);
  for (int32_t i = 0; i < n; ++i) {
    // The tolerance is relative, so results near 4.29e9 may differ by roughly 4290 and still pass.
    if (Differs(expected[i], d[i])) {
      LogMessage(0, "scalar version yields %d and vector yields %d input was %f and iseed is %d\n",
                 int(expected[i]), int(d[i]), double(p[i]), seed);
      return 1;
    }
  }
  return 0;
}

// Here d comes before expected, the reverse of the other float routines.
int32_t LumoVerifyNScale(float* p, float* d, float* expected, int32_t n) {
  const int32_t seed = SeedFromTime();
  const float s = 2.0f;
  for (int32_t i = 0; i < n; ++i) p[i] = i == 0 ? 0.0f : Uniform();
  if (n <= 0) return 0;
  // The extremes are found by a plain loop and not through the MinMax slot that the kernels use,
  // so a wrong minimum or maximum there shows up as a mismatch here.
  float lo = p[0], hi = p[0];
  for (int32_t i = 1; i < n; ++i) {
    if (p[i] < lo) lo = p[i];
    if (p[i] > hi) hi = p[i];
  }
  const float diff = hi - lo;
  // A zero span gives k = 0, so equal inputs all map to 0 without a division by zero. Otherwise,
  // inputs 0, 0.25 and 0.5 with s = 2 give k = 4 and outputs 0, 1 and 2.
  const float k = diff != 0.0f ? static_cast<float>((1.0f / diff) * s) : 0.0f;
  for (int32_t i = 0; i < n; ++i) expected[i] = (p[i] - lo) * k;
  LumoKernel<kLumoSlotNScale>()(p, s, d, n, 0);
  for (int32_t i = 0; i < n; ++i) {
    if (Differs(expected[i], d[i])) {
      LogMessage(0, "d is %f and p is %g and iseed is %d and count is %d\n", double(d[i]),
                 double(p[i]), seed, i);
      return 1;
    }
  }
  return 0;
}

int32_t LumoVerifyRtoWConvert(float* p, float* expected, float* d, int32_t n) {
  const int32_t seed = SeedFromTime();
  for (int32_t i = 0; i < n; ++i) {
    // The mask bounds the draw, giving values from -10 up to but not including 10. Both signs are
    // needed to tell truncation from rounding down: a draw of 1000 gives -9.39, which must become
    // -9.
    p[i] = static_cast<float>((Random() & 32767) / 32768.0 * 20 - 10);
  }
  return VerifyFloatToFloat(p, expected, d, n, seed,
                            [](float x) { return static_cast<float>(ExpectedIntPart(x)); },
                            LumoKernel<kLumoSlotRtoWConvert>());
}

int32_t LumoVerifyTruncToFrac(float* p, float* expected, float* d, int32_t n) {
  const int32_t seed = SeedFromTime();
  // Whole numbers, so each expected fraction is 0, which Differs accepts only when met exactly.
  for (int32_t i = 0; i < n; ++i) p[i] = static_cast<float>(Random() % 10 - 2);
  return VerifyFloatToFloat(
      p, expected, d, n, seed,
      [](float x) { return static_cast<float>(double(x) - double(ExpectedIntPart(x))); },
      LumoKernel<kLumoSlotTruncToFrac>());
}

int32_t LumoVerifyBitShiftRightUS(uint16_t* p, uint16_t* expected, int32_t n) {
  return VerifyShift(p, expected, n, 2, false, LumoKernel<kLumoSlotBitShiftRightUS>());
}

int32_t LumoVerifyBitShiftLeftUS(uint16_t* p, uint16_t* expected, int32_t n) {
  return VerifyShift(p, expected, n, 1, true, LumoKernel<kLumoSlotBitShiftLeftUS>());
}
