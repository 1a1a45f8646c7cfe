// From the device's sense data to the device code and on to the result code
// a program sees, end to end through the simulated scanner, and the
// translation table on its own.
#include <windows.h>

#include <gtest/gtest.h>

#include "CommandLayer.h"
#include "DeviceCodes.h"
#include "SimulatedDevice.h"
#include "TVXTypes.h"

namespace tvx::base {
namespace device_codes_test {
namespace {

using testing::SimulatedDevice;
namespace sim = tvx::usbscan::sim;

struct SenseCase {
  uint8_t key, code, qualifier;
  int32_t device;       // recorded device code
  int32_t result;       // set-up state 2
  int32_t resultEarly;  // set-up state below 2
};

const SenseCase kSenseCases[] = {
    {3, 0x04, 1, 106, TVX_SETTING_UP, TVX_SETTING_UP},
    {3, 0x80, 1, 103, TVX_ERR_FRONT_DOOR_35MM, TVX_ERR_REMOVE_HOLDER},
    {3, 0x80, 2, 104, TVX_ERR_CLOSE_FRONT_DOOR, TVX_ERR_CLOSE_FRONT_DOOR},
    {3, 0x80, 3, 105, TVX_ERR_NO_HOLDER, TVX_ERR_NO_HOLDER},
    {3, 0x80, 4, 123, TVX_ERR_UNKNOWN, TVX_ERR_UNKNOWN},
    {3, 0x80, 5, 209, TVX_FILM_CHANGED, TVX_FILM_CHANGED},
    {3, 0x80, 6, 210, TVX_ERR_HOLDER, TVX_ERR_HOLDER},
    {3, 0x81, 0, 200, TVX_ERR_FRONT_DOOR_APS, TVX_ERR_FRONT_DOOR_APS},
    {3, 0x81, 1, 201, TVX_ERR_APS_DOOR_OPEN, TVX_ERR_APS_DOOR_OPEN},
    {3, 0x81, 2, 202, TVX_ERR_APS_NO_FILM, TVX_ERR_APS_NO_FILM},
    {3, 0x81, 3, 203, TVX_ERR_APS_DOOR, TVX_ERR_APS_DOOR},
    {3, 0x81, 4, 204, TVX_ERR_NO_SUCH_FRAME, TVX_ERR_NO_SUCH_FRAME},
    {3, 0x81, 5, 205, TVX_ERR_FILM_TRANSPORT, TVX_ERR_FILM_TRANSPORT},
    {3, 0x81, 6, 206, TVX_ERR_FILM_REWIND, TVX_ERR_FILM_REWIND},
    {3, 0x81, 7, 207, TVX_ERR_LIGHT_COVER_OPEN, TVX_ERR_LIGHT_COVER_OPEN},
    {3, 0x81, 8, 208, TVX_ERR_UNKNOWN, TVX_ERR_UNKNOWN},
    {3, 0x81, 9, 123, TVX_ERR_UNKNOWN, TVX_ERR_UNKNOWN},
    {3, 0x3A, 0, 123, TVX_ERR_UNKNOWN, TVX_ERR_UNKNOWN},
    // The device's own faults: an unrecovered read error, a hardware error.
    {3, 0x11, 0, 211, TVX_ERR_HARDWARE, TVX_ERR_HARDWARE},
    {4, 0x44, 0, 211, TVX_ERR_HARDWARE, TVX_ERR_HARDWARE},
    {4, 0x80, 1, 211, TVX_ERR_HARDWARE, TVX_ERR_HARDWARE},
    // Any other key records 0, reported like an unrecognised sense.
    {5, 0x80, 1, 0, TVX_ERR_UNKNOWN, TVX_ERR_UNKNOWN},
    {2, 0x81, 4, 0, TVX_ERR_UNKNOWN, TVX_ERR_UNKNOWN},
};

using SenseToResult = SimulatedDevice;

TEST_F(SenseToResult, SenseDecodesToDeviceCodeAndResult) {
  for (const SenseCase& c : kSenseCases) {
    SCOPED_TRACE(::testing::Message() << "sense " << int(c.key) << "/" << std::hex
                                      << int(c.code) << "/" << int(c.qualifier));
    for (int setup : {2, 0}) {
      sim::InjectSense(c.key, c.code, c.qualifier);
      EXPECT_EQ(TestUnitReady(0), 0);
      EXPECT_EQ(LastDeviceCode(), c.device);
      EXPECT_EQ(MapLastDeviceCode(setup), setup == 2 ? c.result : c.resultEarly);
      EXPECT_EQ(LastDeviceCode(), 0) << "the mapping takes the code";
    }
  }
}

TEST_F(SenseToResult, StatusBytesBecomeDeviceCodes) {
  sim::InjectBusy(1);
  EXPECT_EQ(TestUnitReady(0), 0);
  EXPECT_EQ(LastDeviceCode(), kCodeBusy);
  EXPECT_EQ(MapLastDeviceCode(2), TVX_BUSY);
  // A status byte without a name is its own device code, and a fault of
  // the device.
  sim::InjectStatus(0x18);
  EXPECT_EQ(TestUnitReady(0), 0);
  EXPECT_EQ(LastDeviceCode(), 0x18);
  EXPECT_EQ(MapLastDeviceCode(2), TVX_ERR_HARDWARE);
  EXPECT_EQ(TestUnitReady(0), 1);
  EXPECT_EQ(LastDeviceCode(), 0);
}

TEST(DeviceCodeTable, TranslatesEveryListedCode) {
  struct Row {
    int32_t device, result;
  };
  const Row rows[] = {
      {104, 42}, {105, 5},  {106, 33},  {115, 14}, {127, 7},  {152, 7},  {129, 4},  {155, 4},  {131, 13},
      {150, 34}, {162, 34}, {151, 2},  {154, 12}, {164, 12}, {200, 43}, {201, 36}, {202, 6},
      {203, 37}, {204, 10}, {205, 38}, {206, 39}, {207, 40}, {209, 35}, {210, 50},
      // Transfers cut short, the device's own faults and status bytes of no
      // known meaning are hardware errors.
      {157, 12}, {163, 12}, {211, 12}, {0x18, 12}, {0x3F, 12},
      // Everything else is an unknown failure.
      {123, 1},  {166, 1},  {168, 1},  {208, 1},  {117, 1},  {0x44, 1},
  };
  for (const Row& r : rows) EXPECT_EQ(MapDeviceCode(r.device, 2), r.result) << r.device;
  EXPECT_EQ(MapDeviceCode(103, 1), TVX_ERR_REMOVE_HOLDER);
  EXPECT_EQ(MapDeviceCode(103, 2), TVX_ERR_FRONT_DOOR_35MM);
}

TEST(DeviceCodeTable, InputOutputFailureIsToldByTheSystemError) {
  const struct {
    DWORD error;
    int32_t result;
  } rows[] = {{0, 1},
               {105, 5},
               {162, 34},
               {250, 1},
               // The device has gone: the user is asked to check the connection.
               {ERROR_DEVICE_NOT_CONNECTED, TVX_ERR_NO_SCANNER},
               {ERROR_FILE_NOT_FOUND, TVX_ERR_NO_SCANNER},
               {ERROR_INVALID_HANDLE, TVX_ERR_NO_SCANNER},
               {ERROR_GEN_FAILURE, TVX_ERR_NO_SCANNER}};
  for (const auto& r : rows) {
    SetLastDeviceCode(kCodeIoFailure);
    SetLastError(r.error);
    EXPECT_EQ(MapLastDeviceCode(2), r.result) << r.error;
  }
}

TEST(DeviceCodeTable, TakeReportsTheLowByteOrUnrecognised) {
  SetLastDeviceCode(0);
  EXPECT_EQ(TakeLastDeviceCode(), 123);
  SetLastDeviceCode(0x1FA);
  EXPECT_EQ(TakeLastDeviceCode(), 0xFA);
  EXPECT_EQ(LastDeviceCode(), 0);
}

TEST(DeviceCodeTable, SenseResponseCodes) {
  uint8_t sense[22] = {0x70, 0, 3};
  sense[12] = 0x81;
  sense[13] = 2;
  EXPECT_EQ(DecodeSense(sense), 202);
  sense[0] = 0xFF;  // deferred error with the valid bit: bits 0-6 are 0x7F
  EXPECT_EQ(DecodeSense(sense), 202);
  sense[0] = 0xF0;
  EXPECT_EQ(DecodeSense(sense), 202);
  sense[0] = 0x71;
  EXPECT_EQ(DecodeSense(sense), 123);
  sense[0] = 0x00;
  EXPECT_EQ(DecodeSense(sense), 123);
  sense[0] = 0x70;
  sense[2] = 0xF3;  // flag bits above the key
  EXPECT_EQ(DecodeSense(sense), 202);
}

}  // namespace
}  // namespace device_codes_test
}  // namespace tvx::base
