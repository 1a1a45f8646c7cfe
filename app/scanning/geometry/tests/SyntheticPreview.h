// Synthetic previews for the border search: 8-bit RGB, interleaved, rows
// top-down (or bottom-up through the plane descriptors), a mid-grey picture
// with bands of chosen value along the edges.
#pragma once

#include <cstdint>
#include <vector>

#include "FrameBorderSearch.h"

struct SyntheticPreview {
  SyntheticPreview(uint32_t w, uint32_t h, uint8_t picture = 128)
      : width(w), height(h), pixels(size_t(w) * h * 3, picture) {}

  void Fill(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint8_t value) {
    for (uint32_t y = y0; y < y1; ++y)
      for (uint32_t x = x0; x < x1; ++x)
        for (int c = 0; c < 3; ++c) pixels[(size_t(y) * width + x) * 3 + c] = value;
  }
  void Columns(uint32_t x0, uint32_t x1, uint8_t value) { Fill(x0, 0, x1, height, value); }
  void Rows(uint32_t y0, uint32_t y1, uint8_t value) { Fill(0, y0, width, y1, value); }

  // The search record over the whole image; bottomUp reads memory row 0 as
  // the image's last row.
  BorderSearchRecord Record(int32_t filmKind, bool zoomed, bool bottomUp = false) const {
    BorderSearchRecord r{};
    r.right = int32_t(width);
    r.bottom = int32_t(height);
    r.pixels = pixels.data();
    r.filmFormatBit = 1;
    r.filmKind = filmKind;
    r.width = width;
    r.height = height;
    const int32_t rowBytes = int32_t(width * 3);
    for (int c = 0; c < 3; ++c) {
      r.planes[c].xStep = 3;
      r.planes[c].offset = c + (bottomUp ? rowBytes * int32_t(height - 1) : 0);
      r.planes[c].lineStep = bottomUp ? -rowBytes : rowBytes;
    }
    r.zoomed = zoomed ? 1 : 0;
    return r;
  }

  uint32_t width, height;
  std::vector<uint8_t> pixels;
};
