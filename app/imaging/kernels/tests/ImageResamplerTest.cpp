#include "ImageResampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "TestImages.h"

namespace {

// An independent reference: the cubic kernel in double precision, each
// tap's product truncated toward zero, the sum clamped. A product within
// 1e-7 of a whole number is taken as that number, so that the rounding of
// the double does not move an exact product below it.
double Kernel(double x) {
  const double a = -0.7;
  if (x < 1) return (a + 2) * x * x * x - (a + 3) * x * x + 1;
  if (x < 2) return a * x * x * x - 5 * a * x * x + 8 * a * x - 4 * a;
  return 0;
}

long long Tap(int distance64, int v) {
  double product = Kernel(distance64 / 64.0) * v;
  const double whole = std::nearbyint(product);
  if (std::fabs(product - whole) < 1e-7) product = whole;
  return (long long)std::trunc(product);
}

// One line of n samples (one channel) to m samples.
std::vector<int> ReferenceLine(const std::vector<int>& in, int m, int maxValue) {
  const long long n = (long long)in.size();
  const int d = std::min<int>(int(m / n), m - 1);
  const auto at = [&](long long i) { return in[size_t(std::min(std::max(i, 0LL), n - 1))]; };
  std::vector<int> out(static_cast<size_t>(m));
  for (int j = 0; j < m; ++j) {
    // The end copies are written last: where the two overlap (one output)
    // the line's last pixel wins.
    if (j >= m - d - 1) {
      out[j] = in[size_t(n - 1)];
    } else if (j <= d) {
      out[j] = in[0];
    } else {
      const long long p = (long long)j * n * 64 / m;
      const long long u = p / 64;
      const int t = int(p % 64);
      const long long sum = Tap(64 + t, at(u - 1)) + Tap(t, at(u)) + Tap(64 - t, at(u + 1)) + Tap(128 - t, at(u + 2));
      out[j] = int(std::min<long long>(std::max(sum, 0LL), maxValue));
    }
  }
  return out;
}

std::vector<int> Samples(int count, int maxValue, uint32_t seed) {
  test::Noise noise(seed);
  std::vector<int> v(static_cast<size_t>(count));
  // Runs of noise with flat stretches and hard edges, so that both clamps
  // and the constant-area truncation are reached.
  int level = 0;
  for (int i = 0; i < count; ++i) {
    if (noise.Next() % 5 == 0) level = int(noise.Next() % (uint32_t(maxValue) + 1));
    v[size_t(i)] = level;
  }
  return v;
}

// One line through the whole resampler: a one-row image of n pixels to m
// pixels, for 8 or 16 bits, compared with the reference.
void ExpectLineMatches(int n, int m, int bits) {
  const int maxValue = bits == 8 ? 255 : 65535;
  const int bytes = bits / 8;
  const std::vector<int> in = Samples(n, maxValue, uint32_t(n * 7919 + m));
  std::vector<uint8_t> source(size_t(n) * bytes), destination(size_t(m) * bytes, 0xCD);
  for (int i = 0; i < n; ++i)
    for (int b = 0; b < bytes; ++b) source[size_t(i) * bytes + b] = uint8_t(in[size_t(i)] >> (8 * b));
  CImageResampler resampler;
  ASSERT_EQ(resampler.ResampleBicubic(source.data(), destination.data(), {n, 1}, {m, 1}, {0, 0, n, 1}, {0, 0, m, 1},
                                      n * bytes, m * bytes, 1, bits),
            1);
  const std::vector<int> expected = ReferenceLine(in, m, maxValue);
  for (int j = 0; j < m; ++j) {
    int got = 0;
    for (int b = 0; b < bytes; ++b) got |= destination[size_t(j) * bytes + b] << (8 * b);
    ASSERT_EQ(got, expected[size_t(j)]) << n << " -> " << m << " at " << j << ", " << bits << " bits";
  }
}

TEST(ImageResampler, LinesMatchTheReference) {
  struct Case {
    int n, m;
  };
  const Case cases[] = {
      {1, 1},      {1, 9},      {9, 1},       {2, 3},       {3, 2},      {5, 5},      {257, 257},
      {400, 1000}, {1000, 400}, {2000, 2},    {2, 2000},    {1999, 2000}, {2000, 1999},
      // Enlargements whose last interpolated outputs reach past the line.
      {7, 20},     {13, 40},    {100, 250},
      // j x n x 64 beyond 2^31.
      {4000, 8000}, {8000, 4000}, {5328, 8000}, {7920, 7920}, {6000, 7999},
  };
  for (const int bits : {8, 16})
    for (const Case& c : cases) ExpectLineMatches(c.n, c.m, bits);
  // Every length from 2 to 2,000 against a spread of targets.
  for (int n = 2; n <= 2000; n += 53)
    for (const int m : {1, n / 19 + 1, n - 1, n + 1, n * 5 / 2, 2000}) ExpectLineMatches(n, m, 8);
}

TEST(ImageResampler, EndCopiesAndInterpolation) {
  // 400 -> 1000: d = 2, three copies at either end.
  std::vector<int> ramp(400);
  for (int i = 0; i < 400; ++i) ramp[size_t(i)] = i % 200 + 20;
  std::vector<uint8_t> in(ramp.begin(), ramp.end()), out(1000);
  CImageResampler r;
  ASSERT_EQ(r.ResampleBicubic(in.data(), out.data(), {400, 1}, {1000, 1}, {0, 0, 400, 1}, {0, 0, 1000, 1}, 400, 1000,
                              1, 8),
            1);
  for (int j : {0, 1, 2}) EXPECT_EQ(out[j], in[0]);
  EXPECT_NE(out[3], in[0]);
  for (int j : {997, 998, 999}) EXPECT_EQ(out[j], in[399]);
  EXPECT_NE(out[996], in[399]);

  // A constant 100 at t = 1 loses one to truncation; on an input pixel
  // (t = 0) it is reproduced. 10 -> 640: output 129 sits at 2 + 1/64.
  std::vector<uint8_t> flat(10, 100), wide(640);
  ASSERT_EQ(r.ResampleBicubic(flat.data(), wide.data(), {10, 1}, {640, 1}, {0, 0, 10, 1}, {0, 0, 640, 1}, 12, 640, 1,
                              8),
            1);
  EXPECT_EQ(wide[129], 99);
  EXPECT_EQ(wide[128], 100);
}

TEST(ImageResampler, RectangleRowsCountFromTheBottomAndThePassesAreSeparable) {
  // A 7 x 5 image of three channels; the rectangle {1, 1, 5, 4} lies in
  // storage rows 1 to 3 (5 - 4 to 5 - 1), columns 1 to 4.
  const int w = 7, h = 5, rowBytes = 24;  // padded rows
  std::vector<uint8_t> source(size_t(rowBytes) * h);
  test::Noise(5).Fill(source);
  const int dw = 11, dh = 8, dRowBytes = 36;
  std::vector<uint8_t> destination(size_t(dRowBytes) * dh, 0xAB);
  CImageResampler r;
  ASSERT_EQ(r.ResampleBicubic(source.data(), destination.data(), {w, h}, {dw, dh}, {1, 1, 5, 4}, {0, 0, 1, 1},
                              rowBytes, dRowBytes, 3, 8),
            1);
  for (int c = 0; c < 3; ++c) {
    // Across each rectangle row, then down each column.
    std::vector<std::vector<int>> across;
    for (int y = 1; y <= 3; ++y) {
      std::vector<int> line;
      for (int x = 1; x <= 4; ++x) line.push_back(source[size_t(y) * rowBytes + x * 3 + c]);
      across.push_back(ReferenceLine(line, dw, 255));
    }
    for (int x = 0; x < dw; ++x) {
      std::vector<int> column;
      for (const auto& row : across) column.push_back(row[size_t(x)]);
      const std::vector<int> down = ReferenceLine(column, dh, 255);
      for (int y = 0; y < dh; ++y)
        ASSERT_EQ(destination[size_t(y) * dRowBytes + x * 3 + c], down[size_t(y)]) << x << "," << y << " ch " << c;
    }
  }
  // The padding after each destination row is left alone.
  EXPECT_EQ(destination[33], 0xAB);
}

TEST(ImageResampler, RefusesBeforeTouchingAnything) {
  uint8_t source[16] = {1, 2, 3, 4}, destination[16] = {};
  CImageResampler r;
  struct Case {
    const void* in;
    void* out;
    PixelRect sourceRect, destinationRect;
    int bits;
  };
  const Case cases[] = {
      {nullptr, destination, {0, 0, 2, 2}, {0, 0, 2, 2}, 8},
      {source, nullptr, {0, 0, 2, 2}, {0, 0, 2, 2}, 8},
      {source, destination, {1, 0, 1, 2}, {0, 0, 2, 2}, 8},
      {source, destination, {0, 0, 2, 2}, {0, 2, 2, 2}, 8},
      {source, destination, {0, 0, 2, 2}, {0, 0, 2, 2}, 12},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(r.ResampleBicubic(c.in, c.out, {2, 2}, {2, 2}, c.sourceRect, c.destinationRect, 2, 2, 1, c.bits), 0);
    EXPECT_EQ(destination[0], 0);
  }
}

TEST(ImageResampler, BilinearMixesNeighboursAndFollowsRowOrder) {
  // Source 3 x 2, one channel, top-down: rows {0, 90, 180} and {30, 120, 210}.
  const uint8_t source[2][4] = {{0, 90, 180, 0}, {30, 120, 210, 0}};
  uint8_t out[3][4] = {};
  CImageResampler r;
  ASSERT_EQ(r.ResampleBilinear(source, out, false, false, {3, 2}, {4, 3}, {0, 0, 3, 2}, {0, 0, 4, 3}, 4, 4, 1, 8), 1);
  // Column j samples c = floor(3j / 4), remainder 3j mod 4; row i samples
  // o = floor(2i / 3), remainder 2i mod 3. Output (1, 1): c = 0, r = 3,
  // o = 0, m = 2: [(1x0 + 3x90) x 1 / 4 + (1x30 + 3x120) x 2 / 4] / 3.
  EXPECT_EQ(out[1][1], uint8_t((270.0 / 4 + 390.0 * 2 / 4) / 3));
  EXPECT_EQ(out[0][0], 0);
  // The last row and column pair with themselves: output (3, 2) has
  // c = 2, o = 1 and all four taps on the corner 210 (a neighbour past the
  // rectangle would read the row padding, 0).
  EXPECT_EQ(out[2][3], 210);
  // A bottom-up destination holds the same picture upside down.
  uint8_t flipped[3][4] = {};
  r.ResampleBilinear(source, flipped, false, true, {3, 2}, {4, 3}, {0, 0, 3, 2}, {0, 0, 4, 3}, 4, 4, 1, 8);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(std::memcmp(flipped[i], out[2 - i], 4), 0) << i;

  // 16-bit words; equal sizes copy the bytes unchanged.
  const uint16_t wide[2] = {1000, 3000};
  uint16_t three[3] = {};
  r.ResampleBilinear(wide, three, false, false, {2, 1}, {3, 1}, {0, 0, 2, 1}, {0, 0, 3, 1}, 4, 6, 1, 16);
  EXPECT_EQ(three[1], 1000 + 2000 * 2 / 3);
  uint8_t same[2][4] = {};
  r.ResampleBilinear(source, same, true, false, {3, 2}, {3, 2}, {0, 0, 1, 1}, {0, 0, 1, 1}, 4, 4, 1, 8);
  EXPECT_EQ(std::memcmp(same, source, sizeof same), 0);
}

}  // namespace
