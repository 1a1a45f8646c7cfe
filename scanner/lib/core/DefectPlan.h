// The pure half of driving the defect-removal library: its set-up record,
// the buffers a scan with defect removal plans (the statistics buffer, the
// strips and line buffers the library asks for), the quarter-resolution
// window of low-resolution scans, and the strip plan the pipeline cuts its
// buffers by.
#pragma once

#include <cstdint>

#include "DVEXLib.h"
#include "ReadPlan.h"
#include "TVXBaseLib.h"
#include "TVXLib.h"
#include "TVXTypes.h"

namespace tvx::scanlib {

// The level the library gets: 0 and 5 as asked, any other level full (10).
int32_t DefectLevel(int32_t requested);

// What the set-up record describes.
struct DefectSetupFacts {
  bool colour = true;          // four planes in, three out; else two in, one out
  bool negative = false;
  int32_t level = 10;          // the scan parameters' level
  // Whole-image mode: the statistics of one image, no output (the library
  // ends after its statistics pass).
  bool wholeImage = false;
  bool prescanRead = false;    // the image is a prescan read: statistics pass first
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t stripLines = 0;     // rows per buffer (the height in whole-image mode)
  uint16_t resolution = 0;
  uint32_t frame = 0;
};

// Fills the record the library's DVEXInit takes.
void FillDefectInitRecord(const DefectSetupFacts& facts, DVEXInitRecord* record);

// The library's answer to DVEXInit as the driver's codes: 0, 7 when memory
// is short, 23 for any other refusal.
int32_t DefectInitResult(int32_t answer);

// The low-resolution read of a final scan with defect removal: the window
// at a quarter of the full resolution, kept inside the full area there. The
// library works best on samples of the sensor's own pitch; the result is
// resampled to the requested resolution.
ScanWindowRecord QuarterResolutionWindow(const BaseImageAbility& ability,
                                         const ScanWindowRecord& requested);
// A final scan with defect removal below a quarter of the full resolution
// (restoration passes aside, which the caller has ruled out).
bool QuarterResolutionRead(const BaseImageAbility& ability, const TVXActionRecord& action,
                           bool defectRemoval);

// The strip plan record: how the pipeline cuts its strip pool and the
// library's line buffers.
struct DefectStripPlan {
  int32_t stripLines = 0;
  int16_t stripCount = 0;      // input buffers the library needs at least
  int16_t lineBuffers = 0;     // output buffers the library needs at least
  int32_t stripBytes = 0;
  TVXMemoryRequest strips{};   // copy of entry 24
  TVXMemoryRequest lines{};    // copy of entry 19
};

// The buffer sizes of one answer of the library for strips of `stripLines`
// rows: entry 24 (the strips the library needs and two more, so that
// reading and the library overlap; at least `minimumPool`), entry 19 (the line
// buffers) and, for a quarter-resolution read (`resampledRowBytes` not 0),
// entry 21: the resampled rows one line buffer completes (one more than its
// rows, the row left waiting from the buffer before). False when the answer asks for no buffers or no bytes: the
// pipeline would loop without buffers, so the library has failed.
struct DefectBufferSizes {
  uint32_t pool = 0;
  uint32_t lineBuffers = 0;
  uint32_t resampled = 0;
};
bool DefectSizesFromAnswer(const DVEXResult& answer, uint32_t minimumPool, uint32_t stripLines,
                           uint32_t resampledRowBytes, DefectBufferSizes* sizes);

// The strip heights tried, largest first, until the program's memory holds
// all the buffers.
constexpr uint32_t kDefectStripHeights[] = {50, 40, 30, 20, 10};

}  // namespace tvx::scanlib
