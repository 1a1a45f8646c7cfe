// The infrared channel outside the picture. Before a strip goes to the
// defect-removal library, every infrared sample on unexposed or masked film
// is set to 0, so that the library does not take the border's edge for a
// defect. The border is measured once per frame on the statistics prescan
// (MeasureStripBorder, kept as the frame's FilmBorderRecord) and scaled to
// each later scan; the edges of the film inside the scan window are derived
// once per image and kept for all its strips.
//
// Strips are interleaved 16-bit R, G, B, IR pixels, rows top to bottom.
#pragma once

#include <cstdint>
#include <vector>

#include "FilmBorder.h"
#include "ScanOptions.h"
#include "TVXBaseLib.h"

namespace tvx::scanlib {

using analysis::FilmBorderRecord;
using analysis::FilmBorderSide;

// Measures the film border of a prescan strip on its infrared plane into
// `record`: widths by the holder state's method (threshold 20), 2 more on
// each measured side while the two opposite sides leave more than 4 pixels
// between them, then the near widths and slopes of all four sides.
// 0, or -1 when the strip has no samples.
int MeasureStripBorder(const uint16_t* strip, uint32_t width, uint32_t lines, int32_t holderState,
                       FilmBorderRecord* record);

// The prescan border at the scan's resolution step `step` (the scan's
// ResolutionStep): widths × 8 / step, near widths counted 2 pixels wider
// (the measurement's margin); a medium format whose focus strips have their
// own resolution scales by 8 × `focusRatio` instead of 8. Slopes and
// directions stay.
FilmBorderRecord ScaleBorderRecord(const FilmBorderRecord& prescan, double step, bool mediumFormat,
                                   double focusRatio);

// Where the film's picture lies inside a scan window: per window column the
// first picture line and the line after the last, per window line the first
// picture column and the column after the last (window coordinates, never
// below 0).
struct FilmEdges {
  std::vector<uint32_t> top, bottom;   // per column
  std::vector<uint32_t> left, right;   // per line
  // Full-area column of each line's left edge (for the edge ramp).
  std::vector<int32_t> leftFull, rightFull;
};

// The scan window in full-area pixels of the scan's resolution.
struct MaskWindow {
  uint32_t areaWidth = 0;    // W: the full scan area (ScaledSize)
  uint32_t areaHeight = 0;   // H
  uint32_t x0 = 0, y0 = 0;   // the window's origin
  uint32_t width = 0, height = 0;
  bool mirrored = false;     // images arrive bottom-up: the window's origin counts from the end
};

// The edges of a scaled border record inside `window`.
void DeriveFilmEdges(const FilmBorderRecord& scaled, const MaskWindow& window, FilmEdges* edges);

// Zeroes the infrared samples of `lines` rows (window lines `firstLine`
// on) that lie outside the film.
void MaskInfrared(uint16_t* strip, uint32_t width, uint32_t firstLine, uint32_t lines,
                  const FilmEdges& edges);

// The ramp that some holders need at the film's edge, where the infrared
// light falls off: samples near the edge are divided by a factor below 1.
// Only holders whose format the scanner's extended information flags get
// it; this scanner flags none.
struct EdgeRamp {
  bool rightEdge = false;   // the ramp lies before each line's right edge, else from its left edge
  double k = 0.0;           // the fall-off ratio
  int32_t zone = 0;         // Z: the zone's length in scan pixels
  int32_t plateauEnd = 0;   // left ramp: full-area column up to which the divisor is 1 − k
};

// The ramp of a scan; `zone` 0 when the format needs none. `step` is the
// scan's ResolutionStep, `scaled` the scaled border record.
EdgeRamp EdgeRampFor(const ScannerExtInfo& ext, int32_t format, double step, double focusRatio,
                     const FilmBorderRecord& scaled);

// Applies the ramp to the infrared samples of a strip. Where the window cuts
// a zone, the samples that remain keep the divisors they have in the whole
// zone (j counts from the zone's start in full-area columns).
void ApplyEdgeRamp(uint16_t* strip, uint32_t width, uint32_t firstLine, uint32_t lines,
                   uint32_t x0, const FilmEdges& edges, const EdgeRamp& ramp);

}  // namespace tvx::scanlib
