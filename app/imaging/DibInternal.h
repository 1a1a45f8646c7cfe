// What the bitmap class's files share and nobody else needs.
#pragma once

#include <windows.h>

#include <cstdint>


// A BITMAPINFO with room for 256 colours (or the three bit-field masks).
struct BitmapInfo256 {
  BITMAPINFOHEADER header;
  RGBQUAD colors[256];
  BITMAPINFO* Get() { return reinterpret_cast<BITMAPINFO*>(this); }
};

// GDI reads these as the 32-bit system lays them out.
static_assert(sizeof(BITMAPINFOHEADER) == 40, "info header layout");
static_assert(sizeof(RGBQUAD) == 4, "colour table entry layout");
static_assert(sizeof(BitmapInfo256) == 40 + 256 * 4, "no padding between header and table");

inline int32_t RectWidth(const RECT& r) { return r.right - r.left; }
inline int32_t RectHeight(const RECT& r) { return r.bottom - r.top; }
