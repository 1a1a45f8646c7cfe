// The pixel types of the program's image records and bitmaps: what each
// type code means for channels, sample size, colour table and the packed
// bitmap made from it, and the row arithmetic shared by records and
// bitmaps.
#pragma once

#include <cstddef>
#include <cstdint>

// Type codes the program names in code.
enum ImageType : int32_t {
  kImagePalette1 = 1,
  kImagePalette4 = 4,
  kImagePalette8 = 8,
  kImageColor15BlueFirst = 9,
  kImageGray16 = 10,
  kImageBgr8 = 11,
  kImageBgrx8 = 12,
  kImageBgr16 = 13,
  kImageGray8 = 14,
  kImageColor15RedFirst = 15,
  kImageRgb8 = 16,
  kImageRgbx8 = 17,
  kImageRgb16 = 18,
};

struct ImageTypeInfo {
  int32_t channels;
  int32_t bitsPerSample;
  int32_t paletteEntries;  // colour-table entries a record of the type keeps
  int32_t dibBitCount;     // bit count of the packed bitmap made from it
  int32_t dibColors;       // colour-table entries of that bitmap
};

// All zero for a code outside 1..18.
ImageTypeInfo GetImageTypeInfo(int32_t type);
// Blue is the first channel of a pixel (9, 11, 12, 13).
bool IsBlueFirstType(int32_t type);

// Bytes of one row: unpadded when packed, else padded to 4 bytes.
uint32_t ImageRowLength(int32_t width, int32_t bitsPerPixel, bool packed);
// Bytes of one bitmap row of that bit count, padded to 4 bytes; 15 bits are
// stored in 16.
uint32_t DibStride(int32_t width, int32_t bitCount);
// Stride x height, in 64 bits so that a hostile header cannot wrap it.
uint64_t DibImageSize(int32_t width, int32_t height, int32_t bitCount);

// Pixels per metre stored in bitmap headers for a resolution in dots per
// inch, truncated as the files have always held it (96 dpi gives 3779).
int32_t PixelsPerMetre(double dotsPerInch);
