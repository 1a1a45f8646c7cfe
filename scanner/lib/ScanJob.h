// What one scan action knows while it runs: the scanner's facts, the
// device's state, the plan of its reads and buffers, the decisions about
// the raw-data store, and the frame's tone tables and gains. The frame scan
// sequence fills it; the pipeline, the delivery and the light delivery path
// read it. One action runs at a time.
#pragma once

#include <cstdint>

#include "ColorMatch.h"
#include "DefectPlan.h"
#include "FoldedTones.h"
#include "FrameTones.h"
#include "ReadPlan.h"
#include "ScanDecisions.h"
#include "ScannerContext.h"
#include "WorkBufferPlan.h"
#include "WorkBuffers.h"

namespace tvx::scanlib {

struct ScanJob {
  int32_t index = 0;
  TVXScannerContext* context = nullptr;
  const TVXActionRecord* action = nullptr;
  TVXScanParams* params = nullptr;
  ScannerExtInfo ext{};
  BaseImageAbility ability{};
  TVXStateRecord device{};     // the idle device: holder state and frame count
  WorkBufferTable* buffers = nullptr;

  ScanWindowRecord window;     // of the read
  StripPlan strips;
  DefectStripPlan defect;      // with defect removal: the library's strips and line buffers
  bool quarter = false;        // defect removal reads at a quarter of the full resolution
  // The size the quarter read's cleaned rows are resampled to: the
  // delivered image, or the restoration run's image.
  uint32_t resampledWidth = 0, resampledHeight = 0;
  bool eightBit = false;       // an 8-bit final scan: the device applies the tone tables
  int readChannels = 3;        // of the read: 4, 3 or 1
  int channels = 3;            // of the delivery: 3 for colour film, else 1
  uint32_t width = 0;          // of the delivered image (an index scan's thumbnail)
  uint32_t height = 0;

  bool storeAllowed = false;
  bool newRawData = false;     // the frame's raw data go to the store anew
  bool replay = false;         // the stored raw data are delivered instead
  bool readsDevice = true;     // false: a restoration run takes the kept whole frame instead
  bool analysisMissing = false;
  int16_t focus = 0;
  double exposureValues[3] = {1.0, 1.0, 1.0};  // V
  // The analysis result behind V (scaled by the film's reference factors)
  // and, for an analysis over a user area, the whole frame's gains.
  analysis::FrameAnalysisResult analysisResult{};
  double wholeFrameGains[3] = {1.0, 1.0, 1.0};
  bool hasWholeFrameGains = false;
  FrameTones tones;

  // The delivery's conversion, fixed for the scan.
  bool colourMatching = false;
  bool needsGains = false;     // the exposure words' gains go in at delivery
  double gains[3] = {1.0, 1.0, 1.0};
  FoldedTones folded;
  RowConversion conversion;

  bool IsIndexScan() const { return action->code == TVX_ACTION_INDEX_SCAN; }
  // Bytes per sample of what the program gets: 2 only when it asked for 16
  // bits and the read has them.
  uint8_t DeliveredBytes() const { return !eightBit && params->bytesPerSample == 2 ? 2 : 1; }
  AreaRecord FrameAreaOf() const { return FrameArea(ability, action->code); }
};

// Reads the scanner's facts and the action's first decisions into a job.
// False when the scanner's information cannot be read.
bool OpenScanJob(int32_t index, const TVXActionRecord& action, ScanJob* job);

}  // namespace tvx::scanlib
