/*
 * Looks up a scanner's function mask or extended information by index and passes it to the
 * overload that decides.
 */
#include "ScannerQueries.h"

#include "ScannerSlots.h"
#include "TVXBaseLib.h"
#include "TVXLib.h"

namespace tvx::scanlib {

bool DefectRemovalAvailable(int32_t index, const TVXScanParams& params) {
  // Starts at 0, so no function bit is set beforehand.
  int32_t mask = 0;
  TVXGetAvailableScanFunction(index, &mask);
  return DefectRemovalAvailable(params, mask);
}

bool EightBitFinalScan(int32_t index, const TVXActionRecord& action) {
  ScannerExtInfo ext{};
  if (!ContextOf(index) || TVXGetScannerExtInfo(index, &ext) == -1) return false;
  return EightBitFinalScan(ext, action);
}

}  // namespace tvx::scanlib
