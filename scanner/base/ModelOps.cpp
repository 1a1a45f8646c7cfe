/*
 * Routes model-specific scanner work through one process-wide table of function pointers, so
 * callers need not name the model 13 routines. FillModelOps installs those routines and
 * ClearModelOps empties the table again. The Call functions test their entry first and, when it is
 * null, give zero or zeroed data instead of jumping through it. Fill the table before relying on
 * any result.
 */
#include "ModelOps.h"

#include <cstring>

#include "Calibration.h"
#include "DarkMeasure.h"
#include "DeviceSetup.h"
#include "ScanWindow.h"

namespace tvx::base {
namespace {

ModelOps g_ops = {};

// Calibration channel buffers of model 13: red (the largest, it also holds
// the white lines), green, blue, infrared.
void Model13ChannelBufferSizes(uint32_t sizes[kChannelBuffers]) {
  static const uint32_t kSizes[kChannelBuffers] = {216000, 43200, 43200, 32400};
  std::memcpy(sizes, kSizes, sizeof kSizes);
}

int Model13SetUpWindow(int index, void* window) {
  // The cast is unchecked, so the pointer must really address a ScanWindow; null yields 0 without
  // reaching SetUpWindow.
  return window ? SetUpWindow(index, *static_cast<const ScanWindow*>(window), nullptr) : 0;
}

void Model13Constants(ModelConstants* out) { *out = ModelConstants{190, 3000, 95, 1, 0}; }

}  // namespace

ModelOps& Ops() { return g_ops; }

void FillModelOps() {
  // Starting from an empty table leaves any entry not assigned below null, which its Call function
  // answers with zero.
  g_ops = ModelOps{};
  g_ops.channelBufferSizes = Model13ChannelBufferSizes;
  g_ops.calibrate = Model13Calibrate;
  g_ops.modelConstants = Model13Constants;
  g_ops.setUpWindow = Model13SetUpWindow;
  g_ops.calibrationState = Model13CalibrationState;
  g_ops.copyReference = Model13CopyReference;
  g_ops.measureDark = Model13MeasureDark;
  g_ops.readExposureBlock = Model13ReadExposureBlock;
}

void ClearModelOps() { g_ops = ModelOps{}; }

void CallChannelBufferSizes(uint32_t sizes[kChannelBuffers]) {
  // The array must hold kChannelBuffers entries; with no routine installed, all of them are set to
  // 0.
  if (g_ops.channelBufferSizes) g_ops.channelBufferSizes(sizes);
  else std::memset(sizes, 0, sizeof(uint32_t) * kChannelBuffers);
}

// A 0 can come from the routine itself or from an empty entry; the caller cannot tell which.
int CallCalibrate(int index) { return g_ops.calibrate ? g_ops.calibrate(index) : 0; }

ModelConstants CallModelConstants() {
  // Zeroed first, so an empty table returns defined values.
  ModelConstants c{};
  if (g_ops.modelConstants) g_ops.modelConstants(&c);
  return c;
}

int CallSetUpWindow(int index, void* window) {
  return g_ops.setUpWindow ? g_ops.setUpWindow(index, window) : 0;
}

int CallCalibrationState(int index, int type, uint8_t* setupState) {
  return g_ops.calibrationState ? g_ops.calibrationState(index, type, setupState) : 0;
}

int CallCopyReference(int index, uint16_t* dark, uint16_t* white, int aps) {
  return g_ops.copyReference ? g_ops.copyReference(index, dark, white, aps) : 0;
}

int CallMeasureDark(int index, double red, double green, double blue, int32_t unused,
                    int infrared) {
  return g_ops.measureDark ? g_ops.measureDark(index, red, green, blue, unused, infrared) : 0;
}

int CallReadExposureBlock(int index, uint8_t* block42) {
  return g_ops.readExposureBlock ? g_ops.readExposureBlock(index, block42) : 0;
}

}  // namespace tvx::base
