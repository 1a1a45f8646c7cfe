/*
 * Converts colour pixels to angle, radius and luminance and back, in 8 and 16 bits. The 8-bit path
 * looks up both directions in the tables of BuildPolarTables; the 16-bit path computes the forward
 * direction per pixel and looks up only sine and cosine on the way back. The image functions walk
 * padded rows through EachRow, which calls the matching row function. The tables are built on
 * first use and shared by later calls.
 */
#include "PolarColor.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "ByteOrder.h"

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;

// theta of atan2(dr, db) brought into [0, 2 pi).
double Turn(double dr, double db) {
  // atan2(0, 0) is 0, so a pixel without colour difference gets angle 0.
  double theta = std::atan2(dr, db);
  if (theta < 0) theta += kTwoPi;
  return theta;
}

// Rows of width pixels, padded to 4 bytes, one after another.
void EachRow(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height, int32_t bytesPerPixel,
             void (*row)(const uint8_t*, uint8_t*, int32_t)) {
  // Five 3-byte pixels take 15 bytes, so rows start 16 apart. The padding itself is not written.
  const size_t stride = (size_t(width) * bytesPerPixel + 3) & ~size_t(3);
  for (int32_t y = 0; y < height; ++y) row(source + y * stride, destination + y * stride, width);
}

}  // namespace

const PolarTables& BuildPolarTables() {
  // A function-local static is initialised once even when several threads arrive together.
  static const std::unique_ptr<PolarTables> tables = [] {
    auto t = std::make_unique<PolarTables>();
    for (int i = 0; i < PolarTables::kDrCount; ++i)
      for (int j = 0; j < PolarTables::kDbCount; ++j) {
        const double dr = i + PolarTables::kDrMin, db = j + PolarTables::kDbMin;
        // Colour differences of real pixels stay within a radius of 228;
        // the corners of the table no pixel reaches are held at 255.
        const double radius = std::trunc(std::sqrt(dr * dr + db * db));
        // The factor is 255 / 2 pi, so a quarter turn is 63.75 and is stored as 63.
        t->forward[i][j] = {uint8_t(std::trunc(Turn(dr, db) * 40.5845104895932991)),
                            uint8_t(radius > 255 ? 255 : radius)};
      }
    for (int k = 0; k < 256; ++k) {
      const double turn = k * kTwoPi / 255.0;
      const double s = std::sin(turn), c = std::cos(turn);
      // The mix weights are 0.11 / 0.59 and 0.30 / 0.59: green moves against red and blue by just
      // enough to keep the luminance.
      t->inverse[k] = {s, c, c * 0.1864406779661017 + s * 0.5084745762711864};
    }
    return t;
  }();
  return *tables;
}

// Each pixel is converted whole before it is written, so in and out may be the same row. A grey of
// 128 gives Dr = -128 >> 10 = -1 and Db = 0, hence angle 191, radius 1 and luminance 128;
// FromPolarRow8 truncates the small offsets to 0 and restores 128.
void ToPolarRow8(const uint8_t* in, uint8_t* out, int32_t pixels) {
  const PolarTables& t = BuildPolarTables();
  for (int32_t x = 0; x < pixels; ++x, in += 3, out += 3) {
    const Polar8 p = ToPolarPixel8(t, in[2], in[1], in[0]);
    out[0] = p.angle;
    out[1] = p.radius;
    out[2] = p.luminance;
  }
}

// The round trip is not exact. Pure red becomes angle 80, radius 193, luminance 76, and comes back
// as red 253, green 0, blue 1.
void FromPolarRow8(const uint8_t* in, uint8_t* out, int32_t pixels) {
  const PolarTables& t = BuildPolarTables();
  for (int32_t x = 0; x < pixels; ++x, in += 3, out += 3) {
    uint8_t r, g, b;
    FromPolarPixel8(t, in[0], in[1], in[2], r, g, b);
    out[0] = b;
    out[1] = g;
    out[2] = r;
  }
}

void ToPolar8(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height) {
  EachRow(source, destination, width, height, 3, ToPolarRow8);
}

void FromPolar8(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height) {
  EachRow(source, destination, width, height, 3, FromPolarRow8);
}

// The luminance weights add up to 256, so white stays 65535. The angle factor is 65535 / 2 pi.
Polar16 ToPolarPixel16(int32_t r, int32_t g, int32_t b) {
  const int32_t y = (77 * r + 151 * g + 28 * b) >> 8;
  const double dr = 0.7 * r - 0.59 * g - 0.11 * b;
  const double db = 0.89 * b - (0.59 * g + 0.3 * r);
  // Both lie in 0..65535: converting truncates as trunc does.
  const int32_t angle = int32_t(Turn(dr, db) * 10430.219195825477);
  const int32_t radius = int32_t(std::sqrt(dr * dr + db * db));
  return {uint16_t(angle), uint16_t(std::min(radius, 65535)), uint16_t(y)};
}

namespace {

struct SineCosine {
  double sine, cosine;
};

// sin and cos of every 16-bit angle (angle x 2 pi / 65535).
const SineCosine* Turns16() {
  static const std::unique_ptr<SineCosine[]> table = [] {
    std::unique_ptr<SineCosine[]> t(new SineCosine[65536]);
    for (int a = 0; a < 65536; ++a) {
      const double theta = a * 0.00009587526218051424;
      t[a] = {std::sin(theta), std::cos(theta)};
    }
    return t;
  }();
  return table.get();
}

// The values stay within a few times 65535: converting truncates toward
// zero as trunc does.
uint16_t ClampWord(double v) {
  const int64_t t = int64_t(v);
  return uint16_t(t < 0 ? 0 : t > 65535 ? 65535 : t);
}

}  // namespace

// Radius 0 returns y in each channel whatever the angle. Truncation comes after the sum with y,
// unlike the 8-bit form, which truncates the product first.
void FromPolarPixel16(int32_t angle, int32_t radius, int32_t y, uint16_t& r, uint16_t& g, uint16_t& b) {
  const SineCosine turn = Turns16()[angle & 0xFFFF];
  const double s = radius * turn.sine, c = radius * turn.cosine;
  r = ClampWord(y + s);
  g = ClampWord(y - s * 0.5084745762711864 - c * 0.1864406779661017);
  b = ClampWord(y + c);
}

void ToPolarRow16(const uint8_t* in, uint8_t* out, int32_t pixels) {
  for (int32_t x = 0; x < pixels; ++x, in += 6, out += 6) {
    const Polar16 p = ToPolarPixel16(tvx::LoadLE16(in + 4), tvx::LoadLE16(in + 2), tvx::LoadLE16(in));
    tvx::StoreLE16(out, p.angle);
    tvx::StoreLE16(out + 2, p.radius);
    tvx::StoreLE16(out + 4, p.luminance);
  }
}

void FromPolarRow16(const uint8_t* in, uint8_t* out, int32_t pixels) {
  for (int32_t x = 0; x < pixels; ++x, in += 6, out += 6) {
    uint16_t r, g, b;
    FromPolarPixel16(tvx::LoadLE16(in), tvx::LoadLE16(in + 2), tvx::LoadLE16(in + 4), r, g, b);
    tvx::StoreLE16(out, b);
    tvx::StoreLE16(out + 2, g);
    tvx::StoreLE16(out + 4, r);
  }
}

void ToPolar16(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height) {
  EachRow(source, destination, width, height, 6, ToPolarRow16);
}

void FromPolar16(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height) {
  EachRow(source, destination, width, height, 6, FromPolarRow16);
}
