/*
 * Turns integer points and rectangles and fits one rectangle into another; floating point is used
 * only while the sine table is built. Degrees become 256ths of a turn, the table supplies sine and
 * cosine scaled by 256, and the 64-bit products are divided by 256 again. Both placing functions
 * go through Place and differ only in whether a fitting source keeps its size.
 */
#include "Rotation.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// 320 entries: the 64 past a whole turn let the cosine read the sine a
// quarter turn on without wrapping.
using Table = std::array<int32_t, 320>;

const Table& Sines() {
  // Built once, thread-safely, on first use; read-only afterwards.
  static const Table table = [] {
    Table t{};
    const double turn = 2.0 * 3.14159265358979323846;
    for (int i = 0; i < 320; ++i) t[i] = int32_t(std::trunc(std::sin(i * turn / 256.0) * 256.0));
    return t;
  }();
  return table;
}

// The remainder keeps the sign of a negative angle, so 256 is added and the remainder taken again:
// -1 becomes 255.
int32_t Wrap(int32_t a) { return ((a % 256) + 256) % 256; }

}  // namespace

int32_t SineTable(int32_t a) { return Sines()[Wrap(a)]; }

int32_t CosineTable(int32_t a) { return Sines()[Wrap(a) + 64]; }

IntPoint RotatePoint(IntPoint point, IntPoint centre, int32_t degrees) {
  // 45 degrees give 11520 / 360 = 32. One degree truncates to 0 and leaves the point where it was.
  const int32_t a = int32_t(int64_t(degrees) * 256 / 360);
  const int64_t s = SineTable(a);
  const int64_t c = CosineTable(a);
  const int64_t dx = int64_t(point.x) - centre.x;
  const int64_t dy = int64_t(point.y) - centre.y;
  return {int32_t(centre.x + (c * dx - s * dy) / 256), int32_t(centre.y + (s * dx + c * dy) / 256)};
}

IntRect NormalizeRect(IntRect r) {
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  return r;
}

IntRect RotateRect(IntRect rect, IntPoint centre, int32_t degrees) {
  const IntPoint a = RotatePoint({rect.left, rect.top}, centre, degrees);
  const IntPoint b = RotatePoint({rect.right, rect.bottom}, centre, degrees);
  return NormalizeRect({a.x, a.y, b.x, b.y});
}

namespace {

IntRect Place(IntRect target, IntRect source, bool centreWhenFitting) {
  target = NormalizeRect(target);
  source = NormalizeRect(source);
  const int64_t tw = int64_t(target.right) - target.left, th = int64_t(target.bottom) - target.top;
  const int64_t sw = int64_t(source.right) - source.left, sh = int64_t(source.bottom) - source.top;
  if (tw == 0 || th == 0 || sw == 0 || sh == 0) return {0, 0, 0, 0};
  int64_t w = sw, h = sh;
  if (!centreWhenFitting || sw > tw || sh > th) {
    // The source's aspect ratio against the target's, exactly.
    if (sw * th >= tw * sh) {
      // The source is relatively wider, so width decides: 200 x 100 into 100 x 100 becomes 100 x
      // 50, with its top at 25.
      w = tw;
      h = tw * sh / sw;
    } else {
      h = th;
      w = th * sw / sh;
    }
  }
  const int64_t left = target.left + (tw - w) / 2;
  const int64_t top = target.top + (th - h) / 2;
  return {int32_t(left), int32_t(top), int32_t(left + w), int32_t(top + h)};
}

}  // namespace

IntRect CenterRectInside(IntRect target, IntRect source) { return Place(target, source, true); }

IntRect ScaleRectToFit(IntRect target, IntRect source) { return Place(target, source, false); }
