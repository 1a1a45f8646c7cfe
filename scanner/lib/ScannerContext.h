// The context of one opened scanner, in memory the program's allocator
// provides: the program's callbacks, the preferences block, the scanner's
// model and last device state, the running action, and the bound
// processing libraries. It never moves while the scanner is open, so
// pointers into it stay valid.
#pragma once

#include "ProcessingLibraries.h"
#include "ScannerPrefsBlock.h"
#include "TVXTypes.h"

namespace tvx::scanlib {

struct TVXScannerContext {
  TVXHostCallbacks host;           // copied from the program's record
  TVXMemoryRequest request;        // the context's own block, to release it
  ScannerPrefsBlock prefs;
  int32_t modelCode;               // first field of the scanner information
  // The state read by the last action; its frame count is the total of
  // index scans and of the set-up progress.
  TVXStateRecord lastState;
  const TVXActionRecord* action;   // of the running (or last) action
  DvexBinding dvex;
  MorvBinding morv;
};
TVX_ASSERT_SIZE_32(TVXScannerContext, 21328);
TVX_ASSERT_OFFSET_32(TVXScannerContext, request, 12);
TVX_ASSERT_OFFSET_32(TVXScannerContext, prefs, 24);
TVX_ASSERT_OFFSET_32(TVXScannerContext, modelCode, 21168);
TVX_ASSERT_OFFSET_32(TVXScannerContext, lastState, 21172);
TVX_ASSERT_OFFSET_32(TVXScannerContext, action, 21188);
TVX_ASSERT_OFFSET_32(TVXScannerContext, dvex, 21192);
TVX_ASSERT_OFFSET_32(TVXScannerContext, morv, 21268);

}  // namespace tvx::scanlib
