// The program's binding of the scanner library: TVXLib6813.dll loaded by
// file name at start-up, its eleven entry points bound by name, and the
// host callbacks the program hands to TVXNewScanner.
#pragma once

#include <windows.h>

#include <cstddef>

#include "TVXLib.h"

// The entry points, filled once by LoadScannerLibrary. The calls the
// program relies on are those of the library's interface (TVXLib.h).
struct ScannerLibraryCalls {
  PFN_TVXLibInit libInit;
  PFN_TVXLibEnd libEnd;
  PFN_TVXNewScanner newScanner;
  PFN_TVXDeleteScanner deleteScanner;
  PFN_TVXGetAvailableScanFunction getAvailableScanFunction;
  PFN_TVXAction action;
  PFN_TVXGetTotalScanner getTotalScanner;
  PFN_TVXGetScannerInfo getScannerInfo;
  PFN_TVXGetAvailableFilmFormat getAvailableFilmFormat;  // required, never called
  PFN_TVXGetImageAbility getImageAbility;
  PFN_TVXGetState getState;
};

// Loads "TVXLib6813.dll" through the standard search (bare file name),
// binds the eleven names and calls TVXLibInit. 1 when all of that worked.
// A missing file shows string 9007, a missing entry point string 9006 (the
// library then stays loaded until UnloadScannerLibrary); a refused
// TVXLibInit sets the library-busy flag and shows nothing.
int LoadScannerLibrary();
// TVXLibEnd when it was bound (also after a refused TVXLibInit), then the
// library freed. Returns 1.
int UnloadScannerLibrary();
// The bound entry points; valid between a successful LoadScannerLibrary and
// UnloadScannerLibrary.
const ScannerLibraryCalls& ScannerLibrary();

// Set when TVXLibInit refused: another process holds the scanner library.
// Start-up clears it before binding.
bool IsScannerLibraryBusy();
void ClearScannerLibraryBusy();

// The allocate, free and module-handle callbacks handed to TVXNewScanner.
// Allocation never throws: a block that cannot be had leaves a null block,
// handle word 0 and the answer -1.
const TVXHostCallbacks& ProgramHostCallbacks();
// Tests put an allocation function of their own in place of the program's
// heap (null puts the heap back); it may throw as the heap does.
void SetHostAllocationForTesting(void* (*allocate)(size_t bytes), void (*release)(void* block));
