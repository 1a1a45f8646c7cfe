// The restoration runs' work files in "<home>\Prefs\MORV\": the whole-frame
// images and statistics images that are too large for memory and are kept
// from one scan of a frame to the next, and the padded work image of a
// processing pass.
//
// Seven process-wide slots, one per kind, carry every transfer: a slot is
// either a mapping of the whole file, seen through one view of at most
// 16 MB that moves along the file as the transfers need it (so no whole
// frame is ever resident), or, when no view can be made, an open file
// handle used with positioned reads and writes. Each transfer holds its slot's lock for
// the positioning and the copy, so the slot's cursor is never shared.
#pragma once

#include <cstdint>
#include <string>

#include "ScanDecisions.h"
#include "ScannerPrefsBlock.h"
#include "TVXLib.h"

namespace tvx::scanlib {

enum WorkFileKind : int32_t {
  kWorkEntire = 0,          // "Entire.raw": the KAP/PYX run's whole frame, 16-bit RGB rows
  kWorkEntireZel = 1,       // "[Pre]EntireZEL.raw": the ZEL run's whole frame, as scanned
  kWorkStatistics = 2,      // "Stat%02d.raw"
  kWorkStatisticsZel = 3,   // "[Pre]StatZEL%02d.raw"
  kWorkPadded = 5,          // "WorkImage.raw": three planes with a 24-pixel margin
  kWorkFileSlots = 7,       // kinds 4 and 6 have no file
};

// Transfer origins: from the start of the file, or from the slot's cursor.
enum WorkFileOrigin : int32_t { kFromStart = 0, kFromCursor = 1 };

// "<home>\Prefs\MORV\" (made when missing): 0, or 1 when it cannot be made.
int32_t WorkFolder(std::string* path);
// The file of a kind for a frame (its low byte) and an action: 0, or 1 for
// a kind without a file or when the folder cannot be made.
int32_t WorkFileName(int32_t frame, int32_t kind, int32_t actionCode, std::string* path);

// All slots empty; any view or handle a run left behind is closed first.
void ResetWorkFileSlots();
// Unmaps every view and closes every handle.
void CloseWorkFileSlots();

// Opens the slot of `kind` for the frame and action, mapped when possible:
// 0 at once when the slot is open already (the first file stays), else 0
// or -1. A non-zero size makes the file that long; 0 opens an existing
// file as it is.
int32_t OpenWorkFile(int32_t frame, int32_t kind, int32_t actionCode, uint64_t size);

// Moves `length` bytes at `offset` from the origin, then leaves the cursor
// after them: 0, or -1 when the transfer fails or would leave the file.
// A slot not yet opened is waited for in steps of 100 ms while the calling
// worker is not asked to stop (a thread that is no worker waits at most 30
// s): -1 then.
int32_t WriteWorkFile(int32_t kind, const void* buffer, uint32_t length, int64_t offset, int32_t origin);
int32_t ReadWorkFile(int32_t kind, void* buffer, uint32_t length, int64_t offset, int32_t origin);
// Hands `length` bytes at `offset` from the start of the file to `use`:
// straight from the mapped view while the slot's lock is held, or read
// first into `staging` (at least `length` bytes) when the slot holds a
// handle or the bytes are many. Waits and results as ReadWorkFile; `use`
// is not called when the transfer fails. A reader that takes only part of
// the bytes (every second pixel of a row) thus copies nothing it does not
// use.
using WorkFileBytesUse = void (*)(const uint8_t* bytes, void* context);
int32_t UseWorkFileBytes(int32_t kind, uint32_t length, int64_t offset, uint8_t* staging, WorkFileBytesUse use,
                         void* context);
// The cursor move alone, without waiting for the slot: 0 or -1.
int32_t SeekWorkFile(int32_t kind, int64_t offset, int32_t origin);

// The slot holds a mapped view (tests and the benchmark ask).
bool WorkFileMapped(int32_t kind);
// A test switch: when on (or when the environment variable
// TVX_WORKFILE_NO_MAPPING is set), OpenWorkFile never maps and every slot
// uses positioned I/O.
void RefuseWorkFileMapping(bool refuse);

bool FileExists(const std::string& path);

// Deletes "WorkImage.raw" when it exists.
void DeleteWorkImage();
// Deletes "Entire.raw" and forgets it in record A; with scope 1 also the
// frame's statistics file, its mark and its analysis block, with any other
// scope those of frames 1 to 6.
void DeleteKapWorkFiles(RestorationStatistics* a, int32_t frame, int32_t scope);
// Deletes the action's ZEL whole-frame image and the StatZEL files of
// frames 1 to 6, forgetting them in record B: 0 or the naming error.
int32_t DeleteZelWorkFiles(RestorationStatistics* b, int32_t actionCode);

// Before a scan with KAP, PYX or ZEL: drops the kept files whose conditions
// no longer hold for the action, and the padded work image. 0 or a naming
// error.
int32_t CheckWorkFiles(ScannerPrefsBlock* prefs, const TVXActionRecord& action, const AreaRecord& frame,
                       bool mirrored);

}  // namespace tvx::scanlib
