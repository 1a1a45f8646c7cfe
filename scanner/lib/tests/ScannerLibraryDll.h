// TVXLib6813.dll loaded by file name and bound by entry-point name, as the
// programs bind it.
#pragma once

#include <windows.h>

#include "ProcAddress.h"
#include "TVXLib.h"

namespace tvx::scanlib::testing {

struct ScannerLibraryDll {
  tvx::Module module;
  PFN_TVXLibInit libInit = nullptr;
  PFN_TVXLibEnd libEnd = nullptr;
  PFN_TVXNewScanner newScanner = nullptr;
  PFN_TVXDeleteScanner deleteScanner = nullptr;
  PFN_TVXGetAvailableScanFunction scanFunctions = nullptr;
  PFN_TVXAction action = nullptr;
  PFN_TVXGetAvailableFilmFormat filmFormats = nullptr;
  PFN_TVXGetImageAbility imageAbility = nullptr;
  PFN_TVXGetState getState = nullptr;
  PFN_TVXGetTotalScanner totalScanner = nullptr;
  PFN_TVXGetScannerInfo scannerInfo = nullptr;

  // Loads "TVXLib6813.dll" by file name (the system's search path) and binds
  // all eleven exports; false when anything is missing.
  bool Load();
};

}  // namespace tvx::scanlib::testing
