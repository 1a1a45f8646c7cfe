// The automatic crop of a scanned preview: the image rectangle shrunk by the
// unexposed film border or slide mount around the picture, found by walking
// inward from each edge line by line over 8-bit samples.
#pragma once

#include <cstdint>

// How one channel's 8-bit samples are addressed: the sample at (x, y) is at
// pixels + offset + x * xStep + y * lineStep. Steps may be negative (a
// bottom-up bitmap has a negative line step).
struct BorderSearchPlane {
  int32_t offset;
  int32_t xStep;
  int32_t lineStep;
};

struct BorderSearchRecord {
  // In: (0, 0, width, height); out: the automatic crop.
  int32_t left, top, right, bottom;
  const uint8_t* pixels;
  int32_t filmFormatBit;  // not used by the search
  int32_t filmKind;       // decides the channels and the thresholds
  uint32_t height;
  uint32_t width;
  // Red, green, blue; only the first for a film kind that is not colour.
  BorderSearchPlane planes[3];
  uint8_t zoomed;         // the preview is a zoomed prescan of part of the frame
};

struct FrameMargins {
  int32_t left, top, right, bottom;
};

// The edges a search walks from. Bit 8: the lines are image rows (else
// columns); bit 2: from the far end; bit 4: a left or right edge.
enum BorderEdge : int32_t {
  kEdgeLeft = 5,
  kEdgeRight = 6,
  kEdgeTop = 9,
  kEdgeBottom = 10,
};

// Shrinks the record's rectangle by the margins; a zoomed preview takes on
// each side the larger of the margins with and without the zoomed rules.
void AdjustCropMargins(BorderSearchRecord& record);
FrameMargins ComputeFrameMargins(const BorderSearchRecord& record);
// The border width in lines from one edge.
int32_t SearchFrameBorder(const BorderSearchRecord& record, int32_t edge, bool darkTest,
                          bool brightTest);
