// The polar luminance-chroma form of a colour pixel (hue angle, chroma
// radius, luminance) that the hue, saturation and unsharp tools work in,
// in 8 and 16 bits per channel. A pixel is read with channel 0 as blue,
// 1 as green and 2 as red; the polar pixel holds angle, radius and
// luminance in the same three positions.
#pragma once

#include <cstddef>
#include <cstdint>

// 8 bits: a full turn is 255 angle units (0..254). Each pixel reads one
// entry of each table: the values used together are stored together.
struct PolarTables {
  static constexpr int kDrMin = -179, kDrCount = 358;
  static constexpr int kDbMin = -227, kDbCount = 454;
  struct Forward {
    uint8_t angle, radius;
  };
  // Over the colour differences Dr and Db.
  Forward forward[kDrCount][kDbCount];
  // Over angle k: sin, cos and the green mix of the angle; the inverse of
  // a pixel of radius i takes trunc(factor x i) of each, the values a table
  // over every k and i would hold, from 6 KB instead of 400.
  struct Inverse {
    double sine, cosine, mix;
  };
  Inverse inverse[256];
};

// Built once per process on first use, read-only afterwards.
const PolarTables& BuildPolarTables();

struct Polar8 {
  uint8_t angle, radius, luminance;
};

inline uint8_t ClampByte(int32_t v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

inline Polar8 ToPolarPixel8(const PolarTables& t, int32_t r, int32_t g, int32_t b) {
  const int32_t y = (307 * r + 604 * g + 113 * b) >> 10;
  const int32_t dr = (716 * r - 604 * g - 113 * b) >> 10;
  const int32_t db = (911 * b - 307 * r - 604 * g) >> 10;
  const int i = dr - PolarTables::kDrMin, j = db - PolarTables::kDbMin;
  const PolarTables::Forward f = t.forward[i][j];
  return {f.angle, f.radius, uint8_t(y)};
}

// Writes red, green and blue of a polar pixel.
inline void FromPolarPixel8(const PolarTables& t, int32_t k, int32_t i, int32_t y, uint8_t& r,
                            uint8_t& g, uint8_t& b) {
  const PolarTables::Inverse& v = t.inverse[k];
  // |factor x i| stays below 256: converting truncates as trunc does.
  r = ClampByte(y + int32_t(v.sine * i));
  g = ClampByte(y - int32_t(v.mix * i));
  b = ClampByte(y + int32_t(v.cosine * i));
}

// 24-bit rows, stride width x 3 padded to 4 bytes; source and destination
// may be the same.
void ToPolar8(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height);
void FromPolar8(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height);
// One row of pixels (3 bytes each).
void ToPolarRow8(const uint8_t* source, uint8_t* destination, int32_t pixels);
void FromPolarRow8(const uint8_t* source, uint8_t* destination, int32_t pixels);

// 16 bits: a full turn is 65535 angle units; floating point per pixel.
struct Polar16 {
  uint16_t angle, radius, luminance;
};
Polar16 ToPolarPixel16(int32_t r, int32_t g, int32_t b);
// angle 0..65535. The sine and cosine of every angle come from a table
// built once: the same values as computing them per pixel.
void FromPolarPixel16(int32_t angle, int32_t radius, int32_t y, uint16_t& r, uint16_t& g, uint16_t& b);

// 48-bit rows of little-endian words, stride width x 6 padded to 4 bytes.
void ToPolar16(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height);
void FromPolar16(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height);
void ToPolarRow16(const uint8_t* source, uint8_t* destination, int32_t pixels);
void FromPolarRow16(const uint8_t* source, uint8_t* destination, int32_t pixels);
