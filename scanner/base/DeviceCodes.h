// Device codes: why the last device step failed (100 to 250, or a raw status
// byte), their decoding from sense data, and their translation into the
// system's result codes.
#pragma once

#include <cstdint>

namespace tvx::base {

enum DeviceCode : int32_t {
  kCodeNone = 0,
  kCodeNoHolderPosition = 103,   // vendor sense 0x80/1
  kCodeSetupStarts = 104,        // vendor sense 0x80/2
  kCodeNoHolder = 105,           // vendor sense 0x80/3
  kCodeBecomingReady = 106,      // sense 0x04/1: the device is setting itself up
  kCodeWindowRange = 117,
  kCodeUnrecognised = 123,
  kCodeOutOfMemory = 127,
  kCodeBadParameters = 151,
  kCodeOutOfMemory2 = 152,
  kCodeSenseFailed = 154,
  kCodeShortRead = 157,
  kCodeBusy = 162,
  kCodeShortWrite = 163,
  kCodeFirmwareFile = 166,
  kCodeNoDownload = 168,
  kCodeFrameBeyondHolder = 204,
  kCodeFilmChanged = 209,
  kCodeHolderError = 210,
  kCodeHardwareSense = 211,      // sense key 4, or an unrecovered read error
  kCodeIoFailure = 250,
};

// Process-wide last device code; 0 when none is recorded.
int32_t LastDeviceCode();
void SetLastDeviceCode(int32_t code);
// The recorded code's low 8 bits, or 123 when none; clears it.
int32_t TakeLastDeviceCode();
// Takes the last device code and translates it. setupState is the scanner
// object's set-up state (code 103 means something else before set-up).
int32_t MapLastDeviceCode(int setupState);
// The translation of one device code, without taking anything.
int32_t MapDeviceCode(int32_t code, int setupState);

// The device code of 22 bytes of sense data.
int32_t DecodeSense(const uint8_t* sense);

}  // namespace tvx::base
