// The device model's operation table, filled when a scanner object of model
// 13 is created and kept for the process. The command layer reaches it only
// through the Call* wrappers, which forward their arguments and return the
// entry's result. An empty entry (entry 6, which nothing calls, or any
// entry before the table is filled) fails without a device code, which
// reports as an unrecognised failure.
#pragma once

#include <cstdint>

namespace tvx::base {

struct ModelConstants {
  int16_t focusLimit;     // focus positions run from -limit to +limit
  int16_t focusWaitMs;    // ready wait before a focus position is sent
  int32_t value2;
  int32_t value3;
  int32_t value4;
};

constexpr int kChannelBuffers = 4;

struct ModelOps {
  void (*channelBufferSizes)(uint32_t sizes[kChannelBuffers]);          // 0
  int (*calibrate)(int index);                                          // 1
  void (*modelConstants)(ModelConstants* out);                          // 2
  int (*setUpWindow)(int index, void* window);                          // 3
  int (*calibrationState)(int index, int type, uint8_t* setupState);    // 4
  // The infrared-mode dark and white references, four 16-bit samples per
  // pixel: 5400 pixels, or the APS holder's 2136 from CCD pixel 552.
  int (*copyReference)(int index, uint16_t* dark, uint16_t* white, int aps);  // 5
  int (*reserved6)(int index);                                          // 6
  // The dark level at the exposure of the coming read; `unused` is passed
  // on but not read.
  int (*measureDark)(int index, double red, double green, double blue, int32_t unused,
                     int infrared);                                     // 7
  int (*readExposureBlock)(int index, uint8_t* block42);                // 8
};

ModelOps& Ops();
// Fills the table for model 13.
void FillModelOps();
void ClearModelOps();

void CallChannelBufferSizes(uint32_t sizes[kChannelBuffers]);
int CallCalibrate(int index);
ModelConstants CallModelConstants();
int CallSetUpWindow(int index, void* window);
int CallCalibrationState(int index, int type, uint8_t* setupState);
int CallCopyReference(int index, uint16_t* dark, uint16_t* white, int aps);
int CallMeasureDark(int index, double red, double green, double blue, int32_t unused,
                   int infrared);
int CallReadExposureBlock(int index, uint8_t* block42);

}  // namespace tvx::base
