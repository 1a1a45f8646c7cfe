#include "BoxResample.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A 24-bit image with rows padded to 4 bytes, each pixel's bytes set from
// its coordinates.
struct Image {
  Image(int32_t w, int32_t h) : width(w), rowBytes((w * 3 + 3) & ~3), bytes(size_t(rowBytes) * h, 0xEE) {}
  uint8_t* At(int32_t x, int32_t y) { return bytes.data() + size_t(y) * rowBytes + size_t(x) * 3; }
  Rgb24Image View() { return {bytes.data(), rowBytes}; }
  int32_t width;
  int32_t rowBytes;
  std::vector<uint8_t> bytes;
};

TEST(BoxResample, AveragesEachBlock) {
  Image src(6, 4), dst(3, 2);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 6; ++x) {
      uint8_t* p = src.At(x, y);
      p[0] = uint8_t(10 * x);
      p[1] = uint8_t(10 * y);
      p[2] = uint8_t(x + y);
    }
  ASSERT_TRUE(ResampleRowsBox(dst.View(), src.View(), {0, 0, 3, 2}, {0, 0, 6, 4}));
  // Destination (1, 1) averages source x 2..3, y 2..3.
  const uint8_t* p = dst.At(1, 1);
  EXPECT_EQ(p[0], 25);
  EXPECT_EQ(p[1], 25);
  EXPECT_EQ(p[2], 5);
  EXPECT_EQ(dst.At(0, 0)[0], 5);
  // Row padding is never written.
  EXPECT_EQ(dst.bytes[9], 0xEE);
}

TEST(BoxResample, BlocksStopAtTenAndAtTheSourceEdge) {
  // 25 columns onto 2: step 12, block 10 wide; the second block (12..21)
  // lies inside; one row of 3 onto 1: a block of 3.
  Image src(25, 3), dst(2, 1);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 25; ++x) src.At(x, y)[0] = x < 10 ? 100 : (x < 12 ? 250 : 7);
  ASSERT_TRUE(ResampleRowsBox(dst.View(), src.View(), {0, 0, 2, 1}, {0, 0, 25, 3}));
  EXPECT_EQ(dst.At(0, 0)[0], 100);
  EXPECT_EQ(dst.At(1, 0)[0], 7);
}

TEST(BoxResample, RegionsInsideLargerImages) {
  Image src(8, 8), dst(4, 4);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 8; ++x) src.At(x, y)[1] = uint8_t(x >= 4 && y >= 4 ? 200 : 0);
  ASSERT_TRUE(ResampleRowsBox(dst.View(), src.View(), {2, 2, 4, 4}, {4, 4, 8, 8}));
  EXPECT_EQ(dst.At(2, 2)[1], 200);
  EXPECT_EQ(dst.At(3, 3)[1], 200);
  EXPECT_EQ(dst.At(1, 1)[1], 0xEE);  // outside the destination rectangle
}

TEST(BoxResample, EmptyDestinationIsRefusedAndEnlargingCopiesOnly) {
  Image src(2, 2), dst(5, 5);
  const std::vector<uint8_t> untouched = dst.bytes;
  EXPECT_FALSE(ResampleRowsBox(dst.View(), src.View(), {1, 1, 1, 3}, {0, 0, 2, 2}));
  EXPECT_FALSE(ResampleRowsBox(dst.View(), src.View(), {0, 0, 5, 5}, {0, 0, 2, 0}));
  EXPECT_EQ(dst.bytes, untouched);
  // A destination larger than the source steps one pixel at a time and
  // writes only where a block starts inside the source.
  src.At(1, 1)[2] = 77;
  ASSERT_TRUE(ResampleRowsBox(dst.View(), src.View(), {0, 0, 5, 5}, {0, 0, 2, 2}));
  EXPECT_EQ(dst.At(1, 1)[2], 77);
  EXPECT_EQ(dst.At(2, 1)[2], 0xEE);
  EXPECT_EQ(dst.At(1, 2)[2], 0xEE);
}

}  // namespace
