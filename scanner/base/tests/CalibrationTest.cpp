// Calibration against the simulated scanner: the run's planes, files and
// text dumps from the simulator's references; the stored calibration loaded
// when a scanner is opened; the reference copy; and the correction tables
// as they leave for the device.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ByteOrder.h"
#include "Calibration.h"
#include "CalibrationPlanes.h"
#include "CommandLayer.h"
#include "DataFolder.h"
#include "DeviceCodes.h"
#include "DeviceSetup.h"
#include "ModelOps.h"
#include "ScanWindow.h"
#include "SensorModel.h"
#include "SimCommands.h"
#include "SimulatedDevice.h"
#include "StateFile.h"
#include "TransferBuffers.h"
#include "TransportBinding.h"

namespace tvx::base {
namespace {

namespace sim = tvx::usbscan::sim;
using Bytes = std::vector<uint8_t>;
using testing::DataFolder;
using testing::kDumpNames;
using testing::ReadBytes;
using testing::WriteBytes;


constexpr uint16_t kSentinel = 0xBEEF;

// Planes with every sample its own recognisable value.
void Pattern(CalibrationPlanes& planes) {
  for (int p = 0; p < kPlaneCount; ++p)
    for (uint32_t i = 0; i < kPlaneSamples; ++i) planes.plane(p)[i] = uint16_t(p * 1000 + i % 1000);
}

void Fill(CalibrationPlanes& planes, uint16_t value) {
  for (int p = 0; p < kPlaneCount; ++p)
    for (uint32_t i = 0; i < kPlaneSamples; ++i) planes.plane(p)[i] = value;
}

bool SamePlane(const CalibrationPlanes& a, const CalibrationPlanes& b, int plane) {
  return std::equal(a.plane(plane), a.plane(plane) + kPlaneSamples, b.plane(plane));
}

bool PlaneIs(const CalibrationPlanes& a, int plane, uint16_t value) {
  return std::all_of(a.plane(plane), a.plane(plane) + kPlaneSamples,
                     [value](uint16_t v) { return v == value; });
}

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
    ASSERT_EQ(AllocChannelBuffers(&testing::HeapHost()), 0);
  }
  void TearDown() override {
    FreeChannelBuffers();
    ClearModelOps();
    SimulatedDevice::TearDown();
  }
  // Nothing a test writes lands in the working folder.
  DataFolder data_;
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

// The exposure data's line description sizes every buffer of the run: a
// line longer than the planes, or no whole colour line, fails the run with
// a device code before anything is read or stored.
TEST_F(Calibration, ALineDescriptionThePlanesCannotHoldFailsTheRun) {
  ASSERT_EQ(CallCalibrate(0), 1) << LastDeviceCode();  // the description is read once
  uint8_t good[kExposureBlockLength];
  ASSERT_EQ(CallReadExposureBlock(0, good), 1);
  CalibrationPlanes planes(static_cast<uint16_t*>(ChannelBuffer(0)), kPlanesBytes);
  const std::vector<uint16_t> before(planes.plane(0), planes.plane(0) + kPlanesBytes / 2);
  const struct {
    uint16_t pixels;
    uint8_t bytesPerSample, lines;
  } cases[] = {{5401, 2, 21}, {0, 2, 21}, {5400, 3, 21}, {5400, 2, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pixels);
    SetLastDeviceCode(0);
    sim::RawAnswer ok{};
    ok.hasStatus = 1;
    sim::RawAnswer exposure = ok;
    exposure.dataLength = kExposureBlockLength;
    std::memcpy(exposure.data, good, kExposureBlockLength);
    StoreBE16(exposure.data, c.pixels);
    exposure.data[2] = c.bytesPerSample;
    exposure.data[3] = c.lines;
    // TEST UNIT READY, SET WINDOW, TEST UNIT READY, the exposure read's
    // ready wait, then the exposure data.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(sim::QueueRawAnswer(ok));
    ASSERT_TRUE(sim::QueueRawAnswer(exposure));
    const uint32_t commands = Commands();
    EXPECT_EQ(CallCalibrate(0), 0);
    EXPECT_EQ(LastDeviceCode(), 123);
    EXPECT_EQ(Commands() - commands, 5u);
    EXPECT_FALSE(CurrentScanState().calibrating);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), planes.plane(0)));
  }
}

TEST_F(Calibration, CopyReferenceHandsOutTheInfraredModeDarkAndGains) {
  CalibrationPlanes planes(static_cast<uint16_t*>(ChannelBuffer(0)), kPlanesBytes);
  Pattern(planes);
  const struct {
    int aps;
    uint32_t start, count;
  } cases[] = {{0, 0, 5400}, {1, 552, 2136}, {2, 0, 5400}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.aps);
    std::vector<uint16_t> dark(4 * 5400, 0xAAAA), white(4 * 5400, 0xAAAA);
    ASSERT_EQ(CallCopyReference(0, dark.data(), white.data(), c.aps), 1);
    for (uint32_t i = 0; i < c.count; ++i) {
      for (int ch = 0; ch < 4; ++ch) {
        const uint32_t ccd = (c.start + i) % 1000;
        ASSERT_EQ(dark[i * 4 + ch], (kPlaneIrDark + ch) * 1000 + ccd) << i << " " << ch;
        ASSERT_EQ(white[i * 4 + ch], (kPlaneIrGain + ch) * 1000 + ccd) << i << " " << ch;
      }
    }
    for (size_t k = size_t(c.count) * 4; k < dark.size(); ++k) {
      ASSERT_EQ(dark[k], 0xAAAA) << k;
      ASSERT_EQ(white[k], 0xAAAA) << k;
    }
  }
  FreeChannelBuffers();
  std::vector<uint16_t> dark(4 * 5400), white(4 * 5400);
  EXPECT_EQ(CallCopyReference(0, dark.data(), white.data(), 0), 0);
  EXPECT_EQ(LastDeviceCode(), kCodeOutOfMemory);
}

class StoredCalibration : public Calibration {
 protected:
  void SetUp() override {
    Calibration::SetUp();
    Pattern(pattern_);
  }
  CalibrationPlanes Planes() const {
    return CalibrationPlanes(static_cast<uint16_t*>(ChannelBuffer(0)), kPlanesBytes);
  }
  // The open step's query: the device's condition, then the stored files.
  uint8_t QueryAfterOpen(uint8_t condition) {
    ResetDeviceState();
    sim::SetDeviceCondition(0, condition);
    uint8_t state = 0xEE;
    EXPECT_EQ(CallCalibrationState(0, 2, &state), 1);
    return state;
  }
  std::vector<uint16_t> patternData_ = std::vector<uint16_t>(kPlanesBytes / 2);
  CalibrationPlanes pattern_{patternData_.data(), kPlanesBytes};
};

TEST_F(StoredCalibration, TheFilesAreLoadedUnlessTheDeviceWasNeverSetUp) {
  data_.WriteFiles(pattern_);
  const struct {
    uint8_t condition;
    uint8_t state;
    bool loaded;
  } cases[] = {{0, 2, true}, {2, 3, true}, {4, 4, true}, {3, 2, true}, {1, 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.condition));
    CalibrationPlanes planes = Planes();
    Fill(planes, kSentinel);
    EXPECT_EQ(QueryAfterOpen(c.condition), c.state);
    EXPECT_EQ(DeviceSetup().calibrationState, c.state);
    EXPECT_FALSE(DeviceSetup().loadStoredCalibration);
    for (int p = 0; p < kPlaneCount; ++p) {
      const bool fromFile = c.loaded && p < 16 && p != 7 && p != 15;
      EXPECT_TRUE(fromFile ? SamePlane(planes, pattern_, p) : PlaneIs(planes, p, kSentinel)) << p;
    }
  }
  // Loaded once per open: the next query leaves the planes alone.
  CalibrationPlanes planes = Planes();
  QueryAfterOpen(0);
  Fill(planes, kSentinel);
  uint8_t state = 0;
  ASSERT_EQ(CallCalibrationState(0, 2, &state), 1);
  EXPECT_EQ(state, 2);
  EXPECT_TRUE(PlaneIs(planes, kPlaneIrDark, kSentinel));

  // Type 1 sets the library's state (0 to 3); other types fail.
  state = 3;
  EXPECT_EQ(CallCalibrationState(0, 1, &state), 1);
  EXPECT_EQ(DeviceSetup().calibrationState, 3);
  state = 4;
  EXPECT_EQ(CallCalibrationState(0, 1, &state), 0);
  EXPECT_EQ(CallCalibrationState(0, 3, &state), 0);
}

TEST_F(StoredCalibration, AMissingOrShortFileOrNoFolderAsksForACalibration) {
  const struct {
    const char* name;
    void (*spoil)(DataFolder&);
    int untouchedPlane;  // -1: none of the planes is loaded
  } cases[] = {
      {"missing IR white", [](DataFolder& d) { DeleteFileA(d.File("IRwhiteAvgofNormal.bin").c_str()); },
       kPlaneIrGain},
      {"short normal dark",
       [](DataFolder& d) { WriteBytes(d.File("NormaldarkAvgofNormal.bin"), Bytes(32399, 7)); },
       kPlaneDark},
      {"no folder", [](DataFolder& d) { d.BlockFolder(); }, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    data_.WriteFiles(pattern_);
    c.spoil(data_);
    CalibrationPlanes planes = Planes();
    Fill(planes, kSentinel);
    EXPECT_EQ(QueryAfterOpen(0), 3);
    EXPECT_TRUE(DeviceSetup().loadStoredCalibration) << "tried again by the next query";
    if (c.untouchedPlane >= 0) {
      // The other files are taken; the spoilt one changes none of its planes.
      EXPECT_TRUE(PlaneIs(planes, c.untouchedPlane, kSentinel));
      EXPECT_TRUE(PlaneIs(planes, c.untouchedPlane + 2, kSentinel));
      EXPECT_TRUE(SamePlane(planes, pattern_, c.untouchedPlane == kPlaneDark ? kPlaneGain : kPlaneDark));
    } else {
      for (int p = 0; p < kPlaneCount; ++p) EXPECT_TRUE(PlaneIs(planes, p, kSentinel)) << p;
    }
    data_.UseHome();
  }
  // Once whole, the files load at the next query.
  data_.WriteFiles(pattern_);
  uint8_t state = 0;
  ASSERT_EQ(CallCalibrationState(0, 2, &state), 1);
  EXPECT_EQ(state, 2);
  EXPECT_FALSE(DeviceSetup().loadStoredCalibration);
  EXPECT_TRUE(SamePlane(Planes(), pattern_, kPlaneIrGain));
}

// The simulator's reference read `pass` as per-sample trimmed means.
std::vector<uint16_t> ReferenceMeans(bool white, bool infrared, uint32_t pass) {
  const film::SensorModel sensor(usbscan::sim::kSensorSeed);
  const int spp = infrared ? 4 : 3;
  const size_t samples = size_t(film::kCcdPixels) * spp;
  const uint32_t lines = usbscan::sim::kCalibrationLines / 3;
  std::vector<uint16_t> all(samples * lines), means(samples), scratch(lines);
  for (uint32_t l = 0; l < lines; ++l) sensor.ReferenceLine(white, spp, l, pass, &all[l * samples]);
  TrimmedMeans(all.data(), samples, lines, means.data(), scratch.data());
  return means;
}

TEST_F(StoredCalibration, ARunWritesTheFilesAndDumpsOfTheSimulatorsReferences) {
  data_.Switch("CalibrationText", "1");
  const uint32_t pass = sim::Snapshot(0).referenceReads;
  ASSERT_EQ(CallCalibrate(0), 1) << LastDeviceCode();
  EXPECT_FALSE(DeviceSetup().loadStoredCalibration);

  // The run reads normal white, infrared white, normal dark, infrared dark.
  std::vector<uint16_t> normalWhite = ReferenceMeans(true, false, pass + 1);
  std::vector<uint16_t> irWhite = ReferenceMeans(true, true, pass + 2);
  std::vector<uint16_t> normalDark = ReferenceMeans(false, false, pass + 3);
  std::vector<uint16_t> irDark = ReferenceMeans(false, true, pass + 4);
  std::vector<uint16_t> expectedData(kPlanesBytes / 2, 0);
  CalibrationPlanes expected(expectedData.data(), kPlanesBytes);
  CalibrationLines lines;
  lines.pixels = film::kCcdPixels;
  lines.normalWhite = normalWhite.data();
  lines.irWhite = irWhite.data();
  lines.normalDark = normalDark.data();
  lines.irDark = irDark.data();
  ASSERT_EQ(ComputeCalibration(expected, lines, ReadCalibrationSwitches().black), 0);
  for (int p = 0; p < kPlaneCount; ++p) EXPECT_TRUE(SamePlane(Planes(), expected, p)) << p;

  for (const CalibrationFileSpec& spec : kCalibrationFiles) {
    SCOPED_TRACE(spec.name);
    EXPECT_EQ(ReadBytes(data_.File(spec.name)), EncodeCalibrationFile(expected, spec.firstPlane));
  }
  const struct {
    const char* name;
    int first, count;
  } dumps[] = {{"Black.txt", kPlaneDark, 3}, {"BlackIR.txt", kPlaneIrDark, 4},
               {"White.txt", kPlaneGain, 3}, {"WhiteIR.txt", kPlaneIrGain, 4}};
  for (const auto& d : dumps) {
    SCOPED_TRACE(d.name);
    const Bytes bytes = ReadBytes(data_.File(d.name));
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text, CalibrationDump(expected, d.first, d.count));
    // Line k holds CCD pixel k: "a, b, c\n" (a fourth value in infrared mode).
    size_t at = 0;
    for (uint32_t k = 0; k < 5328; ++k) {
      const size_t end = text.find('\n', at);
      ASSERT_NE(end, std::string::npos) << k;
      std::string want;
      for (int c = 0; c < d.count; ++c)
        want += (c ? ", " : "") + std::to_string(expected.plane(d.first + c)[k]);
      ASSERT_EQ(text.substr(at, end - at), want) << k;
      at = end + 1;
    }
    EXPECT_EQ(at, text.size());
  }

  // Without the switch no dump is written; the files still are.
  for (const char* name : kDumpNames) DeleteFileA(data_.File(name).c_str());
  data_.Switch("CalibrationText", "0");
  ASSERT_EQ(CallCalibrate(0), 1) << LastDeviceCode();
  for (const char* name : kDumpNames) EXPECT_TRUE(ReadBytes(data_.File(name)).empty()) << name;
  EXPECT_EQ(ReadBytes(data_.File(kCalibrationFiles[0].name)).size(), kCalibrationFileBytes);

  // What a run wrote is what the next open loads.
  CalibrationPlanes planes = Planes();
  std::vector<uint16_t> written(planes.plane(0), planes.plane(0) + kPlanesBytes / 2);
  Fill(planes, 0);
  EXPECT_EQ(QueryAfterOpen(0), 2);
  for (int p : {0, 3, 4, 6, 8, 11, 12, 14})
    EXPECT_TRUE(std::equal(planes.plane(p), planes.plane(p) + kPlaneSamples,
                           written.begin() + size_t(p) * kPlaneSamples)) << p;
}

// SEND(10) data type 0x82 as it leaves for the transport; the device never
// sees it. Other commands go on to the simulator.
struct TableSend {
  Bytes block;
  Bytes data;
};
std::vector<TableSend> g_tableSends;
PFN_TVXScsiExecCommand g_forward = nullptr;
int g_refuseQualifier = -1;

int32_t TVX_CDECL CaptureTables(int32_t index, const TVXScsiRequest* r) {
  const uint8_t* b = r->commandBlock;
  if (b[0] != kSend10 || b[2] != kTypeCorrectionTable) return g_forward(index, r);
  const auto* data = static_cast<const uint8_t*>(r->data);
  g_tableSends.push_back({Bytes(b, b + 10), Bytes(data, data + r->dataLength)});
  *r->status = 0;
  return b[5] == g_refuseQualifier ? -1 : 0;
}

class CorrectionTableSend : public StoredCalibration {
 protected:
  void SetUp() override {
    StoredCalibration::SetUp();
    g_tableSends.clear();
    g_refuseQualifier = -1;
    g_forward = tvx::base::Commands().execCommand;
    tvx::base::Commands().execCommand = CaptureTables;
    CalibrationPlanes planes = Planes();
    Pattern(planes);
  }
  void TearDown() override {
    tvx::base::Commands().execCommand = g_forward;
    StoredCalibration::TearDown();
  }
  // The expected value of device pixel i: the mean of h plane samples.
  uint16_t Mean(int plane, uint32_t from, uint32_t h) const {
    uint32_t sum = 0;
    for (uint32_t k = 0; k < h; ++k) sum += uint16_t(plane * 1000 + (from + k) % 1000);
    return uint16_t(sum / h);
  }
};

// The six sends in order: dark red, green, blue (qualifiers 3, 4, 5), then
// white (0, 1, 2), each a run of 16-bit values, least significant byte first.
TEST_F(CorrectionTableSend, SentFromThePlanesForEachKindOfWindow) {
  const struct {
    const char* name;
    bool image, aps, ir;
    uint32_t x5400, pixels, h;
    int dark, white;  // first planes
  } cases[] = {
      {"image read", true, false, false, 10, 100, 2, kPlaneCurrentDark, kPlaneGain},
      {"image read, infrared", true, false, true, 0, 64, 4, kPlaneCurrentDark, kPlaneIrGain},
      {"APS image read", true, true, false, 8, 50, 1, kPlaneCurrentDark, kPlaneGain},
      {"other window", false, false, false, 0, 30, 8, kPlaneDark, kPlaneGain},
      {"other window, infrared", false, false, true, 40, 30, 1, kPlaneIrDark, kPlaneIrGain},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_tableSends.clear();
    DeviceWindow w;
    w.window.image = c.image;
    w.window.aps = c.aps;
    w.x5400 = c.x5400;
    w.devicePixels = c.pixels;
    CurrentScanState().ccdFactor = uint16_t(c.h);
    ASSERT_EQ(SendCorrectionTables(0, w, c.ir), 1);
    ASSERT_EQ(g_tableSends.size(), 6u);
    const uint32_t start = c.x5400 + (c.aps ? 552 : 0);
    const uint32_t values = c.pixels * (c.ir ? 2 : 1);
    const uint8_t qualifiers[6] = {3, 4, 5, 0, 1, 2};
    for (int t = 0; t < 6; ++t) {
      SCOPED_TRACE(t);
      const TableSend& send = g_tableSends[size_t(t)];
      EXPECT_EQ(send.block, (Bytes{0x2A, 0, 0x82, 0, 0, qualifiers[t], 0, uint8_t(values * 2 >> 8),
                                   uint8_t(values * 2), 0}));
      ASSERT_EQ(send.data.size(), values * 2);
      const int channel = t % 3;
      const int first = t < 3 ? c.dark : c.white;
      for (uint32_t i = 0; i < c.pixels; ++i) {
        const uint32_t from = start + i * c.h;
        const size_t colourAt = (c.ir ? c.pixels : 0) + i;
        ASSERT_EQ(LoadLE16(&send.data[colourAt * 2]), Mean(first + channel, from, c.h)) << i;
        // The infrared line comes first: red carries the infrared values.
        if (c.ir) {
          ASSERT_EQ(LoadLE16(&send.data[i * 2]), channel == 0 ? Mean(first + 3, from, c.h) : 0) << i;
        }
      }
    }
  }
}

TEST_F(CorrectionTableSend, SwitchesFailuresAndMissingPlanes) {
  DeviceWindow w;
  w.window.image = 1;
  w.devicePixels = 20;
  CurrentScanState().ccdFactor = 1;

  // "BlackCorrection" 0: zero darks; "ShadingCorrection" 0: unit whites,
  // infrared included.
  data_.Switch("BlackCorrection", "0");
  data_.Switch("ShadingCorrection", "0");
  ASSERT_EQ(SendCorrectionTables(0, w, true), 1);
  ASSERT_EQ(g_tableSends.size(), 6u);
  for (int t = 0; t < 3; ++t)
    EXPECT_EQ(g_tableSends[size_t(t)].data, Bytes(80, 0)) << t;
  for (uint32_t i = 0; i < 40; ++i) {
    EXPECT_EQ(LoadLE16(&g_tableSends[3].data[i * 2]), 0x4000) << i;
    if (i >= 20) {
      EXPECT_EQ(LoadLE16(&g_tableSends[5].data[i * 2]), 0x4000) << i;
    }
  }
  data_.Switch("BlackCorrection", "1");
  g_tableSends.clear();
  ASSERT_EQ(SendCorrectionTables(0, w, false), 1);
  EXPECT_EQ(LoadLE16(&g_tableSends[0].data[2]), 16001);
  EXPECT_EQ(LoadLE16(&g_tableSends[4].data[2]), 0x4000);

  // A refused table ends the sending: nothing reports success after it.
  g_tableSends.clear();
  g_refuseQualifier = 4;
  EXPECT_EQ(SendCorrectionTables(0, w, false), 0);
  EXPECT_EQ(g_tableSends.size(), 2u);
  EXPECT_EQ(LastDeviceCode(), kCodeIoFailure);

  // Without planes there is nothing to send.
  g_tableSends.clear();
  g_refuseQualifier = -1;
  FreeChannelBuffers();
  EXPECT_EQ(SendCorrectionTables(0, w, false), 1);
  EXPECT_TRUE(g_tableSends.empty());
}

// Without a dark reference (exposure data flag 0x04 clear) the run reads
// whites only: the dark planes keep what the last run or the files gave them
// and the gains come from the whites as read.
TEST_F(StoredCalibration, ADeviceWithoutADarkReferenceKeepsTheDarkPlanes) {
  ASSERT_EQ(CallCalibrate(0), 1) << LastDeviceCode();  // the description is read once
  uint8_t block[kExposureBlockLength];
  ASSERT_EQ(CallReadExposureBlock(0, block), 1);
  sim::RawAnswer ok{};
  ok.hasStatus = 1;
  sim::RawAnswer exposure = ok;
  exposure.dataLength = kExposureBlockLength;
  std::memcpy(exposure.data, block, kExposureBlockLength);
  exposure.data[5] &= uint8_t(~0x04);
  // TEST UNIT READY, SET WINDOW, TEST UNIT READY, the exposure read's ready
  // wait, then the exposure data; the simulator answers the rest.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(sim::QueueRawAnswer(ok));
  ASSERT_TRUE(sim::QueueRawAnswer(exposure));
  CalibrationPlanes planes = Planes();
  Fill(planes, kSentinel);
  const uint32_t pass = sim::Snapshot(0).referenceReads;
  ASSERT_EQ(CallCalibrate(0), 1) << LastDeviceCode();
  EXPECT_EQ(sim::Snapshot(0).referenceReads, pass + 2) << "two white reads, no dark read";

  std::vector<uint16_t> normalWhite = ReferenceMeans(true, false, pass + 1);
  std::vector<uint16_t> irWhite = ReferenceMeans(true, true, pass + 2);
  std::vector<uint16_t> expectedData(kPlanesBytes / 2, kSentinel);
  CalibrationPlanes expected(expectedData.data(), kPlanesBytes);
  CalibrationLines lines;
  lines.pixels = film::kCcdPixels;
  lines.normalWhite = normalWhite.data();
  lines.irWhite = irWhite.data();
  ASSERT_EQ(ComputeCalibration(expected, lines, ReadCalibrationSwitches().black), 0);
  for (int p = 0; p < kPlaneCount; ++p) EXPECT_TRUE(SamePlane(planes, expected, p)) << p;
  for (int p : {0, 3, 4, 6})
    EXPECT_TRUE(PlaneIs(planes, p, kSentinel)) << p;
}

// The window set-up sends the tables after every window but those of the
// calibration run and the dark measurement.
TEST_F(CorrectionTableSend, FollowEveryWindowButTheCalibrationsOwn) {
  ScanWindow w{};
  w.x = 100;
  w.width = w.pixels = 1000;
  w.height = w.lines = 10;
  w.composition = 4;
  w.bits = 48;
  w.byteA = 255;
  w.flags = kImageWindowFlags | kWinResolutionsGiven;
  w.xResolution = w.yResolution = 2700;
  w.focusPosition = kNoFocusValue;
  w.image = 1;
  ASSERT_EQ(SetUpWindow(0, w, nullptr), 1) << LastDeviceCode();
  const ScanState& s = CurrentScanState();
  ASSERT_EQ(s.ccdFactor, 2);
  ASSERT_EQ(g_tableSends.size(), 6u);
  ASSERT_EQ(g_tableSends[0].data.size(), size_t(s.devicePixels) * 2);
  // Device pixel 0 starts at CCD pixel 100 x 5400 / 2700.
  EXPECT_EQ(LoadLE16(&g_tableSends[0].data[0]), Mean(kPlaneCurrentDark, 200, 2));
  EXPECT_EQ(LoadLE16(&g_tableSends[5].data[2]), Mean(kPlaneGain + 2, 202, 2));

  g_tableSends.clear();
  ASSERT_EQ(CallMeasureDark(0, 1.0, 1.0, 1.0, 0, 1), 1) << LastDeviceCode();
  ASSERT_EQ(CallCalibrate(0), 1) << LastDeviceCode();
  EXPECT_TRUE(g_tableSends.empty());
}

TEST_F(StoredCalibration, ARunWithoutAFolderStillSucceeds) {
  data_.BlockFolder();
  ASSERT_EQ(CallCalibrate(0), 1) << LastDeviceCode();
  EXPECT_FALSE(PlaneIs(Planes(), kPlaneGain, 0));
}

}  // namespace
}  // namespace tvx::base