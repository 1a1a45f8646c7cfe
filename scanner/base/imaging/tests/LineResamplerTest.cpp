/*
 * Checks the exact integer results of shrinking scan lines in two directions. ResampleLine8 and
 * ResampleLine16 reduce the pixels of one line in a single call, while VerticalResampler reduces
 * the number of lines and carries its state from call to call. It needs Start with the scale, the
 * wanted and the supplied line counts and the samples per line; after that it takes the source
 * lines in order, and a true return means that the output holds a finished line. In both
 * directions the first pixel or line passes unchanged and later ones are weighted means,
 * truncated.
 */
#include "LineResampler.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tvx::base {
namespace {

// Sources live in exactly-sized heap blocks, so a read past the line is
// caught by the sanitizers.
template <typename T>
std::unique_ptr<T[]> Exact(const std::vector<T>& v) {
  std::unique_ptr<T[]> p(new T[v.size()]);
  std::copy(v.begin(), v.end(), p.get());
  return p;
}

TEST(ResampleLine, EqualCountsCopyTheLine) {
  std::vector<uint8_t> src8(300 * 3);
  std::vector<uint16_t> src16(300 * 4);
  for (size_t i = 0; i < src8.size(); ++i) src8[i] = uint8_t(i * 7);
  for (size_t i = 0; i < src16.size(); ++i) src16[i] = uint16_t(i * 977);
  std::vector<uint8_t> out8(src8.size());
  std::vector<uint16_t> out16(src16.size());
  ASSERT_TRUE(ResampleLine8(out8.data(), src8.data(), 3, 1, 300, 300, 1));
  ASSERT_TRUE(ResampleLine16(out16.data(), src16.data(), 4, 1, 300, 300));
  EXPECT_EQ(out8, src8);
  EXPECT_EQ(out16, src16);
}

TEST(ResampleLine, HalvingAveragesPairsAfterTheFirstPixel) {
  struct Case {
    std::vector<uint16_t> src;
    uint32_t n;
    std::vector<uint16_t> want;
  };
  // In the first row (10 + 20) / 2 gives 15 and (31 + 40) / 2 = 35.5 truncates to 35; the final 50
  // goes unused, because pixel zero takes one source pixel instead of two. The last row shows that
  // the 100 of pixel zero does not leak into the next mean.
  const Case cases[] = {
      {{9, 10, 20, 31, 40, 50}, 3, {9, 15, 35}},
      {{0, 255, 255, 255, 0, 0, 0, 0}, 4, {0, 255, 127, 0}},
      {{100, 0, 0, 0, 0, 0, 0, 0, 0}, 3, {100, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    const uint32_t d = uint32_t(c.src.size());
    // Every table value fits in a byte, so one set of expectations serves both depths.
    std::vector<uint8_t> src8(c.src.begin(), c.src.end()), out8(c.n, 0xAA);
    std::vector<uint16_t> out16(c.n, 0xAAAA);
    auto s8 = Exact(src8);
    auto s16 = Exact(c.src);
    ASSERT_TRUE(ResampleLine8(out8.data(), s8.get(), 1, 1, c.n, d, 1));
    ASSERT_TRUE(ResampleLine16(out16.data(), s16.get(), 1, 1, c.n, d));
    EXPECT_EQ(std::vector<uint16_t>(out8.begin(), out8.end()), c.want);
    EXPECT_EQ(out16, c.want);
  }
}

TEST(ResampleLine, ReductionWritesExactlyNPixelsAndKeepsPixelZero) {
  const uint32_t d = 2700, n = 2000;
  std::vector<uint16_t> src(d * 3);
  // Samples run from 1000 to 19000, so no mean of them can equal the 0xBEEF fill and a leftover
  // fill value proves an unwritten sample.
  for (size_t i = 0; i < src.size(); ++i) src[i] = uint16_t(1000 + (i % 7) * 3000);
  auto s = Exact(src);
  // One spare pixel of three samples follows the output to show a write past n.
  std::vector<uint16_t> out(n * 3 + 3, 0xBEEF);
  ASSERT_TRUE(ResampleLine16(out.data(), s.get(), 3, 1, n, d));
  EXPECT_EQ(out[0], src[0]);
  EXPECT_EQ(out[1], src[1]);
  EXPECT_EQ(out[2], src[2]);
  for (size_t i = 0; i < n * 3; ++i) ASSERT_NE(out[i], 0xBEEF) << i;
  for (size_t i = n * 3; i < out.size(); ++i) EXPECT_EQ(out[i], 0xBEEF);
}

// Near 1:1 the truncated step asks for one pixel past the line before the
// last output pixel; that read is held to the last pixel.
TEST(ResampleLine, NearUnityReductionStaysInsideTheLine) {
  const uint32_t d = 2664, n = 2663;
  std::vector<uint8_t> src8(d * 4, 10);
  std::vector<uint16_t> src16(d * 4, 1000);
  for (int s = 0; s < 4; ++s) {
    // Only the last pixel is bright, so mixing in any neighbour would pull the result below 250 or
    // 60000.
    src8[(d - 1) * 4 + s] = 250;
    src16[(d - 1) * 4 + s] = 60000;
  }
  auto s8 = Exact(src8);
  auto s16 = Exact(src16);
  std::vector<uint8_t> out8(n * 4);
  std::vector<uint16_t> out16(n * 4);
  // 2664 pixels times the factor of 2 make 5328, which is not above 5340, so the 8-bit form also
  // uses the whole line.
  ASSERT_TRUE(ResampleLine8(out8.data(), s8.get(), 4, 1, n, d, 2));
  ASSERT_TRUE(ResampleLine16(out16.data(), s16.get(), 4, 1, n, d));
  // The last output pixel is made of the last source pixel only.
  for (int s = 0; s < 4; ++s) {
    EXPECT_EQ(out8[(n - 1) * 4 + s], 250);
    EXPECT_EQ(out16[(n - 1) * 4 + s], 60000);
  }
}

// 26:1 of full-scale 8-bit samples: sums reach 6.6e9, past 32 bits.
TEST(ResampleLine, LargeEightBitReductionsDoNotOverflow) {
  const uint32_t d = 5328, n = 200;
  std::vector<uint8_t> src(d * 3, 255);
  std::vector<uint8_t> out(n * 3, 0);
  ASSERT_TRUE(ResampleLine8(out.data(), src.data(), 3, 1, n, d, 1));
  for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], 255) << i;
}

// At 2700 device pixels with a CCD factor of 2 (5400 > 5340) only the usable
// 5328 / 2 = 2664 pixels are resampled.
TEST(ResampleLine, EightBitFormUsesOnlyTheUsableCcdPixels) {
  const uint32_t d = 2700, n = 1332;
  std::vector<uint8_t> src(d, 0);
  // The 36 pixels past the usable 2664 are white and the rest black, so any use of them shows as a
  // nonzero output.
  for (uint32_t i = 2664; i < d; ++i) src[i] = 255;
  std::vector<uint8_t> out(n, 7);
  ASSERT_TRUE(ResampleLine8(out.data(), src.data(), 1, 1, n, d, 2));
  for (uint32_t i = 0; i < n; ++i) ASSERT_EQ(out[i], 0) << i;
  // Below the test length the whole line counts.
  std::vector<uint8_t> whole(n, 7);
  // With a factor of 1 the length is 2700, under 5340, so the white tail reaches the last output
  // pixel.
  ASSERT_TRUE(ResampleLine8(whole.data(), src.data(), 1, 1, n, d, 1));
  EXPECT_GT(whole[n - 1], 0);
}

TEST(ResampleLine, RefusesEnlargementAndBadShapes) {
  std::vector<uint16_t> src(8), out(16);
  EXPECT_FALSE(ResampleLine16(out.data(), src.data(), 1, 1, 16, 8));
  // The counts are equal and valid here, so the five channels alone cause the refusal.
  EXPECT_FALSE(ResampleLine16(out.data(), src.data(), 5, 1, 1, 1));
  EXPECT_FALSE(ResampleLine16(out.data(), src.data(), 1, 1, 0, 8));
}

TEST(VerticalResampler, FourLinesAtThreeQuarterStep) {
  VerticalResampler v;
  // Two lines are wanted from four, yet three come out: the count is approximate, and a caller
  // must go by the return value of each step.
  v.Start(kResampleScale16, 2, 4, 1);
  EXPECT_EQ(v.step(), 7500u);
  const uint16_t lines[4] = {0, 100, 200, 40};
  std::vector<uint16_t> emitted;
  for (uint16_t a : lines) {
    uint16_t out = 0xFFFF;
    if (v.Step16(&a, &out)) emitted.push_back(out);
  }
  // (0.5·200 + 100) / 1.5 and (0.75·40 + 0.5·200) / 1.25, truncated.
  EXPECT_EQ(emitted, (std::vector<uint16_t>{0, 133, 104}));
}

TEST(VerticalResampler, WithoutReductionEveryLinePassesUnchanged) {
  // The 8-bit step is run with both scales, since a step equal to the scale must finish a line on
  // every call whichever scale is used.
  for (uint32_t scale : {kResampleScale8, kResampleScale16}) {
    VerticalResampler v;
    v.Start(scale, 10, 10, 3);
    EXPECT_EQ(v.step(), scale);
    for (uint8_t k = 0; k < 10; ++k) {
      const uint8_t line[3] = {uint8_t(k * 25), 255, uint8_t(k)};
      uint8_t out[3] = {};
      ASSERT_TRUE(v.Step8(line, out));
      EXPECT_EQ(out[0], line[0]);
      EXPECT_EQ(out[1], 255);
      EXPECT_EQ(out[2], k);
    }
  }
}

TEST(VerticalResampler, FirstLineOfAReducedReadPassesUnchanged) {
  VerticalResampler v;
  v.Start(kResampleScale8, 1, 7, 2);
  const uint8_t line[2] = {17, 230};
  uint8_t out[2] = {};
  ASSERT_TRUE(v.Step8(line, out));
  EXPECT_EQ(out[0], 17);
  EXPECT_EQ(out[1], 230);
}

TEST(VerticalResampler, FullScaleSixteenBitLinesStayFullScale) {
  VerticalResampler v;
  v.Start(kResampleScale16, 1000, 5400, 4);
  // A constant full-scale input exposes any mismatch between the summed weights and the divisor:
  // too small a sum gives 65534 or less, and an overflow wraps.
  const uint16_t line[4] = {65535, 65535, 65535, 65535};
  int emitted = 0;
  for (int i = 0; i < 5400; ++i) {
    uint16_t out[4] = {};
    if (v.Step16(line, out)) {
      ++emitted;
      for (uint16_t s : out) ASSERT_EQ(s, 65535);
    }
  }
  // The upper bound leaves room for up to two lines more than the 1000 asked for.
  EXPECT_GE(emitted, 1000);
  EXPECT_LE(emitted, 1002);
}

}  // namespace
}  // namespace tvx::base
