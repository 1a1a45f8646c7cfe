#include "SimulatedDevice.h"

#include <windows.h>

#include <cstdlib>
#include <vector>

#include "CommandLayer.h"
#include "DeviceCodes.h"
#include "DeviceDescription.h"
#include "ModelOps.h"
#include "TVXBaseLib.h"

namespace tvx::base::testing {

void UseSimulatedDevices(const char* devices) {
  SetEnvironmentVariableA("QS_SIMULATED_SCANNER", "1");
  SetEnvironmentVariableA("QS_SIMULATED_DEVICES", devices);
  // The firmware check at the first information query would look for an
  // image to download; tests that want it switch downloads on.
  SetEnvironmentVariableA("QS_SIMULATED_DOWNLOAD", "0");
  sim::Reset();
}

namespace {

int32_t TVX_CDECL HeapAllocate(TVXMemoryRequest* r) {
  r->block = std::calloc(1, r->size);
  r->hostWord = 0;
  return r->block ? 0 : -1;
}
void TVX_CDECL HeapRelease(TVXMemoryRequest* r) { std::free(r->block); }
void* TVX_CDECL NoModule() { return nullptr; }

}  // namespace

const TVXHostCallbacks& HeapHost() {
  static const TVXHostCallbacks host{HeapAllocate, HeapRelease, NoModule};
  return host;
}

void SimulatedDevice::SetUp() {
  UseSimulatedDevices("ptz8");
  ResetCommandLayer();
  ClearModelOps();
  // The description of an earlier test's scanner goes, as in a new process:
  // its device flags would otherwise carry over into this test's reads.
  Description() = DescriptionState{};
  ASSERT_EQ(TVXBaseLibInit(TVX_BASE_CALLER_SCANNING_PROGRAM), 0);
  ASSERT_EQ(TVXBaseGetTotalScanner(), 1);
  // Opened, so that ready waits keep their own limits.
  SetDeviceOpened();
}

void SimulatedDevice::TearDown() {
  TVXBaseLibEnd();
  ResetCommandLayer();
  sim::Reset();
}

std::vector<uint8_t> SimulatedDevice::Recent(int back) const {
  std::vector<uint8_t> block(10);
  sim::RecentCommand(0, back, block.data());
  return block;
}

}  // namespace tvx::base::testing
