// The base library DLL bound by name, as the scanner library and the
// push-button poller bind it.
#pragma once

#include <windows.h>

#include "TVXBaseLib.h"

namespace tvx::base::testing {

// The device lock lives in the DLL's shared section, which the system shares
// among all processes that map the same file. So that other test runs using
// the library (in parallel) cannot hold the lock under these tests, each test
// process loads a private copy, and hands its path to its child process.
const char* PrivateLibraryPath();

struct BaseLibraryDll {
  HMODULE module = nullptr;
  PFN_TVXBaseLibInit libInit = nullptr;
  PFN_TVXBaseLibEnd libEnd = nullptr;
  PFN_TVXBaseNewScanner newScanner = nullptr;
  PFN_TVXBaseDeleteScanner deleteScanner = nullptr;
  PFN_TVXBaseAction action = nullptr;
  PFN_TVXBaseGetAvailableFilmFormat filmFormats = nullptr;
  PFN_TVXBaseGetImageAbility imageAbility = nullptr;
  PFN_TVXBaseGetState getState = nullptr;
  PFN_TVXBaseGetTotalScanner totalScanner = nullptr;
  PFN_TVXBaseGetScannerInfo scannerInfo = nullptr;
  PFN_TVXGetScannerExtInfo extInfo = nullptr;
  PFN_TVXInitialButton initialButton = nullptr;
  PFN_TVXReadPushButton readPushButton = nullptr;
  PFN_TVXCheckPushButton checkPushButton = nullptr;
  PFN_TVXResetPushButton resetPushButton = nullptr;

  // Loads the DLL (by default this process's private copy) and binds every
  // export; false when anything is missing.
  bool Load(const char* path = nullptr);
  ~BaseLibraryDll();
};

}  // namespace tvx::base::testing
