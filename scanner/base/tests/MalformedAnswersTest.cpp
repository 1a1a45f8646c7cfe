// Whatever the device answers (short or missing data, garbage sense, wrong
// lengths, status bytes without a name, a device that vanishes mid-command),
// every command ends in one of the system's result codes: no crash, no hang,
// no unbounded retry. Thousands of random answers through the fault hooks.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>

#include "CommandLayer.h"
#include "DeviceCodes.h"
#include "LibraryState.h"
#include "SimulatedDevice.h"
#include "TVXTypes.h"

namespace tvx::base {
namespace malformed_answers_test {
namespace {

using testing::SimulatedDevice;
namespace sim = tvx::usbscan::sim;

// The result codes a device failure may map to.
const std::set<int32_t> kDeviceResults = {
    TVX_ERR_UNKNOWN,        TVX_ERR_PARAMETER,      TVX_ERR_NO_SCANNER,
    TVX_ERR_NO_HOLDER,      TVX_ERR_APS_NO_FILM,    TVX_ERR_MEMORY,
    TVX_ERR_NO_SUCH_FRAME,  TVX_ERR_HARDWARE,       TVX_ERR_DEVICE_BUSY_OR_LIGHT,
    TVX_ERR_LIGHT_SOURCE,   TVX_BUSY,               TVX_FILM_CHANGED,
    TVX_ERR_APS_DOOR_OPEN,  TVX_ERR_APS_DOOR,       TVX_ERR_FILM_TRANSPORT,
    TVX_ERR_FILM_REWIND,    TVX_ERR_LIGHT_COVER_OPEN, TVX_ERR_REMOVE_HOLDER,
    TVX_ERR_CLOSE_FRONT_DOOR, TVX_ERR_FRONT_DOOR_APS, TVX_ERR_FRONT_DOOR_35MM,
    TVX_ERR_HOLDER,         TVX_SETTING_UP,
};

sim::RawAnswer RandomAnswer(std::mt19937& rng) {
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> pick(0, 99);
  sim::RawAnswer a{};
  // Lengths around the ones the commands expect (8, 22, 96) and anything.
  static const uint32_t kLengths[] = {0, 1, 7, 8, 9, 21, 22, 23, 95, 96, 97, 128};
  a.dataLength = pick(rng) < 70 ? kLengths[pick(rng) % 12] : uint32_t(pick(rng) * 128 / 100);
  for (uint32_t i = 0; i < a.dataLength; ++i) a.data[i] = uint8_t(byte(rng));
  // Often sense-shaped, so that the decoder's branches are reached.
  if (pick(rng) < 60 && a.dataLength > 13) {
    a.data[0] = pick(rng) < 70 ? 0x70 : uint8_t(byte(rng));
    a.data[2] = pick(rng) < 60 ? 3 : uint8_t(byte(rng));
    a.data[12] = pick(rng) < 70 ? uint8_t(0x80 + pick(rng) % 2) : uint8_t(byte(rng));
    a.data[13] = uint8_t(pick(rng) % 12);
  }
  a.hasStatus = pick(rng) < 90;
  static const uint8_t kStatuses[] = {0x00, 0x02, 0x08, 0x18, 0x28, 0xFF};
  a.status = pick(rng) < 80 ? kStatuses[pick(rng) % 6] : uint8_t(byte(rng));
  return a;
}

using MalformedAnswers = SimulatedDevice;

TEST_F(MalformedAnswers, EveryAnswerEndsInAResultCode) {
  std::mt19937 rng(6813);
  std::uniform_int_distribution<int> pick(0, 99);
  uint8_t buffer[128];
  uint8_t report[2];
  const std::function<int()> operations[] = {
      [] { return TestUnitReady(0); },
      [&] { return Inquiry(0, buffer); },
      [&] { return RequestSense(0, buffer); },
      [&] { return Read10(0, kTypeDeviceStatus, 8, buffer); },
      [&] { return Send10(0, kTypeButton, 0, 8, buffer); },
      [] { return WaitUntilReady(0, 20); },
      [] { return EndReservation(0); },
      [&] { return ReadButton(0, report); },
      [&] {
        DeviceStatus status;
        return ReadDeviceStatus(0, &status);
      },
  };
  const int kRounds = 2000;
  const DWORD start = GetTickCount();
  for (int round = 0; round < kRounds; ++round) {
    sim::ClearFaults();
    const int answers = 1 + pick(rng) % 4;
    for (int i = 0; i < answers; ++i) sim::QueueRawAnswer(RandomAnswer(rng));
    const int fault = pick(rng);
    if (fault < 5) sim::InjectBusy(1 + pick(rng) % 3);
    else if (fault < 10) sim::InjectVanish(sim::Phase(pick(rng) % 4));
    else if (fault < 15) sim::InjectShortData(uint32_t(pick(rng) % 30));
    else if (fault < 18) sim::InjectShortWrite(uint32_t(pick(rng) % 10));

    const int op = pick(rng) % int(std::size(operations));
    const int ok = operations[op]();
    ASSERT_TRUE(ok == 0 || ok == 1) << "round " << round << " op " << op;
    const int32_t result = MapLastDeviceCode(pick(rng) % 3);
    if (!ok) {
      ASSERT_TRUE(kDeviceResults.count(result)) << "round " << round << ": " << result;
    }
    sim::Reattach(0);
  }
  sim::ClearFaults();
  // Bounded: no retry ran away.
  EXPECT_LT(GetTickCount() - start, 60000u);
  // And the device still works afterwards (a pending release goes first).
  TestUnitReady(0);
  EXPECT_EQ(TestUnitReady(0), 1);
}

}  // namespace
}  // namespace malformed_answers_test
}  // namespace tvx::base
