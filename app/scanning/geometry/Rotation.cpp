#include "Rotation.h"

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

int32_t Wrap(int32_t a) { return ((a % 256) + 256) % 256; }

}  // namespace

int32_t SineTable(int32_t a) { return Sines()[Wrap(a)]; }

int32_t CosineTable(int32_t a) { return Sines()[Wrap(a) + 64]; }

IntPoint RotatePoint(IntPoint point, IntPoint centre, int32_t degrees) {
  const int32_t a = int32_t(int64_t(degrees) * 256 / 360);
  const int64_t s = SineTable(a);
  const int64_t c = CosineTable(a);
  const int64_t dx = int64_t(point.x) - centre.x;
  const int64_t dy = int64_t(point.y) - centre.y;
  return {int32_t(centre.x + (c * dx - s * dy) / 256), int32_t(centre.y + (s * dx + c * dy) / 256)};
}
