// Conversion kernels: the limits, the truncation and the wrap of negative
// values, rescaling, integer and fractional parts, and in-place widening.
#include <cstdint>
#include <vector>

#include "LumoTestSupport.h"
#include "Conversion/Conversion.h"

using lumo_test::Buffer;
using lumo_test::Floats;

namespace conversion_test {
namespace {

// Feeds short literal arrays to the conversion kernels, fetched by slot, and compares every output
// exactly, so a change in rounding or limiting shows at once. Inputs come from Of, whose element
// type is spelled out by the callers because lists that mix 0 with 0.5f would not deduce one.
// Tests that loop over EngineSets repeat the same expectations under each kernel set; the others
// run once with the set in force.
template <class T>
Buffer<T> Of(std::initializer_list<T> v) {
  Buffer<T> b(v.size());
  size_t i = 0;
  for (T x : v) b[i++] = x;
  return b;
}

// Values scale by 256 and lose their fraction: 0.1 gives 25.6, stored as 25, and 0.0039 gives
// 0.998, stored as 0. There is an upper limit but no floor, so -0.5 becomes -128 and its low byte
// reads 128.
TEST(Conversion, InterleaveUCLimitsTruncatesAndWrapsNegatives) {
  // Five pixels: one block of four for the SSE form, then one alone.
  Floats r = Of<float>({1.5f, 0.5f, -0.5f, 0.99990f, -0.5f}),
         g = Of<float>({0, 0.99999f, 0.25f, 0.9999f, 0.25f}),
         b = Of<float>({0.999f, 0.1f, 0.0039f, 0, 0.0039f});
  for (int set : lumo_test::EngineSets()) {
    lumo_test::KernelSet scope(set);
    Buffer<uint8_t> d(15);
    LumoKernel<kLumoSlotInterleaveNRGBUC>()(r.data(), g.data(), b.data(), d.data(), 5, 0);
    EXPECT_EQ(d.Copy(), (std::vector<uint8_t>{255, 0, 255, 128, 255, 25, 128, 64, 0, 255, 255, 0,
                                              128, 64, 0}))
        << "set " << set;
    Buffer<uint16_t> e(15);
    // One plane serves as all three channels, so each pixel shows as three equal samples. 0.9999
    // would scale to 65529 but meets the upper limit of 65522, while -0.5 wraps to 32768.
    LumoKernel<kLumoSlotInterleaveNRGBUS>()(r.data(), r.data(), r.data(), e.data(), 5, 0);
    EXPECT_EQ(e.Copy(), (std::vector<uint16_t>{65522, 65522, 65522, 32768, 32768, 32768, 32768,
                                               32768, 32768, 65522, 65522, 65522, 32768, 32768,
                                               32768}))
        << "set " << set;
  }
}

// Full scale stops at 65522 in the interleaved form but reaches 65535 in the planar one, which
// also raises negatives to 0 instead of wrapping them. Sharing one limit between the two would
// break one of these answers.
TEST(Conversion, SixteenBitLimitsDifferBetweenInterleavedAndPlanar) {
  Floats ones = Of<float>({1, 1}), minus = Of<float>({-1, 0.5f});
  Buffer<uint16_t> d(6);
  LumoKernel<kLumoSlotInterleaveNRGBUS>()(ones.data(), ones.data(), ones.data(), d.data(), 2, 0);
  EXPECT_EQ(d.Copy(), std::vector<uint16_t>(6, 65522));
  Buffer<uint16_t> e(2);
  LumoKernel<kLumoSlotNFtoUS>()(ones.data(), e.data(), 2, 0);
  EXPECT_EQ(e.Copy(), (std::vector<uint16_t>{65535, 65535}));
  LumoKernel<kLumoSlotNFtoUS>()(minus.data(), e.data(), 2, 0);
  EXPECT_EQ(e.Copy(), (std::vector<uint16_t>{0, 32768}));
  // Precision 16 is the full range; 12 gives 12-bit samples.
  LumoKernel<kLumoSlotNFtoUSPrecision>()(ones.data(), e.data(), 2, 16, 0);
  EXPECT_EQ(e[0], 65535);
  // A precision of 44 acts as 12, the count modulo 32: 0.5 * 4096 gives 2048.
  LumoKernel<kLumoSlotNFtoUSPrecision>()(minus.data(), e.data(), 2, 12 + 32, 0);
  EXPECT_EQ(e.Copy(), (std::vector<uint16_t>{0, 2048}));
}

// Unlike the interleaved byte form, this one has a floor: -5 gives 0 rather than a wrapped byte.
TEST(Conversion, NFtoUCClampsBothWays) {
  Floats p = Of<float>({0.996095f, 20.56f, 0.99998f, -5, 0.5f, 0.0039f});
  Buffer<uint8_t> d(6);
  for (int set : lumo_test::EngineSets()) {
    lumo_test::KernelSet scope(set);
    LumoKernel<kLumoSlotNFtoUC>()(p.data(), d.data(), 6, 0);
    EXPECT_EQ(d.Copy(), (std::vector<uint8_t>{255, 255, 255, 0, 128, 0})) << "set " << set;
  }
}

TEST(Conversion, NFtoULHasNoFloorAndWraps) {
  Floats p = Of<float>({1, 0.5f, -0.5f});
  Buffer<uint32_t> d(3);
  LumoKernel<kLumoSlotNFtoUL>()(p.data(), d.data(), 3, 0);
  // Input 1 stops 4352 short of 2^32. -0.5 scales to -2^31, which modulo 2^32 is the same word as
  // the result for 0.5.
  EXPECT_EQ(d.Copy(), (std::vector<uint32_t>{4294962944u, 2147483648u, 2147483648u}));
}

TEST(Conversion, NScaleMapsTheRangeAndGivesZerosForAFlatArray) {
  for (int set : lumo_test::EngineSets()) {
    lumo_test::KernelSet scope(set);
    Floats p = Of<float>({2, 4, 6}), d(3);
    LumoKernel<kLumoSlotNScale>()(p.data(), 1.0f, d.data(), 3, 0);
    EXPECT_EQ(d.Copy(), (std::vector<float>{0, 0.5f, 1})) << "set " << set;
    Floats flat = Of<float>({3, 3, 3});
    // The range of a flat array is 0, so dividing by it would give NaN; zeros are expected
    // whatever the second argument is.
    LumoKernel<kLumoSlotNScale>()(flat.data(), 5.0f, d.data(), 3, 0);
    EXPECT_EQ(d.Copy(), (std::vector<float>{0, 0, 0})) << "set " << set;
  }
}

// Both parts truncate toward zero, so -2.75 splits into -2 and -0.75; a floor would give -3 and
// 0.25.
TEST(Conversion, IntegerAndFractionalPartsKeepTheSign) {
  Floats p = Of<float>({2.75f, -2.75f, 3.0f}), d(3);
  LumoKernel<kLumoSlotTruncToFrac>()(p.data(), d.data(), 3, 0);
  EXPECT_EQ(d.Copy(), (std::vector<float>{0.75f, -0.75f, 0}));
  LumoKernel<kLumoSlotRtoWConvert>()(p.data(), d.data(), 3, 0);
  EXPECT_EQ(d.Copy(), (std::vector<float>{2, -2, 3}));
}

// The kernels shift in place. A count of 16 is below 32 and so really shifts every bit out,
// whereas 32 leaves the sample as it was.
TEST(Conversion, ShiftCountsActModulo32) {
  struct Case { const char* what; bool left; int32_t shift; uint16_t in, out; };
  const Case cases[] = {
      {"left 4", true, 4, 0x1234, 0x2340},
      {"left 32 is no shift", true, 32, 0x1234, 0x1234},
      {"left 36 acts as 4", true, 36, 0x1234, 0x2340},
      {"right 16 clears", false, 16, 0xFFFF, 0},
      {"right 2 is logical", false, 2, 0x8001, 0x2000},
  };
  for (const Case& c : cases) {
    Buffer<uint16_t> p = Of<uint16_t>({c.in});
    if (c.left) {
      LumoKernel<kLumoSlotBitShiftLeftUS>()(p.data(), 1, c.shift, 0);
    } else {
      LumoKernel<kLumoSlotBitShiftRightUS>()(p.data(), 1, c.shift, 0);
    }
    EXPECT_EQ(p[0], c.out) << c.what;
  }
}

TEST(Conversion, WideningRunsInPlace) {
  // Eight samples in a block big enough for eight floats, converted onto
  // themselves: a forward loop would overwrite samples not yet read.
  for (int set : lumo_test::EngineSets()) {
    lumo_test::KernelSet scope(set);
    Floats block(9);
    // The samples fill the first 16 bytes, the space of four floats. Writing block[0] already
    // covers p[0] and p[1], so the conversion has to start from the top element.
    uint16_t* p = reinterpret_cast<uint16_t*>(block.data());
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint16_t>(1000 * i + 1);
    LumoKernel<kLumoSlotUStoF>()(p, block.data(), 8, 0);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(block[i], float(1000 * i + 1)) << i;

    // Nine bytes: the SSE form's single top element and its blocks of four.
    uint8_t* q = reinterpret_cast<uint8_t*>(block.data());
    for (int i = 0; i < 9; ++i) q[i] = static_cast<uint8_t>(16 * i);
    LumoKernel<kLumoSlotUCtoNF>()(q, block.data(), 9, 0);
    // 16 * i / 256 is i / 16, which a float holds exactly, so equality is a fair test here.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(block[i], i / 16.0f) << i << " set " << set;
  }
}

TEST(Conversion, PlanarBytesInterleaveAndZeroCountWritesNothing) {
  Buffer<uint8_t> r = Of<uint8_t>({1, 4}), g = Of<uint8_t>({2, 5}), b = Of<uint8_t>({3, 6});
  // The fill value 9 occurs in none of the sources, so a stray write at count 0 would be visible.
  Buffer<uint8_t> d(6, 9);
  LumoKernel<kLumoSlotUCInterleaveRGB>()(r.data(), g.data(), b.data(), 0, d.data(), 0);
  EXPECT_EQ(d.Copy(), std::vector<uint8_t>(6, 9));
  LumoKernel<kLumoSlotUCInterleaveRGB>()(r.data(), g.data(), b.data(), 2, d.data(), 0);
  EXPECT_EQ(d.Copy(), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
}

}  // namespace
}  // namespace conversion_test
