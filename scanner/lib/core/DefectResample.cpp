/*
 * Enlarges or reduces rows of three 16-bit channels with fixed-point bilinear weights. Begin must
 * run first: it sets the step and the column map and resets the counters. Each Feed then goes on
 * from the row counts left by the last one, and the carried row lets an output row straddle two
 * strips.
 */
#include "DefectResample.h"

#include <algorithm>

namespace tvx::scanlib {

void DefectResampler::Begin(uint32_t sourceWidth, uint32_t sourceLines, uint16_t sourceResolution,
                            uint32_t width, uint32_t lines, uint16_t resolution) {
  sourceWidth_ = sourceWidth;
  sourceLines_ = sourceLines;
  width_ = width;
  lines_ = lines;
  step_ = 256;
  if (resolution) {
    const uint32_t whole = sourceResolution / resolution;
    // From 1000 to 300 dpi: whole 3, fraction 100 * 256 / 300 = 85, step 853. Output column 1 then
    // lies at source column 3 with weight 85.
    const uint32_t fraction = (sourceResolution % resolution) * 256u / resolution;
    step_ = whole << 8 | fraction;
  }
  produced_ = received_ = 0;
  column_.resize(width);
  for (uint32_t x = 0; x < width; ++x) {
    const uint64_t at = uint64_t(x) * step_;
    const uint32_t sx = uint32_t(std::min<uint64_t>(at >> 8, sourceWidth ? sourceWidth - 1 : 0));
    column_[x] = sx << 8 | uint32_t(at & 255);
  }
  carry_.assign(size_t(sourceWidth) * kChannels, 0);
}

void DefectResampler::Row(const uint16_t* a, const uint16_t* b, uint32_t m, uint16_t* out) const {
  // Needs a source width above zero, which Feed checks before it calls.
  const uint32_t last = sourceWidth_ - 1;
  for (uint32_t x = 0; x < width_; ++x) {
    const uint32_t sx = column_[x] >> 8, mx = column_[x] & 255;
    const uint32_t sx1 = std::min(sx + 1, last);
    for (int c = 0; c < kChannels; ++c) {
      // The two weights add up to 256, so the sum fits 32 bits and the result stays within 65535.
      const uint32_t top = (a[sx * kChannels + c] * (256 - mx) + a[sx1 * kChannels + c] * mx) >> 8;
      const uint32_t bottom = (b[sx * kChannels + c] * (256 - mx) + b[sx1 * kChannels + c] * mx) >> 8;
      out[size_t(x) * kChannels + c] = uint16_t((top * (256 - m) + bottom * m) >> 8);
    }
  }
}

uint32_t DefectResampler::Feed(const uint16_t* source, uint32_t rows, uint16_t* out) {
  if (!rows || !sourceWidth_) return 0;
  const uint32_t first = received_;
  received_ += rows;
  const size_t rowSamples = size_t(sourceWidth_) * kChannels;
  auto rowAt = [&](uint32_t y) -> const uint16_t* {
    // Rows before this strip can only be the one in carry_, since the loop skips positions that
    // need an older one.
    return y < first ? carry_.data() : source + size_t(y - first) * rowSamples;
  };
  uint32_t made = 0;
  while (produced_ < lines_) {
    const uint64_t at = uint64_t(produced_) * step_;
    const uint32_t sy = uint32_t(at >> 8), m = uint32_t(at & 255);
    // The last source row stands in for the one below it, so the bottom output rows do not wait
    // for a row that never comes.
    const uint32_t sy1 = std::min(sy + 1, sourceLines_ ? sourceLines_ - 1 : 0);
    if (sy1 >= received_ || sy >= received_) break;   // waits for the next strip
    if (sy + 1 < first) {                             // a source row already gone
      ++produced_;
      continue;
    }
    Row(rowAt(sy), rowAt(sy1), m, out + size_t(made) * width_ * kChannels);
    ++made;
    ++produced_;
  }
  // Must follow the loop, which still reads the previous strip's last row from carry_.
  std::copy(source + size_t(rows - 1) * rowSamples, source + size_t(rows) * rowSamples, carry_.begin());
  return made;
}

}  // namespace tvx::scanlib
