// The simulated scanner behind the device-file calls: the command protocol,
// the sharing rules of the device files and each fault hook.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ByteOrder.h"
#include "DeviceExchange.h"
#include "SensorModel.h"
#include "SimCommands.h"
#include "SimHooks.h"
#include "UsbScan.h"

namespace tvx::usbscan {
namespace {

class SimulatedScanner : public ::testing::Test {
 protected:
  void SetUp() override {
    SetEnvironmentVariableA("QS_SIMULATED_SCANNER", "1");
    SetEnvironmentVariableA("QS_SIMULATED_DEVICES", "ptz8,foreign,none,impostor");
    sim::Reset();
    device_.Reset(OpenDevice("\\\\.\\UsbScan0", GENERIC_READ | GENERIC_WRITE, 0));
    ASSERT_TRUE(device_.valid());
  }
  void TearDown() override {
    device_.Reset();
    SetEnvironmentVariableA("QS_SIMULATED_DEVICES", nullptr);
    sim::Reset();
  }
  DeviceFile device_;
};

TEST_F(SimulatedScanner, AnswersInquiryWithTheScannerText) {
  Exchange e = Send(device_.get(), {0x12, 0, 0, 0, 96, 0}, 96);
  ASSERT_TRUE(e.statusOk);
  EXPECT_EQ(e.dataBytes, 96u);
  EXPECT_EQ(e.status, 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&e.data[8]), 24), "BRAVEL QUENTAR  PTZ-8   ");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&e.data[32]), 4), "1.00");
  // The allocation length limits the answer.
  Exchange shortAsk = Send(device_.get(), {0x12, 0, 0, 0, 36, 0}, 36);
  EXPECT_EQ(shortAsk.dataBytes, 36u);
  EXPECT_EQ(shortAsk.status, 0);
}

TEST_F(SimulatedScanner, ReportsTheUsbIdsOfEachDevice) {
  DeviceDescriptor d{};
  DWORD n = 0;
  ASSERT_TRUE(DeviceControl(device_.get(), kIoctlGetDeviceDescriptor, nullptr, 0, &d, sizeof d, &n));
  EXPECT_EQ(n, 8u);
  DeviceFile foreign(OpenDevice("\\\\.\\usbscan1", GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE));
  ASSERT_TRUE(foreign.valid());
  DeviceDescriptor f{};
  ASSERT_TRUE(DeviceControl(foreign.get(), kIoctlGetDeviceDescriptor, nullptr, 0, &f, sizeof f, &n));
  EXPECT_NE(f.productId, d.productId);
  EXPECT_FALSE(DeviceControl(device_.get(), 0x1234, nullptr, 0, &d, sizeof d, &n));
}

TEST_F(SimulatedScanner, DeviceFilesFollowTheSharingRules) {
  // Held without sharing: no second opener, shared or not.
  EXPECT_FALSE(DeviceFile(OpenDevice("\\\\.\\UsbScan0", GENERIC_READ, FILE_SHARE_READ)).valid());
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(DeviceFile(OpenDevice("\\\\.\\UsbScan2", GENERIC_READ, 0)).valid());
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(DeviceFile(OpenDevice("\\\\.\\UsbScan51", GENERIC_READ, 0)).valid());
  DeviceFile a(OpenDevice("\\\\.\\UsbScan3", GENERIC_READ, FILE_SHARE_READ));
  DeviceFile b(OpenDevice("\\\\.\\UsbScan3", GENERIC_READ, FILE_SHARE_READ));
  EXPECT_TRUE(a.valid() && b.valid());
  EXPECT_EQ(sim::OpenHandles(), 3);
}

TEST_F(SimulatedScanner, CheckConditionLeavesSenseForRequestSense) {
  sim::InjectSense(3, 0x81, 4);
  Exchange e = Send(device_.get(), {0x00}, 0);
  EXPECT_EQ(e.status, 2);
  Exchange sense = Send(device_.get(), {0x03, 0, 0, 0, 22, 0}, 22);
  ASSERT_EQ(sense.dataBytes, 22u);
  EXPECT_EQ(sense.data[0], 0x70);
  EXPECT_EQ(sense.data[2], 3);
  EXPECT_EQ(sense.data[12], 0x81);
  EXPECT_EQ(sense.data[13], 4);
  // Reported once.
  EXPECT_EQ(Send(device_.get(), {0x03, 0, 0, 0, 22, 0}, 22).data[12], 0);
  // An unknown command is an illegal request.
  EXPECT_EQ(Send(device_.get(), {0xC7}, 0).status, 2);
  EXPECT_EQ(Send(device_.get(), {0x03, 0, 0, 0, 22, 0}, 22).data[2], 5);
}

// The sense of the last CHECK CONDITION: key, code, qualifier.
std::vector<uint8_t> SenseOf(HANDLE h) {
  const Exchange sense = Send(h, {0x03, 0, 0, 0, 22, 0}, 22);
  return {sense.data[2], sense.data[12], sense.data[13]};
}

TEST_F(SimulatedScanner, SettingItselfUpItSaysItIsBecomingReady) {
  sim::SetSettingUp(0, 60000);
  EXPECT_EQ(Send(device_.get(), {0x00}, 0).status, 2);
  EXPECT_EQ(SenseOf(device_.get()), (std::vector<uint8_t>{3, 0x04, 1}));
  // Its status still reads.
  const Exchange status = Send(device_.get(), {0x28, 0, 0x87, 0, 0x0A, 0x0D, 0, 0, 8}, 8);
  EXPECT_EQ(status.status, 0);
  EXPECT_EQ(status.data[0], 1);
  EXPECT_EQ(Send(device_.get(), {0x00}, 0).status, 2) << "until the time is up";
  sim::SetSettingUp(0, 0);
  EXPECT_EQ(Send(device_.get(), {0x00}, 0).status, 0);
  // A short set-up ends by itself.
  sim::SetSettingUp(0, 200);
  EXPECT_EQ(Send(device_.get(), {0x00}, 0).status, 2);
  Sleep(300);
  EXPECT_EQ(Send(device_.get(), {0x00}, 0).status, 0);
}

TEST_F(SimulatedScanner, WithItsDoorOpenItIsNotReadyUntilTheDoorCloses) {
  sim::SetDoorOpen(0, 1);
  for (int poll = 0; poll < 2; ++poll) {
    EXPECT_EQ(Send(device_.get(), {0x00}, 0).status, 2) << poll;
    EXPECT_EQ(SenseOf(device_.get()), (std::vector<uint8_t>{3, 0x80, 2})) << "every poll, not once";
  }
  sim::SetDoorOpen(0, 0);
  EXPECT_EQ(Send(device_.get(), {0x00}, 0).status, 0);
}

TEST_F(SimulatedScanner, AHolderSwappedByHandIsReportedOnce) {
  sim::SwapHolder(0, 2, 6);
  EXPECT_EQ(Send(device_.get(), {0x00}, 0).status, 2);
  EXPECT_EQ(SenseOf(device_.get()), (std::vector<uint8_t>{3, 0x80, 5}));
  EXPECT_EQ(Send(device_.get(), {0x00}, 0).status, 0);
  EXPECT_EQ(sim::Snapshot(0).holderState, 2);
  // Placed by a setting, a holder is no change.
  sim::SetHolder(0, 3, 4);
  EXPECT_EQ(Send(device_.get(), {0x00}, 0).status, 0);
}

TEST_F(SimulatedScanner, BusyForTheNextCommandsOnly) {
  sim::InjectBusy(2);
  EXPECT_EQ(Send(device_.get(), {0x00}, 0).status, 8);
  // A busy data command still moves its data phase (zeros), then BUSY.
  Exchange e = Send(device_.get(), {0x12, 0, 0, 0, 36, 0}, 36);
  EXPECT_EQ(e.dataBytes, 36u);
  EXPECT_EQ(e.data[8], 0);
  EXPECT_EQ(e.status, 8);
  EXPECT_EQ(Send(device_.get(), {0x00}, 0).status, 0);
}

TEST_F(SimulatedScanner, ShortAndEmptyDataPhases) {
  sim::InjectShortData(10);
  EXPECT_EQ(Send(device_.get(), {0x12, 0, 0, 0, 36, 0}, 36).dataBytes, 10u);
  // Empty: the host's data read meets the status byte.
  sim::InjectShortData(0);
  Exchange e = Send(device_.get(), {0x12, 0, 0, 0, 36, 0}, 36);
  EXPECT_EQ(e.dataBytes, 1u);
  EXPECT_EQ(e.statusBytes, 0u);
}

TEST_F(SimulatedScanner, VanishesInTheMiddleOfACommand) {
  sim::InjectVanish(sim::Phase::kDataIn);
  Exchange e = Send(device_.get(), {0x12, 0, 0, 0, 36, 0}, 36);
  EXPECT_TRUE(e.writeOk);
  EXPECT_FALSE(e.dataOk);
  EXPECT_FALSE(Send(device_.get(), {0x00}, 0).writeOk);
  device_.Reset();
  EXPECT_FALSE(DeviceFile(OpenDevice("\\\\.\\UsbScan0", GENERIC_READ, 0)).valid());
  sim::Reattach(0);
  device_.Reset(OpenDevice("\\\\.\\UsbScan0", GENERIC_READ | GENERIC_WRITE, 0));
  ASSERT_TRUE(device_.valid());
  EXPECT_EQ(Send(device_.get(), {0x00}, 0).status, 0);
}

TEST_F(SimulatedScanner, RawAnswersReplaceTheDevicesAnswer) {
  sim::RawAnswer raw{};
  raw.dataLength = 3;
  raw.data[0] = 0xAB;
  raw.hasStatus = 0;
  ASSERT_TRUE(sim::QueueRawAnswer(raw));
  Exchange e = Send(device_.get(), {0x12, 0, 0, 0, 36, 0}, 36);
  EXPECT_EQ(e.dataBytes, 3u);
  EXPECT_EQ(e.data[0], 0xAB);
  EXPECT_TRUE(e.statusOk);
  EXPECT_EQ(e.statusBytes, 0u);
  EXPECT_EQ(Send(device_.get(), {0x00}, 0).status, 0);
}

TEST_F(SimulatedScanner, ButtonStateAndAcknowledgement) {
  sim::SetButton(0, 1);
  Exchange e = Send(device_.get(), {0x28, 0, 0xA1, 0, 0x0A, 0x0D, 0, 0, 8, 0}, 8);
  EXPECT_EQ(e.status, 0);
  EXPECT_EQ(e.data[0], 1);
  uint8_t block[10] = {0x2A, 0, 0xA1, 0, 0, 0, 0, 0, 8, 0};
  uint8_t ack[8] = {1};
  DWORD n = 0, got = 0;
  uint8_t status = 0xEE;
  ASSERT_TRUE(WriteDevice(device_.get(), block, 10, &n));
  ASSERT_TRUE(WriteDevice(device_.get(), ack, 8, &n));
  ASSERT_TRUE(ReadDevice(device_.get(), &status, 1, &got));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(sim::Button(0), 0);
  // A data type the device does not know.
  EXPECT_EQ(Send(device_.get(), {0x28, 0, 0x55, 0, 0x0A, 0x0D, 0, 0, 8, 0}, 8).status, 2);
}

}  // namespace
}  // namespace tvx::usbscan

namespace tvx::usbscan {
namespace {

TEST_F(SimulatedScanner, TheFilmMovesBusyAndWindowsMustHaveTheirForm) {
  // Moving to a frame keeps the device busy for a few polls.
  const std::vector<uint8_t> move = {1, 4, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(SendOut(device_.get(), {0x2A, 0, 0x87, 0, 0, 0, 0, 0, 8}, move), 0);
  EXPECT_EQ(sim::HolderPosition(0), 4);
  int busy = 0;
  while (Send(device_.get(), {0x00}, 0).status == 0x08) ++busy;
  EXPECT_GT(busy, 0);
  EXPECT_LT(busy, 10);
  EXPECT_EQ(sim::Snapshot(0).holderPosition, 4);

  // SET WINDOW: 61 or 72 bytes with their descriptor lengths.
  std::vector<uint8_t> window(72);
  window[7] = 62;
  window[11] = 0x15; window[13] = 0x15;   // resolutions
  window[54] = 1;                         // bytes per line
  EXPECT_EQ(SendOut(device_.get(), {0x24, 0, 0, 0, 0, 0, 0, 0, 72}, window), 0);
  window.resize(61);
  EXPECT_EQ(SendOut(device_.get(), {0x24, 0, 0, 0, 0, 0, 0, 0, 61}, window), 0x02)
      << "a short block with the long descriptor length";
  window[7] = 51;
  EXPECT_EQ(SendOut(device_.get(), {0x24, 0, 0, 0, 0, 0, 0, 0, 61}, window), 0);
  // SCAN needs the unit reserved.
  EXPECT_EQ(Send(device_.get(), {0x1B, 0, 0, 0, 1, 0x80}, 0).status, 0x02);
  EXPECT_EQ(Send(device_.get(), {0x16}, 0).status, 0);
  EXPECT_EQ(Send(device_.get(), {0x1B, 0, 0, 0, 1, 0x80}, 0).status, 0);
  EXPECT_TRUE(sim::Snapshot(0).scanning);
}

// The log of windows: every window a device took, with its SCANs, in
// order; a refused window is not in it, and of a long run the device keeps
// the last kWindowsKept and says when a caller asks for more.
TEST_F(SimulatedScanner, LogsEveryWindowTakenAndTheScansStartedWithIt) {
  auto window = [](uint16_t xRes, uint8_t options, uint8_t infraredPercent) {
    std::vector<uint8_t> w(72);
    w[7] = 62;
    StoreBE16(&w[10], xRes);
    StoreBE16(&w[12], xRes);
    StoreBE16(&w[53], 600);
    StoreBE16(&w[55], 1200);
    w[65] = options;
    w[58] = infraredPercent;
    StoreBE16(&w[59], 140);
    return w;
  };
  const uint32_t before = sim::WindowsTaken(0);
  ASSERT_EQ(Send(device_.get(), {0x16}, 0).status, 0);
  ASSERT_EQ(SendOut(device_.get(), {0x24, 0, 0, 0, 0, 0, 0, 0, 72}, window(675, 0x01, 90)), 0);
  ASSERT_EQ(Send(device_.get(), {0x1B, 0, 0, 0, 1, 0x80}, 0).status, 0);
  std::vector<uint8_t> refused = window(1350, 0, 0);
  StoreBE16(&refused[10], 0);
  ASSERT_EQ(SendOut(device_.get(), {0x24, 0, 0, 0, 0, 0, 0, 0, 72}, refused), 0x02);
  ASSERT_EQ(SendOut(device_.get(), {0x24, 0, 0, 0, 0, 0, 0, 0, 72}, window(5400, 0, 0)), 0);
  ASSERT_EQ(Send(device_.get(), {0x1B, 0, 0, 0, 1, 0x80}, 0).status, 0);
  ASSERT_EQ(Send(device_.get(), {0x1B, 0, 0, 0, 1, 0x80}, 0).status, 0);
  EXPECT_EQ(sim::WindowsTaken(0), before + 2);
  bool complete = false;
  const std::vector<sim::WindowRecord> taken = sim::WindowsSince(0, before, &complete);
  EXPECT_TRUE(complete);
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0].xRes, 675);
  EXPECT_EQ(taken[0].infrared, 1);
  EXPECT_EQ(taken[0].infraredPercent, 90);
  EXPECT_EQ(taken[0].percent[0], 140);
  EXPECT_EQ(taken[0].width, 100u);
  EXPECT_EQ(taken[0].height, 1200u);
  EXPECT_EQ(taken[0].scans, 1u);
  EXPECT_EQ(taken[1].xRes, 5400);
  EXPECT_EQ(taken[1].infrared, 0);
  EXPECT_EQ(taken[1].scans, 2u);
  EXPECT_TRUE(sim::WindowsSince(3, 0).empty()) << "another device took none";

  for (int i = 0; i < sim::kWindowsKept + 10; ++i)
    ASSERT_EQ(SendOut(device_.get(), {0x24, 0, 0, 0, 0, 0, 0, 0, 72}, window(uint16_t(100 + i), 0, 0)), 0);
  const std::vector<sim::WindowRecord> longRun = sim::WindowsSince(0, before, &complete);
  EXPECT_FALSE(complete);
  ASSERT_EQ(longRun.size(), size_t(sim::kWindowsKept));
  EXPECT_EQ(longRun.front().xRes, 100 + 10);
  EXPECT_EQ(longRun.back().xRes, 100 + sim::kWindowsKept + 10 - 1);
  EXPECT_EQ(sim::WindowsSince(0, sim::WindowsTaken(0) - 1, &complete).size(), 1u);
  EXPECT_TRUE(complete);
  sim::Reset();
  EXPECT_EQ(sim::WindowsTaken(0), 0u) << "a reset starts the log again";
}

// Reference reads: the exposure data announce 21 calibration lines (seven
// colour lines); a read of that size is normal mode, twice it infrared mode.
TEST_F(SimulatedScanner, ReferenceReadsShowTheSensorPattern) {
  Exchange exposure = Send(device_.get(), {0x28, 0, 0x60, 0, 0, 0, 0, 0, 42}, 42);
  ASSERT_EQ(exposure.status, 0);
  const uint32_t lines = exposure.data[3] / 3;
  const uint32_t lineBytes = LoadBE16(&exposure.data[0]) * 3 * exposure.data[2];
  ASSERT_EQ(lines, 7u);
  ASSERT_EQ(lineBytes, 32400u);
  EXPECT_TRUE(exposure.data[5] & 0x04) << "a dark reference can be read";

  const film::SensorModel sensor(sim::kSensorSeed);
  auto read = [&](uint8_t type, uint32_t bytes) {
    std::vector<uint8_t> block = {0x28, 0, type, 0, 0, 0};
    block.push_back(uint8_t(bytes >> 16));
    block.push_back(uint8_t(bytes >> 8));
    block.push_back(uint8_t(bytes));
    Exchange e = Send(device_.get(), block, bytes);
    EXPECT_EQ(e.status, 0);
    EXPECT_EQ(e.dataBytes, bytes);
    return e.data;
  };
  // Mean of one sample position over the seven lines.
  auto mean = [&](const std::vector<uint8_t>& data, uint32_t stride, uint32_t at) {
    double sum = 0;
    for (uint32_t l = 0; l < lines; ++l) sum += LoadLE16(&data[l * stride + at * 2]);
    return sum / lines;
  };

  const std::vector<uint8_t> white = read(0x62, lines * lineBytes);
  const std::vector<uint8_t> dark = read(0x66, lines * lineBytes);
  const std::vector<uint8_t> irWhite = read(0x62, 2 * lines * lineBytes);
  struct Case { uint32_t pixel; int channel; };
  for (Case c : {Case{0, 0}, Case{1, 1}, Case{2700, 2}, Case{487, 0}, Case{5399, 2}}) {
    SCOPED_TRACE(c.pixel);
    const uint32_t at = c.pixel * 3 + c.channel;
    const float w = sensor.dark(c.channel, c.pixel) + sensor.white(c.channel, c.pixel);
    EXPECT_NEAR(mean(white, lineBytes, at), w, w * 0.01);
    EXPECT_NEAR(mean(dark, lineBytes, at), sensor.dark(c.channel, c.pixel), 8.0);
    // Infrared mode: the colour part follows the infrared part, whose first
    // sample of every three is the infrared sample.
    EXPECT_NEAR(mean(irWhite, 2 * lineBytes, lineBytes / 2 + at), w, w * 0.01);
    const float ir = sensor.dark(3, c.pixel) + sensor.white(3, c.pixel);
    EXPECT_NEAR(mean(irWhite, 2 * lineBytes, c.pixel * 3), ir, ir * 0.01);
  }
  // The hot column at CCD pixel 487 shows in the dark reference.
  EXPECT_GT(mean(dark, lineBytes, 487 * 3), mean(dark, lineBytes, 486 * 3) + 200);
  // Every read brings fresh noise.
  const std::vector<uint8_t> again = read(0x62, lines * lineBytes);
  EXPECT_NE(again, white);
}

// The tables the host sends with its windows are taken: tone tables (0x81,
// 520 bytes, red, green or blue) and correction tables (0x82, white and dark
// per channel, one or two values a device pixel). Anything else is refused
// after its data phase: CHECK CONDITION, illegal request.
TEST_F(SimulatedScanner, TakesTheTablesSentWithWindows) {
  auto send = [&](uint8_t type, uint8_t qualifier, uint32_t bytes) {
    const std::vector<uint8_t> data(bytes, 0x40);
    return SendOut(device_.get(),
                   {0x2A, 0, type, 0, 0, qualifier, uint8_t(bytes >> 16), uint8_t(bytes >> 8), uint8_t(bytes)},
                   data);
  };
  const struct {
    const char* name;
    uint8_t type, qualifier;
    uint32_t bytes;
    uint8_t status;
  } cases[] = {
      {"tone table, blue", 0x81, 2, 520, 0},
      {"tone table, no such channel", 0x81, 3, 520, 2},
      {"tone table, short", 0x81, 0, 512, 2},
      {"dark table of 5328 pixels", 0x82, 5, 5328 * 2, 0},
      {"white table with infrared", 0x82, 0, 4 * 5328, 0},
      {"correction table, no such qualifier", 0x82, 6, 200, 2},
      {"correction table, odd length", 0x82, 1, 201, 2},
      {"unknown data type", 0x83, 0, 16, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(send(c.type, c.qualifier, c.bytes), c.status);
    if (c.status) {
      EXPECT_EQ(Send(device_.get(), {0x03, 0, 0, 0, 22, 0}, 22).data[2], 5);
    }
  }
}

TEST(RealDeviceFiles, UsedUnlessTheSimulatorIsChosen) {
  SetEnvironmentVariableA("QS_SIMULATED_SCANNER", nullptr);
  EXPECT_FALSE(SimulatedScannerSelected());
  // No still-image driver here: the real device file does not exist, and the
  // simulator is not asked.
  const int before = sim::OpenHandles();
  DeviceFile f(OpenDevice("\\\\.\\UsbScan0", GENERIC_READ | GENERIC_WRITE, 0));
  EXPECT_FALSE(f.valid());
  EXPECT_EQ(sim::OpenHandles(), before);
  SetEnvironmentVariableA("QS_SIMULATED_SCANNER", "0");
  EXPECT_FALSE(SimulatedScannerSelected());
  SetEnvironmentVariableA("QS_SIMULATED_SCANNER", "1");
  EXPECT_TRUE(SimulatedScannerSelected());
}

// The state's lock: commands from several threads, each on a handle of its
// own, all count (none is lost to another's update), and a thread that only
// looks at the device now and then gets in while others send commands back
// to back.
TEST_F(SimulatedScanner, ThreadsTakeTheStateInTurnAndNoneIsKeptOut) {
  constexpr int kSenders = 4, kCommands = 1500, kLooks = 200;
  const uint32_t before = sim::CommandCount(3);
  std::atomic<int> looks{0}, sent{0};
  std::atomic<bool> failed{false}, lookerKeptOut{false};
  std::vector<std::thread> senders;
  for (int t = 0; t < kSenders; ++t) {
    senders.emplace_back([&] {
      DeviceFile file(OpenDevice("\\\\.\\UsbScan3", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE));
      if (!file.valid()) {
        failed = true;
        return;
      }
      // At least kCommands, then on without a pause until the looker is
      // through; a looker not through in 20 s was kept out.
      const DWORD start = GetTickCount();
      for (int i = 0; i < kCommands || looks < kLooks; ++i) {
        if (i >= kCommands && GetTickCount() - start > 20000) {
          lookerKeptOut = true;
          break;
        }
        if (!Send(file.get(), {0x00}, 0).statusOk) failed = true;
        ++sent;
      }
    });
  }
  std::thread looker([&] {
    for (; looks < kLooks; ++looks) (void)sim::Snapshot(3);
  });
  for (std::thread& t : senders) t.join();
  looker.join();
  EXPECT_FALSE(failed);
  EXPECT_FALSE(lookerKeptOut);
  EXPECT_EQ(sim::CommandCount(3) - before, uint32_t(sent.load()));
}

}  // namespace
}  // namespace tvx::usbscan
