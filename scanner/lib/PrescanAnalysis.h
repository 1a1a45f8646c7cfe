// The prescan analysis: before a frame is delivered with exposure
// adjustment, or restored (faded-colour restoration or grain reduction,
// whether the exposure is adjusted or not), its exposure and colour balance
// are estimated from a low-resolution image (the prescan of the frame, or
// the index images of a colour-negative strip at once). The analysis worker
// decides whether stored results stand in, reads the scanner's two
// reference lines, reads the frame (or strip) on a time-critical reader
// thread of its own, analyses it, keeps the results per film kind and frame
// in the preferences block, measures the film base between the frames of a
// strip, and, where the analysis is all the action needs, finishes and
// delivers the frame itself through the light delivery path.
#pragma once

#include <cstdint>

#include "FrameAnalysisRecords.h"
#include "ScanJob.h"

namespace tvx::scanlib {

// What the frame scan sequence tells the analysis worker, and what it gets
// back besides the job's values.
struct AnalysisRun {
  // The scan still needs defect-removal statistics the frame lacks, which
  // come from the frame's prescan: stored values alone do not serve.
  bool defectStatisticsNeeded = false;
  // The frame went to the program already.
  bool delivered = false;
  // The frame's whole prescan as the analysis read it, left untouched in
  // the action's prescan buffer: red, green, blue and infrared samples,
  // read with the film's reference factors as both factor sets. Null when
  // the analysis read no such image.
  uint16_t* heldPrescan = nullptr;
};

// The analysis worker of the frame scan sequence, beside a progress watch.
// Sets the job's exposure values and analysis result. 0, 8 or an error code.
int32_t RunAnalysisWorker(ScanJob& job, AnalysisRun* run);

// A prescan with shadow/highlight alone, finished from its analysis image
// (gains, tone tables, sample width) into the shadow/highlight run's
// whole-frame image, which record B then keeps: 0, 21 (the image cannot be
// opened), 20 (nor written) or the finishing's error.
int32_t FinishZelPrescan(ScanJob& job, uint16_t* analysisImage);

// The prescan or index scan needs nothing but the analysis.
bool AnalysisDeliversFrame(const TVXActionRecord& action);

// Stored results stand in for a new analysis (the job's values are set from
// them); `readAnyway` tells that the frame must still be read with them (a
// reference frame standing in for a prescan or index scan, which are
// delivered from the read, or for a final scan whose defect-removal
// statistics are made from it). A scan that needs defect-removal
// statistics the frame lacks reads and analyses its prescan unless a
// reference frame stands in.
bool FindStoredAnalysis(ScanJob& job, bool defectStatisticsNeeded, bool* readAnyway);

// The film base below a frame of an index strip (interleaved 16-bit RGB, the
// frame's picture lines then the gap to the next frame): true when it was
// bright enough in all three channels, and then its levels are set.
bool MeasureFilmBase(const BaseImageAbility& ability, const uint16_t* slot, uint16_t filmBase[3]);

// The analysis region's exposure area against the stored one.
bool ExposureAreaMatches(const ScanJob& job, const uint8_t* storedEntry);

}  // namespace tvx::scanlib
