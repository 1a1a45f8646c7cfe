// The process-wide device state that the open step, the calibration and the
// window set-up share, and the device reads they are built from: the
// exposure data block, the device parameters and the mode byte.
#pragma once

#include <cstdint>

namespace tvx::base {

constexpr int kExposureBlockLength = 42;
constexpr int kExposureBlockKept = 32;
constexpr int kDeviceParametersLength = 128;

struct ExposureData {
  uint16_t samplesPerLine;       // bytes 0-1
  uint8_t bytesPerSample;        // byte 2
  uint8_t calibrationLines;      // byte 3
  uint8_t deviceCondition;       // byte 4: the device's calibration condition
  uint8_t flags;                 // byte 5
  uint16_t values[6];            // bytes 9-20, host order
  uint16_t saturationTime[4];    // bytes 21-28 (least significant byte first)
  uint16_t maxExposureTime;      // bytes 29-30
  uint8_t raw[kExposureBlockKept];
};

struct DeviceSetupState {
  uint8_t calibrationState = 0;       // 0 to 4, shared with the calibration
  bool loadStoredCalibration = true;  // the stored calibration is still to be loaded
  uint16_t ccdFactor = 1;             // of the scan state
  uint8_t x5400 = 0;
  ExposureData exposure = {};         // the last exposure data read
};
DeviceSetupState& DeviceSetup();

// ResetDeviceState of the open step: the calibration starts over, the stored
// calibration is loaded again, the device counts as opened.
void ResetDeviceState();

// WaitUntilReady, READ(10) 0x60 (through the model's table) and decoding.
int ReadExposureData(int index);
// Decodes a 42-byte exposure data block.
ExposureData DecodeExposureBlock(const uint8_t* block);
int ReadDeviceParameters(int index, uint8_t block[kDeviceParametersLength]);
// SEND(10) 0x92: the value (at most 3) and seven zeros.
int SendModeByte(int index, uint8_t value);

// Model 13's CalibrationState (entry 4): type 1 copies the byte (0 to 3)
// into the calibration state; type 2 derives it from the device's condition
// and, while the stored calibration is still to be loaded, loads the
// calibration files into the planes, reporting 3 (calibration needed) when
// any of them is missing or short. Returns 1, or 0 when the exposure data
// cannot be read or the type is unknown.
int Model13CalibrationState(int index, int type, uint8_t* setupState);
// Entry 8: the 42-byte READ(10) of the exposure data block.
int Model13ReadExposureBlock(int index, uint8_t* block42);

// The first calibration when the set-up state is 1.
int CheckUnitAndCalibrate(int index);

}  // namespace tvx::base
