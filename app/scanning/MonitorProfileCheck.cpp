/*
 * Opens a profile through a table of three function pointers, asks for its device class, closes it
 * and turns the outcome into a scanner result code. CheckIccProfileFileWith holds the logic for
 * whatever table it is given; CheckIccProfileFile passes it the colour library's own. Failures of
 * the open and the class query go through FailureOfReadingCall before MapIccCheckError looks them
 * up.
 */
#include "MonitorProfileCheck.h"

#include "FilmCodes.h"
#include "TQKNOR.h"
#include "TVXTypes.h"

namespace {

struct StatusRow {
  int32_t status;
  int32_t result;
};

constexpr StatusRow kStatusResults[] = {
    {1, TVX_SUCCESS},
    {2, TVX_ERR_MEMORY},
    {3, TVX_ERR_COLOUR_MATCHING},
    {16, TVX_ERR_PROFILE},
    {17, TVX_ERR_PROFILE_NOT_FOUND},
    {18, TVX_ERR_PROFILE_OPEN},
    {19, TVX_ERR_PROFILE_CORRUPT},
    {20, TVX_ERR_PROFILE_INCOMPLETE},
    {21, TVX_ERR_PROFILE_WRONG_DEVICE},
};

constexpr uint32_t kMonitorClass = MakeFourCharCode("mntr");

// Status 1 maps to success, but from the open or the class query it means
// that nothing was read.
int32_t FailureOfReadingCall(int32_t status) { return status == 1 ? TVX_ERR_UNKNOWN : MapIccCheckError(status); }

const IccCheckCalls kColourLibraryCalls = {ZICCInit, ZICCDeviceClass, ZICCEnd};

}  // namespace

const IccCheckCalls& ColourLibraryIccCalls() { return kColourLibraryCalls; }

int32_t MapIccCheckError(int32_t status) {
  for (const StatusRow& row : kStatusResults)
    if (row.status == status) return row.result;
  // A status without a row, such as 4, ends here.
  return TVX_ERR_UNKNOWN;
}

int32_t CheckIccProfileFileWith(const IccCheckCalls& calls, const char* path) {
  int32_t status = calls.open(path);
  if (status != 0) return FailureOfReadingCall(status);
  uint32_t deviceClass = 0;
  status = calls.deviceClass(&deviceClass);
  if (status != 0) {
    // The close's own status is dropped, so the caller gets the class query's failure.
    calls.close();
    return FailureOfReadingCall(status);
  }
  status = calls.close();
  if (status != 0) return MapIccCheckError(status);
  return deviceClass == kMonitorClass ? TVX_SUCCESS : TVX_ERR_NOT_MONITOR_PROFILE;
}

int32_t CheckIccProfileFile(const char* path) { return CheckIccProfileFileWith(ColourLibraryIccCalls(), path); }
