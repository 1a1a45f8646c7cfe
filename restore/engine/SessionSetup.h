// The decisions of a session's set-up (MORVInit), apart from the session
// that applies them: which rectangles a pass takes, which engine variant a
// statistics request selects, how large the statistics image is, which rows
// of it hold the blob's fixed part, and how much band memory a pass asks of
// the host and how many band rows that buys. Pure: the host's settings come
// in as arguments.
#pragma once

#include <cstdint>

#include "MORVLib.h"

namespace morv {

// A side longer than the largest image taken.
bool SideTooLarge(const MORVImageDesc& image);

// The last available input row lies outside an image of `height` rows.
bool AvailableRowOutside(int32_t lastAvailable, int32_t height);

// The engine's variant flags for a statistics variant: variants 0, 1, 3
// and 2 set flags 0 to 3 in that order, which the session reads back as
// the process types 0 to 3; any other variant sets none.
void SelectStatisticsVariant(int32_t variant, int32_t (&flags)[4]);

// The statistics pass's input rectangle: 0 or MORV_ERR_RECTANGLE.
int32_t CheckStatisticsInput(const MORVImageDesc& input, int32_t variant);

// The processing pass's input C, margin image D and output F: 0,
// MORV_ERR_RECTANGLE or MORV_ERR_OUTPUT_SIZE. `grainMargin`: the pass
// mirrors 24 rows and columns inward from each edge of the input.
int32_t CheckProcessingImages(const MORVImageDesc& c, const MORVImageDesc& d,
                              const MORVImageDesc& f, bool grainMargin);

// Rows of the statistics image, `width` samples of 2 bytes wide, that hold
// a blob of `blobSize` bytes.
int32_t StatisticsImageRows(uint32_t blobSize, int32_t width);

// The top rows of the processing statistics image that hold the blob's
// fixed part, and the bytes of all the image's planes in them.
struct BlobFixedRead {
  uint32_t rows = 0;
  uint32_t bytes = 0;
};
// 0, or MORV_ERR_BLOB when the image cannot hold the fixed part.
int32_t PlanBlobFixedRead(const MORVImageDesc& statisticsImage, BlobFixedRead* read);

// The bytes of the statistics image's first plane, which the blob fills,
// and of all its planes, which the host reads and writes: false when the
// first holds fewer than `least` bytes or all of them pass 4 GB.
bool StatisticsImageBytes(const MORVImageDesc& image, uint64_t least, uint64_t* plane,
                          uint64_t* all);

// The band memory a pass asks of the host: at least 96 rows of the work
// area for each band (one for a statistics pass, the input and output
// bands for a processing pass), preferably a quarter of the area's rows
// from 388 rows on, at most the whole area; each with `extra` bytes more.
struct BandMemoryRequest {
  uint64_t minimum = 0;
  uint64_t preferred = 0;
  uint64_t maximum = 0;
  uint64_t rowBytes = 0;  // a row of the work area, three 16-bit channels
  uint64_t bands = 1;
};
BandMemoryRequest PlanBandMemory(int32_t workColumns, int32_t workRows, uint64_t extra,
                                 bool statisticsPass);
// The rows each band gets of `granted` bytes, `extra` of them kept aside.
int32_t BandRowsOf(const BandMemoryRequest& request, uint32_t granted, uint64_t extra);

}  // namespace morv
