#include "DarkMeasure.h"

#include <vector>

#include "Calibration.h"
#include "CalibrationPlanes.h"
#include "CommandLayer.h"
#include "DeviceCodes.h"
#include "DeviceSetup.h"
#include "ScanWindow.h"
#include "TransferBuffers.h"

namespace tvx::base {
namespace {

// SetUpWindow with the calibrating flag held, so that no correction tables
// or focus go with the window; the flag is cleared on every exit.
int SetUpCalibratingWindow(int index, const ScanWindow& w, const double factors[3]) {
  ScanState& s = CurrentScanState();
  s.calibrating = true;
  const int result = SetUpWindow(index, w, factors);
  s.calibrating = false;
  return result;
}

}  // namespace

int Model13MeasureDark(int index, double red, double green, double blue, int32_t,
                       int infrared) {
  const bool ir = infrared != 0;
  CalibrationPlanes planes(static_cast<uint16_t*>(ChannelBuffer(0)), kPlanesBytes);
  if (!planes.valid()) {
    SetLastDeviceCode(kCodeNoMemory);
    return 0;
  }
  if (!WaitUntilReady(index, kReferenceReadyWaitMs)) return 0;

  const double factors[3] = {red, green, blue};
  ScanWindow w = CalibrationWindow(ir);
  for (int c = 0; c < 3; ++c) w.percent[c] = ExposurePercent(factors[c]);
  w.image = 1;
  w.infraredOn = 0;
  if (!TestUnitReady(index)) return 0;
  // A dark read through a window the device refused would be measured at
  // another exposure: the failure ends the measurement.
  if (!SetUpCalibratingWindow(index, w, factors)) return 0;

  if (!ReadExposureData(index) || !TestUnitReady(index)) return 0;
  ReferenceLineFormat format;
  if (!CurrentReferenceLineFormat(&format)) return 0;
  std::vector<uint16_t> dark;
  if (!CaptureReference(index, kTypeDarkReference, ir, format, &dark)) return 0;
  if (!ProcessDarkLine(dark.data(), dark.size(), ir, ReadCalibrationSwitches().black)) {
    SetLastDeviceCode(kCodeNoMemory);
    return 0;
  }
  StoreMeasuredDark(planes, dark.data(), format.pixels, ir);
  return 1;
}

}  // namespace tvx::base
