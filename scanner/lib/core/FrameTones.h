// The tone tables and gains of one frame. Every delivered frame is
// converted from the scanner's linear 16-bit samples with per-channel gains
// and tone tables; this prepares them once per frame: LUT set S (the film
// tone curve alone: the set used with colour matching), LUT set N (the curve
// combined with the program's tone tables, or those alone: the set used
// otherwise), gain set A (the scan's conversion, handed to the base
// library's read) and gain set B (the whole frame's values).
//
// Faded-colour restoration and grain reduction keep the film curve out of
// the read (the restoration library works on linear samples); their ramps
// and folded curves divide by the frame's restoration gains, the values of
// the whole-frame analysis that the restoration statistics were made with.
#pragma once

#include <cstdint>

#include "FrameAnalysisRecords.h"
#include "ScannerPrefsBlock.h"
#include "TVXBaseLib.h"
#include "TVXLib.h"

namespace tvx::scanlib {

// The work-buffer tables the preparation fills (null where the plan left an
// entry out): set N (entries 0 to 2), set S (3 to 5), the work table (6) and
// the three-table block (7), each of 65,536 16-bit entries (the block three).
struct FrameToneStorage {
  void* setN[3] = {};
  void* setS[3] = {};
  uint16_t* workTable = nullptr;
  uint16_t* threeTables = nullptr;
};

struct FrameToneFacts {
  const TVXActionRecord* action = nullptr;
  int32_t modelCode = TVX_MODEL_CODE_PTZ8;
  bool eightBitFinalScan = false;
  ScannerExtInfo ext{};
  // V: the frame's exposure values (the analysis', the stored ones, or the
  // defaults of a frame that is not analysed).
  double exposureValues[3] = {1.0, 1.0, 1.0};
  // The analysis result behind V (the tone curve of an analysed negative).
  analysis::FrameAnalysisResult analysis{};
  // With exposure adjustment over a user area and no reference: the whole
  // frame's gains of the analysis (null otherwise).
  const double* wholeFrameGains = nullptr;
  // The frame's restoration gains (its analysis block of restoration
  // record A) and its stored values (table 2 of the reference frame with
  // exposure adjustment and the reference on, else the frame's table 1
  // entry); a value of 0.0 is not measured, and V stands in for it.
  double restorationGains[3] = {};
  double storedValues[3] = {};
};

struct FrameTones {
  ToneTableRef setS[3] = {};
  ToneTableRef setN[3] = {};
  double gainA[4] = {};
  double gainB[4] = {};
  double factors[3] = {};  // the colour matching's gains, when a case sets them
  double stretch[3] = {1.0, 1.0, 1.0};
};

// The exposure gains G of a scan: those of its exposure words, unless the
// raw-data store applies (the stored data must not contain them) or the
// scan is an index scan; then 1.0.
void ScanExposureGains(const TVXActionRecord& action, double gains[3]);

// The restoration gains (of an analysed frame) and stored values of the
// scan's frame, from the preferences block (0.0 where the block has none).
void StoredToneValues(const ScannerPrefsBlock& prefs, const TVXScanParams& params, FrameToneFacts* facts);

// 0; 1 when a tone table cannot be built.
int32_t PrepareFrameTones(const FrameToneFacts& facts, const FrameToneStorage& storage,
                          FrameTones* tones);

}  // namespace tvx::scanlib
