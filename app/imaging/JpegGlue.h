// The program's own JPEG data (the index sheet saved as a JPEG file and the
// thumbnails inside index image files) through libjpeg: bitmap rows
// compressed into a movable global memory block that grows as the data
// come, and JPEG data read back from such a block into a bitmap.
//
// Every library error (corrupt or empty data, memory that cannot be had, a
// picture too large) leaves these functions as the thrown integer -1 after
// the library's object is destroyed; the callers treat the image as
// missing. A block cut short decodes up to where its data end.
#pragma once

#include <windows.h>

#include <cstdint>

// The thrown code of every failure.
inline constexpr int kJpegError = -1;

// Pictures read back are at most this many pixels a side: thumbnails and
// index sheets are far smaller, and a damaged header must not make the
// program allocate gigabytes.
inline constexpr int32_t kJpegMaxSide = 16384;

// Compresses a bitmap and appends the JPEG data to the block (a movable
// one, GMEM_MOVEABLE, so that its handle stays as it grows; its current
// content stays in front), growing it in 1 MB steps; *byteCount gets the
// exact number of JPEG bytes appended. Pixel types: 11 (rows of B, G, R),
// 16 (R, G, B) or 14 (8-bit grey); rows padded to 4 bytes, bottom-up when
// the flag says so. Quality 1 to 100 (baseline tables); the densities are
// JFIF dots per inch, written when jfif is set. APP1 and APP2 data, when
// given, follow the start of the data as one marker each; APP2 data that
// are an ICC profile block ("ICC_PROFILE", 0, 1, 1, profile) go out as
// numbered segments of the profile, as many as its size needs. Returns 0.
uint32_t WriteJpeg(const void* pixels, int32_t imageType, BOOL bottomUp, int32_t width, int32_t height,
                   int32_t quality, int32_t xDensity, int32_t yDensity, BOOL jfif, const void* app1,
                   uint32_t app1Size, const void* app2, uint32_t app2Size, HGLOBAL block, uint32_t* byteCount);

// The 40-byte header of the bitmap the data decode to: bottom-up rows
// (positive height), 8 bits for grey, 24 for colour, 5668 pixels per metre.
// false for data of another colour space (CMYK).
bool ReadJpegHeader(HGLOBAL block, BITMAPINFOHEADER* header);

// Decodes into a bottom-up bitmap's rows (padded to 4 bytes) of the header's
// size: 8-bit grey, or 24-bit with blue first. bufferBytes is the room at
// pixels; data that need more, or are neither grey nor colour, throw. For
// grey the colour table (256 entries, when given) becomes the grey ramp.
// Returns 1.
int32_t DecodeJpegRows(HGLOBAL block, void* pixels, size_t bufferBytes, RGBQUAD* colorTable);

// A new DIB section of the device context holding the decoded picture (8
// bits with the grey ramp, or 24 bits); null for data neither grey nor
// colour, or when the section cannot be made. The caller owns the bitmap.
HBITMAP ReadJpegToDibSection(HDC dc, HGLOBAL block);
