/*
 * Holds the table behind the pixel type codes and does the row and size arithmetic built on it. An
 * unknown code gives zeros, which ImageRowLength turns into a row length of 0, so failure travels
 * on as a zero size.
 */
#include "ImageTypes.h"

#include <cmath>

namespace {

// One row per type code 1..18: channels, bits per sample, record colour
// table, packed-bitmap bit count and colours.
constexpr ImageTypeInfo kTypes[] = {
    {1, 1, 2, 1, 2},     {1, 2, 4, 4, 16},    {1, 3, 8, 4, 16},   {1, 4, 16, 4, 16},
    {1, 5, 32, 8, 256},  {1, 6, 64, 8, 256},  {1, 7, 128, 8, 256}, {1, 8, 256, 8, 256},
    {3, 5, 0, 16, 0},    {1, 16, 0, 8, 256},  {3, 8, 0, 24, 0},   {3, 8, 0, 24, 0},
    {3, 16, 0, 24, 0},   {1, 8, 0, 8, 256},   {3, 5, 0, 16, 0},   {3, 8, 0, 24, 0},
    {3, 8, 0, 24, 0},    {3, 16, 0, 24, 0},
};

}  // namespace

ImageTypeInfo GetImageTypeInfo(int32_t type) {
  if (type < 1 || type > int32_t(sizeof kTypes / sizeof kTypes[0])) return {0, 0, 0, 0, 0};
  return kTypes[type - 1];
}

bool IsBlueFirstType(int32_t type) { return type == 9 || type == 11 || type == 12 || type == 13; }

// Five pixels of 24 bits are 120 bits: 15 bytes packed, 16 padded. A length that does not fit in
// 32 bits gives 0.
uint32_t ImageRowLength(int32_t width, int32_t bitsPerPixel, bool packed) {
  if (width <= 0 || bitsPerPixel <= 0) return 0;
  const uint64_t bits = uint64_t(width) * uint64_t(bitsPerPixel);
  const uint64_t bytes = packed ? bits / 8 : (bits + 31) / 32 * 4;
  return bytes > UINT32_MAX ? 0 : uint32_t(bytes);
}

uint32_t DibStride(int32_t width, int32_t bitCount) {
  return ImageRowLength(width, bitCount == 15 ? 16 : bitCount, false);
}

uint64_t DibImageSize(int32_t width, int32_t height, int32_t bitCount) {
  if (height <= 0) return 0;
  return uint64_t(DibStride(width, bitCount)) * uint64_t(height);
}

// 300 dpi gives 11811. The test is written negated so that a NaN also fails it and returns 0.
int32_t PixelsPerMetre(double dotsPerInch) {
  const double v = std::trunc(dotsPerInch * 39.370078740157474);
  if (!(v > -2147483648.0 && v < 2147483648.0)) return 0;
  return int32_t(v);
}
