// The two processing libraries an opened scanner loads: the infrared
// defect-removal library and the restoration library, each bound by entry
// point name into a table of its own in the scanner's context.
#pragma once

#include <windows.h>

#include "DVEXLib.h"
#include "MORVLib.h"
#include "ModelTables.h"
#include "ProcAddress.h"
#include "TVXTypes.h"

namespace tvx::scanlib {

// The engine made by DVEXNew, then the 17 entry points in binding order,
// then the module they come from.
struct DvexBinding {
  DVEXHandle instance;
  PFN_DVEXLoad load;
  PFN_DVEXUnload unload;
  PFN_DVEXVersion version;
  PFN_DVEXNew create;
  PFN_DVEXDelete destroy;
  PFN_DVEXInit init;
  PFN_DVEXBegin begin;
  PFN_DVEXEnd end;
  PFN_DVEXAbort abort;
  PFN_DVEXProcess process;
  PFN_DVEXComplete complete;
  PFN_DVEXQueueInputBuff queueInput;
  PFN_DVEXQueueOutputBuff queueOutput;
  PFN_DVEXDequeueInputBuff dequeueInput;
  PFN_DVEXDequeueOutputBuff dequeueOutput;
  PFN_DVEXNeedInputBuff needInput;
  PFN_DVEXNeedOutputBuff needOutput;
  tvx::Module module;
};
TVX_ASSERT_SIZE_32(DvexBinding, 76);

// The session made by MORVNew, then the 13 entry points in binding order,
// then the module.
struct MorvBinding {
  MORVHandle instance;
  PFN_MORVLoad load;
  PFN_MORVUnload unload;
  PFN_MORVVersion version;
  PFN_MORVNew create;
  PFN_MORVDelete destroy;
  PFN_MORVInit init;
  PFN_MORVSetStatisticsImageInfo setStatisticsImageInfo;
  PFN_MORVBegin begin;
  PFN_MORVEnd end;
  PFN_MORVAbort abort;
  PFN_MORVProcess process;
  PFN_MORVComplete complete;
  PFN_MORVSetAvailableInputRow setAvailableInputRow;
  tvx::Module module;
};
TVX_ASSERT_SIZE_32(MorvBinding, 60);

// Loads the library by file name (the system's search path), binds every
// entry point, loads it, checks its version and makes the instance. A model
// without the library succeeds at once. On failure whatever was loaded
// stays in the table for Unbind.
bool BindDefectRemoval(const ProcessingLibrary& library, DvexBinding* binding);
bool BindRestoration(const ProcessingLibrary& library, MorvBinding* binding);
// Deletes the instance (and unloads the library's state) when there is one,
// then lets the module go.
void Unbind(DvexBinding* binding);
void Unbind(MorvBinding* binding);

}  // namespace tvx::scanlib
