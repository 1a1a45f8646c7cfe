// The small numeric rules that the tone tables share: the interpolating
// table look-up, the toe, and the level rounding rules.
#pragma once

#include <cstdint>

#include "FastRound.h"

namespace morv::colour {

// Nearest integer, ties to even (the default rounding mode), as
// std::nearbyint gives it but without leaving the loop.
using tvx::RoundHalfEven;

// Look-up of position x in a table of `count` entries: the ends are held, and
// between them the integer nearest to x - 0.5 (ties to even) and the
// fraction above it interpolate. A NaN position reads entry 0.
inline float LookUp(const float* table, int count, float x) {
  if (!(x > 0.0f)) return table[0];
  if (x >= static_cast<float>(count - 1)) return table[count - 1];
  int i = static_cast<int>(RoundHalfEven(x - 0.5f));
  if (i < 0) i = 0;
  if (i > count - 2) i = count - 2;
  const float f = x - static_cast<float>(i);
  return (1.0f - f) * table[i] + f * table[i + 1];
}

// Toe of strength b: starts at 0 with slope 2 - b and joins the line
// b + (1 - b) y at y = 2b. A strength of 0 or less leaves y unchanged.
inline float ApplyToeCurve(float y, float b) {
  if (!(b > 0.0f)) return y;
  const float line = b + (1.0f - b) * y;
  const float w = 1.0f - y / (2.0f * b);
  return w > 0.0f ? line - b * w * w : line;
}

}  // namespace morv::colour
