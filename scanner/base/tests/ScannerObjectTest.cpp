// Scanner objects against the simulated scanner: the open step through the
// device's set-up conditions, the state query, the holder actions and their
// command traces, the model's records, the device description and the state
// file.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ByteOrder.h"
#include "CalibrationPlanes.h"
#include "CommandLayer.h"
#include "DataFolder.h"
#include "DeviceCodes.h"
#include "DeviceDescription.h"
#include "DeviceSetup.h"
#include "ModelOps.h"
#include "ScannerObject.h"
#include "SimCommands.h"
#include "SimulatedDevice.h"
#include "StateFile.h"
#include "StateFileCheck.h"

namespace tvx::base {
namespace scanner_object_test {
namespace {

using Bytes = std::vector<uint8_t>;
namespace sim = tvx::usbscan::sim;

int g_calibrations = 0;
int g_calibrateResult = 1;
int StandInCalibrate(int) {
  ++g_calibrations;
  return g_calibrateResult;
}

class ScannerObject : public testing::SimulatedDevice {
 protected:
  void SetUp() override {
    testing::SimulatedDevice::SetUp();
    g_calibrations = 0;
    g_calibrateResult = 1;
    scanner_ = std::make_unique<CFilmScanDevice>(0, testing::HeapHost());
    ASSERT_TRUE(scanner_->hasModel());
    ASSERT_EQ(scanner_->AllocateBuffers(), 0);
    // The calibration run is not part of these objects: a stand-in counts it.
    Ops().calibrate = StandInCalibrate;
  }
  void TearDown() override {
    scanner_->FreeBuffers();
    scanner_.reset();
    testing::SimulatedDevice::TearDown();
  }
  // Opcode (and data type for READ/SEND) of the commands taken since `from`.
  std::vector<std::string> TraceSince(uint32_t from) const {
    std::vector<std::string> trace;
    const uint32_t now = Commands();
    for (uint32_t n = from; n < now; ++n) {
      const Bytes b = Recent(int(now - 1 - n));
      char text[16];
      if (b[0] == kRead10 || b[0] == kSend10 || b[0] == kObjectPosition)
        std::snprintf(text, sizeof text, "%02X/%02X", b[0], b[b[0] == kObjectPosition ? 1 : 2]);
      else
        std::snprintf(text, sizeof text, "%02X", b[0]);
      // Ready polls of a moving holder vary in number: keep one.
      if (b[0] == kTestUnitReady && !trace.empty() && trace.back() == "00") continue;
      trace.push_back(text);
    }
    return trace;
  }
  TVXStateRecord Query(int32_t selector, int32_t* result) {
    TVXStateRecord state;
    std::memset(&state, 0x5A, sizeof state);
    state.holderState = selector;
    *result = scanner_->GetState(&state);
    return state;
  }
  std::unique_ptr<CFilmScanDevice> scanner_;
};

TEST_F(ScannerObject, OpensThroughTheSetUpStatesOfEachDeviceCondition) {
  // A stored calibration (all planes zero) in the data folder, so that an
  // open depends on the device's condition alone.
  testing::DataFolder data;
  std::vector<uint16_t> zeros(size_t(kPlaneCount) * kPlaneSamples, 0);
  data.WriteFiles(CalibrationPlanes(zeros.data(), zeros.size() * sizeof(uint16_t)));
  const struct {
    uint8_t condition;
    uint8_t setupState;   // after the open
    int calibrations;
    bool filmChanged;
  } cases[] = {
      {0, 2, 0, false},   // ready
      {1, 2, 1, true},    // not yet set up: first calibration
      {2, 3, 0, false},   // calibration needed: left for the first read
      {4, 4, 0, false},   // full calibration needed
      {3, 2, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.condition));
    sim::SetDeviceCondition(0, c.condition);
    g_calibrations = 0;
    // The channel buffers are the process's: the old object goes first, as
    // its end frees them.
    scanner_.reset();
    scanner_ = std::make_unique<CFilmScanDevice>(0, testing::HeapHost());
    ASSERT_EQ(scanner_->AllocateBuffers(), 0);
    Ops().calibrate = StandInCalibrate;
    EXPECT_EQ(scanner_->Open(), 0);
    EXPECT_EQ(scanner_->setupState(), c.setupState);
    EXPECT_EQ(g_calibrations, c.calibrations);
    EXPECT_EQ(scanner_->filmChangedPending(), c.filmChanged);
    EXPECT_TRUE(scanner_->focusStripPending());
    EXPECT_EQ(DeviceSetup().calibrationState, c.setupState);
    // A first calibration asks for the description to be read again.
    EXPECT_EQ(Description().descriptionValid, c.calibrations == 0);
    scanner_->FreeBuffers();
  }
}

TEST_F(ScannerObject, FirstCalibrationTraceAndKeptExposureTimes) {
  sim::SetDeviceCondition(0, 1);
  const uint32_t from = Commands();
  ASSERT_EQ(scanner_->Open(), 0);
  const std::vector<std::string> expected = {
      "00", "28/60",          // exposure data
      "00", "28/60",          // calibration state from the device
      "12",                   // INQUIRY for the description
      "00", "28/60",          // exposure data again (set-up state 1)
      "00", "2A/92", "00",    // first calibration: mode byte 0, ready
      "31/02", "00",          // after calibrating: ready, holder to position 2
      "28/60",                // the exposure times kept
  };
  EXPECT_EQ(TraceSince(from), expected);
  EXPECT_EQ(sim::Snapshot(0).modeByte, 0);
  const auto* store = static_cast<const uint8_t*>(scanner_->exposureStore().block);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(LoadLE16(store + 2 * i), sim::kSaturationTimes[i]);
  EXPECT_EQ(LoadLE16(store + kExposureStoreSize - 2), sim::kMaxExposureTime);
  ScannerExtInfo ext{};
  ASSERT_NE(scanner_->GetExtInfo(&ext), 0);
  EXPECT_EQ(ext.saturationTime[3], sim::kSaturationTimes[3]);
  EXPECT_EQ(ext.channelCount, 4);
  EXPECT_EQ(ext.focusRange, 340);
  EXPECT_EQ(ext.referenceFactor[2], 1.0);
}

TEST_F(ScannerObject, AFailedFirstCalibrationLeavesTheDeviceNotSetUp) {
  sim::SetDeviceCondition(0, 1);
  g_calibrateResult = 0;
  EXPECT_NE(scanner_->Open(), 0);
  EXPECT_EQ(scanner_->setupState(), 0);
  // A device that cannot report its condition fails the open with its code.
  sim::InjectSense(0x04, 0x44, 0);
  scanner_ = std::make_unique<CFilmScanDevice>(0, testing::HeapHost());
  ASSERT_EQ(scanner_->AllocateBuffers(), 0);
  EXPECT_NE(scanner_->Open(), 0);
}

TEST_F(ScannerObject, StateFollowsTheHolder) {
  ASSERT_EQ(scanner_->Open(), 0);
  const struct {
    const char* name;
    uint8_t state, type, frames;
    int32_t kind, holder;
    int16_t count;
  } cases[] = {
      {"35 mm strip", 1, 1, 6, 10, 4, 6},
      {"mounted slides", 1, 2, 4, 5, 4, 4},
      {"APS cartridge", 1, 3, 40, 6, 4, 40},
      {"type 0", 1, 0, 25, 6, 4, 25},
      {"holder state 2", 2, 1, 6, 0, 1, 6},
      {"holder state 3", 3, 1, 6, 0, 2, 4},
      {"no holder", 0xFF, 0, 0, 0, 0, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SetHolder(0, c.state, c.frames);
    sim::SetHolderType(0, c.type);
    int32_t result = -1;
    const TVXStateRecord s = Query(TVX_STATE_SELECTOR_REPORT_CHANGE, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(s.deviceState, 0);
    EXPECT_EQ(s.holderKind, c.kind);
    EXPECT_EQ(s.holderState, c.holder);
    EXPECT_EQ(s.frameCount, c.count);
    EXPECT_EQ(s.unused14, 0x5A5A) << "not written";
  }
}

TEST_F(ScannerObject, SetUpRequestAndBusyAndFailures) {
  ASSERT_EQ(scanner_->Open(), 0);
  int32_t result = -1;
  sim::SetSetupNeeded(0, 1);
  TVXStateRecord s = Query(0, &result);
  EXPECT_EQ(result, TVX_SETUP_NEEDED);
  EXPECT_EQ(s.deviceState, 0);
  EXPECT_EQ(s.holderKind, 0);
  EXPECT_EQ(s.holderState, 0);
  EXPECT_EQ(s.frameCount, 6);
  sim::SetSetupNeeded(0, 0);

  // The film still moving beyond the ready wait: device state 8, the holder
  // still described.
  sim::SetMoving(0, 1000000);
  const DWORD start = GetTickCount();
  s = Query(0, &result);
  EXPECT_GE(GetTickCount() - start, 5900u);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(s.deviceState, 8);
  EXPECT_EQ(s.holderState, 4);
  EXPECT_EQ(s.frameCount, 6);

  // No holder and the device not ready: 5.
  sim::SetHolder(0, 0xFF, 0);
  s = Query(0, &result);
  EXPECT_EQ(result, TVX_ERR_NO_HOLDER);
  sim::SetMoving(0, 0);

  // The status read itself busy: device state 8, nothing known of the holder.
  sim::SetHolder(0, 1, 6);
  sim::InjectBusy(1);
  s = Query(0, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(s.deviceState, 8);
  EXPECT_EQ(s.holderState, 0);
  // Any other failure is returned as its result.
  sim::InjectSense(0x04, 0x44, 0);
  s = Query(0, &result);
  EXPECT_NE(result, 0);
  EXPECT_NE(result, TVX_BUSY);
}

TEST_F(ScannerObject, SettingItselfUpIsDeviceState1) {
  ASSERT_EQ(scanner_->Open(), 0);
  sim::SetSettingUp(0, 60000);
  int32_t result = -1;
  const DWORD start = GetTickCount();
  TVXStateRecord s = Query(TVX_STATE_SELECTOR_REPORT_CHANGE, &result);
  EXPECT_LT(GetTickCount() - start, 1000u) << "a device setting up is not waited for";
  EXPECT_EQ(result, 0);
  EXPECT_EQ(s.deviceState, 1);
  EXPECT_EQ(s.holderState, 4);
  EXPECT_EQ(s.frameCount, 6);
  sim::SetSettingUp(0, 0);
  s = Query(TVX_STATE_SELECTOR_PLAIN, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(s.deviceState, 0);
}

TEST_F(ScannerObject, AFilmChangeIsReportedOnceToTheSelectorThatAsks) {
  ASSERT_EQ(scanner_->Open(), 0);
  ASSERT_EQ(scanner_->Initialise(), 0);
  EXPECT_EQ(g_calibrations, 1);
  EXPECT_EQ(scanner_->setupState(), 2);
  int32_t result = -1;
  Query(TVX_STATE_SELECTOR_PLAIN, &result);
  EXPECT_EQ(result, 0) << "a plain query leaves the change pending";
  Query(TVX_STATE_SELECTOR_REPORT_CHANGE, &result);
  EXPECT_EQ(result, TVX_FILM_CHANGED);
  Query(TVX_STATE_SELECTOR_REPORT_CHANGE, &result);
  EXPECT_EQ(result, 0);
}

TEST_F(ScannerObject, InitialiseWithTheHolderStuckAsks41) {
  ASSERT_EQ(scanner_->Open(), 0);
  // The status read works, the device never becomes ready.
  sim::SetMoving(0, 1000000);
  EXPECT_EQ(scanner_->Initialise(), TVX_ERR_REMOVE_HOLDER);
  sim::SetMoving(0, 0);
}

TEST_F(ScannerObject, HolderActionsAndTheirCommands) {
  ASSERT_EQ(scanner_->Open(), 0);
  sim::SetHolder(0, 1, 6);
  uint8_t data[64];

  // Release right after the open: no RELEASE UNIT, the holder goes to
  // position 2.
  uint32_t from = Commands();
  EXPECT_EQ(scanner_->Release(), 0);
  EXPECT_EQ(TraceSince(from), (std::vector<std::string>{"00", "31/02"}));

  int16_t frame = 3;
  TVXActionRecord move{TVX_ACTION_MOVE_TO_FRAME, &frame, nullptr, 0};
  from = Commands();
  EXPECT_EQ(scanner_->MoveToFrame(&move), 0);
  EXPECT_EQ(TraceSince(from),
            (std::vector<std::string>{"28/87", "00", "28/87", "00", "2A/87"}));
  EXPECT_EQ(sim::LastDataOut(0, data), 8u);
  EXPECT_EQ(Bytes(data, data + 8), (Bytes{1, 3, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(sim::HolderPosition(0), 3);

  // Beyond the holder: 10, and the holder command is not sent.
  frame = 7;
  from = Commands();
  EXPECT_EQ(scanner_->MoveToFrame(&move), TVX_ERR_NO_SUCH_FRAME);
  for (const std::string& step : TraceSince(from)) EXPECT_NE(step, "2A/87");
  EXPECT_EQ(sim::HolderPosition(0), 3);

  EXPECT_EQ(scanner_->Eject(), 0);
  sim::LastDataOut(0, data);
  EXPECT_EQ(Bytes(data, data + 2), (Bytes{1, 255}));
  EXPECT_EQ(sim::Snapshot(0).holderState, 0xFF);
  // With no holder the holder command still goes out.
  from = Commands();
  EXPECT_EQ(scanner_->Eject(), 0);
  EXPECT_EQ(TraceSince(from).back(), "2A/87");
  sim::LastDataOut(0, data);
  EXPECT_EQ(Bytes(data, data + 2), (Bytes{0xFF, 255}));
}

TEST_F(ScannerObject, ModelRecords) {
  EXPECT_EQ(scanner_->GetAvailableFilmFormats(), 1);
  BaseImageAbility a;
  std::memset(&a, 0x77, sizeof a);
  ASSERT_EQ(scanner_->GetImageAbility(1, &a), 0);
  EXPECT_EQ(a.full.pixelsPerLine, 5328);
  EXPECT_EQ(a.full.lines, 7920);
  EXPECT_EQ(a.prescan.resolution, 675);
  EXPECT_EQ(a.index.lines, 660);
  EXPECT_EQ(a.focusResolution, 5400);
  EXPECT_EQ(a.indexGapOther, 387);
  EXPECT_EQ(a.indexGapSixFrame, 10);
  EXPECT_EQ(scanner_->GetImageAbility(2, &a), -1);
  const BaseImageAbility zero{};
  EXPECT_EQ(std::memcmp(&a, &zero, sizeof a), 0);
  EXPECT_EQ(scanner_->lineBuffer(1).size, 31681u);
  EXPECT_EQ(scanner_->lineBuffer(6).size, 0u);

  CScanModel13 model;
  const int directions[][3] = {{0, -1, 4}, {0, 0, 2}, {1, 1, 2}, {2, 2, 1}, {1, 3, 4},
                               {3, 2, 4}, {4, 2, 1}, {-1, 2, 1}};
  for (const auto& d : directions)
    EXPECT_EQ(model.NextDirection(d[0], d[1]), d[2]) << d[0] << "," << d[1];
  EXPECT_EQ(model.ReverseLines(1, 2), 1);
  EXPECT_EQ(model.ReverseLines(0, 2), 0);
  EXPECT_EQ(model.ReverseLines(3, 2), 0);
  EXPECT_EQ(model.ReverseLines(2, 1), 0);
}

// DescribeInquiry sets the process-wide description, which the scan window
// and the image data reader read (its device flags are only ever added to):
// these tests put back what they found, so that no later test of the program
// meets their made-up scanner.
class DeviceDescriptionTest : public ::testing::Test {
 protected:
  void TearDown() override { Description() = saved_; }

 private:
  const DescriptionState saved_ = Description();
};

TEST_F(DeviceDescriptionTest, PlainInquiryUsesTheDefaults) {
  uint8_t q[96] = {};
  std::memcpy(q + 8, "BRAVEL  ", 8);
  std::memcpy(q + 16, "PTZ-8           ", 16);
  std::memcpy(q + 32, "1.23", 4);
  q[36] = 0x01;   // bits 0-2 = 1: flag 0x800
  q[37] = 54;     // optical 5400
  q[38] = 27;     // below the optical: raised to it
  q[39] = 0x80;
  q[50] = 0x20;   // line-sequential colour, extended fields ignored
  q[62] = 0x11;   // ignored: not extended
  q[91] = 6;
  DeviceDescription d;
  DescribeInquiry(q, 13, &d);
  EXPECT_STREQ(d.vendor, "BRAVEL");
  EXPECT_STREQ(d.product, "PTZ-8");
  EXPECT_EQ(std::string(d.revision, 8), std::string("1.23\0\0\0\0", 8));
  EXPECT_EQ(d.capabilityA, 0x10000u);
  EXPECT_EQ(d.capabilityB, 0xFA716BFFu);
  EXPECT_EQ(d.opticalResolution, 5400);
  EXPECT_EQ(d.maxResolutionX, 5400);
  EXPECT_EQ(d.secondResolutionY, 5400);
  EXPECT_EQ(d.optionWord, 0x80);
  EXPECT_EQ(Bytes(d.channelCodes, d.channelCodes + 8), (Bytes{1, 2, 3, 4, 5, 0, 0, 0}));
  EXPECT_EQ(Bytes(d.settings6, d.settings6 + 6), (Bytes{8, 1, 4, 32, 32, 0}));
  const DescriptionState& s = Description();
  EXPECT_TRUE(s.deviceFlags & 0x10);
  EXPECT_TRUE(s.deviceFlags & 0x800);
  EXPECT_EQ(s.lineFormat, 3);       // model 13 applies last
  EXPECT_EQ(s.lineDelayCount, 17);
  EXPECT_EQ(s.deviceClass, 6);
}

TEST_F(DeviceDescriptionTest, ExtendedInquiryTakesItsFields) {
  uint8_t q[96] = {};
  q[37] = 12;
  q[38] = 72;
  q[39] = 0x04 | 0x20 | 0x40;       // extended, word resolutions, bits 20/21
  StoreBE16(q + 40, 7200);
  StoreBE16(q + 42, 7100);
  StoreBE16(q + 44, 3600);
  StoreBE16(q + 46, 3500);
  q[50] = 0x80 | 0x08 | 0x20;       // bit 28, bit 22 removed, line delay from byte 53
  q[51] = 0x80;                     // capability A bit 1
  q[52] = 0x01;                     // flags C bit 2, deviceFlags 0x80
  q[53] = 9;
  q[54] = 2;
  q[55] = 11; q[56] = 12; q[57] = 13; q[58] = 14; q[59] = 15;
  q[62] = 0x40;
  StoreBE16(q + 89, 2400);
  q[65] = 9;
  DeviceDescription d;
  DescribeInquiry(q, 13, &d);
  EXPECT_EQ(d.capabilityA, 0x10005u | 1u << 20 | 1u << 21 | 1u << 28 | 1u << 1);
  EXPECT_EQ(d.capabilityB, 0xFA716BFFu | 1u << 20 | 1u << 21 | 1u << 24);
  EXPECT_EQ(d.opticalResolution, 2400);
  EXPECT_EQ(d.maxResolutionX, 7200);
  EXPECT_EQ(d.maxResolutionY, 7100);
  EXPECT_EQ(d.secondResolutionX, 3600);
  EXPECT_EQ(d.secondResolutionY, 3500);
  EXPECT_EQ(d.optionWord, 0xC0);
  EXPECT_EQ(d.channelCodes[0], 9);
  EXPECT_EQ(Bytes(d.settings6, d.settings6 + 6), (Bytes{13, 11, 2, 14, 15, 12}));
  EXPECT_EQ(d.flagsC, 0x14u);
  EXPECT_EQ(Description().lineDelayCount, 10);
  EXPECT_EQ(Description().lineDelay, 9);
  EXPECT_TRUE(Description().deviceFlags & 0x80);
}

class StateFileTest : public ScannerObject {
 protected:
  void SetUp() override {
    ScannerObject::SetUp();
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    home_ = std::string(temp) + "tvx-base2-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(home_.c_str(), nullptr);
    CreateDirectoryA((home_ + "\\Prefs").c_str(), nullptr);
    home_path_.Set(home_);
    file_ = home_ + "\\Prefs\\Test_Base.dat";
  }
  void TearDown() override {
    DeleteFileA(file_.c_str());
    RemoveDirectoryA((home_ + "\\Prefs").c_str());
    RemoveDirectoryA(home_.c_str());
    ScannerObject::TearDown();
  }
  uint8_t* Store() { return static_cast<uint8_t*>(scanner_->exposureStore().block); }
  void WriteFile(const Bytes& bytes) {
    FILE* f = std::fopen(file_.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  testing::HomePathOverride home_path_;
  std::string home_, file_;
};

TEST_F(StateFileTest, RoundTripsAtItsSize) {
  sim::SetDeviceCondition(0, 1);
  ASSERT_EQ(scanner_->Open(), 0);   // film change pending, exposure times kept
  Store()[1000] = 0xAB;
  ASSERT_EQ(scanner_->SaveStateFile("Test"), 0);
  WIN32_FILE_ATTRIBUTE_DATA info;
  ASSERT_TRUE(GetFileAttributesExA(file_.c_str(), GetFileExInfoStandard, &info));
  EXPECT_EQ(info.nFileSizeLow, kCheckedStateBytes) << "the store, the flag and the check";

  Bytes saved(Store(), Store() + kExposureStoreSize);
  auto other = std::make_unique<CFilmScanDevice>(0, testing::HeapHost());
  ASSERT_EQ(other->AllocateBuffers(), 0);
  ASSERT_EQ(other->LoadStateFile("Test"), 0);
  const auto* loaded = static_cast<const uint8_t*>(other->exposureStore().block);
  EXPECT_EQ(Bytes(loaded, loaded + kExposureStoreSize), saved);
  EXPECT_TRUE(other->filmChangedPending());
  other->FreeBuffers();
}

TEST_F(StateFileTest, ShortOrMissingFiles) {
  // Shorter than the state: nothing of it loads, the defaults stand.
  for (size_t size : {size_t(100), size_t(kExposureStoreSize)}) {
    SCOPED_TRACE(size);
    std::memset(Store(), 0xEE, kExposureStoreSize);
    WriteFile(Bytes(size, 0x11));
    EXPECT_EQ(scanner_->LoadStateFile("Test"), -1);
    EXPECT_EQ(Store()[0], 0);
    EXPECT_EQ(Store()[kExposureStoreSize - 1], 0);
    EXPECT_FALSE(scanner_->filmChangedPending());
  }
  // Missing: the store is cleared.
  std::memset(Store(), 0xEE, kExposureStoreSize);
  DeleteFileA(file_.c_str());
  EXPECT_EQ(scanner_->LoadStateFile("Test"), -1);
  EXPECT_EQ(Store()[0], 0);
  // Longer than the state, without the check (an older build's file with
  // a tail): the first 226,819 bytes count.
  Bytes longer(kStateFileSize + 10, 0x22);
  std::fill(longer.begin() + 16, longer.begin() + kExposureStoreSize - 2, 0);
  longer[kExposureStoreSize] = 1;
  WriteFile(longer);
  EXPECT_EQ(scanner_->LoadStateFile("Test"), 0);
  EXPECT_EQ(Store()[kExposureStoreSize - 1], 0x22);
  EXPECT_TRUE(scanner_->filmChangedPending());
}

// Random bytes of the file's length once gave saturation times to the
// scans that feed defect removal, and pictures of a wrong exposure.
TEST_F(StateFileTest, RandomBytesOfTheRightLengthAreRefused) {
  for (size_t size : {size_t(kStateFileSize), size_t(kCheckedStateBytes)}) {
    SCOPED_TRACE(size);
    Bytes noise(size);
    uint32_t x = 75;
    for (uint8_t& b : noise) b = uint8_t((x = x * 1103515245u + 12345u) >> 16);
    noise[kExposureStoreSize] = 1;
    WriteFile(noise);
    std::memset(Store(), 0xEE, kExposureStoreSize);
    EXPECT_EQ(scanner_->LoadStateFile("Test"), -1);
    EXPECT_EQ(Bytes(Store(), Store() + 16), Bytes(16, 0)) << "the store stays cleared";
    EXPECT_FALSE(scanner_->filmChangedPending());
  }
  // A saved file with one byte changed under its check.
  Store()[8] = 0x12;
  ASSERT_EQ(scanner_->SaveStateFile("Test"), 0);
  FILE* f = std::fopen(file_.c_str(), "r+b");
  ASSERT_NE(f, nullptr);
  std::fseek(f, 8, SEEK_SET);
  std::fputc(0x13, f);
  std::fclose(f);
  EXPECT_EQ(scanner_->LoadStateFile("Test"), -1);
  EXPECT_EQ(Store()[8], 0);
}

// A device an earlier run set up, and a state file missing or refused:
// the open once left the store without saturation times, and a session on
// such a data folder saved pictures with a blue cast of 12 to 17 levels.
TEST_F(StateFileTest, ADeviceSetUpBeforeGivesItsTimesWhenTheFileHadNone) {
  for (const bool present : {false, true}) {
    SCOPED_TRACE(present ? "a refused file" : "no file");
    if (present) WriteFile(Bytes(kCheckedStateBytes, 0x5A));
    sim::SetDeviceCondition(0, 0);  // ready: no first calibration
    scanner_.reset();
    scanner_ = std::make_unique<CFilmScanDevice>(0, testing::HeapHost());
    ASSERT_EQ(scanner_->AllocateBuffers(), 0);
    Ops().calibrate = StandInCalibrate;
    EXPECT_EQ(scanner_->LoadStateFile("Test"), -1);
    g_calibrations = 0;
    ASSERT_EQ(scanner_->Open(), 0);
    EXPECT_EQ(g_calibrations, 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(LoadLE16(Store() + 2 * i), sim::kSaturationTimes[i]) << i;
    EXPECT_EQ(LoadLE16(Store() + kExposureStoreSize - 2), sim::kMaxExposureTime);
    scanner_->FreeBuffers();
  }
  // Times the file held stay as they were until the device sets up again.
  ASSERT_EQ(scanner_->AllocateBuffers(), 0);
  Store()[0] = 0x34;
  ASSERT_EQ(scanner_->SaveStateFile("Test"), 0);
  scanner_.reset();
  scanner_ = std::make_unique<CFilmScanDevice>(0, testing::HeapHost());
  ASSERT_EQ(scanner_->AllocateBuffers(), 0);
  ASSERT_EQ(scanner_->LoadStateFile("Test"), 0);
  const uint16_t kept = LoadLE16(Store());
  ASSERT_EQ(scanner_->Open(), 0);
  EXPECT_EQ(LoadLE16(Store()), kept);
}

TEST_F(StateFileTest, AFailedSaveKeepsTheLastGoodFile) {
  Store()[5] = 0x33;
  ASSERT_EQ(scanner_->SaveStateFile("Test"), 0);
  EXPECT_EQ(GetFileAttributesA((file_ + ".new").c_str()), INVALID_FILE_ATTRIBUTES)
      << "nothing left beside the file";
  // The file under the other name cannot be made: the save fails whole.
  ASSERT_TRUE(CreateDirectoryA((file_ + ".new").c_str(), nullptr));
  Store()[5] = 0x44;
  EXPECT_EQ(scanner_->SaveStateFile("Test"), -1);
  RemoveDirectoryA((file_ + ".new").c_str());
  Store()[5] = 0;
  ASSERT_EQ(scanner_->LoadStateFile("Test"), 0);
  EXPECT_EQ(Store()[5], 0x33);
}

// The state file lies in the folder HomePath names and in no other: one
// naming no folder (not made yet, or a network folder briefly away) keeps
// it there, where the save then fails as a save that cannot open its file;
// one so long that the file's path would not fit has no state file. Never
// the program's own folder, where a state kept once would be taken up
// again, long out of date, the next time the folder is away.
TEST_F(StateFileTest, TheStateFileStaysInTheFolderHomePathNames) {
  char path[kStatePathSize];
  ASSERT_TRUE(StateFilePath("QS_Varo88_2", path, sizeof path));
  EXPECT_EQ(std::string(path), home_ + "\\Prefs\\QS_Varo88_2_Base.dat");
  const std::string away = home_ + "\\away";
  home_path_.Set(away);
  ASSERT_TRUE(StateFilePath("Test", path, sizeof path));
  EXPECT_EQ(std::string(path), away + "\\Prefs\\Test_Base.dat");
  EXPECT_EQ(scanner_->SaveStateFile("Test"), -1);
  EXPECT_EQ(GetFileAttributesA(away.c_str()), INVALID_FILE_ATTRIBUTES) << "the programs make it";
  const std::string tooLong = home_ + "\\" + std::string(240 - home_.size(), 'h');
  home_path_.Set(tooLong);
  EXPECT_FALSE(StateFilePath("QS_Varo88_2", path, sizeof path)) << path;
  // A home path that just fits is used.
  const std::string fits = home_ + "\\" + std::string(kStatePathSize - 1 - home_.size() - 1 - 27, 'f');
  home_path_.Set(fits);
  ASSERT_TRUE(StateFilePath("QS_Varo88_2", path, sizeof path));
  EXPECT_EQ(std::string(path), fits + "\\Prefs\\QS_Varo88_2_Base.dat");
}

TEST(ModelReference, PrepareReferenceCutsTheInfraredModeDarkAndGainPlanes) {
  // Planes of the calibration buffer, each sample naming its plane and CCD
  // pixel: the model must take the infrared-mode dark (planes 0-3) and the
  // infrared-mode gains (planes 8-11) and nothing else.
  std::vector<uint16_t> buffer(kPlanesBytes / 2);
  CalibrationPlanes planes(buffer.data(), kPlanesBytes);
  for (int p = 0; p < kPlaneCount; ++p)
    for (uint32_t i = 0; i < kPlaneSamples; ++i) planes.plane(p)[i] = uint16_t(p * 3000 + i % 1000);
  CScanModel13 model;
  const ReferenceWindow window{200, 6, 5400, 0};
  uint16_t dark[24], white[24];
  ASSERT_TRUE(model.PrepareReference(window, planes, dark, white, nullptr));
  for (int c = 0; c < 4; ++c)
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(dark[c * 6 + i], (kPlaneIrDark + c) * 3000 + 200 + i) << c << "," << i;
      EXPECT_EQ(white[c * 6 + i], (kPlaneIrGain + c) * 3000 + 200 + i) << c << "," << i;
    }
  // A half-resolution window of the same planes goes through the scratch.
  const ReferenceWindow half{100, 6, 2700, 0};
  std::vector<uint16_t> scratch(ReferenceScratchSamples(half, CScanModel13::Sensor()));
  ASSERT_FALSE(scratch.empty());
  ASSERT_TRUE(model.PrepareReference(half, planes, dark, white, scratch.data()));
  EXPECT_EQ(dark[0], kPlaneIrDark * 3000 + 200);
  EXPECT_EQ(white[3 * 6], (kPlaneIrGain + 3) * 3000 + 200);
  // Planes too small to hold the references are refused.
  EXPECT_FALSE(model.PrepareReference(window, CalibrationPlanes(buffer.data(), 100), dark, white, nullptr));
}

}  // namespace
}  // namespace scanner_object_test
}  // namespace tvx::base
