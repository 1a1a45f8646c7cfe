#include "BicubicResample.h"

#include <gtest/gtest.h>

#include <vector>

#include "TestImages.h"

namespace {

TEST(BicubicWeights, TableRows) {
  const BicubicRow* w = BicubicWeightTable();
  for (int v = 0; v < 256; ++v) {
    EXPECT_EQ(w[0][v], v);    // K(0) = 1
    EXPECT_EQ(w[64][v], 0);   // K(1) = 0
    EXPECT_EQ(w[128][v], 0);  // beyond the kernel
  }
  // K(1/2) = 1.3 / 8 - 2.3 / 4 + 1 = 0.5875 exactly: 0.5875 x 80 = 47.
  EXPECT_EQ(w[32][80], 47);
  // K(3/2) = -0.7 (27/8 - 45/4 + 12 - 4) = -0.0875: negative, truncated
  // toward zero.
  EXPECT_EQ(w[96][80], -7);
  EXPECT_EQ(w[96][11], 0);
}

TEST(BicubicResample, UpscaleCopiesTheEnds) {
  std::vector<uint8_t> in(100 * 3), out(300 * 3, 0xEE);
  test::Noise(1).Fill(in);
  ResampleLineBicubic(in.data(), 3, 100, out.data(), 3, 300, 3, {});
  for (int i = 0; i < 4; ++i)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(out[3 * i + c], in[c]) << i;
  EXPECT_NE(out[3 * 4], 0xEE);
  for (int i = 296; i < 300; ++i) EXPECT_EQ(out[3 * i], in[3 * 99]);
}

TEST(BicubicResample, EqualLengthsReproduceAllButTheEnds) {
  // floor(m / n) = 1: two outputs at either end copy the end pixels, the
  // others fall exactly on their input pixels.
  std::vector<uint8_t> in(50), out(50);
  test::Noise(2).Fill(in);
  ResampleLineBicubic(in.data(), 1, 50, out.data(), 1, 50, 1, {});
  EXPECT_EQ(out[1], in[0]);
  EXPECT_EQ(out[48], in[49]);
  for (int i = 2; i < 48; ++i) EXPECT_EQ(out[i], in[i]) << i;
}

TEST(BicubicResample, EvenSpanIsAnOption) {
  // 99 -> 150: the main program steps over 98 pixels, the other form 99.
  std::vector<uint8_t> in(99), a(150), b(150);
  for (int i = 0; i < 99; ++i) in[i] = uint8_t(i * 2);
  ResampleLineBicubic(in.data(), 1, 99, a.data(), 1, 150, 1, {true});
  ResampleLineBicubic(in.data(), 1, 99, b.data(), 1, 150, 1, {false});
  // Output 100 sits at 100 x 98 / 150 = 65.33 and 100 x 99 / 150 = 66.
  EXPECT_EQ(b[100], 132);
  EXPECT_NE(a[100], b[100]);
}

TEST(BicubicResample, EveryLengthPairStaysInsideItsLines) {
  // The taps at both ends reach past the line; under the sanitizers a read
  // outside it fails this test.
  for (int32_t n = 1; n <= 12; ++n)
    for (int32_t m = 1; m <= 30; ++m) {
      std::vector<uint8_t> in(size_t(n) * 3), out(size_t(m) * 3);
      for (size_t i = 0; i < in.size(); ++i) in[i] = uint8_t(40 + i % 7);
      ResampleLineBicubic(in.data(), 3, n, out.data(), 3, m, 3, {});
      // A smooth line stays within the overshoot of the kernel.
      for (const uint8_t v : out) {
        EXPECT_GE(v, 30);
        EXPECT_LE(v, 56);
      }
    }
}

TEST(BicubicResample, RectangleToWholeDestination) {
  const int32_t w = 9, h = 7;
  std::vector<uint8_t> src(size_t(w) * h * 3);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) src[(size_t(y) * w + x) * 3 + c] = uint8_t(x * 10 + y + c);
  std::vector<uint8_t> dst(4 * 4 * 3, 0);
  const PixelBuffer s{src.data(), w, h, w * 3};
  const PixelBuffer d{dst.data(), 4, 4, 12};
  // The 4 x 4 square from (2, 1), copied one to one.
  ASSERT_TRUE(ResampleBicubic(s, PixelRect{2, 1, 6, 5}, d, 3));
  EXPECT_EQ(dst[0], 21);
  EXPECT_EQ(dst[(3 * 4 + 3) * 3 + 2], 5 * 10 + 4 + 2);
  EXPECT_FALSE(ResampleBicubic(s, PixelRect{2, 1, 2, 5}, d, 3));
  EXPECT_FALSE(ResampleBicubic(s, PixelRect{2, 1, 10, 5}, d, 3));
}

}  // namespace
