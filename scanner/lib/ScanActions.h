// The image actions of TVXAction: final scan (0x2000), prescan (0x2001)
// and index scan (0x2002), and the frame scan sequence they share: wait for
// an idle scanner, check holder and options, plan the work buffers, settle
// the focus, move the film, then replay the stored raw data or read and
// deliver the frame through the scan pipeline. Each keeps the frame's
// remembered data in the preferences block up to date.
#pragma once

#include <cstdint>

#include "ScannerContext.h"

namespace tvx::scanlib {

int32_t FinalScan(int32_t index, TVXScannerContext& context, const TVXActionRecord& action);
int32_t Prescan(int32_t index, TVXScannerContext& context, const TVXActionRecord& action);
int32_t IndexScan(int32_t index, TVXScannerContext& context, const TVXActionRecord& action);

// What a frame sequence did besides its result.
struct SequenceOutcome {
  bool device = false;        // it scanned (or would have) rather than replay
  bool newRawData = false;    // the frame's raw data were read for the store anew
  int32_t holderState = 0;
};
int32_t FrameSequence(int32_t index, const TVXActionRecord& action, SequenceOutcome* outcome);

}  // namespace tvx::scanlib
