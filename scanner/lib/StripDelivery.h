// Every block of finished rows the library hands to the program passes
// through DeliverStrip: an index frame becomes its thumbnail, the raw-data
// store keeps its copy, dark areas of final scans are smoothed, colours are
// matched, gains and tone tables applied (one folded table lookup a
// sample), the rows put in order, and the program's callback called with a
// status record.
#pragma once

#include <cstdint>

#include "ScanJob.h"

namespace tvx::scanlib {

// The exposure words' gains go in at delivery: with the raw-data store
// (stored data carry none), and for an index scan of negative film without
// exposure adjustment.
bool StripNeedsGains(const TVXActionRecord& action);

// The thumbnail of an index frame (the frame's read rows in `block`): 0, or
// -1 when the film format's image ability cannot be read.
int32_t BuildIndexThumbnail(int32_t index, int32_t filmFormatBit, int32_t filmKind, uint16_t* block,
                            uint16_t* work, int32_t* temporary, uint32_t inputRows);

// Fixes the delivery's conversion for the scan (gains, colour matching, the
// folded tables in `foldedStorage`, FoldedTones::StorageBytes(3) bytes).
void PrepareDelivery(ScanJob* job, void* foldedStorage);

// 0, 8 (the program cancelled), 21 (the raw-data store) or a colour-matching
// code. `rows` rows of the strip start at image row `firstRow`; `reversed`:
// they arrived last row first. A percent of 255 is the last one reported.
int32_t DeliverStrip(ScanJob& job, uint8_t* strip, bool last, uint32_t rows, uint32_t firstRow,
                     bool reversed, uint8_t percent);

// An index frame that goes through shadow/highlight before its delivery:
// PrepareIndexFrame turns the frame's read rows into its 16-bit thumbnail
// in place, top row first, and keeps the raw-data store's copy (0 or 2);
// `reversed`: the rows arrived last row first. DeliverIndexFrame
// hands the finished thumbnail (the run's samples) to the program as the
// frame's one block, as DeliverStrip does from its smoothing on.
int32_t PrepareIndexFrame(ScanJob& job, uint8_t* strip, uint32_t inputRows, bool reversed);
int32_t DeliverIndexFrame(ScanJob& job, uint8_t* frame, uint8_t percent);

}  // namespace tvx::scanlib
