// Integral-image kernels. One pass row by row: a running row sum in double
// precision plus the (already rounded) table entry above.
#include <cstddef>

#include "Image/Integral.h"
#include "LumoChecks.h"

using lumo::CombinedFlags;
using lumo::RequireAligned;
using lumo::Unchecked;

namespace {

struct Plain {
  static double Of(float v) { return v; }
};
// Widening before the product keeps the square of a 24-bit significand exact in double.
struct Squared {
  static double Of(float v) { return double(v) * v; }
};

// One table: entry (x, y) = sum of Term over the rectangle (0, 0) .. (x, y).
template <class Term>
void Table(const float* src, float* dest, int32_t width, int32_t height) {
  if (width <= 0) return;
  double s = 0.0;
  // Row 0 has no row above it and is written whatever the height, so both arrays need at least one
  // row.
  for (int32_t x = 0; x < width; ++x) {
    s += Term::Of(src[x]);
    dest[x] = static_cast<float>(s);
  }
  for (int32_t y = 1; y < height; ++y) {
    const float* row = src + static_cast<size_t>(y) * width;
    float* out = dest + static_cast<size_t>(y) * width;
    // The row above must already be finished, hence the order from top to bottom. For the rows 1 2
    // and 3 4 the table is 1 3, then 3 + 1 = 4 and 7 + 3 = 10.
    const float* above = out - width;
    s = 0.0;
    for (int32_t x = 0; x < width; ++x) {
      // Each source element is read before its own place is written, and not again, so dest may be
      // src.
      s += Term::Of(row[x]);
      out[x] = static_cast<float>(s + above[x]);
    }
  }
}

// Both tables in one pass.
template <int32_t FixedWidth = 0, int32_t FixedHeight = 0>
void Both(const float* src, float* dest, float* sqrdest, int32_t width, int32_t height) {
  // A fixed size replaces the arguments with constants known at compile time; 0 keeps the run-time
  // values.
  if constexpr (FixedWidth > 0) {
    width = FixedWidth;
    height = FixedHeight;
  }
  if (width <= 0) return;
  // At least one row is handled, as in Table.
  for (int32_t y = 0; y < (height > 1 ? height : 1); ++y) {
    const size_t at = static_cast<size_t>(y) * width;
    // Only the running row sums are kept in double. The totals above come back from the float
    // tables, so their rounding carries on from row to row.
    double s = 0.0, t = 0.0;
    for (int32_t x = 0; x < width; ++x) {
      const double v = src[at + x];
      s += v;
      t += v * v;
      if (y == 0) {
        dest[x] = static_cast<float>(s);
        sqrdest[x] = static_cast<float>(t);
      } else {
        dest[at + x] = static_cast<float>(s + dest[at + x - width]);
        sqrdest[at + x] = static_cast<float>(t + sqrdest[at + x - width]);
      }
    }
  }
}

}  // namespace

void LumoIntegrate2D(const float* src, float* dest, int32_t width, int32_t height,
                     uint32_t flags) {
  if (!Unchecked(CombinedFlags(flags))) {
    RequireAligned(LUMO_SOURCE(Image, Integrate2D), {{src, "src"}, {dest, "dest"}});
  }
  Table<Plain>(src, dest, width, height);
}

void LumoIntegrateSqr2D(const float* src, float* dest, int32_t width, int32_t height,
                        uint32_t flags) {
  if (!Unchecked(CombinedFlags(flags))) {
    RequireAligned(LUMO_SOURCE(Image, IntegrateSqr2D), {{src, "src"}, {dest, "dest"}});
  }
  Table<Squared>(src, dest, width, height);
}

void LumoIntegrateBoth2D(const float* src, float* dest, float* sqrdest, int32_t width,
                         int32_t height, uint32_t flags) {
  if (!Unchecked(CombinedFlags(flags))) {
    RequireAligned(LUMO_SOURCE(Image, IntegrateBoth2D),
                   {{src, "src"}, {dest, "dest"}, {sqrdest, "sqrdest"}});
  }
  Both(src, dest, sqrdest, width, height);
}

// Same steps as LumoIntegrateBoth2D for a 32 x 32 image; src and both tables hold 1024 floats
// each, with no gaps between rows.
void LumoIntegrateBoth2D32x32(const float* src, float* dest, float* sqrdest, uint32_t flags) {
  if (!Unchecked(CombinedFlags(flags))) {
    RequireAligned(LUMO_SOURCE(Image, IntegrateBoth2D32x32),
                   {{src, "src"}, {dest, "dest"}, {sqrdest, "sqrdest"}});
  }
  Both<32, 32>(src, dest, sqrdest, 32, 32);
}
