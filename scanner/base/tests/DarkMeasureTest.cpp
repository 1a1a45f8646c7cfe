// The dark measurement at a read's exposure against the simulated scanner:
// the current-dark planes hold the simulator's dark lines as trimmed means,
// smoothed; the window carries the read's percents; a failing step leaves
// the planes alone and reports its device code.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "ByteOrder.h"
#include "Calibration.h"
#include "CalibrationPlanes.h"
#include "DarkMeasure.h"
#include "DeviceCodes.h"
#include "DeviceSetup.h"
#include "ModelOps.h"
#include "ScanWindow.h"
#include "SensorModel.h"
#include "SimCommands.h"
#include "SimulatedDevice.h"
#include "TransferBuffers.h"

namespace tvx::base {
namespace dark_measure_test {
namespace {

namespace sim = tvx::usbscan::sim;
using Bytes = std::vector<uint8_t>;

constexpr uint16_t kSentinel = 0xBEEF;
constexpr uint32_t kColourLineBytes = 5400 * 3 * 2;


// The simulator's dark reference read `pass` as the library must see it:
// per-sample trimmed means over its lines, then the dark-line smoothing.
std::vector<uint16_t> ExpectedDark(bool infrared, uint32_t pass) {
  const film::SensorModel sensor(usbscan::sim::kSensorSeed);
  const int spp = infrared ? 4 : 3;
  const size_t samples = size_t(film::kCcdPixels) * spp;
  const uint32_t lines = usbscan::sim::kCalibrationLines / 3;
  std::vector<uint16_t> all(samples * lines), means(samples), scratch(lines);
  for (uint32_t l = 0; l < lines; ++l)
    sensor.ReferenceLine(false, spp, l, pass, &all[l * samples]);
  TrimmedMeans(all.data(), samples, lines, means.data(), scratch.data());
  EXPECT_TRUE(ProcessDarkLine(means.data(), samples, infrared, ReadCalibrationSwitches().black));
  return means;
}

class MeasureDark : public testing::SimulatedDevice {
 protected:
  void SetUp() override {
    SimulatedDevice::SetUp();
    FillModelOps();
    ASSERT_EQ(AllocChannelBuffers(&testing::HeapHost()), 0);
    FillPlanes(kSentinel);
  }
  void TearDown() override {
    FreeChannelBuffers();
    ClearModelOps();
    SimulatedDevice::TearDown();
  }
  CalibrationPlanes Planes() const {
    return CalibrationPlanes(static_cast<uint16_t*>(ChannelBuffer(0)), kPlanesBytes);
  }
  void FillPlanes(uint16_t value) {
    CalibrationPlanes planes = Planes();
    for (int p = 0; p < kPlaneCount; ++p)
      for (uint32_t i = 0; i < kPlaneSamples; ++i) planes.plane(p)[i] = value;
  }
  bool PlaneIs(int plane, uint16_t value) const {
    const CalibrationPlanes planes = Planes();
    for (uint32_t i = 0; i < kPlaneSamples; ++i)
      if (planes.plane(plane)[i] != value) return false;
    return true;
  }
};

TEST_F(MeasureDark, StoresTheSmoothedDarkOfTheModeAndAsCurrentDark) {
  const film::SensorModel sensor(usbscan::sim::kSensorSeed);
  for (bool infrared : {true, false}) {
    SCOPED_TRACE(infrared ? "infrared" : "normal");
    FillPlanes(kSentinel);
    ASSERT_EQ(CallMeasureDark(0, 1.5, 1.2, 0.0, 0, infrared ? 1 : 0), 1) << LastDeviceCode();
    EXPECT_FALSE(CurrentScanState().calibrating);

    // The last command read the dark reference, twice as long in infrared mode.
    const Bytes read = Recent(0);
    EXPECT_EQ(read[0], 0x28);
    EXPECT_EQ(read[2], 0x66);
    EXPECT_EQ(LoadBE24(&read[6]), (infrared ? 2u : 1u) * 7 * kColourLineBytes);

    const int spp = infrared ? 4 : 3;
    const int modePlane = infrared ? kPlaneIrDark : kPlaneDark;
    const std::vector<uint16_t> expected = ExpectedDark(infrared, sim::Snapshot(0).referenceReads);
    const CalibrationPlanes planes = Planes();
    for (int c = 0; c < spp; ++c) {
      for (uint32_t i = 0; i < kPlaneSamples; ++i) {
        const uint16_t want = expected[size_t(i) * spp + c];
        ASSERT_EQ(planes.plane(kPlaneCurrentDark + c)[i], want) << c << " " << i;
        ASSERT_EQ(planes.plane(modePlane + c)[i], want) << c << " " << i;
      }
    }
    // The simulator's hot column at CCD pixel 487 stands out of the smoothed
    // dark, less the 16 and the black offset of 64.
    EXPECT_NEAR(planes.plane(kPlaneCurrentDark)[487], sensor.dark(0, 487) - 80, 10);
    // The other mode's planes, the gains and (without infrared) plane 19 stay.
    EXPECT_TRUE(PlaneIs(infrared ? kPlaneDark : kPlaneIrDark, kSentinel));
    EXPECT_TRUE(PlaneIs(kPlaneIrGain, kSentinel));
    EXPECT_TRUE(PlaneIs(kPlaneGain, kSentinel));
    EXPECT_EQ(PlaneIs(kPlaneCurrentDark + 3, kSentinel), !infrared);
  }
}

TEST_F(MeasureDark, TheWindowCarriesTheReadsPercents) {
  ASSERT_EQ(CallMeasureDark(0, 1.5, 0.29, 0.0, 0, 1), 1) << LastDeviceCode();
  // No send follows the window: the last data out is its block.
  uint8_t block[sim::kDataOutKept];
  ASSERT_EQ(sim::LastDataOut(0, block), 72u);
  EXPECT_EQ(LoadBE16(block + 10), 5400);
  EXPECT_EQ(LoadBE32(block + 22), 5328u);
  EXPECT_EQ(block[51], 255) << "window byte A";
  EXPECT_EQ(block[58], 100) << "infrared percent";
  EXPECT_EQ(LoadBE16(block + 59), 150);
  EXPECT_EQ(LoadBE16(block + 61), 29);
  EXPECT_EQ(LoadBE16(block + 63), 0xFFFF) << "no factor";
  EXPECT_EQ(block[65], 0x11) << "infrared channel";
  EXPECT_EQ(block[70], 0) << "infrared-on stays off";
}

TEST(ExposurePercent, FromFactors) {
  const struct {
    double factor;
    uint16_t percent;
  } cases[] = {{1.0, 100}, {1.5, 150}, {0.29, 29}, {29 * 0.01, 29}, {0.0, 0xFFFF},
               {0.004, 1}, {700.0, 0xFFFE}, {-1.0, 0xFFFF}};
  for (const auto& c : cases) EXPECT_EQ(ExposurePercent(c.factor), c.percent) << c.factor;
}

// Answers for the commands before a failing one, so that the failure hits
// the step the case names.
sim::RawAnswer Good() {
  sim::RawAnswer a{};
  a.hasStatus = 1;
  return a;
}
sim::RawAnswer ExposureAnswer(const uint8_t block[kExposureBlockLength]) {
  sim::RawAnswer a = Good();
  a.dataLength = kExposureBlockLength;
  std::memcpy(a.data, block, kExposureBlockLength);
  return a;
}

TEST_F(MeasureDark, AFailingStepEndsItWithItsCodeAndLeavesThePlanes) {
  // Once described, the window set-up sends nothing but SET WINDOW.
  ASSERT_EQ(CallMeasureDark(0, 1.0, 1.0, 1.0, 0, 0), 1);
  uint8_t good[kExposureBlockLength];
  ASSERT_EQ(CallReadExposureBlock(0, good), 1);
  uint8_t tooLong[kExposureBlockLength];
  std::memcpy(tooLong, good, sizeof good);
  StoreBE16(tooLong, 5401);
  uint8_t noLines[kExposureBlockLength];
  std::memcpy(noLines, good, sizeof good);
  noLines[3] = 2;

  // Commands in order: TEST UNIT READY (the wait), TEST UNIT READY, SET
  // WINDOW, TEST UNIT READY (the exposure read's wait), READ exposure data,
  // TEST UNIT READY, READ dark reference.
  const struct {
    const char* name;
    std::vector<sim::RawAnswer> before;
    bool senseAfter;
    int32_t code;
  } cases[] = {
      {"ready wait", {}, true, 207},
      {"test unit ready", {Good()}, true, 207},
      {"window", {Good(), Good()}, true, 207},
      {"exposure data", {Good(), Good(), Good(), Good()}, true, 207},
      {"test unit ready after the exposure data",
       {Good(), Good(), Good(), Good(), ExposureAnswer(good)}, true, 207},
      {"dark read", {Good(), Good(), Good(), Good(), ExposureAnswer(good), Good()}, true, 207},
      {"line longer than the planes",
       {Good(), Good(), Good(), Good(), ExposureAnswer(tooLong), Good()}, false, 123},
      {"no colour line", {Good(), Good(), Good(), Good(), ExposureAnswer(noLines), Good()}, false,
       123},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::ClearFaults();
    FillPlanes(kSentinel);
    SetLastDeviceCode(0);
    for (const sim::RawAnswer& a : c.before) ASSERT_TRUE(sim::QueueRawAnswer(a));
    if (c.senseAfter) sim::InjectSense(3, 0x81, 7);
    const uint32_t before = Commands();
    EXPECT_EQ(CallMeasureDark(0, 1.0, 1.0, 1.0, 0, 1), 0);
    EXPECT_EQ(LastDeviceCode(), c.code);
    // The failing command is followed by its REQUEST SENSE and nothing else.
    EXPECT_EQ(Commands() - before, c.before.size() + (c.senseAfter ? 2 : 0));
    EXPECT_FALSE(CurrentScanState().calibrating);
    for (int p = 0; p < kPlaneCount; ++p) EXPECT_TRUE(PlaneIs(p, kSentinel)) << p;
  }
}

TEST_F(MeasureDark, WithoutThePlanesItFailsBeforeAnyCommand) {
  FreeChannelBuffers();
  const uint32_t before = Commands();
  EXPECT_EQ(CallMeasureDark(0, 1.0, 1.0, 1.0, 0, 0), 0);
  EXPECT_EQ(LastDeviceCode(), kCodeNoMemory);
  EXPECT_EQ(Commands(), before);
}

}  // namespace
}  // namespace dark_measure_test
}  // namespace tvx::base
