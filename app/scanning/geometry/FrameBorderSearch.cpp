#include "FrameBorderSearch.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "FilmCodes.h"

namespace {

constexpr uint8_t kBrightLimit = 235;  // clear negative film base and above
constexpr int kMissesEndingSide = 3;   // consecutive misses end a side's walk
constexpr int kNonBorderLinesEndingWalk = 3;

// What one side of one line contributes: every sample examined counts 1,
// and the third consecutive miss, which ends the side, takes 3 off again.
// So the count is the position where the ending run of misses starts, or
// the half line when no such run occurs.
int SideCount(const uint8_t* first, ptrdiff_t step, int half, const bool* hit) {
  int count = 0;
  int misses = 0;
  for (int i = 0; i < half; ++i, first += step) {
    ++count;
    if (hit[*first]) {
      misses = 0;
    } else if (++misses == kMissesEndingSide) {
      return count - kMissesEndingSide;
    }
  }
  return count;
}

// A zoomed preview keeps two lines more; otherwise two lines of a border
// wider than two are left to the picture.
int64_t Adjusted(int64_t result, bool zoomed) {
  if (zoomed) return result + 2;
  return result > 2 ? result - 2 : result;
}

// The walk of SearchFrameBorder. Once the border is known to be wider than
// `limit` lines the walk stops and returns a width above the limit: the
// margins only ask whether a border is wider than a tenth of the image, and
// a black preview would otherwise be walked to its middle from every edge.
int32_t WalkBorder(const BorderSearchRecord& record, int32_t edge, bool darkTest, bool brightTest,
                   int64_t limit) {
  const bool colour = IsColorFilmKind(record.filmKind);
  const int channels = colour ? 3 : 1;
  const bool zoomed = record.zoomed != 0;
  const int darkLimit = brightTest ? 20 : (zoomed ? 40 : 30);
  bool hit[256];
  for (int v = 0; v < 256; ++v)
    hit[v] = (brightTest && v >= kBrightLimit) || (darkTest && v <= darkLimit);

  const bool rows = (edge & 8) != 0;
  const bool fromFarEnd = (edge & 2) != 0;
  const int64_t length = rows ? record.width : record.height;
  const int64_t lines = rows ? record.height : record.width;
  const int half = int(length / 2);
  int64_t required = length * (zoomed ? 40 : 80) / 100;
  if (brightTest && !rows) required = length * 30 / 100;
  const int64_t needed = channels * required;

  int64_t result = 0;
  int run = 0;
  for (int64_t step = 0; step < lines; ++step) {
    const int64_t line = fromFarEnd ? lines - 1 - step : step;
    int64_t sum = 0;
    for (int c = 0; c < channels && half > 0; ++c) {
      const BorderSearchPlane& plane = record.planes[c];
      // Along the line, and from one line to the next.
      const ptrdiff_t along = rows ? plane.xStep : plane.lineStep;
      const ptrdiff_t across = rows ? plane.lineStep : plane.xStep;
      const uint8_t* start = record.pixels + plane.offset + line * across;
      const uint8_t* end = start + (length - 1) * along;
      sum += SideCount(start, along, half, hit) + SideCount(end, -along, half, hit);
    }
    ++result;
    if (sum >= needed) {
      run = 0;
    } else if (++run == kNonBorderLinesEndingWalk) {
      result -= kNonBorderLinesEndingWalk;
      break;
    }
    // The lines up to the last border line stay border whatever follows.
    const int64_t least = Adjusted(result - run, zoomed);
    if (least > limit) return int32_t(std::min(least, lines));
  }
  return int32_t(std::min(Adjusted(result, zoomed), lines));
}

}  // namespace

int32_t SearchFrameBorder(const BorderSearchRecord& record, int32_t edge, bool darkTest,
                          bool brightTest) {
  return WalkBorder(record, edge, darkTest, brightTest, INT64_MAX);
}

FrameMargins ComputeFrameMargins(const BorderSearchRecord& record) {
  const bool negative = IsNegativeFilmKind(record.filmKind);
  const bool zoomed = record.zoomed != 0;
  // Negative film: the clear base is bright; in a zoomed preview dark samples
  // (a neighbouring frame's edge) count too, unless that goes too far.
  const bool brightTest = negative;
  const bool darkTest = !negative || zoomed;
  const int32_t tenthX = int32_t(record.width / 10);
  const int32_t tenthY = int32_t(record.height / 10);
  auto search = [&](bool dark) {
    return FrameMargins{WalkBorder(record, kEdgeLeft, dark, brightTest, tenthX),
                        WalkBorder(record, kEdgeTop, dark, brightTest, tenthY),
                        WalkBorder(record, kEdgeRight, dark, brightTest, tenthX),
                        WalkBorder(record, kEdgeBottom, dark, brightTest, tenthY)};
  };
  auto tooWide = [&](const FrameMargins& m) {
    return m.left > tenthX || m.right > tenthX || m.top > tenthY || m.bottom > tenthY;
  };
  FrameMargins m = search(darkTest);
  if (negative && zoomed && tooWide(m)) m = search(false);
  const int32_t twentiethX = int32_t(record.width / 20);
  const int32_t twentiethY = int32_t(record.height / 20);
  if (m.left > tenthX) m.left = twentiethX;
  if (m.right > tenthX) m.right = twentiethX;
  if (m.top > tenthY) m.top = twentiethY;
  if (m.bottom > tenthY) m.bottom = twentiethY;
  return m;
}

void AdjustCropMargins(BorderSearchRecord& record) {
  FrameMargins m = ComputeFrameMargins(record);
  if (record.zoomed) {
    const uint8_t zoomed = record.zoomed;
    record.zoomed = 0;
    const FrameMargins plain = ComputeFrameMargins(record);
    record.zoomed = zoomed;
    m.left = std::max(m.left, plain.left);
    m.top = std::max(m.top, plain.top);
    m.right = std::max(m.right, plain.right);
    m.bottom = std::max(m.bottom, plain.bottom);
  }
  record.left += m.left;
  record.top += m.top;
  record.right -= m.right;
  record.bottom -= m.bottom;
}
