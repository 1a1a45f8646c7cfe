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

inline int32_t RectWidth(const RECT& r) { return r.right - r.left; }
inline int32_t RectHeight(const RECT& r) { return r.bottom - r.top; }
