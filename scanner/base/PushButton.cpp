// The push-button functions that an outside poller calls, in its own process.
// They never wait for a scanning program: while one holds the device they
// answer at once that there is no device or no press.
#include <cstring>

#include "CommandLayer.h"
#include "LibraryState.h"
#include "SharedDeviceLock.h"
#include "TVXBaseLib.h"
#include "TransportBinding.h"

namespace tvx::base {
namespace {

constexpr uint8_t kPressPending = 0x01;

void NoPress(uint8_t report[2]) {
  report[0] = 0;
  report[1] = 0;
}

}  // namespace

bool SearchButtonDevice() {
  LibraryState& lib = Library();
  lib.buttonDevice = kNoButtonDevice;
  const uint16_t count = uint16_t(ApiTotalScanner());
  for (uint16_t i = 0; i < count; ++i) {
    TVXScannerInfo info;
    if (ApiScannerInfo(i, &info) == 0 && info.modelCode == TVX_MODEL_CODE_PTZ8) {
      lib.buttonDevice = i;
      return true;
    }
  }
  return false;
}

int ReadButton(int index, uint8_t report[2]) {
  if (ScanRunning()) {
    report[0] = 0;
    return 1;
  }
  NoPress(report);
  if (!WaitUntilReady(index, kReadyLimitMs)) return 0;
  uint8_t state[8] = {};
  if (!Read10(index, kTypeButton, sizeof state, state)) return 0;
  if (state[0] & kPressPending) {
    // Other values with the pending bit are acknowledged but not reported.
    if (state[0] == kPressPending) {
      report[0] = 0x80;
      report[1] = 1;
    }
    const uint8_t ack[8] = {1};
    if (!Send10(index, kTypeButton, 0, sizeof ack, ack)) return 0;
  }
  return 1;
}

}  // namespace tvx::base

using namespace tvx::base;

extern "C" {

int32_t TVX_STDCALL TVXInitialButton(ButtonDescription* description) {
  ButtonDescription found{3, 1, 0};
  ButtonDescription none{0, 0, 0};
  SharedDeviceLock& lock = DeviceLock();
  if (!PollerTryAcquire(lock)) {
    if (description) *description = none;
    return 1;
  }
  const bool ok = SearchButtonDevice();
  if (description) *description = ok ? found : none;
  PollerRelease(lock);
  return 1;
}

int32_t TVX_STDCALL TVXReadPushButton(uint8_t* report) {
  uint8_t scratch[TVX_BUTTON_REPORT_SIZE];
  if (!report) report = scratch;
  SharedDeviceLock& lock = DeviceLock();
  if (!PollerTryAcquire(lock)) {
    NoPress(report);
    return 1;
  }
  LibraryState& lib = Library();
  if (lib.buttonDevice == kNoButtonDevice) {
    // The scanner may have been plugged in again: restart the transport,
    // which enumerates anew, and search.
    int32_t restarted = -1;
    if (Api().bound()) {
      Api().libEnd();
      restarted = Api().libInit();
    }
    if (restarted == 0) SearchButtonDevice();
    if (lib.buttonDevice == kNoButtonDevice) {
      NoPress(report);
      PollerRelease(lock);
      return restarted == 0 ? 1 : -1;
    }
  }
  const int result = ReadButton(lib.buttonDevice, report);
  if (!result) {
    lib.buttonDevice = kNoButtonDevice;
    NoPress(report);
  }
  PollerRelease(lock);
  return result;
}

int32_t TVX_STDCALL TVXCheckPushButton(int16_t* value) {
  if (value) *value = 1;
  return 1;
}

int32_t TVX_STDCALL TVXResetPushButton(void) { return 1; }

}  // extern "C"
