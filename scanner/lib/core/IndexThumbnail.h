// The thumbnail of one frame of an index scan. The device reads an index
// scan with its lines 12 full-resolution lines apart and the colour
// channels 6 lines apart from each other (the sensor's rows lie apart on
// the film); the thumbnail has the prescan's shape, its rows 8 full-
// resolution lines apart. Each channel is interpolated to the thumbnail's
// rows; colour film then has its chroma cleaned by a vertical median (the
// channels' different sampling leaves colour fringes at edges), while the
// luminance keeps its detail.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tvx::scanlib {

struct ThumbnailShape {
  uint32_t width = 0;       // pixels per row (the index frame's width)
  uint32_t inputRows = 0;   // rows of the frame as read
  uint32_t outputRows = 0;  // rows of the thumbnail (the prescan's lines)
  uint32_t limit = 0;       // the full area's lines: positions stay below it
};

// Work memory of a thumbnail: one thumbnail of 16-bit samples, and four
// 32-bit planes for the chroma median.
size_t ThumbnailWorkBytes(const ThumbnailShape& shape, int channels);
size_t ThumbnailTemporaryBytes(const ThumbnailShape& shape);

// `block` holds the frame's input rows (interleaved 16-bit samples, 3
// channels for colour film, else 1) and receives the thumbnail; it must
// hold max(inputRows, outputRows) rows. False when the shape is empty.
bool BuildIndexThumbnail(const ThumbnailShape& shape, int channels, uint16_t* block,
                         uint16_t* work, int32_t* temporary);

}  // namespace tvx::scanlib
