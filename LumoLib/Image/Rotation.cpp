// Rotation and flip kernels. The source is walked in bands of four rows so
// that four source rows are read in step while the destination is written
// four samples at a time along its rows, rather than one sample per
// destination row.
#include <cstring>

#include "Image/Rotation.h"
#include "LumoChecks.h"

using lumo::CombinedFlags;
using lumo::RequireAligned;
using lumo::Unchecked;

namespace {

// Where source sample (x, y) lands in the height-wide, width-tall result.
enum class Turn { kCW, kCCW, kCCWFlipH };

template <Turn T>
inline size_t Target(int32_t x, int32_t y, int32_t width, int32_t height) {
  const size_t h = static_cast<size_t>(height);
  if constexpr (T == Turn::kCW) {
    return static_cast<size_t>(x) * h + static_cast<size_t>(height - 1 - y);
  } else if constexpr (T == Turn::kCCW) {
    return static_cast<size_t>(width - 1 - x) * h + static_cast<size_t>(y);
  } else {
    return static_cast<size_t>(width - 1 - x) * h + static_cast<size_t>(height - 1 - y);
  }
}

template <Turn T, class S>
void Rotate(const S* p, int32_t width, int32_t height, S* d, uint32_t flags, const char* source) {
  if (!Unchecked(CombinedFlags(flags))) {
    RequireAligned(source, {{p, "p"}, {d, "d"}});
  }
  if (width <= 0 || height <= 0) return;
  int32_t y = 0;
  // Bands of four rows: the four samples of a column land next to each other
  // in one destination row.
  for (; y + 4 < height; y += 4) {
    const S* rows = p + static_cast<size_t>(y) * width;
    for (int32_t x = 0; x < width; ++x) {
      for (int32_t k = 0; k < 4; ++k) {
        d[Target<T>(x, y + k, width, height)] = rows[static_cast<size_t>(k) * width + x];
      }
    }
  }
  for (; y < height; ++y) {
    const S* row = p + static_cast<size_t>(y) * width;
    for (int32_t x = 0; x < width; ++x) d[Target<T>(x, y, width, height)] = row[x];
  }
}

}  // namespace

#define LUMO_ROTATION(name, turn, type)                                              \
  void Lumo##name(const type* p, int32_t width, int32_t height, type* d, uint32_t flags) { \
    Rotate<Turn::turn>(p, width, height, d, flags, LUMO_SOURCE(Image, name));        \
  }

LUMO_ROTATION(RotateCW90, kCW, float)
LUMO_ROTATION(RotateCCW90, kCCW, float)
LUMO_ROTATION(RotateCCW90FlipH, kCCWFlipH, float)
LUMO_ROTATION(RotateCW90US, kCW, uint16_t)
LUMO_ROTATION(RotateCCW90US, kCCW, uint16_t)
LUMO_ROTATION(RotateCCW90FlipHUS, kCCWFlipH, uint16_t)
LUMO_ROTATION(RotateCW90UC, kCW, uint8_t)
LUMO_ROTATION(RotateCCW90UC, kCCW, uint8_t)
LUMO_ROTATION(RotateCCW90FlipHUC, kCCWFlipH, uint8_t)

void LumoFlipHRGBInterleaveUC(const uint8_t* p, int32_t width, int32_t height, uint8_t* d,
                              uint32_t flags) {
  if (!Unchecked(CombinedFlags(flags))) {
    RequireAligned(LUMO_SOURCE(Image, FlipHRGBInterleaveUC), {{p, "p"}, {d, "d"}});
  }
  if (width <= 0 || height <= 0) return;
  // Whole byte rows in reverse order; the bytes of a row keep their order, so
  // interleaved pixels stay intact.
  for (int32_t y = 0; y < height; ++y) {
    std::memcpy(d + static_cast<size_t>(height - 1 - y) * width,
                p + static_cast<size_t>(y) * width, static_cast<size_t>(width));
  }
}
