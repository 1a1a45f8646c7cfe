// Scalar arithmetic kernels: the cases where a plain formula goes wrong
// (NaN handling, clipping order, 16-bit wrap and shift counts, outputs that
// replace inputs, signed infinities).
#include <cmath>
#include <limits>

#include "LumoTestSupport.h"
#include "Mathematical/ScalarArithmetic.h"

using lumo_test::Buffer;
using lumo_test::Floats;

namespace scalar_arithmetic_test {
namespace {

// Sizes the buffer to the list, so the four-element lists below give kernels exactly four floats
// to read.
Floats Of(std::initializer_list<float> v) {
  Floats f(v.size());
  size_t i = 0;
  for (float x : v) f[i++] = x;
  return f;
}

// NaN compares false with everything, itself included, so the tests expect a number in its place
// and never NaN.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

TEST(ScalarArithmetic, ThresholdsTurnNaNIntoTheThreshold) {
  Floats p = Of({-3, 1, 2.5f, kNaN}), d(4);
  // The NaN in the last place must come out as the threshold 1, just like the too-small -3. A
  // kernel that kept p whenever "p < threshold" was false would let the NaN through.
  LumoKernel<kLumoSlotThresholdLow>()(p.data(), 1.0f, d.data(), 4, 0);
  EXPECT_EQ(d.Copy(), (std::vector<float>{1, 1, 2.5f, 1}));
  Floats q = Of({-3, 2, 2.5f, kNaN});
  LumoKernel<kLumoSlotThresholdHigh>()(q.data(), 2.0f, d.data(), 4, 0);
  EXPECT_EQ(d.Copy(), (std::vector<float>{-3, 2, 2, 2}));
}

TEST(ScalarArithmetic, ClipAppliesTheFloorFirst) {
  Floats p = Of({-2, 0, 3, 7}), d(4);
  // 2p + 1 gives -3, 1, 7 and 15, which the range 0 to 10 turns into 0, 1, 7 and 10.
  LumoKernel<kLumoSlotScMultScAddClip>()(p.data(), 2, 1, 0, 10, d.data(), 4, 0);
  EXPECT_EQ(d.Copy(), (std::vector<float>{0, 1, 7, 10}));
  // The floor 5 lies above the ceiling 3. Raising to 5 first and then capping leaves 3 everywhere;
  // the opposite order would leave 5.
  LumoKernel<kLumoSlotScMultScAddClip>()(p.data(), 2, 1, 5, 3, d.data(), 4, 0);
  EXPECT_EQ(d.Copy(), (std::vector<float>{3, 3, 3, 3}));
}

TEST(ScalarArithmetic, SixteenBitKernelsWrapAndShiftModulo32) {
  struct Case {
    const char* what;
    uint16_t p, q, r;
    int32_t shift;
    uint16_t multAdd, mult;
  };
  // The shift applies to the full 32-bit product, and r is added afterwards in 16 bits. 65535 x
  // 65535 >> 16 is 65534; adding 2 makes 65536, which wraps to 0, while adding 1 just fits. With
  // shift 32 the product 90000 stays whole and keeps its low 16 bits, 24464. With 37, 1000000 >> 5
  // is 31250.
  const Case cases[] = {
      {"product carries into r", 65535, 65535, 2, 16, 0, 65534},
      {"no carry", 65535, 65535, 1, 16, 65535, 65534},
      {"shift 32 acts as 0", 300, 300, 0, 32, 24464, 24464},
      {"shift 37 acts as 5", 1000, 1000, 0, 37, 31250, 31250},
  };
  for (const Case& c : cases) {
    Buffer<uint16_t> p(1, c.p), q(1, c.q), r(1, c.r), d(1);
    LumoKernel<kLumoSlotVcMultVcAddUS>()(p.data(), q.data(), r.data(), d.data(), c.shift, 1, 0);
    EXPECT_EQ(d[0], c.multAdd) << c.what;
    LumoKernel<kLumoSlotVcMultUS>()(p.data(), q.data(), d.data(), c.shift, 1, 0);
    EXPECT_EQ(d[0], c.mult) << c.what;
  }
  // The sum 65536 must wrap to 0; a saturating add would give 65535.
  Buffer<uint16_t> a(1, 65535), b(1, 1), d(1);
  LumoKernel<kLumoSlotVcAddUS>()(a.data(), b.data(), d.data(), 1, 0);
  EXPECT_EQ(d[0], 0);
}

TEST(ScalarArithmetic, ColourMatrixMayWriteOverItsInputs) {
  const float m[12] = {3, 3, 5, 7, 6, 6, 5, 5, 2, 9, 8, 5};
  Floats a(9, 2.0f), b(9, 1.0f), c(9, 5.0f);
  // All three inputs of an element must be read before its first output is stored. Row one gives
  // 3x2 + 3x1 + 5x5 + 7 = 41; if row two then read 41 instead of 2, b would be 282 and not 48.
  LumoKernel<kLumoSlot3x4>()(a.data(), b.data(), c.data(), a.data(), b.data(), c.data(), m, 9, 0);
  for (int i = 0; i < 9; ++i) {
    ASSERT_EQ(a[i], 41.0f);
    ASSERT_EQ(b[i], 48.0f);
    ASSERT_EQ(c[i], 58.0f);
  }
  // n of 0 writes nothing.
  LumoKernel<kLumoSlot3x4>()(a.data(), b.data(), c.data(), a.data(), b.data(), c.data(), m, 0, 0);
  // A kernel that still handled one element would have turned this 41 into 3x41 + 3x48 + 5x58 + 7
  // = 564.
  EXPECT_EQ(a[0], 41.0f);
}

TEST(ScalarArithmetic, DivisionsGiveSignedInfinitiesAndOperandOrder) {
  Floats zero = Of({0.0f}), one = Of({1.0f}), negZero = Of({-0.0f}), d(1);
  LumoKernel<kLumoSlotVcDivAcc>()(zero.data(), one.data(), d.data(), 1, 0);  // q / p
  EXPECT_EQ(d[0], kInf);
  // The sign of zero has to survive: 1 / -0 is minus infinity, and a kernel that dropped the sign
  // would return plus infinity.
  LumoKernel<kLumoSlotReciprocal>()(negZero.data(), d.data(), 1, 0);
  EXPECT_EQ(d[0], -kInf);
  Floats p = Of({2}), q = Of({4});
  LumoKernel<kLumoSlotInterpolation>()(p.data(), q.data(), 0.5f, d.data(), 1, 0);
  EXPECT_EQ(d[0], 3.0f);
  LumoKernel<kLumoSlotScAddVcDiv>()(p.data(), 4.0f, q.data(), d.data(), 1, 0);  // (4 + 2) / 4
  EXPECT_EQ(d[0], 1.5f);
}

}  // namespace
}  // namespace scalar_arithmetic_test
