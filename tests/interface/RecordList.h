// Every record that crosses a library boundary, for the probe and its test.
#pragma once

#include "DVEXLib.h"
#include "MORVLib.h"
#include "TVXBaseLib.h"
#include "TVXIFLib.h"
#include "TVXLib.h"
#include "TVXTypes.h"

// X is applied to each type with nothing between, so it must expand to a complete statement with
// its own semicolon. A record added here is covered by both the probe and the test, but both need
// rebuilding: a DLL built from the older list answers -1 for the new name.
#define TVX_INTERFACE_RECORDS(X) \
  X(TVXScannerInfo)              \
  X(TVXActionRecord)             \
  X(TVXStatusRecord)             \
  X(TVXFocusRecord)              \
  X(TVXFocusRunParams)           \
  X(TVXStateRecord)              \
  X(TVXAbilityTriple)            \
  X(TVXImageAbility)             \
  X(TVXMemoryRequest)            \
  X(TVXHostCallbacks)            \
  X(ToneTableRef)                \
  X(TVXScanParams)               \
  X(TVXImageReadParams)          \
  X(BaseImageAbility)            \
  X(ScannerExtInfo)              \
  X(ButtonDescription)           \
  X(TVXScsiRequest)              \
  X(DVEXInitRecord)              \
  X(DVEXResult)                  \
  X(MORVRect)                    \
  X(MORVImageDesc)               \
  X(MORVSettings)                \
  X(MORVSetupInfo)
