// The film border search: how wide the unexposed or masked film is on each
// side of a prescan frame, and whether its edge runs askew. The defect
// removal measures it on the infrared plane to blank the infrared channel
// outside the picture; the restoration driver measures it on the colour
// planes to place its statistics region. Only the high byte of 16-bit samples
// is looked at.
//
// Planes are four ImagePlanes (R, G, B, infrared) over one frame; a line is a
// row (top and bottom sides) or a column (left and right), counted inward
// from the side.
#pragma once

#include <cstddef>
#include <cstdint>

#include "FrameAnalysisRecords.h"
#include "TVXTypes.h"

namespace tvx::analysis {

// Sides in the order of the widths and of the border record.
enum BorderSide : int { kSideRight = 0, kSideLeft = 1, kSideBottom = 2, kSideTop = 3 };

// Which planes are measured: the three colour planes, the infrared plane, or
// (any other value) the first plane.
enum BorderMode : int32_t { kBorderColour = 0, kBorderInfrared = 1 };

// The holder state in which the border is masked by the holder: measured by
// the second method, and no slopes.
constexpr int32_t kMaskedHolderState = 1;

// One side of a frame's border, 24 bytes.
struct FilmBorderSide {
  uint32_t wholeWidth = 0;  // border width of the whole side (prescan pixels)
  uint32_t nearWidth = 0;   // width in the band at the side's beginning
  double slope = 0.0;       // change of the width per pixel along the side
  uint8_t direction = 0;    // 255 shrinking, 1 growing, 0 not measured
  uint8_t unused17[7] = {};
};
TVX_ASSERT_SIZE(FilmBorderSide, 24);
TVX_ASSERT_OFFSET(FilmBorderSide, wholeWidth, 0);
TVX_ASSERT_OFFSET(FilmBorderSide, nearWidth, 4);
TVX_ASSERT_OFFSET(FilmBorderSide, slope, 8);
TVX_ASSERT_OFFSET(FilmBorderSide, direction, 16);

// A frame's border, 96 bytes, kept in the preferences block's scratch area.
struct FilmBorderRecord {
  FilmBorderSide side[4];  // right, left, bottom, top
};
TVX_ASSERT_SIZE(FilmBorderRecord, 96);

constexpr size_t kFilmBorderRecordBytes = 96;

// The stored form, little-endian, field by field; unwritten bytes travel
// unchanged.
FilmBorderRecord LoadFilmBorderRecord(const uint8_t* bytes);
void StoreFilmBorderRecord(const FilmBorderRecord& record, uint8_t* bytes);

// The four border widths (right, left, bottom, top): SideBorderMasked in
// holder state 1, else SideBorder. Top and bottom become 0 when together they
// cover 90 % of the lines or more; left and right likewise across. 0, or -1
// when a measured plane has no samples.
int BorderWidths(const ImagePlane planes[4], uint32_t widths[4], const uint8_t thresholds[3],
                 int32_t mode, int32_t holderState);

// The region of a prescan the restoration statistics are taken from,
// {x end, x start, y start, y end}: the picture inside the film's borders
// in colour mode, thresholds 10 / value per channel (the frame's gains),
// each border grown by 5 and one wider than a quarter of its dimension
// cut to a tenth of it. 0, or -1 as BorderWidths.
int ComputeStatisticsRegion(const ImagePlane planes[4], int32_t holderState, const double values[3], int32_t region[4]);

// The border width of one side: the lines before the first three consecutive
// picture lines (all lines of the side when there are none). A line is border
// when its integer mean is at most the threshold or, outside infrared mode, at
// least 255 − threshold. With the three colour planes each channel's mean is
// held against its own threshold and the line is border only when every
// channel says so; with one plane the second threshold applies. -1 when a
// measured plane has no samples.
int32_t SideBorder(const ImagePlane planes[4], int side, const uint8_t thresholds[3], int32_t mode);

// The same for a holder that masks the film: per line and channel, counted
// inward from both ends over half the line, the samples before the first three
// in a row above the channel's threshold (those three count as one); the line
// is border when the counts reach channels × 30 % of its length.
int32_t SideBorderMasked(const ImagePlane planes[4], int side, const uint8_t thresholds[3],
                         int32_t mode);

// The near widths, slopes and directions of the top and bottom sides
// (Vertical) or of the left and right sides (Horizontal): each side measured
// with SideBorder in two 20-pixel bands just inside the opposite borders.
// The sides' whole widths must already be set (BorderWidths). Skipped (near
// width = whole width, slope 0, direction 0) in holder state 1 or when the
// length less 40 is below the two opposite widths. -1 when a measured plane
// has no samples.
int BorderSlopesVertical(const ImagePlane planes[4], FilmBorderSide sides[4],
                         const uint8_t thresholds[3], int32_t mode, int32_t holderState);
int BorderSlopesHorizontal(const ImagePlane planes[4], FilmBorderSide sides[4],
                           const uint8_t thresholds[3], int32_t mode, int32_t holderState);

}  // namespace tvx::analysis
