// Integer rotation in 1/256 turns, on a sine table scaled by 256.
#pragma once

#include <cstdint>

// trunc(sin(a x 2 pi / 256) x 256) for a taken modulo 256 (negative a
// included); the table is built on first use and kept.
int32_t SineTable(int32_t a);
// The sine a quarter turn on.
int32_t CosineTable(int32_t a);

struct IntPoint {
  int32_t x, y;
};

// Rotates a point about the centre by whole degrees (taken as
// trunc(degrees x 256 / 360) 256ths of a turn); the division by 256
// truncates toward zero.
IntPoint RotatePoint(IntPoint point, IntPoint centre, int32_t degrees);

struct IntRect {
  int32_t left, top, right, bottom;
};

// Left above right and top above bottom.
IntRect NormalizeRect(IntRect rect);
// Both corners rotated about the centre, the result normalised.
IntRect RotateRect(IntRect rect, IntPoint centre, int32_t degrees);

// The source placed in the target: centred as it is when it fits in both
// directions, else scaled to the target keeping its aspect ratio (the
// wider side takes the target's size, the other is centred). Both are
// normalised first; an empty target or source gives an empty rectangle.
// Integer arithmetic, halves truncated.
IntRect CenterRectInside(IntRect target, IntRect source);
// The same, always scaled.
IntRect ScaleRectToFit(IntRect target, IntRect source);
