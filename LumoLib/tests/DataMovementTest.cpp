// Data-movement kernels.
#include <cmath>
#include <cstring>

#include "General/DataMovement.h"
#include "LumoSse.h"
#include "LumoTestSupport.h"

using lumo_test::Floats;
using lumo_test::KernelSet;

namespace {

class MovementAnswers : public ::testing::TestWithParam<int> {
 protected:
  // gtest builds a new fixture object for each test, so the kernel set named by the parameter is
  // in place before the body runs and its scope ends with that test.
  KernelSet set_{GetParam()};
};

TEST_P(MovementAnswers, MoveIsCorrectForOverlapInBothDirections) {
  for (int n : {1, 3, 4, 5, 31, 33, 36, 37, 64, 100, 101}) {
    // The shifts are multiples of 4 floats, so source and destination keep the same 16-byte
    // alignment. The 40 floats in front of p leave room for the largest downward shift, -32.
    for (int shift : {4, -4, 8, -32, 0}) {
      Floats buf(n + 80);
      for (int i = 0; i < n + 80; ++i) buf[i] = float(i);
      std::vector<float> want(buf.data(), buf.data() + n + 80);
      float* p = buf.data() + 40;
      // The reference is memmove on a copy of the buffer. Comparing whole buffers also catches
      // writes outside the destination.
      std::memmove(want.data() + 40 + shift, want.data() + 40, n * sizeof(float));
      LumoKernel<kLumoSlotMove>()(p, p + shift, n, 0);
      ASSERT_EQ(std::vector<float>(buf.data(), buf.data() + n + 80), want)
          << "n=" << n << " shift=" << shift;
    }
  }
}

TEST_P(MovementAnswers, FillAndClearStopAtTheCount) {
  for (int n : {0, 1, 4, 5, 32, 33, 70}) {
    Floats d(n, 9.0f);
    LumoKernel<kLumoSlotFill>()(d.data(), -2.5f, n, 0);
    for (int i = 0; i < n; ++i) ASSERT_EQ(d[i], -2.5f);
    // One element past the count is read as a guard, which relies on Floats keeping its fill value
    // there. With n = 0 it is d[0] that must stay 9.
    EXPECT_EQ(d[n], 9.0f);
    LumoKernel<kLumoSlotClear>()(d.data(), n, 0);
    for (int i = 0; i < n; ++i) ASSERT_EQ(d[i], 0.0f);
    EXPECT_EQ(d[n], 9.0f);
  }
}

TEST_P(MovementAnswers, LookUpTruncatesTheExactProduct) {
  Floats table(65536), p(40), d(40);
  for (int k = 0; k < 65536; ++k) table[k] = float(k);
  std::mt19937 rng(9);
  lumo_test::FillUniform(p.data(), 40, rng, 0.0f, 1.0f);
  p[0] = 1.0f;
  p[1] = 0.99999f;  // 65534.34...
  p[39] = 0.99999f;  // also in the one-at-a-time tail
  const unsigned modeBefore = _MM_GET_ROUNDING_MODE();
  LumoKernel<kLumoSlotLookUp>()(p.data(), d.data(), 40, 65535.0f, table.data(), 65536, 0);
  // The SSE rounding mode is thread state, so a kernel that switches it to truncation has to
  // restore it, or later float code would round differently.
  EXPECT_EQ(_MM_GET_ROUNDING_MODE(), modeBefore);
  EXPECT_EQ(d[0], 65535.0f);
  EXPECT_EQ(d[1], 65534.0f);
  EXPECT_EQ(d[39], 65534.0f);
  for (int i = 0; i < 40; ++i) {
    // A 24-bit float significand times the 16-bit 65535 fits in a double, so this product is exact
    // and int() truncates the true value.
    ASSERT_EQ(d[i], float(int(65535.0 * p[i]))) << i;
  }
}

// Indexes past either end of the table (or from a value that is not a
// number) read the nearest end, never memory beside the table; the table sits
// between guard entries that must not show up.
TEST_P(MovementAnswers, LookUpHoldsIndexesInsideTheTable) {
  Floats guarded(16 + 8), p(12), d(12);
  for (int k = 0; k < 24; ++k) guarded[k] = -1.0f;
  float* table = guarded.data() + 4;  // 16-byte aligned, four guards before
  for (int k = 0; k < 16; ++k) table[k] = float(k);
  const float values[12] = {-3.0f, 0.5f, 1.0f, 2.0f, 1e30f, -1e30f, std::nanf(""), 0.25f,
                            7.0f, -0.1f, 3.9f, 1.5f};
  // With scale 8, 0.5 gives entry 4 and 1.5 gives entry 12. 2.0 gives 16, one past the end, and is
  // held to 15; -0.1 gives -0.8, which ends at 0, as does the NaN.
  const float expected[12] = {0, 4, 8, 15, 15, 0, 0, 2, 15, 0, 15, 12};
  for (int i = 0; i < 12; ++i) p[i] = values[i];
  LumoKernel<kLumoSlotLookUp>()(p.data(), d.data(), 12, 8.0f, table, 16, 0);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(d[i], expected[i]) << "p = " << values[i];
}

INSTANTIATE_TEST_SUITE_P(Sets, MovementAnswers, ::testing::ValuesIn(lumo_test::EngineSets()));

TEST(DataMovement, LookUpFormsAgreeNearIntegerProducts) {
  // Products just below whole numbers are where a rounded 32-bit product
  // would reach the next entry.
  const int n = 1000;
  Floats table(128), p(n), a(n), b(n);
  for (int k = 0; k < 128; ++k) table[k] = float(k);
  for (int i = 0; i < n; ++i) {
    const float x = float(i % 97) / 96.0f;
    // Odd i steps to the next float towards zero. At i = 193, x is 1.0, so p is just below 1, the
    // product is just below 96 and truncation selects entry 95.
    p[i] = (i & 1) ? std::nextafter(x, 0.0f) : x;
  }
  LumoLookUpScalar(p.data(), a.data(), n, 96.0f, table.data(), 128, 0);
  LumoLookUpSSE(p.data(), b.data(), n, 96.0f, table.data(), 128, 0);
  EXPECT_EQ(a.Copy(), b.Copy());
}

TEST(DataMovement, ShiftMoveWithinOneArray) {
  Floats p(510);
  for (int i = 0; i < 510; ++i) p[i] = float(i);
  // Source and destination overlap by 494 elements, so a plain ascending copy would repeat the
  // first three values along the array. The odd shift also gives the two ranges different 16-byte
  // alignment.
  LumoShiftMove(p.data(), 0, 3, p.data(), 497, 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(p[i], float(i));
  for (int i = 0; i < 497; ++i) ASSERT_EQ(p[i + 3], float(i));
}

TEST(DataMovement, ReverseAndByteSwap) {
  Floats d(5);
  for (int i = 0; i < 5; ++i) d[i] = float(i + 1);
  LumoReverse(d.data(), 5, 0);
  EXPECT_EQ(d.Copy(), (std::vector<float>{5, 4, 3, 2, 1}));
  LumoReverse(d.data(), 1, 0);
  EXPECT_EQ(d[0], 5.0f);
  // Only the first four of {5, 4, 3, 2, 1} are reversed; the fifth must stay where it is.
  LumoReverse(d.data(), 4, 0);
  EXPECT_EQ(d.Copy(), (std::vector<float>{2, 3, 4, 5, 1}));

  lumo_test::Buffer<uint16_t> in(4), out(4);
  in[0] = 0xADFF;
  LumoByteSwap(in.data(), out.data(), 1, 2, 0);
  EXPECT_EQ(out[0], 0xFFAD);
  const uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
  uint8_t swapped[6] = {};
  LumoByteSwap(bytes, swapped, 2, 3, 0);  // odd size: middle byte stays
  EXPECT_EQ(std::vector<uint8_t>(swapped, swapped + 6), (std::vector<uint8_t>{3, 2, 1, 6, 5, 4}));
  uint8_t untouched[2] = {7, 7};
  // An element size of 1 must leave the output alone, not copy: the first byte keeps its 7 instead
  // of taking 1 from the input.
  LumoByteSwap(bytes, untouched, 2, 1, 0);
  EXPECT_EQ(untouched[0], 7);
  lumo_test::Buffer<uint32_t> word(1);
  word[0] = 0x11223344u;
  LumoByteSwap(word.data(), word.data(), 1, 4, 0);  // in place
  EXPECT_EQ(word[0], 0x44332211u);
}

TEST(DataMovement, MakePairsInterleaves) {
  Floats a(3), b(3), d(6, -1.0f);
  for (int i = 0; i < 3; ++i) {
    a[i] = float(i);
    b[i] = float(10 + i);
  }
  // The result counts pairs, not floats written: 0 here with d untouched, and 3 below for six
  // floats.
  EXPECT_EQ(LumoMakePairs(a.data(), b.data(), d.data(), 0), 0);
  EXPECT_EQ(d[0], -1.0f);
  EXPECT_EQ(LumoMakePairs(a.data(), b.data(), d.data(), 3), 3);
  EXPECT_EQ(d.Copy(), (std::vector<float>{0, 10, 1, 11, 2, 12}));
}

}  // namespace
