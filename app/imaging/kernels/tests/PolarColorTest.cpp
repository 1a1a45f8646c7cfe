#include "PolarColor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ByteOrder.h"
#include "TestImages.h"

namespace {

TEST(Polar8, GreyHasRadiusOneAndComesBackUnchanged) {
  const PolarTables& t = BuildPolarTables();
  // Dr = (716 - 604 - 113) v >> 10 = -v >> 10, which is -1 for every grey
  // above black: a grey sits at radius 1, angle 191 (three quarters of a
  // turn), and the inverse tables round that back to nothing.
  for (int32_t v = 0; v < 256; ++v) {
    const Polar8 p = ToPolarPixel8(t, v, v, v);
    EXPECT_EQ(p.luminance, v);
    EXPECT_EQ(p.radius, v ? 1 : 0) << v;
    if (v) {
      EXPECT_EQ(p.angle, 191) << v;
    }
    uint8_t r, g, b;
    FromPolarPixel8(t, p.angle, p.radius, p.luminance, r, g, b);
    EXPECT_EQ(r, v);
    EXPECT_EQ(g, v);
    EXPECT_EQ(b, v);
  }
}

TEST(Polar8, TablesAndPrimaries) {
  const PolarTables& t = BuildPolarTables();
  for (int i = 0; i < PolarTables::kDrCount; ++i)
    for (int j = 0; j < PolarTables::kDbCount; ++j) ASSERT_LE(t.forward[i][j].angle, 254);
  // Pure blue: Dr = -29, Db = 226; pure red: Dr = 178, Db = -77.
  EXPECT_EQ(ToPolarPixel8(t, 0, 0, 255).radius, 227);
  EXPECT_EQ(ToPolarPixel8(t, 255, 0, 0).radius, 193);
  // The inverse of every angle and radius is the truncated product, as a
  // table over both would hold it.
  for (int k = 0; k < 256; ++k) {
    const double turn = k * 6.283185307179586476925286766559 / 255.0;
    const double s = std::sin(turn), c = std::cos(turn);
    for (int i = 0; i < 256; ++i) {
      uint8_t r, g, b;
      FromPolarPixel8(t, k, i, 128, r, g, b);
      ASSERT_EQ(r, ClampByte(128 + int(std::trunc(s * i)))) << k << " " << i;
      ASSERT_EQ(g, ClampByte(128 - int(std::trunc((c * 0.1864406779661017 + s * 0.5084745762711864) * i))))
          << k << " " << i;
      ASSERT_EQ(b, ClampByte(128 + int(std::trunc(c * i)))) << k << " " << i;
    }
  }
  uint8_t r, g, b;
  FromPolarPixel8(t, 64, 100, 0, r, g, b);
  EXPECT_EQ(r, 99);  // sin(64 x 2 pi / 255) x 100 = 99.99...
}

TEST(Polar8, RowsRoundTripCloselyInPlace) {
  const int32_t w = 33, h = 7;
  const size_t stride = (w * 3 + 3) & ~3;
  std::vector<uint8_t> pixels = test::Picture(w, h, 3, stride, 5);
  const std::vector<uint8_t> original = pixels;
  ToPolar8(pixels.data(), pixels.data(), w, h);
  FromPolar8(pixels.data(), pixels.data(), w, h);
  int worst = 0;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w * 3; ++x) {
      const size_t i = size_t(y) * stride + x;
      worst = std::max(worst, std::abs(int(pixels[i]) - int(original[i])));
    }
  EXPECT_LE(worst, 7);
  // Over the whole cube the 8-bit form keeps every colour within 7 levels;
  // (48, 0, 250) is the worst.
  const PolarTables& t = BuildPolarTables();
  const auto error = [&t](int r, int g, int b) {
    const Polar8 p = ToPolarPixel8(t, r, g, b);
    uint8_t R, G, B;
    FromPolarPixel8(t, p.angle, p.radius, p.luminance, R, G, B);
    return std::max(std::abs(R - r), std::max(std::abs(G - g), std::abs(B - b)));
  };
  EXPECT_EQ(error(48, 0, 250), 7);
  for (int r = 0; r < 256; r += 3)
    for (int g = 1; g < 256; g += 5)
      for (int b = 2; b < 256; b += 3) ASSERT_LE(error(r, g, b), 7) << r << " " << g << " " << b;
}

TEST(Polar16, GreyComesBackUnchangedAndColoursClosely) {
  for (const int32_t v : {0, 1, 255, 256, 30000, 65535}) {
    const Polar16 p = ToPolarPixel16(v, v, v);
    EXPECT_EQ(p.radius, 0) << v;
    EXPECT_EQ(p.luminance, v);
    uint16_t r, g, b;
    FromPolarPixel16(p.angle, p.radius, p.luminance, r, g, b);
    EXPECT_EQ(r, v);
    EXPECT_EQ(g, v);
    EXPECT_EQ(b, v);
  }
  const uint16_t colour[3] = {50000, 20000, 1000};  // r, g, b
  const Polar16 p = ToPolarPixel16(colour[0], colour[1], colour[2]);
  uint16_t r, g, b;
  FromPolarPixel16(p.angle, p.radius, p.luminance, r, g, b);
  EXPECT_NEAR(r, colour[0], 300);
  EXPECT_NEAR(g, colour[1], 300);
  EXPECT_NEAR(b, colour[2], 300);
  // The rows read blue first, as the pixel functions are given red first.
  uint8_t row[6], out[6];
  tvx::StoreLE16(row, colour[2]);
  tvx::StoreLE16(row + 2, colour[1]);
  tvx::StoreLE16(row + 4, colour[0]);
  ToPolarRow16(row, out, 1);
  EXPECT_EQ(tvx::LoadLE16(out), p.angle);
  EXPECT_EQ(tvx::LoadLE16(out + 2), p.radius);
  EXPECT_EQ(tvx::LoadLE16(out + 4), p.luminance);
}

}  // namespace

namespace {

TEST(Polar16, InverseMatchesTheFormulaForEveryAngle) {
  // The sine and cosine table stands for sin and cos of each angle.
  for (int32_t a = 0; a < 65536; a += 7) {
    const int32_t radius = (a * 13) % 30000, y = 20000 + a % 9000;
    const double theta = a * 0.00009587526218051424;
    const double s = radius * std::sin(theta), c = radius * std::cos(theta);
    const auto clamp = [](double v) {
      const double t = std::trunc(v);
      return uint16_t(t < 0 ? 0 : t > 65535 ? 65535 : t);
    };
    uint16_t r, g, b;
    FromPolarPixel16(a, radius, y, r, g, b);
    ASSERT_EQ(r, clamp(y + s)) << a;
    ASSERT_EQ(g, clamp(y - s * 0.5084745762711864 - c * 0.1864406779661017)) << a;
    ASSERT_EQ(b, clamp(y + c)) << a;
  }
}

}  // namespace
