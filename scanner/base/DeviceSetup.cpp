/*
 * Holds the device state shared by opening, calibration and window set-up, and fills it from
 * device reads. ReadExposureData fetches and decodes the exposure block, from which
 * Model13CalibrationState derives the calibration state. CheckUnitAndCalibrate then acts on that
 * state, so the state should be set before it is called.
 */
#include "DeviceSetup.h"

#include <cstring>

#include "ByteOrder.h"
#include "Calibration.h"
#include "CommandLayer.h"
#include "DeviceDescription.h"
#include "ModelOps.h"
#include "Ticks.h"
#include "TransferBuffers.h"
#include "TransportBinding.h"

namespace tvx::base {
namespace {

constexpr int kCalibrationSpinMs = 1000;
// Exposure data byte 4 of a device that was never set up.
constexpr uint8_t kConditionNotSetUp = 1;
// The set-up state that asks for a calibration run.
constexpr uint8_t kStateCalibrationNeeded = 3;

}  // namespace

DeviceSetupState& DeviceSetup() {
  static DeviceSetupState state;
  return state;
}

void ResetDeviceState() {
  DeviceSetupState& s = DeviceSetup();
  s.calibrationState = 0;
  s.loadStoredCalibration = true;
  s.ccdFactor = 1;
  s.x5400 = 0;
  Transfer().irTwoBufferMode = false;
  // From here on WaitUntilReady uses its plain limits instead of the thirtyfold ones.
  SetDeviceOpened();
}

// The block mixes byte orders: the words at 0 and 9 to 20 have the high byte first, those at 21 to
// 30 the low byte first. Thus 0x0F 0xA0 is 4000 at byte 0, while byte 21 needs 0xA0 0x0F.
ExposureData DecodeExposureBlock(const uint8_t* b) {
  ExposureData e{};
  std::memcpy(e.raw, b, kExposureBlockKept);
  e.samplesPerLine = LoadBE16(b);
  e.bytesPerSample = b[2];
  e.calibrationLines = b[3];
  e.deviceCondition = b[4];
  e.flags = b[5];
  for (int i = 0; i < 6; ++i) e.values[i] = LoadBE16(b + 9 + 2 * i);
  for (int i = 0; i < 4; ++i) e.saturationTime[i] = LoadLE16(b + 21 + 2 * i);
  e.maxExposureTime = LoadLE16(b + 29);
  return e;
}

int Model13ReadExposureBlock(int index, uint8_t* block42) {
  return Read10(index, kTypeExposure, kExposureBlockLength, block42);
}

int ReadExposureData(int index) {
  if (!WaitUntilReady(index, kReadyLimitMs)) return 0;
  // Read into a local block, so a failed read leaves the previous exposure data in place.
  uint8_t block[kExposureBlockLength] = {};
  if (!CallReadExposureBlock(index, block)) return 0;
  DeviceSetup().exposure = DecodeExposureBlock(block);
  return 1;
}

int ReadDeviceParameters(int index, uint8_t block[kDeviceParametersLength]) {
  std::memset(block, 0, kDeviceParametersLength);
  return Read10(index, kTypeDeviceParameters, kDeviceParametersLength, block);
}

int SendModeByte(int index, uint8_t value) {
  const uint8_t data[8] = {uint8_t(value > 3 ? 3 : value)};
  return Send10(index, kTypeModeByte, 0, sizeof data, data);
}

int Model13CalibrationState(int index, int type, uint8_t* setupState) {
  DeviceSetupState& s = DeviceSetup();
  if (type == 1) {
    if (*setupState > 3) return 0;
    s.calibrationState = *setupState;
    return 1;
  }
  if (type != 2) return 0;
  if (!ReadExposureData(index)) return 0;
  const uint8_t condition = s.exposure.deviceCondition;
  const uint8_t state = CalibrationStateFromDevice(condition);
  // A device that is not yet set up gets its first calibration: nothing
  // stored is loaded for it.
  if (condition == kConditionNotSetUp) s.loadStoredCalibration = false;
  *setupState = state;
  s.calibrationState = state;
  if (s.loadStoredCalibration) {
    // Calibration files that cannot all be loaded ask for a calibration.
    if (LoadStoredCalibration()) s.loadStoredCalibration = false;
    else *setupState = kStateCalibrationNeeded;
  }
  return 1;
}

int CheckUnitAndCalibrate(int index) {
  if (!TestUnitReady(index)) return 0;
  DeviceSetupState& s = DeviceSetup();
  // States 2 and above need no run; 0 and 1 go on to calibrate.
  if (s.calibrationState > 1) return 1;
  Description().descriptionValid = false;
  TVXScannerInfo info;
  CommandScannerInfo(index, &info);
  if (!SendModeByte(index, 0) || !TestUnitReady(index)) return 0;
  WaitMs(int(SettleMs(kCalibrationSpinMs)));
  if (!CallCalibrate(index)) return 0;
  // Set only after a successful calibration, so a failed one is repeated on the next call. Setting
  // it before positioning means that a positioning failure does not cause another calibration.
  s.calibrationState = 2;
  return WaitAndPosition(index);
}

}  // namespace tvx::base
