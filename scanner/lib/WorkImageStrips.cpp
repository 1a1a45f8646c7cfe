/*
 * Fills one output strip per call from a whole-frame image kept in a work file. StripFromWorkImage
 * works out ratio, method, origin and read length afresh each time, then runs one row loop: copy,
 * box mean, interpolation or the plain ZEL crop. The first three read source rows into slots of
 * the caller's row buffer and write packed 16-bit RGB; the crop reads straight into the output.
 * Interpolation leans on state that outlives a call, g_cache and the column map, so a scan starts
 * at firstRow 0, keeps its buffers and must not interleave with another. The caller advances
 * firstRow.
 */
#include "WorkImageStrips.h"

#include <algorithm>
#include <cstring>

#include "TVXLib.h"
#include "WorkFiles.h"

namespace tvx::scanlib {
namespace {

constexpr uint32_t kPixelSamples = 3;
constexpr uint32_t kPixelBytes = 6;   // 16-bit RGB
// The smoothed method blends three source rows into one output row.
constexpr int kRowSlots = 3;

// Rows kept in the row buffer from one output row (and strip) to the next:
// the source row each slot holds, prepared for the method (halved for the
// smoothed interpolation), and how many pixels it has.
struct RowCache {
  // Signed 64-bit, so the empty mark -1 can never equal a 32-bit row number.
  int64_t row[kRowSlots] = {-1, -1, -1};
  uint32_t pixels[kRowSlots] = {};
  void Reset() {
    for (int64_t& r : row) r = -1;
  }
};
RowCache g_cache;

// Slots are spaced by the full image width even when a crop reads less, so a segment of at most
// fullWidth pixels cannot run into the next slot.
uint16_t* Slot(const WorkImageStripRequest& r, uint32_t fullWidth, int slot) {
  return reinterpret_cast<uint16_t*>(r.rowBuffer + size_t(slot) * fullWidth * kPixelBytes);
}

// Reads `pixels` pixels of work-image row `row` from column `x`.
int32_t ReadRowSegment(uint32_t fullWidth, uint32_t row, uint32_t x, uint32_t pixels, uint16_t* into) {
  // Widened before multiplying: a 40000 x 30000 image takes 7.2 billion bytes, more than 32 bits
  // can address.
  const int64_t offset = (int64_t(row) * fullWidth + x) * kPixelBytes;
  return ReadWorkFile(kWorkEntire, into, pixels * kPixelBytes, offset, kFromStart) ? TVX_ERR_FILE_OPEN : 0;
}

// For a ratio of 6 + 170/256 with step 2, numerator is 6 x 256 + 170 = 1706, denominator 512 and
// increment 170.
struct Geometry {
  WorkImageRatio ratio;
  WorkImagePoint origin;
  uint32_t numerator = 256;      // 256 x ratio
  uint32_t denominator = 256;    // D = 256 x step
  uint32_t increment = 0;        // P
  uint32_t segment = 0;          // pixels read of each row
};

// Floor of k x ratio / step, in steps.
uint32_t StepIndex(const Geometry& g, uint32_t k) {
  // With 1706 / 512, k = 4 gives 6824 / 512 = 13 steps, which is source column 26 at step 2.
  return uint32_t(uint64_t(k) * g.numerator / g.denominator);
}
// The remainder of StepIndex's division, used as the second neighbour's share out of D. The
// increment is numerator mod D, so its multiples leave the same remainder: 4 x 170 = 680 leaves
// 168, as does 6824 - 13 x 512.
uint32_t Weight(const Geometry& g, uint32_t k) {
  return uint32_t(uint64_t(g.increment) * k % g.denominator);
}

// Makes sure slot holds source row `row` (limited to the image), prepared
// for the method; returns its slot or -1 with `error` set.
int FetchRow(const WorkImageFacts& facts, const WorkImageStripRequest& r, const Geometry& g, uint32_t row,
             bool halve, const int64_t keep[kRowSlots], int32_t* error) {
  row = std::min(row, facts.fullHeight - 1);
  for (int s = 0; s < kRowSlots; ++s)
    if (g_cache.row[s] == row) return s;
  int slot = 0;
  for (int s = 0; s < kRowSlots; ++s) {
    if (std::find(keep, keep + kRowSlots, g_cache.row[s]) == keep + kRowSlots) {
      slot = s;
      break;
    }
  }
  uint16_t* into = Slot(r, facts.fullWidth, slot);
  if (const int32_t e = ReadRowSegment(facts.fullWidth, row, g.origin.x, g.segment, into)) {
    *error = e;
    return -1;
  }
  g_cache.row[slot] = row;
  // Halving happens in place, so a row found in the cache is already prepared and must not be
  // halved again. It also ties a cached row to one step, origin and segment.
  g_cache.pixels[slot] = halve ? HalveRowPairs(into, g.segment, g.ratio.step) : g.segment;
  return slot;
}

// Column interpolation at output column k of a prepared row: `spacing`
// pixels between the two neighbours (the step, or 1 in a halved row).
inline uint32_t Across(const uint16_t* row, uint32_t pixels, uint32_t index, uint32_t spacing, uint32_t w,
                       uint32_t d, uint32_t c) {
  // Positions past the segment repeat its last pixel. An empty row is not allowed, as pixels - 1
  // would wrap.
  const uint32_t left = std::min(index, pixels - 1);
  const uint32_t right = std::min(index + spacing, pixels - 1);
  // The weights add up to d, so the sum stays within 65535 x d. At a final scan's largest step,
  // 16, that is 65535 x 4096 = 268,431,360, which fits 32 bits.
  return (w * row[right * kPixelSamples + c] + (d - w) * row[left * kPixelSamples + c]) / d;
}

// The map is filled by the first strip only and read back by later ones, so the caller must leave
// that buffer untouched during a scan. Null, for a missing or short buffer, makes Interpolate
// compute each index itself, with the same values.
const uint32_t* ColumnMap(const WorkImageStripRequest& r, const Geometry& g) {
  if (!r.map || r.mapSize < size_t(r.width) * sizeof(uint32_t)) return nullptr;
  auto* map = reinterpret_cast<uint32_t*>(r.map);
  if (r.firstRow == 0)
    for (uint32_t k = 0; k < r.width; ++k) map[k] = StepIndex(g, k);
  return map;
}

int32_t Interpolate(const WorkImageFacts& facts, WorkImageStripRequest& r, const Geometry& g, uint32_t rows,
                    bool smoothed) {
  const uint32_t s = g.ratio.step, d = g.denominator;
  const uint32_t spacing = smoothed ? 1 : s;
  const uint32_t* map = ColumnMap(r, g);
  auto* out = reinterpret_cast<uint16_t*>(r.output);
  for (uint32_t i = 0; i < rows; ++i) {
    const uint32_t j = r.firstRow + i;
    const uint32_t top = g.origin.y + StepIndex(g, j) * s;
    const uint32_t v = Weight(g, j);
    const int count = smoothed ? 3 : 2;
    int64_t want[kRowSlots] = {-1, -1, -1};
    // Past the bottom the last image row stands in for the neighbours that do not exist.
    for (int n = 0; n < count; ++n) want[n] = std::min<int64_t>(top + int64_t(n) * s, facts.fullHeight - 1);
    int slot[3] = {};
    int32_t error = 0;
    for (int n = 0; n < count; ++n)
      if ((slot[n] = FetchRow(facts, r, g, uint32_t(want[n]), smoothed, want, &error)) < 0) return error;
    const uint16_t* rowA = Slot(r, facts.fullWidth, slot[0]);
    const uint16_t* rowB = Slot(r, facts.fullWidth, slot[1]);
    const uint16_t* rowC = smoothed ? Slot(r, facts.fullWidth, slot[2]) : nullptr;
    const uint32_t pa = g_cache.pixels[slot[0]], pb = g_cache.pixels[slot[1]];
    const uint32_t pc = smoothed ? g_cache.pixels[slot[2]] : 0;
    uint16_t* o = out + size_t(i) * r.width * kPixelSamples;
    for (uint32_t k = 0; k < r.width; ++k) {
      const uint32_t m = map ? map[k] : StepIndex(g, k);
      // A halved row has one pixel per step, so the step index addresses it directly; an unhalved
      // row needs the index turned back into source pixels.
      const uint32_t index = smoothed ? m : m * s;
      const uint32_t w = Weight(g, k);
      for (uint32_t c = 0; c < kPixelSamples; ++c) {
        const uint32_t a = Across(rowA, pa, index, spacing, w, d, c);
        const uint32_t b = Across(rowB, pb, index, spacing, w, d, c);
        uint32_t value;
        if (smoothed) {
          const uint32_t cc = Across(rowC, pc, index, spacing, w, d, c);
          // Averages neighbouring rows first, then weighs the two means. With d = 512, v = 168 and
          // a, b, cc of 100, 200 and 300, this is (344 x 150 + 168 x 250) / 512 = 182.
          value = ((d - v) * ((b + a) / 2) + v * ((b + cc) / 2)) / d;
        } else {
          value = ((d - v) * a + v * b) / d;
        }
        o[k * kPixelSamples + c] = uint16_t(value);
      }
    }
  }
  return 0;
}

// Takes the nearest earlier source pixel without averaging: at ratio 4, output column 3 is source
// column 12 from the origin. Only the whole part of the ratio counts, which suffices because this
// method is chosen for ratios with no fraction.
int32_t Copy(const WorkImageFacts& facts, WorkImageStripRequest& r, const Geometry& g, uint32_t rows) {
  const uint32_t step = g.ratio.whole;
  uint16_t* row = Slot(r, facts.fullWidth, 0);
  auto* out = reinterpret_cast<uint16_t*>(r.output);
  for (uint32_t i = 0; i < rows; ++i) {
    const uint32_t source = std::min(g.origin.y + (r.firstRow + i) * step, facts.fullHeight - 1);
    if (const int32_t e = ReadRowSegment(facts.fullWidth, source, g.origin.x, g.segment, row)) return e;
    // The raw row has overwritten slot 0, so whatever the cache says about it no longer holds.
    g_cache.Reset();
    uint16_t* o = out + size_t(i) * r.width * kPixelSamples;
    for (uint32_t k = 0; k < r.width; ++k) {
      const uint32_t p = std::min(k * step, g.segment - 1);
      std::memcpy(o + k * kPixelSamples, row + p * kPixelSamples, kPixelBytes);
    }
  }
  return 0;
}

// Averages four samples half a ratio apart, not the whole block: at ratio 16 these are columns 0
// and 8 of rows 0 and 8.
int32_t Box(const WorkImageFacts& facts, WorkImageStripRequest& r, const Geometry& g, uint32_t rows) {
  const uint32_t ratio = g.ratio.whole, s = ratio / 2;
  uint16_t* upper = Slot(r, facts.fullWidth, 0);
  uint16_t* lower = Slot(r, facts.fullWidth, 1);
  auto* out = reinterpret_cast<uint16_t*>(r.output);
  for (uint32_t i = 0; i < rows; ++i) {
    const uint32_t y = g.origin.y + (r.firstRow + i) * ratio;
    if (const int32_t e = ReadRowSegment(facts.fullWidth, std::min(y, facts.fullHeight - 1), g.origin.x, g.segment, upper))
      return e;
    if (const int32_t e = ReadRowSegment(facts.fullWidth, std::min(y + s, facts.fullHeight - 1), g.origin.x, g.segment, lower))
      return e;
    g_cache.Reset();
    uint16_t* o = out + size_t(i) * r.width * kPixelSamples;
    for (uint32_t k = 0; k < r.width; ++k) {
      const uint32_t x0 = std::min(k * ratio, g.segment - 1), x1 = std::min(k * ratio + s, g.segment - 1);
      for (uint32_t c = 0; c < kPixelSamples; ++c) {
        const uint32_t a = lower[x0 * kPixelSamples + c], b = lower[x1 * kPixelSamples + c];
        const uint32_t cc = upper[x0 * kPixelSamples + c], d = upper[x1 * kPixelSamples + c];
        // Each halving truncates, so the grouping affects the result: pairs 1, 2 and 3, 4 give 1
        // and 3, then 2.
        o[k * kPixelSamples + c] = uint16_t(((a + b) / 2 + (cc + d) / 2) / 2);
      }
    }
  }
  return 0;
}

// A prescan takes full rows from the image's corner, so its output needs room for zelWidth pixels
// a row, whatever the request's width.
int32_t Zel(const WorkImageFacts& facts, WorkImageStripRequest& r, uint32_t rows) {
  const uint32_t pixelBytes = uint32_t(r.channels) * facts.zelBytes;
  const bool prescan = facts.actionCode == TVX_ACTION_PRESCAN;
  const uint32_t width = prescan ? facts.zelWidth : r.width;
  const uint32_t x = prescan ? 0 : r.x, y = prescan ? 0 : r.y;
  for (uint32_t i = 0; i < rows; ++i) {
    const int64_t offset = (int64_t(y + r.firstRow + i) * facts.zelWidth + x) * pixelBytes;
    if (ReadWorkFile(kWorkEntireZel, r.output + size_t(i) * width * pixelBytes, width * pixelBytes, offset, kFromStart))
      return TVX_ERR_FILE_OPEN;
  }
  return 0;
}

}  // namespace

// Writes the result only on success. For 4000 over 600, 4000 x 256 / 600 = 1706, giving whole 6
// and fraction 170.
bool WorkImageRatioOf(const WorkImageFacts& facts, WorkImageRatio* ratio) {
  if (!facts.resolution || !facts.fullResolution) return false;
  const uint32_t scaled = uint32_t(facts.fullResolution) * 256 / facts.resolution;
  WorkImageRatio r;
  r.whole = scaled / 256;
  r.fraction = scaled % 256;
  if (r.whole < 1) return false;
  if (facts.actionCode == TVX_ACTION_FINAL_SCAN) {
    // The steps keep ratio / step below 4: a whole part of 6 takes step 2, and 20 takes step 8.
    static const struct { uint32_t upTo, step; } kSteps[] = {{3, 1}, {7, 2}, {15, 4}, {31, 8}, {40, 16}};
    const auto* row = std::find_if(std::begin(kSteps), std::end(kSteps), [&](const auto& s) { return r.whole <= s.upTo; });
    if (row == std::end(kSteps)) return false;
    r.step = row->step;
  } else {
    r.fraction = 0;
    r.step = r.whole;
  }
  *ratio = r;
  return true;
}

// The order of tests matters: a prescan is copied even at ratio 4, which would otherwise get the
// box mean. An exact 3 is smoothed, while 1.5 is interpolated without smoothing.
WorkImageMethod WorkImageMethodOf(const WorkImageFacts& facts, const WorkImageRatio& ratio, int32_t mode) {
  if (mode == 1) return WorkImageMethod::kZel;
  if (facts.actionCode == TVX_ACTION_PRESCAN || (ratio.exact() && ratio.whole == 1)) return WorkImageMethod::kCopy;
  if (ratio.exact() && (ratio.whole == 2 || ratio.whole == 4 || ratio.whole == 8 || ratio.whole == 16))
    return WorkImageMethod::kBox;
  if (ratio.whole == 1) return WorkImageMethod::kInterpolate;
  return WorkImageMethod::kSmoothed;
}

WorkImagePoint WorkImageOrigin(const WorkImageFacts& facts, const WorkImageRatio& ratio, uint32_t x, uint32_t y,
                               uint32_t width, uint32_t height) {
  const uint32_t numerator = ratio.whole * 256 + ratio.fraction;
  auto scale = [&](uint64_t v) { return uint64_t(v * numerator / 256); };
  WorkImagePoint o;
  o.x = scale(x) >= facts.fullWidth ? 0 : uint32_t(scale(x));
  // Rows count from the other end here, so the area's end fixes its first row: at ratio 2, y 100
  // and height 500 end at 1200, which in 6000 rows gives 4800.
  if (facts.bottomUp) {
    const uint64_t end = scale(uint64_t(y) + height);
    o.y = end > facts.fullHeight ? 0 : uint32_t(facts.fullHeight - end);
  } else {
    o.y = uint32_t(std::min<uint64_t>(scale(y), facts.fullHeight ? facts.fullHeight - 1 : 0));
  }
  // Must match the ratios for which WorkImageMethodOf picks copy or box outside a prescan, since
  // those areas are not shifted.
  const bool exact = ratio.exact() && (ratio.whole == 1 || ratio.whole == 2 || ratio.whole == 4 ||
                                       ratio.whole == 8 || ratio.whole == 16);
  if (!exact) {
    // The interpolating methods read up to two steps past the last output
    // position: keep those samples inside the image.
    auto fit = [&](uint32_t origin, uint32_t size, uint32_t full) {
      const uint64_t need = (size ? scale(size - 1) : 0) + 2 * uint64_t(ratio.step);
      // Moves the area back instead of shrinking it. With 1000 columns, ratio 3.5, step 1 and
      // width 280, need is 976 + 2 = 978, so an origin of 30 becomes 22.
      if (origin + need > full) return need >= full ? 0u : uint32_t(full - need);
      return origin;
    };
    o.x = fit(o.x, width, facts.fullWidth);
    o.y = fit(o.y, height, facts.fullHeight);
  }
  return o;
}

uint32_t HalveRowPairs(uint16_t* row, uint32_t pixels, uint32_t step) {
  if (!pixels || !step) return 0;
  const uint32_t reduced = (pixels - 1) / step + 1;
  // Ascending order makes the in-place reduction work: pixel j is written only after its sources
  // are read, and later pixels read from (j + 1) x step onwards. Seven pixels at step 2 become
  // four, the last built from pixel 6 twice.
  for (uint32_t j = 0; j < reduced; ++j) {
    const uint32_t a = j * step, b = std::min((j + 1) * step, pixels - 1);
    for (uint32_t c = 0; c < kPixelSamples; ++c)
      row[j * kPixelSamples + c] = uint16_t((uint32_t(row[a * kPixelSamples + c]) + row[b * kPixelSamples + c]) / 2);
  }
  return reduced;
}

int32_t StripFromWorkImage(const WorkImageFacts& facts, WorkImageStripRequest& r, int32_t mode) {
  // Row numbers left by an earlier scan could match this one's while the pixels belong to another
  // frame or crop.
  if (r.firstRow == 0) g_cache.Reset();
  if (r.firstRow >= r.height) return 0;
  const uint32_t rows = std::min(r.rowsPerStrip, r.height - r.firstRow);
  // Branches off before the full-size and ratio tests, because the crop uses neither.
  if (mode == 1) return Zel(facts, r, rows);
  if (!facts.fullWidth || !facts.fullHeight || !facts.fullResolution) return TVX_ERR_UNKNOWN;
  Geometry g;
  if (!WorkImageRatioOf(facts, &g.ratio)) return TVX_ERR_PARAMETER;
  const WorkImageMethod method = WorkImageMethodOf(facts, g.ratio, mode);
  g.numerator = g.ratio.whole * 256 + g.ratio.fraction;
  g.denominator = 256 * g.ratio.step;
  g.increment = g.ratio.fraction + 256 * (g.ratio.whole % g.ratio.step);
  if (facts.actionCode == TVX_ACTION_PRESCAN) {
    g.origin = WorkImagePoint{};
  } else {
    g.origin = WorkImageOrigin(facts, g.ratio, r.x, r.y, r.width, r.height);
  }
  // Covers the last column's position plus the neighbours the smoothed method reads two steps on,
  // with a step to spare. The origin lies inside the image, so the subtraction below cannot wrap
  // and leaves at least one pixel.
  const uint64_t reach = r.width ? uint64_t(r.width - 1) * g.numerator / 256 + 3 * uint64_t(g.ratio.step) + 1 : 1;
  g.segment = uint32_t(std::min<uint64_t>(reach, facts.fullWidth - g.origin.x));
  if (r.rowBufferSize < size_t(facts.fullWidth) * kPixelBytes * kRowSlots) return TVX_ERR_MEMORY;
  switch (method) {
    case WorkImageMethod::kCopy: return Copy(facts, r, g, rows);
    case WorkImageMethod::kBox: return Box(facts, r, g, rows);
    case WorkImageMethod::kInterpolate: return Interpolate(facts, r, g, rows, false);
    case WorkImageMethod::kSmoothed: return Interpolate(facts, r, g, rows, true);
    case WorkImageMethod::kZel: return Zel(facts, r, rows);
  }
  return 0;
}

}  // namespace tvx::scanlib
