/*
 * Fills the table of entry points through which the test fixture calls the library: one load, one
 * lookup per export, and a single verdict at the end.
 */
#include "ScannerLibraryDll.h"

namespace tvx::scanlib::testing {

bool ScannerLibraryDll::Load() {
  if (!module.Load("TVXLib6813.dll")) return false;
  // The pointers bound from this handle are valid only while the library stays loaded.
  const HMODULE m = module.get();
  libInit = ProcAddress<PFN_TVXLibInit>(m, "TVXLibInit");
  libEnd = ProcAddress<PFN_TVXLibEnd>(m, "TVXLibEnd");
  newScanner = ProcAddress<PFN_TVXNewScanner>(m, "TVXNewScanner");
  deleteScanner = ProcAddress<PFN_TVXDeleteScanner>(m, "TVXDeleteScanner");
  scanFunctions = ProcAddress<PFN_TVXGetAvailableScanFunction>(m, "TVXGetAvailableScanFunction");
  action = ProcAddress<PFN_TVXAction>(m, "TVXAction");
  filmFormats = ProcAddress<PFN_TVXGetAvailableFilmFormat>(m, "TVXGetAvailableFilmFormat");
  imageAbility = ProcAddress<PFN_TVXGetImageAbility>(m, "TVXGetImageAbility");
  getState = ProcAddress<PFN_TVXGetState>(m, "TVXGetState");
  totalScanner = ProcAddress<PFN_TVXGetTotalScanner>(m, "TVXGetTotalScanner");
  scannerInfo = ProcAddress<PFN_TVXGetScannerInfo>(m, "TVXGetScannerInfo");
  // Tested after all the lookups, so one null pointer gives false while the others stay set and
  // nothing here unloads the module.
  return libInit && libEnd && newScanner && deleteScanner && scanFunctions && action &&
         filmFormats && imageAbility && getState && totalScanner && scannerInfo;
}

}  // namespace tvx::scanlib::testing
