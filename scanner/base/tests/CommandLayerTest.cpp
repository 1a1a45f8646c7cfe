// The command layer against the simulated scanner: the command blocks as the
// device receives them, the release retry, the ready wait, the transport's
// failures as device codes, and the focus command.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "CommandLayer.h"
#include "DeviceCodes.h"
#include "ModelOps.h"
#include "SimulatedDevice.h"
#include "TVXTypes.h"

namespace tvx::base {
namespace command_layer_test {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::SimulatedDevice;
namespace sim = tvx::usbscan::sim;

using CommandLayer = SimulatedDevice;

TEST_F(CommandLayer, EveryCommandTravelsAsTenBytes) {
  uint8_t sense[22], inquiry[96], data[8] = {};
  std::vector<uint8_t> window(0x1234), tables(0x10203);
  struct Case {
    const char* name;
    std::function<int()> send;
    Bytes block;
  };
  const Case cases[] = {
      {"TEST UNIT READY", [] { return TestUnitReady(0); }, {0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"REQUEST SENSE", [&] { return RequestSense(0, sense); }, {0x03, 0, 0, 0, 22, 0, 0, 0, 0, 0}},
      {"INQUIRY", [&] { return Inquiry(0, inquiry); }, {0x12, 0, 0, 0, 96, 0, 0, 0, 0, 0}},
      {"RESERVE UNIT", [] { return ReserveUnit(0); }, {0x16, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"RELEASE UNIT", [] { return ReleaseUnit(0); }, {0x17, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"SCAN", [] { return Scan(0, 0xC0); }, {0x1B, 0, 0, 0, 1, 0xC0, 0, 0, 0, 0}},
      {"SET WINDOW", [&] { return SetWindow(0, 0x1234, window.data()); },
       {0x24, 0, 0, 0, 0, 0, 0x00, 0x12, 0x34, 0}},
      {"READ(10)", [&] { return Read10(0, kTypeDeviceStatus, 8, data); },
       {0x28, 0, 0x87, 0, 0x0A, 0x0D, 0, 0, 8, 0}},
      {"SEND(10)", [&] { return Send10(0, kTypeCorrectionTable, 5, 0x10203, tables.data()); },
       {0x2A, 0, 0x82, 0, 0, 5, 0x01, 0x02, 0x03, 0}},
      {"OBJECT POSITION", [] { return ObjectPosition(0, 8); }, {0x31, 8, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t before = Commands();
    // Blocks the simulator does not know yet answer CHECK CONDITION and
    // draw a REQUEST SENSE; look past it.
    const int ok = c.send();
    const int back = Commands() - before - 1;
    ASSERT_GE(back, 0);
    EXPECT_EQ(Recent(back), c.block);
    if (ok) {
      EXPECT_EQ(back, 0);
    }
  }
  EXPECT_EQ(sim::LastCommandLength(0), 10u);
}

TEST_F(CommandLayer, ObjectPositionSendsOnlyKnownTypes) {
  SetLastDeviceCode(77);
  const uint32_t before = Commands();
  for (uint8_t type : {3, 6, 7, 9, 255}) EXPECT_EQ(ObjectPosition(0, type), 0);
  EXPECT_EQ(Commands(), before);
  EXPECT_EQ(LastDeviceCode(), 77);
}

TEST_F(CommandLayer, CheckConditionOnRequestSenseRecordsUnrecognised) {
  uint8_t sense[22];
  sim::InjectSense(3, 0x80, 1);
  const uint32_t before = Commands();
  EXPECT_EQ(RequestSense(0, sense), 0);
  EXPECT_EQ(Commands(), before + 1);
  EXPECT_EQ(LastDeviceCode(), kCodeUnrecognised);
}

TEST_F(CommandLayer, FailedSenseReadRecords154) {
  sim::InjectSense(3, 0x80, 1);
  sim::InjectShortData(0);  // the REQUEST SENSE then gets no data
  EXPECT_EQ(TestUnitReady(0), 0);
  EXPECT_EQ(LastDeviceCode(), kCodeSenseFailed);
  EXPECT_EQ(MapLastDeviceCode(2), TVX_ERR_HARDWARE);
}

TEST_F(CommandLayer, TransportFailuresBecomeDeviceCodes) {
  const struct {
    const char* name;
    std::function<void()> arm;
    int32_t code;
  } cases[] = {
      {"short read", [] { sim::InjectShortData(3); }, kCodeShortRead},
      {"short write", [] { sim::InjectShortWrite(2); }, kCodeShortWrite},
      {"vanished", [] { sim::InjectVanish(sim::Phase::kStatus); }, kCodeIoFailure},
      // Still unplugged: the transfer fails again.
      {"still gone", [] {}, kCodeIoFailure},
  };
  uint8_t inquiry[96];
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.arm();
    EXPECT_EQ(Inquiry(0, inquiry), 0);
    EXPECT_EQ(LastDeviceCode(), c.code);
  }
  sim::Reattach(0);
}

TEST_F(CommandLayer, FailedReleaseIsRetriedBeforeTheNextCommand) {
  // The release fails (BUSY): the retry is pending.
  sim::InjectBusy(1);
  EXPECT_EQ(EndReservation(0), 0);
  EXPECT_TRUE(ReleaseRetryPending());
  EXPECT_FALSE(ScanRunning());

  // The next command fails its retried release again: it is not sent.
  sim::InjectBusy(1);
  uint32_t before = Commands();
  EXPECT_EQ(TestUnitReady(0), 0);
  EXPECT_EQ(Commands(), before + 1);
  EXPECT_EQ(Recent(), (Bytes{0x17, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(LastDeviceCode(), kCodeBusy);
  EXPECT_TRUE(ReleaseRetryPending());

  // Now the release goes through, and the command after it.
  before = Commands();
  EXPECT_EQ(TestUnitReady(0), 1);
  EXPECT_EQ(Commands(), before + 2);
  EXPECT_EQ(Recent(1)[0], 0x17);
  EXPECT_EQ(Recent(0)[0], 0x00);
  EXPECT_FALSE(ReleaseRetryPending());
  EXPECT_FALSE(sim::Reserved(0));
}

TEST_F(CommandLayer, ReleaseAtTheEndOfAReservation) {
  SetScanRunning(true);
  ASSERT_EQ(ReserveUnit(0), 1);
  EXPECT_TRUE(sim::Reserved(0));
  EXPECT_EQ(EndReservation(0), 1);
  EXPECT_FALSE(sim::Reserved(0));
  EXPECT_FALSE(ReleaseRetryPending());
  EXPECT_FALSE(ScanRunning());
}

TEST_F(CommandLayer, WaitUntilReadyWaitsOnlyForBusy) {
  sim::InjectBusy(3);
  uint32_t before = Commands();
  EXPECT_EQ(WaitUntilReady(0, 6000), 1);
  EXPECT_EQ(Commands(), before + 4);

  // Any other failure ends the wait at once.
  sim::InjectSense(3, 0x80, 3);
  before = Commands();
  EXPECT_EQ(WaitUntilReady(0, 6000), 0);
  EXPECT_EQ(Commands(), before + 2);  // TEST UNIT READY and its REQUEST SENSE
  EXPECT_EQ(LastDeviceCode(), 105);

  // Busy for ever: gives up after the limit.
  sim::InjectBusy(0xFFFFFFFF);
  const DWORD start = GetTickCount();
  EXPECT_EQ(WaitUntilReady(0, 60), 0);
  const DWORD took = GetTickCount() - start;
  EXPECT_GE(took, 60u);
  EXPECT_LT(took, 2000u);
  EXPECT_EQ(LastDeviceCode(), kCodeBusy);
  sim::InjectBusy(0);
}

TEST_F(CommandLayer, FocusIsClampedAndSentOnlyWhenItChanges) {
  FillModelOps();
  uint8_t data[64];
  // Right after loading, -150 is the position already sent.
  uint32_t before = Commands();
  EXPECT_EQ(SendFocus(0, -150, 0), 1);
  EXPECT_EQ(Commands(), before + 1);  // the ready wait only
  SendFocus(0, -150, 1);
  EXPECT_EQ(sim::LastDataOut(0, data), 8u);
  EXPECT_EQ(Bytes(data, data + 8), (Bytes{0x00, 150, 0, 0, 0, 0, 0, 0}));
  SendFocus(0, 500, 0);
  sim::LastDataOut(0, data);
  EXPECT_EQ(Bytes(data, data + 2), (Bytes{0x80, 190}));
  EXPECT_EQ(Recent(0), (Bytes{0x2A, 0, 0x88, 0, 0, 0, 0, 0, 8, 0}));
  // 190 is now the last position: the same clamped value is not sent again.
  before = Commands();
  EXPECT_EQ(SendFocus(0, 300, 0), 1);
  EXPECT_EQ(Commands(), before + 1);
  SendFocus(0, -1000, 0);
  sim::LastDataOut(0, data);
  EXPECT_EQ(Bytes(data, data + 2), (Bytes{0x00, 190}));
}

TEST_F(CommandLayer, AFocusTheDeviceRefusedIsSentAgain) {
  FillModelOps();
  ASSERT_EQ(SendFocus(0, 40, 0), 1);
  const uint32_t taken = sim::Snapshot(0).focusSends;
  // The device refuses 20: it must not count as the last position sent.
  sim::InjectSendRefusal(kTypeFocus);
  EXPECT_EQ(SendFocus(0, 20, 0), 0);
  EXPECT_EQ(sim::Snapshot(0).focusSends, taken);
  EXPECT_EQ(SendFocus(0, 20, 0), 1);
  EXPECT_EQ(sim::Snapshot(0).focusSends, taken + 1);
}

}  // namespace
}  // namespace command_layer_test
}  // namespace tvx::base

namespace tvx::base {
namespace command_layer_test {
namespace {

using HolderCommands = testing::SimulatedDevice;

TEST_F(HolderCommands, MovesOnlyToFramesTheHolderHas) {
  sim::SetHolder(0, 1, 6);
  DeviceStatus status;
  ASSERT_EQ(ReadDeviceStatus(0, &status), 1);
  EXPECT_EQ(status.holderState(), 1);
  EXPECT_EQ(status.frameCount(), 6);

  EXPECT_EQ(MoveHolder(0, 3), 1);
  EXPECT_EQ(sim::HolderPosition(0), 3);
  uint8_t data[64];
  EXPECT_EQ(sim::LastDataOut(0, data), 8u);
  EXPECT_EQ(Bytes(data, data + 8), (Bytes{1, 3, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Recent(), (Bytes{0x2A, 0, 0x87, 0, 0, 0, 0, 0, 8, 0}));

  // Frame 7 of a 6-frame holder: refused here, nothing sent.
  const uint32_t before = Commands();
  EXPECT_EQ(MoveHolder(0, 7), 0);
  EXPECT_EQ(LastDeviceCode(), kCodeFrameBeyondHolder);
  EXPECT_EQ(MapLastDeviceCode(2), TVX_ERR_NO_SUCH_FRAME);
  EXPECT_NE(Recent()[0], 0x2A);
  EXPECT_GT(Commands(), before);
}

TEST_F(HolderCommands, EjectIsSentEvenWithoutFrames) {
  sim::SetHolder(0, 0xFF, 0);
  EXPECT_EQ(MoveHolder(0, 255), 1);
  uint8_t data[64];
  sim::LastDataOut(0, data);
  EXPECT_EQ(Bytes(data, data + 2), (Bytes{0xFF, 255}));
}

TEST_F(HolderCommands, StatusBytesStayWhenTheReadyWaitFails) {
  sim::SetHolder(0, 1, 4);
  // The status read goes through; the ready wait after it meets a vendor
  // sense and ends.
  sim::ClearFaults();
  DeviceStatus status;
  sim::RawAnswer ok{};
  ok.dataLength = 8;
  ok.data[0] = 1;
  ok.data[2] = 4;
  ok.hasStatus = 1;
  sim::QueueRawAnswer(ok);
  sim::RawAnswer checkCondition{};
  checkCondition.hasStatus = 1;
  checkCondition.status = 2;
  sim::QueueRawAnswer(checkCondition);
  EXPECT_EQ(ReadDeviceStatus(0, &status), 0);
  EXPECT_EQ(status.frameCount(), 4);
}

}  // namespace
}  // namespace command_layer_test
}  // namespace tvx::base
