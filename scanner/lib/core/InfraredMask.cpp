/*
 * Blanks the infrared samples that lie outside a film picture and lifts those near its edge. A
 * border record measured on a prescan strip is scaled to the scan's step, then turned into
 * per-column and per-line limits for one window, and these limits drive both the blanking and the
 * ramp on every strip of that window. The scaled record must therefore exist before the edges or
 * the ramp are derived. Nothing is kept between calls: the caller holds the record, the edges and
 * the ramp, and strips are changed in place.
 */
#include "InfraredMask.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tvx::scanlib {
namespace {

using analysis::kSideBottom;
using analysis::kSideLeft;
using analysis::kSideRight;
using analysis::kSideTop;

constexpr int kInfrared = 3;
constexpr int kPixelSamples = 4;
constexpr uint8_t kBorderThreshold = 20;
// Widths measured on the prescan grow by this margin while there is room.
constexpr uint32_t kBorderMargin = 2;
constexpr uint32_t kMarginRoom = 4;
// The prescan is an eighth of the full resolution.
constexpr double kPrescanStep = 8.0;

// The direction byte as a sign: 255 shrinking (−1), 1 growing, 0 no slope.
double Sign(const FilmBorderSide& s) { return double(int8_t(s.direction)); }

// Turns a full-area edge into a window coordinate. The comparison comes before the conversion
// because a negative double cannot be cast to uint32_t: edge 130.7 with origin 100 gives 30, while
// edge 90 gives 0.
uint32_t BelowOrigin(double edge, uint32_t origin) {
  const double e = std::trunc(edge);
  return e <= double(origin) ? 0u : uint32_t(e - double(origin));
}

// Widens two opposite sides together or not at all. Both can grow by 2, so the room of 4 keeps
// their sum below the extent. A side of width 0 stays 0: widths 10 and 0 in an extent of 100
// become 12 and 0.
void AddMargin(uint32_t* a, uint32_t* b, uint32_t extent) {
  if (uint64_t(*a) + *b + kMarginRoom >= extent) return;
  if (*a) *a += kBorderMargin;
  if (*b) *b += kBorderMargin;
}

}  // namespace

int MeasureStripBorder(const uint16_t* strip, uint32_t width, uint32_t lines, int32_t holderState,
                       FilmBorderRecord* record) {
  // The four planes are views into the same interleaved strip, each starting one sample later, so
  // no samples are copied.
  analysis::ImagePlane planes[4];
  for (int c = 0; c < 4; ++c) {
    planes[c].samples = strip + c;
    planes[c].width = width;
    planes[c].height = lines;
    planes[c].bytesPerSample = 2;
    planes[c].pixelStep = kPixelSamples * 2;
    planes[c].rowStep = int32_t(width * kPixelSamples * 2);
  }
  const uint8_t thresholds[3] = {kBorderThreshold, kBorderThreshold, kBorderThreshold};
  uint32_t widths[4];
  if (analysis::BorderWidths(planes, widths, thresholds, analysis::kBorderInfrared, holderState))
    return -1;
  AddMargin(&widths[kSideLeft], &widths[kSideRight], width);
  AddMargin(&widths[kSideTop], &widths[kSideBottom], lines);
  FilmBorderRecord r;
  // The slope measurements receive the widths with their margin already added, so this has to
  // follow AddMargin. Results gather in a local record, which leaves the caller's record untouched
  // on failure.
  for (int s = 0; s < 4; ++s) r.side[s].wholeWidth = widths[s];
  if (analysis::BorderSlopesVertical(planes, r.side, thresholds, analysis::kBorderInfrared,
                                     holderState) ||
      analysis::BorderSlopesHorizontal(planes, r.side, thresholds, analysis::kBorderInfrared,
                                       holderState))
    return -1;
  // The unwritten bytes of each side stay as they were.
  for (int s = 0; s < 4; ++s)
    std::memcpy(r.side[s].unused17, record->side[s].unused17, sizeof r.side[s].unused17);
  *record = r;
  return 0;
}

FilmBorderRecord ScaleBorderRecord(const FilmBorderRecord& prescan, double step, bool mediumFormat,
                                   double focusRatio) {
  const double n = mediumFormat && focusRatio != 1.0 ? kPrescanStep * focusRatio : kPrescanStep;
  FilmBorderRecord r = prescan;
  for (FilmBorderSide& s : r.side) {
    s.wholeWidth = uint32_t(std::trunc(double(s.wholeWidth) * n / step));
    // A near width of 0 stays 0 instead of becoming a scaled margin. At step 4, a width of 10
    // gives a whole width of 20 but a near width of 24.
    s.nearWidth = s.nearWidth ? uint32_t(std::trunc((double(s.nearWidth) + 2.0) * n / step)) : 0;
  }
  return r;
}

void DeriveFilmEdges(const FilmBorderRecord& b, const MaskWindow& w, FilmEdges* edges) {
  const FilmBorderSide& R = b.side[kSideRight];
  const FilmBorderSide& L = b.side[kSideLeft];
  const FilmBorderSide& B = b.side[kSideBottom];
  const FilmBorderSide& T = b.side[kSideTop];
  const double W = w.areaWidth, H = w.areaHeight;
  uint32_t y0 = w.y0;
  // Counts the origin from the other end of the area: height 1000, y0 100 and 300 lines give 600.
  // A window reaching past the area gets 0, as the unsigned subtraction would wrap.
  if (w.mirrored) y0 = w.areaHeight >= w.y0 + w.height ? w.areaHeight - w.y0 - w.height : 0;
  edges->top.resize(w.width);
  edges->bottom.resize(w.width);
  // The lower bound of 0 keeps the range valid for std::clamp even when the two borders together
  // exceed the area.
  const double uMax = std::max(0.0, W - double(R.wholeWidth) - double(L.wholeWidth));
  for (uint32_t c = 0; c < w.width; ++c) {
    // The slope runs from the inner end of the left border; in the corners the position is
    // clamped, so the edge continues level there.
    const double u = std::clamp(double(w.x0) + c - double(L.wholeWidth), 0.0, uMax);
    edges->top[c] = BelowOrigin(T.nearWidth + Sign(T) * T.slope * u, y0);
    edges->bottom[c] = BelowOrigin(H - (B.nearWidth + Sign(B) * B.slope * u), y0);
  }
  edges->left.resize(w.height);
  edges->right.resize(w.height);
  edges->leftFull.resize(w.height);
  edges->rightFull.resize(w.height);
  const double vMax = std::max(0.0, H - double(T.wholeWidth) - double(B.wholeWidth));
  for (uint32_t r = 0; r < w.height; ++r) {
    const double v = std::clamp(double(y0) + r - double(T.wholeWidth), 0.0, vMax);
    const double left = std::trunc(L.nearWidth + Sign(L) * L.slope * v);
    const double right = std::trunc(W - (R.nearWidth + Sign(R) * R.slope * v));
    edges->left[r] = BelowOrigin(left, w.x0);
    edges->right[r] = BelowOrigin(right, w.x0);
    // Kept without the window origin and possibly negative, because the ramp needs the true edge
    // even where it lies outside the window.
    edges->leftFull[r] = int32_t(left);
    edges->rightFull[r] = int32_t(right);
  }
}

void MaskInfrared(uint16_t* strip, uint32_t width, uint32_t firstLine, uint32_t lines,
                  const FilmEdges& edges) {
  const uint32_t end = firstLine + lines;
  // Columns whose picture covers every line of the strip need no look.
  for (uint32_t c = 0; c < width && c < edges.top.size(); ++c) {
    const uint32_t top = edges.top[c], bottom = edges.bottom[c];
    // Walking down a column strides over whole rows, so skipping columns that need no blanking
    // saves most where the strip lies well inside the picture.
    if (top <= firstLine && bottom >= end) continue;
    uint16_t* p = strip + size_t(c) * kPixelSamples + kInfrared;
    for (uint32_t y = firstLine; y < end; ++y, p += size_t(width) * kPixelSamples)
      if (y < top || y >= bottom) *p = 0;
  }
  for (uint32_t y = firstLine; y < end && y < edges.left.size(); ++y) {
    uint16_t* row = strip + size_t(y - firstLine) * width * kPixelSamples + kInfrared;
    const uint32_t left = std::min(edges.left[y], width);
    const uint32_t right = std::min(edges.right[y], width);
    for (uint32_t c = 0; c < left; ++c) row[size_t(c) * kPixelSamples] = 0;
    // Starting at the larger limit avoids clearing columns twice when the edges cross.
    for (uint32_t c = std::max(right, left); c < width; ++c) row[size_t(c) * kPixelSamples] = 0;
  }
}

EdgeRamp EdgeRampFor(const ScannerExtInfo& ext, int32_t format, double step, double focusRatio,
                     const FilmBorderRecord& scaled) {
  EdgeRamp ramp;
  if ((ext.edgeRampFormats & uint32_t(format)) == 0) return ramp;
  const bool medium = IsMediumFormat(format);
  if (format == TVX_FORMAT_APS) {
    ramp.rightEdge = true;
    ramp.k = 0.064;
    const int32_t q = ext.saturationTime[3];
    ramp.zone = int32_t(std::trunc(std::trunc(q * 0.8027) / step));
    return ramp;
  }
  ramp.k = 0.06;
  const uint32_t leftWidth = scaled.side[kSideLeft].wholeWidth;
  if (medium) {
    const double s = focusRatio != 1.0 ? step / focusRatio : step;
    const double r = leftWidth;
    const double t1 = std::trunc(300 / s), t2 = std::trunc(1000 / s), t3 = std::trunc(2000 / s);
    // The steps between the thresholds are as the device's tuning has them.
    constexpr double kRise = 0.020000000000000004;
    // The three pieces meet at 0.03 and 0.05, so k has no jump. With s = 4 the thresholds are 75,
    // 250 and 500, and a left width of 150 gives 0.03 + 0.02 × 75 / 175, about 0.0386.
    if (r <= t1) ramp.k = 0.015 + 0.015 * r / t1;
    else if (r <= t2) ramp.k = 0.03 + kRise * (r - t1) / (t2 - t1);
    else if (r <= t3) ramp.k = 0.05 + kRise * (r - t2) / (t3 - t2);
    else ramp.k = 0.07;
  }
  const int32_t q = int32_t(medium ? ext.reserved12[3] : ext.saturationTime[3]) + 1;
  // Integer division, truncated before the step is applied: q = 333 gives 1200, so at step 4 the
  // plateau ends at column 300 and the zone is 337. A left width of 280 then shortens the zone by
  // 20 to 317.
  const int32_t reach = 1200 * q / 333;
  const int32_t a = int32_t(std::trunc(reach / step));
  int32_t zone = int32_t(std::trunc((reach + 150) / step));
  if (a > int32_t(leftWidth)) zone -= a - int32_t(leftWidth);
  ramp.plateauEnd = a;
  ramp.zone = zone;
  return ramp;
}

void ApplyEdgeRamp(uint16_t* strip, uint32_t width, uint32_t firstLine, uint32_t lines,
                   uint32_t x0, const FilmEdges& edges, const EdgeRamp& ramp) {
  // A default ramp has zone 0 and ends here, which also keeps z from being a zero divisor below.
  if (ramp.zone <= 0) return;
  const double z = ramp.zone;
  // Dividing by less than 1 raises the sample, hence the cap at 65535. A sample already blanked to
  // 0 stays 0.
  auto divide = [](uint16_t* s, double divisor) {
    const double v = std::trunc(*s / divisor);
    *s = v >= 65536.0 ? 65535 : uint16_t(v);
  };
  for (uint32_t y = firstLine; y < firstLine + lines && y < edges.left.size(); ++y) {
    uint16_t* row = strip + size_t(y - firstLine) * width * kPixelSamples + kInfrared;
    // Full-area columns of the ramp: [from, to) with j counted from `zoneStart`.
    int64_t plateauFrom = 0, plateauTo = 0, zoneStart, zoneEnd;
    if (ramp.rightEdge) {
      zoneEnd = edges.rightFull[y];
      zoneStart = zoneEnd - ramp.zone;
    } else {
      plateauFrom = edges.leftFull[y];
      plateauTo = ramp.plateauEnd;
      zoneStart = ramp.plateauEnd;
      zoneEnd = edges.leftFull[y] + int64_t(ramp.zone);
    }
    for (int64_t x = std::max<int64_t>(plateauFrom, x0); x < plateauTo; ++x) {
      if (x - x0 >= width) break;
      divide(&row[size_t(x - x0) * kPixelSamples], 1.0 - ramp.k);
    }
    // If the film's edge lies beyond the plateau's end, the loop starts at the edge but j still
    // counts from the plateau's end: edge 320 and end 300 start at j = 20.
    for (int64_t x = std::max({zoneStart, plateauFrom, int64_t(x0)}); x < zoneEnd; ++x) {
      if (x - x0 >= width) break;
      const double j = double(x - zoneStart);
      // The right ramp falls from 1 towards 1 − k at the edge; the left one rises from 1 − k. For
      // a right ramp with k = 0.064 and z = 100, j = 50 gives 0.968, turning 30000 into 30991.
      const double divisor = ramp.rightEdge ? 1.0 - j * ramp.k / z : 1.0 - ramp.k + j * ramp.k / z;
      divide(&row[size_t(x - x0) * kPixelSamples], divisor);
    }
  }
}

}  // namespace tvx::scanlib
