#include "UnsharpMask.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ByteOrder.h"
#include "ExactDivision.h"
#include "PolarColor.h"
#include "TestImages.h"

namespace {

// The sharpening as a blur over whole planes, written from the rule
// directly: the reference the streaming code must match byte for byte.
std::vector<int64_t> ReferenceSharpen(const std::vector<int64_t>& P, int32_t w, int32_t h,
                                      const UnsharpParams& u, int64_t full, int64_t scale) {
  const GaussianKernel k = BuildGaussianKernel(u.radius);
  const int32_t m = k.taps / 2;
  const int64_t sum = k.Sum();
  std::vector<int64_t> H(P.size()), out(P.size());
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      int64_t s = 0;
      for (int32_t j = 0; j < k.taps; ++j) {
        const int32_t xx = x + j - m;
        const int64_t v = xx >= 0 && xx < w ? P[size_t(y) * w + xx] : P[size_t(y) * w + x];
        s += k.weight[j] * (full - v);
      }
      H[size_t(y) * w + x] = s / sum;
    }
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      int64_t s = 0;
      for (int32_t j = 0; j < k.taps; ++j) {
        const int32_t yy = y + j - m;
        s += k.weight[j] * (yy >= 0 && yy < h ? H[size_t(yy) * w + x] : H[size_t(y) * w + x]);
      }
      const int64_t V = s / sum;
      int64_t v = P[size_t(y) * w + x];
      if (v > u.minimumLevel * scale) {
        int64_t D = V + v - full;
        const int64_t th = u.threshold * scale;
        if (D > 0) D = D > th ? D - th : 0;
        else D = -D > th ? D + th : 0;
        v = std::min<int64_t>(std::max<int64_t>(v + D * u.amount / 100, 0), full);
      }
      out[size_t(y) * w + x] = v;
    }
  return out;
}

// The whole-buffer reference of UnsharpMaskBuffer: to the polar form,
// sharpen the luminance plane, back.
std::vector<uint8_t> ReferenceBuffer(std::vector<uint8_t> pixels, int32_t w, int32_t h, size_t stride,
                                     int32_t channels, int32_t bits, const UnsharpParams& u) {
  const int32_t bytes = bits / 8;
  if (channels == 3) {
    if (bits == 8) ToPolar8(pixels.data(), pixels.data(), w, h);
    else ToPolar16(pixels.data(), pixels.data(), w, h);
  }
  const int32_t ch = channels - 1;
  std::vector<int64_t> P(size_t(w) * h);
  const auto at = [&](int32_t x, int32_t y) {
    return pixels.data() + size_t(y) * stride + (size_t(x) * channels + ch) * bytes;
  };
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) P[size_t(y) * w + x] = bytes == 1 ? *at(x, y) : tvx::LoadLE16(at(x, y));
  const std::vector<int64_t> out = ReferenceSharpen(P, w, h, u, bits == 8 ? 255 : 65535, bits == 8 ? 1 : 256);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const int64_t v = out[size_t(y) * w + x];
      if (bytes == 1) *at(x, y) = uint8_t(v);
      else tvx::StoreLE16(at(x, y), uint16_t(v));
    }
  if (channels == 3) {
    if (bits == 8) FromPolar8(pixels.data(), pixels.data(), w, h);
    else FromPolar16(pixels.data(), pixels.data(), w, h);
  }
  return pixels;
}

TEST(GaussianKernel, TapsByRadius) {
  const GaussianKernel k0 = BuildGaussianKernel(0);
  ASSERT_EQ(k0.taps, 3);
  EXPECT_EQ(k0.weight[0], 3);
  EXPECT_EQ(k0.weight[1], 255);
  EXPECT_EQ(k0.weight[2], 3);
  EXPECT_EQ(BuildGaussianKernel(10).taps, 7);
  EXPECT_EQ(BuildGaussianKernel(250).taps, 11);
  EXPECT_EQ(BuildGaussianKernel(-40).taps, 3);
  const GaussianKernel k = BuildGaussianKernel(10);
  for (int i = 0; i < k.taps; ++i) EXPECT_EQ(k.weight[i], k.weight[k.taps - 1 - i]);
  EXPECT_EQ(k.weight[3], 255);
}

TEST(UnsharpMask, MatchesTheWholePlaneBlur) {
  struct Case {
    int32_t w, h, channels, bits;
    UnsharpParams u;
  };
  // Sizes around the band of 32 rows and below the kernel's reach, each
  // depth and channel count, thresholds and minimum levels that matter.
  const Case cases[] = {
      {37, 29, 3, 8, {150, 10, 2, 16}},  {40, 70, 3, 8, {300, 250, 0, 0}},  {5, 1, 3, 8, {200, 30, 2, 16}},
      {1, 9, 1, 8, {100, 10, 2, 16}},    {23, 33, 1, 8, {500, 60, 8, 100}}, {19, 41, 3, 16, {180, 20, 2, 16}},
      {3, 2, 1, 16, {100, 100, 0, 0}},   {64, 65, 1, 16, {120, 5, 4, 30}},  {2, 3, 3, 16, {250, 250, 1, 0}},
      // Stored settings no palette makes: huge amounts, negative thresholds.
      {17, 12, 3, 16, {40000, 10, -3, 0}}, {9, 14, 1, 8, {2000000000, 30, 300, -5}},
      {12, 9, 1, 16, {70, 20, -100000, 2}},
  };
  for (const Case& c : cases) {
    const size_t stride = (size_t(c.w) * c.channels * c.bits / 8 + 3) & ~size_t(3);
    std::vector<uint8_t> pixels = test::Picture(c.w * c.channels * c.bits / 8, c.h, 1, stride, uint32_t(c.w * 31 + c.h));
    const std::vector<uint8_t> expected = ReferenceBuffer(pixels, c.w, c.h, stride, c.channels, c.bits, c.u);
    ASSERT_EQ(UnsharpMaskBuffer(c.u, pixels.data(), c.w, c.h, stride, c.channels, c.bits), 1);
    EXPECT_EQ(pixels, expected) << c.w << "x" << c.h << " " << c.channels << "x" << c.bits;
  }
}

TEST(UnsharpMask, AmountZeroTouchesNothing) {
  std::vector<uint8_t> pixels = test::Picture(10, 10, 3, 32, 9);
  const std::vector<uint8_t> original = pixels;
  EXPECT_EQ(UnsharpMaskBuffer({0, 10, 2, 16}, pixels.data(), 10, 10, 32, 3, 8), 1);
  EXPECT_EQ(pixels, original);
  // Not even through the polar form (which would move colours slightly).
  EXPECT_EQ(UnsharpMaskBuffer({-5, 10, 2, 16}, pixels.data(), 10, 10, 32, 3, 8), 1);
  EXPECT_EQ(pixels, original);
}

TEST(UnsharpMask, OneRowSharpensOnlyAcross) {
  // A step edge along a single row: the blur across makes the detail, the
  // vertical pass (all neighbours outside) leaves it.
  std::vector<uint8_t> row = {50, 50, 50, 50, 200, 200, 200, 200};
  std::vector<uint8_t> column(row.size() * 4, 0);
  for (size_t i = 0; i < row.size(); ++i) column[i * 4] = row[i];
  const UnsharpParams u{100, 10, 0, 0};
  ASSERT_EQ(UnsharpMaskBuffer(u, row.data(), 8, 1, 8, 1, 8), 1);
  EXPECT_LT(row[3], 50);
  EXPECT_GT(row[4], 200);
  EXPECT_EQ(row[0], 50);
  // The same edge down a column of one pixel sharpens the same way: the
  // blur is the same in both directions.
  ASSERT_EQ(UnsharpMaskBuffer(u, column.data(), 1, 8, 4, 1, 8), 1);
  for (size_t i = 0; i < row.size(); ++i) EXPECT_EQ(column[i * 4], row[i]);
}

TEST(UnsharpMask, MinimumLevelAndThreshold) {
  // Dark pixels at or below the minimum level never change.
  std::vector<uint8_t> row = {10, 10, 16, 10, 10, 100, 100, 16};
  const std::vector<uint8_t> original = row;
  ASSERT_EQ(UnsharpMaskBuffer({400, 10, 0, 16}, row.data(), 8, 1, 8, 1, 8), 1);
  EXPECT_EQ(row[2], 16);
  EXPECT_EQ(row[7], 16);
  EXPECT_NE(row[5], 100);
  // With threshold 2 a detail of 1 is ignored.
  std::vector<uint8_t> faint = {100, 100, 100, 103, 100, 100, 100, 100};
  ASSERT_EQ(UnsharpMaskBuffer({500, 0, 2, 0}, faint.data(), 8, 1, 8, 1, 8), 1);
  EXPECT_EQ(faint[2], 100);
  EXPECT_EQ(faint[4], 100);
}

TEST(UnsharpMask, RecordsSharpenTheSameInEveryStore) {
  for (const int32_t type : {kImageRgb8, kImageRgb16, kImageGray8, kImageGray16, kImageBgr8}) {
    for (const bool bottomUp : {true, false}) {
      test::RecordPair pair(type, 57, 45, bottomUp, uint32_t(type));
      const UnsharpParams u{180, 15, 2, 16};
      ASSERT_EQ(UnsharpMaskImage(u, pair.Heap()), 1);
      ASSERT_EQ(UnsharpMaskImage(u, pair.Windowed()), 1);
      EXPECT_NE(pair.HeapBytes(), pair.bytes) << type;
      EXPECT_EQ(pair.windowed.Bytes(), pair.HeapBytes()) << type;
      // And the same as the bitmap path on the same bytes.
      const ImageLayout& l = pair.layout;
      std::vector<uint8_t> buffer = pair.bytes;
      ASSERT_EQ(UnsharpMaskBuffer(u, buffer.data(), l.width, l.height, l.rowLength, l.channels, l.bitsPerSample), 1);
      EXPECT_EQ(buffer, pair.HeapBytes()) << type;
    }
  }
}

TEST(UnsharpMask, PlanesThroughSeparateStores) {
  const int32_t w = 21, h = 13;
  const size_t stride = 64;
  const std::vector<uint8_t> pixels = test::Picture(w * 3, h, 1, stride, 8);
  CHeapBuffer source(pixels.size()), destination(pixels.size());
  std::copy(pixels.begin(), pixels.end(), source.Data());
  std::fill(destination.Data(), destination.Data() + pixels.size(), 0xAB);
  const UnsharpParams u{200, 20, 2, 16};
  ASSERT_EQ(SharpenPlane8(u, source, destination, w, h, stride, 3), 1);
  // The source is read only; channels 0 and 1 are copied; the padding of the
  // destination is not written.
  EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), source.Data()));
  EXPECT_EQ(destination.Data()[0], pixels[0]);
  EXPECT_EQ(destination.Data()[stride + 4], pixels[stride + 4]);
  EXPECT_EQ(destination.Data()[w * 3], 0xAB);
  // A store too small for the rows fails.
  CHeapBuffer small(pixels.size() / 2);
  EXPECT_EQ(SharpenPlane8(u, small, small, w, h, stride, 3), 0);
  // Formats without a luminance are refused and left as they are.
  std::vector<uint8_t> four(64, 7);
  EXPECT_EQ(UnsharpMaskBuffer(u, four.data(), 4, 4, 16, 4, 8), 0);
  EXPECT_EQ(four, std::vector<uint8_t>(64, 7));
}

}  // namespace

namespace {

TEST(ExactDivider, AgreesWithDivisionAtEveryBoundary) {
  // Every divisor a kernel can have, and the dividends either side of each
  // multiple near the top of the range, where the error would show first.
  for (uint32_t d = 1; d <= ExactDivider::kLargestDivisor; ++d) {
    const ExactDivider divide(d);
    const uint32_t largest = ExactDivider::LargestDividend(d);
    for (const uint32_t k : {1u, 2u, 32768u, 65534u, 65535u}) {
      for (const uint32_t n : {k * d - 1, k * d, k * d + d - 1}) {
        if (n > largest) continue;
        ASSERT_EQ(divide(n), n / d) << n << " / " << d;
      }
    }
  }
}

}  // namespace
