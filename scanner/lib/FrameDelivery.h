// A frame's tone tables and gains from the work buffers, and the light
// delivery path: a frame finished in one piece (the replay of stored raw
// data, or an analysis image) and handed to the program in a single data
// status record.
#pragma once

#include <cstdint>

#include "ScanJob.h"

namespace tvx::scanlib {

// The frame's LUT sets and gain sets into the job, from its exposure
// values: 0, 1 (a table cannot be built) or 2 (a restoration case).
int32_t PrepareScanTones(ScanJob& job);

// The frame arrives upside down: mirrored prescans of scanners that say so.
bool NeedsFlip(const ScanJob& job);

// Finishes the frame in work-buffer entry 24: the stored raw data (when
// replayed) or `analysisImage` with gain set A, then the store, colour
// matching or tone tables, the sample width of the delivery and the flip.
// 0, 21 (the store) or a colour-matching code.
int32_t FinishFrame(ScanJob& job, uint16_t* analysisImage, uint8_t** image);
// FinishFrame and one data status record: 0, 8 or a result code.
int32_t DeliverFrame(ScanJob& job, uint16_t* analysisImage);

}  // namespace tvx::scanlib
