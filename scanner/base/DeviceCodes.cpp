#include "DeviceCodes.h"

#include <windows.h>

#include <algorithm>
#include <iterator>

#include "TVXTypes.h"

namespace tvx::base {
namespace {

int32_t g_lastDeviceCode = 0;

struct CodeResult {
  int32_t device;
  int32_t result;
};

// Codes 115, 129, 131, 150, 155 and 164 are never recorded by this library
// but stay: other builds of the device firmware report them.
const CodeResult kResults[] = {
    {104, TVX_ERR_CLOSE_FRONT_DOOR},
    {105, TVX_ERR_NO_HOLDER},
    {106, TVX_SETTING_UP},
    {115, TVX_ERR_LIGHT_SOURCE},
    {127, TVX_ERR_MEMORY},
    {152, TVX_ERR_MEMORY},
    {129, TVX_ERR_NO_SCANNER},
    {155, TVX_ERR_NO_SCANNER},
    {131, TVX_ERR_DEVICE_BUSY_OR_LIGHT},
    {150, TVX_BUSY},
    {162, TVX_BUSY},
    {151, TVX_ERR_PARAMETER},
    {154, TVX_ERR_HARDWARE},
    {164, TVX_ERR_HARDWARE},
    {200, TVX_ERR_FRONT_DOOR_APS},
    {201, TVX_ERR_APS_DOOR_OPEN},
    {202, TVX_ERR_APS_NO_FILM},
    {203, TVX_ERR_APS_DOOR},
    {204, TVX_ERR_NO_SUCH_FRAME},
    {205, TVX_ERR_FILM_TRANSPORT},
    {206, TVX_ERR_FILM_REWIND},
    {207, TVX_ERR_LIGHT_COVER_OPEN},
    {209, TVX_FILM_CHANGED},
    {210, TVX_ERR_HOLDER},
    // What the device or the cable says of itself, beyond the vendor codes:
    // a hardware or medium fault, a transfer cut short, a status byte of no
    // known meaning. The user is told the scanner failed, not that the
    // cause is unknown.
    {211, TVX_ERR_HARDWARE},
    {157, TVX_ERR_HARDWARE},
    {163, TVX_ERR_HARDWARE},
};

// System errors of a device file whose device has gone: unplugged,
// switched off, or its file no longer there.
const DWORD kDeviceGoneErrors[] = {ERROR_DEVICE_NOT_CONNECTED, ERROR_FILE_NOT_FOUND, ERROR_INVALID_HANDLE,
                                   ERROR_DEV_NOT_EXIST,        ERROR_GEN_FAILURE,    ERROR_NOT_READY};

// Vendor sense: additional sense code, qualifier -> device code. The device
// also says here that it is still setting itself up (0x04/1, the standard
// "becoming ready").
struct SenseCode {
  uint8_t code;
  uint8_t qualifier;
  int32_t device;
};
const SenseCode kSenseCodes[] = {
    {0x04, 1, 106},
    {0x80, 1, 103}, {0x80, 2, 104}, {0x80, 3, 105}, {0x80, 5, 209}, {0x80, 6, 210},
    {0x81, 0, 200}, {0x81, 1, 201}, {0x81, 2, 202}, {0x81, 3, 203}, {0x81, 4, 204},
    {0x81, 5, 205}, {0x81, 6, 206}, {0x81, 7, 207}, {0x81, 8, 208},
    // Unrecovered read error: the device's own medium (its sensor memory).
    {0x11, 0, kCodeHardwareSense},
};

// Sense key 4: the device reports a hardware failure of its own.
constexpr uint8_t kSenseKeyHardware = 4;
// Sense key 3 carries the scanner's vendor codes.
constexpr uint8_t kSenseKeyVendor = 3;
// Status bytes a device can send lie below this; the library's own device
// codes start at 100.
constexpr int32_t kStatusByteLimit = 0x40;

int32_t Lookup(int32_t code, int setupState) {
  if (code == kCodeNoHolderPosition)
    return setupState < 2 ? TVX_ERR_REMOVE_HOLDER : TVX_ERR_FRONT_DOOR_35MM;
  auto it = std::find_if(std::begin(kResults), std::end(kResults),
                         [code](const CodeResult& r) { return r.device == code; });
  return it == std::end(kResults) ? TVX_ERR_UNKNOWN : it->result;
}

}  // namespace

int32_t LastDeviceCode() { return g_lastDeviceCode; }
void SetLastDeviceCode(int32_t code) { g_lastDeviceCode = code; }

int32_t TakeLastDeviceCode() {
  const int32_t code = g_lastDeviceCode ? g_lastDeviceCode & 0xFF : kCodeUnrecognised;
  g_lastDeviceCode = 0;
  return code;
}

int32_t MapDeviceCode(int32_t code, int setupState) {
  // An input/output failure is told by the system's last error, looked up
  // in the same table once (an error numbered 250 must not loop).
  if (code == kCodeIoFailure) {
    const DWORD error = GetLastError();
    if (std::find(std::begin(kDeviceGoneErrors), std::end(kDeviceGoneErrors), error) !=
        std::end(kDeviceGoneErrors))
      return TVX_ERR_NO_SCANNER;
    return error == DWORD(kCodeIoFailure) ? TVX_ERR_UNKNOWN : Lookup(int32_t(error), setupState);
  }
  // A status byte the device sent that means nothing known (the named ones,
  // CHECK CONDITION and BUSY, never arrive here): the device misbehaves.
  if (code > kCodeNone && code < kStatusByteLimit) return TVX_ERR_HARDWARE;
  return Lookup(code, setupState);
}

int32_t MapLastDeviceCode(int setupState) {
  return MapDeviceCode(TakeLastDeviceCode(), setupState);
}

int32_t DecodeSense(const uint8_t* sense) {
  const uint8_t response = sense[0] & 0x7F;
  if (response != 0x70 && response != 0x7F) return kCodeUnrecognised;
  // Only key 3 carries the scanner's vendor codes, and key 4 a hardware
  // failure; any other key becomes 0, which the translation treats like an
  // unrecognised sense.
  const uint8_t key = sense[2] & 0x0F;
  if (key == kSenseKeyHardware) return kCodeHardwareSense;
  if (key != kSenseKeyVendor) return kCodeNone;
  for (const SenseCode& s : kSenseCodes)
    if (s.code == sense[12] && s.qualifier == sense[13]) return s.device;
  return kCodeUnrecognised;
}

}  // namespace tvx::base
