// Scalar forms of the square-window minimum and maximum filters: a running
// extreme along each row, then down each column, in place in dest.
#include "Image/MinMaxFilters.h"
#include "LumoChecks.h"

using lumo::CombinedFlags;
using lumo::Require;
using lumo::RequireAligned;
using lumo::Unchecked;

namespace lumo {

// The checks shared by both forms of the four filters.
void CheckWindowFilter(const float* src, int32_t width, int32_t height, const float* dest,
                       const float* temp_mem, uint32_t temp_bytes, const char* source) {
  RequireAligned(source, {{src, "src"}, {dest, "dest"}, {temp_mem, "temp_mem"}});
  Require((width & 3) == 0, "(width & 3) == 0", source);
  Require((height & 3) == 0, "(height & 3) == 0", source);
  // The product is taken modulo 2^32, as an unsigned size.
  Require(temp_bytes >= static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * 4u,
          "(unsigned int)temp_bytes >= width*height*sizeof(float)", source);
}

}  // namespace lumo

namespace {

struct Less {
  static bool Better(float a, float b) { return a < b; }
};
struct Greater {
  static bool Better(float a, float b) { return a > b; }
};

// Clipped running extreme of window 2r + 1 over count values that lie stride
// apart in from, written to the same places in to (which may be from: the
// value entering the window is read r places ahead of the one written).
template <int R, class Cmp>
void RunLine(const float* from, float* to, int32_t count, int32_t stride) {
  constexpr int kLength = 2 * R + 1;
  float queue[kLength];  // ring buffer, oldest at head
  // Start: R + 2 copies of element 0 followed by elements 1 .. R - 1, so that
  // the first entering value (element R) completes the clipped window of 0.
  // Lines shorter than R repeat their last element, which keeps the window
  // clipped and every read inside the line.
  auto at = [=](int k) { return from[(k < count ? k : count - 1) * stride]; };
  int fill = 0;
  for (int k = 0; k < R + 2; ++k) queue[fill++] = from[0];
  for (int k = 1; k < R; ++k) queue[fill++] = at(k);
  float m = from[0];
  for (int k = 1; k < R; ++k) {
    if (Cmp::Better(at(k), m)) m = at(k);
  }
  int head = 0;
  const float last = from[(count - 1) * stride];
  for (int32_t x = 0; x < count; ++x) {
    const float e = (x + R < count) ? from[(x + R) * stride] : last;
    const float leaving = queue[head];
    queue[head] = e;
    head = (head + 1 == kLength) ? 0 : head + 1;
    if (Cmp::Better(e, m)) {
      m = e;
    } else if (leaving == m) {
      m = queue[0];
      for (int k = 1; k < kLength; ++k) {
        if (Cmp::Better(queue[k], m)) m = queue[k];
      }
    }
    to[x * stride] = m;
  }
}

template <int R, class Cmp>
void WindowFilter(const float* src, int32_t width, int32_t height, float* dest,
                  const float* temp_mem, uint32_t temp_bytes, uint32_t flags,
                  const char* source) {
  if (!Unchecked(CombinedFlags(flags))) {
    lumo::CheckWindowFilter(src, width, height, dest, temp_mem, temp_bytes, source);
  }
  for (int32_t y = 0; y < height; ++y) {
    RunLine<R, Cmp>(src + y * width, dest + y * width, width, 1);
  }
  for (int32_t x = 0; x < width; ++x) {
    RunLine<R, Cmp>(dest + x, dest + x, height, width);
  }
}

}  // namespace

void Lumo2DMin17x17Scalar(const float* src, int32_t width, int32_t height, float* dest,
                          float* temp_mem, uint32_t temp_bytes, uint32_t flags) {
  WindowFilter<8, Less>(src, width, height, dest, temp_mem, temp_bytes, flags,
                        LUMO_SOURCE(Image, 2DMin17x17));
}

void Lumo2DMax19x19Scalar(const float* src, int32_t width, int32_t height, float* dest,
                          float* temp_mem, uint32_t temp_bytes, uint32_t flags) {
  WindowFilter<9, Greater>(src, width, height, dest, temp_mem, temp_bytes, flags,
                           LUMO_SOURCE(Image, 2DMax19x19));
}

void Lumo2DMax17x17Scalar(const float* src, int32_t width, int32_t height, float* dest,
                          float* temp_mem, uint32_t temp_bytes, uint32_t flags) {
  WindowFilter<8, Greater>(src, width, height, dest, temp_mem, temp_bytes, flags,
                           LUMO_SOURCE(Image, 2DMax17x17));
}

void Lumo2DMin19x19Scalar(const float* src, int32_t width, int32_t height, float* dest,
                          float* temp_mem, uint32_t temp_bytes, uint32_t flags) {
  WindowFilter<9, Less>(src, width, height, dest, temp_mem, temp_bytes, flags,
                        LUMO_SOURCE(Image, 2DMin19x19));
}
