// The calibration run against the simulated scanner: the planes hold the
// sensor pattern the device's references show, and the four files hold the
// planes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ByteOrder.h"
#include "Calibration.h"
#include "CalibrationPlanes.h"
#include "DeviceCodes.h"
#include "ModelOps.h"
#include "ScanWindow.h"
#include "SensorModel.h"
#include "SimCommands.h"
#include "SimulatedDevice.h"
#include "StateFile.h"
#include "TransferBuffers.h"

namespace tvx::base {
namespace {

struct HeapHost {
  static int32_t TVX_CDECL Allocate(TVXMemoryRequest* r) {
    r->block = std::malloc(r->size);
    r->hostWord = 0;
    return r->block ? 0 : -1;
  }
  static void TVX_CDECL Release(TVXMemoryRequest* r) { std::free(r->block); }
  static void* TVX_CDECL Module() { return nullptr; }
};

std::vector<uint8_t> FileBytes(const char* name) {
  char prefs[260], path[400];
  if (!PrefsFolder(prefs, sizeof prefs, "Calibration")) return {};
  std::snprintf(path, sizeof path, "%s\\Calibration\\%s", prefs, name);
  std::vector<uint8_t> bytes;
  if (FILE* f = std::fopen(path, "rb")) {
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(uint8_t(c));
    std::fclose(f);
  }
  return bytes;
}

class Calibration : public testing::SimulatedDevice {
 protected:
  void SetUp() override {
    SimulatedDevice::SetUp();
    FillModelOps();
    const TVXHostCallbacks host{HeapHost::Allocate, HeapHost::Release, HeapHost::Module};
    ASSERT_EQ(AllocChannelBuffers(&host), 0);
  }
  void TearDown() override {
    FreeChannelBuffers();
    ClearModelOps();
    SimulatedDevice::TearDown();
  }
};

TEST_F(Calibration, PlanesAndFilesHoldTheSensorPattern) {
  ASSERT_EQ(CallCalibrate(0), 1) << LastDeviceCode();
  EXPECT_FALSE(CurrentScanState().calibrating);
  const film::SensorModel sensor(usbscan::sim::kSensorSeed);
  CalibrationPlanes planes(static_cast<uint16_t*>(ChannelBuffer(0)), kPlanesBytes);

  struct Case { uint32_t pixel; int channel; };
  for (Case c : {Case{10, 0}, Case{2700, 1}, Case{5000, 2}, Case{4000, 3}}) {
    SCOPED_TRACE(c.pixel);
    // Gains: 64,000 × 16,384 / (white − dark), i.e. the white level maps to 64,000.
    const double expected = 64000.0 * 16384.0 / sensor.white(c.channel, c.pixel);
    EXPECT_NEAR(planes.plane(kPlaneIrGain + c.channel)[c.pixel], expected, expected * 0.01);
    if (c.channel < 3) {
      EXPECT_NEAR(planes.plane(kPlaneGain + c.channel)[c.pixel], expected, expected * 0.01);
    }
  }
  // The hot column at CCD pixel 487 stands out of the smoothed dark, less
  // the 16 and the black offset of 64.
  EXPECT_NEAR(planes.plane(kPlaneDark)[487], sensor.dark(0, 487) - 80, 10);
  EXPECT_NEAR(planes.plane(kPlaneIrDark)[487], sensor.dark(0, 487) - 80, 10);

  // Each file holds four planes, least significant byte first.
  for (const CalibrationFileSpec& spec : kCalibrationFiles) {
    SCOPED_TRACE(spec.name);
    const std::vector<uint8_t> bytes = FileBytes(spec.name);
    ASSERT_EQ(bytes.size(), kCalibrationFileBytes);
    EXPECT_EQ(bytes, EncodeCalibrationFile(planes, spec.firstPlane));
  }
}

TEST_F(Calibration, FailsWithoutThePlanesAndClearsTheCalibratingFlag) {
  FreeChannelBuffers();
  EXPECT_EQ(CallCalibrate(0), 0);
  EXPECT_EQ(LastDeviceCode(), kCodeOutOfMemory);
  EXPECT_FALSE(CurrentScanState().calibrating);
}

}  // namespace
}  // namespace tvx::base
