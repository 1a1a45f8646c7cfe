/*
 * Builds six- and ten-byte command blocks and sends them through one function, ExecuteCommand,
 * which turns the transport's result and the status byte into 1 or 0 plus the last device code.
 * The small wrappers only fill a block; the composite operations chain them, usually after polling
 * the unit until it is ready. File-level flags carry a failed release, the running scan, the first
 * open and the last focus position from one call to the next, so a command's behaviour can depend
 * on earlier calls.
 */
#include "CommandLayer.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "ByteOrder.h"
#include "DeviceCodes.h"
#include "ModelOps.h"
#include "TVXIFLib.h"
#include "Ticks.h"
#include "TransferBuffers.h"
#include "TransportBinding.h"

namespace tvx::base {
namespace {

constexpr uint8_t kStatusGood = 0x00;
constexpr uint8_t kStatusCheckCondition = 0x02;
constexpr uint8_t kStatusBusy = 0x08;
constexpr int16_t kStartFocusPosition = -150;
// Before the first open of the process the device may still be starting.
constexpr int kUnopenedWaitFactor = 30;

bool g_releaseRetryPending = false;
bool g_scanRunning = false;
bool g_deviceOpened = false;
// Updated only by a SEND that succeeded. Until then, a request that clamps to -150 counts as
// already done unless it is forced.
int16_t g_lastFocusPosition = kStartFocusPosition;

int Six(int index, uint8_t opcode, uint8_t byte4 = 0, uint8_t byte5 = 0, int16_t direction = kNoData,
        void* data = nullptr, int length = 0) {
  const uint8_t block[6] = {opcode, 0, 0, 0, byte4, byte5};
  return ExecuteCommand(index, block, 6, direction, data, length);
}

// Common layout of READ(10) and SEND(10): type in byte 2, qualifier in bytes 4 and 5, length in
// the three bytes from 6, which limits a transfer to less than 16 MB.
void TenByte(uint8_t (&block)[10], uint8_t opcode, uint8_t type, uint16_t qualifier, int length) {
  std::memset(block, 0, sizeof block);
  block[0] = opcode;
  block[2] = type;
  StoreBE16(block + 4, qualifier);
  StoreBE24(block + 6, uint32_t(length));
}

}  // namespace

int ExecuteCommand(int index, const uint8_t* block, int16_t blockLength, int16_t direction,
                   void* data, int dataLength) {
  // The transport is given a fixed command length, so a six-byte block is padded with zeros to ten
  // bytes. The clamp keeps a wrong length inside the array; a negative one copies nothing.
  uint8_t command[10] = {};
  std::memcpy(command, block, size_t(std::clamp<int16_t>(blockLength, 0, 10)));

  // A RELEASE UNIT that failed at the end of a reservation goes first; while
  // it keeps failing nothing else is sent.
  if (g_releaseRetryPending) {
    // Cleared first because ReleaseUnit comes back through ExecuteCommand; with the flag still set
    // it would call itself without end. If the release fails, the flag returns and the last device
    // code describes the release, not the command the caller wanted.
    g_releaseRetryPending = false;
    if (!ReleaseUnit(index)) {
      g_releaseRetryPending = true;
      return 0;
    }
  }

  uint8_t status = 0;
  TVXScsiRequest request{};
  request.commandBlock = command;
  request.commandLength = TVX_SCSI_COMMAND_LENGTH;
  request.data = data;
  request.dataLength = dataLength;
  request.direction = direction;
  request.valid = 1;
  request.status = &status;
  request.reserved32 = 21;
  // With no transport bound the result is -1 and the status stays 0, which is recorded as an
  // input/output failure (250).
  const int32_t result = Commands().bound() ? Commands().execCommand(index, &request) : -1;
  WaitMs(1);

  if (result == -1) {
    SetLastDeviceCode(status ? int32_t(status) : int32_t(kCodeIoFailure));
    return 0;
  }
  switch (status) {
    case kStatusGood:
      SetLastDeviceCode(kCodeNone);
      return 1;
    case kStatusCheckCondition:
      // A REQUEST SENSE that itself ends in CHECK CONDITION is not followed by another one, which
      // ends the recursion after one level.
      if (command[0] == kRequestSense) {
        SetLastDeviceCode(kCodeUnrecognised);
      } else {
        uint8_t sense[kSenseLength] = {};
        // The nested command records its own code first, and this call overwrites it. For example,
        // sense key 3 with 0x80/3 leaves 105. A key other than 3 or 4 leaves 0, although the
        // command still returns 0.
        SetLastDeviceCode(RequestSense(index, sense) ? int32_t(sense[0]) : int32_t(kCodeSenseFailed));
      }
      return 0;
    case kStatusBusy:
      SetLastDeviceCode(kCodeBusy);
      return 0;
    default:
      SetLastDeviceCode(status);
      return 0;
  }
}

int TestUnitReady(int index) { return Six(index, kTestUnitReady); }

int RequestSense(int index, uint8_t* sense22) {
  if (!Six(index, kRequestSense, kSenseLength, 0, kDataIn, sense22, kSenseLength)) return 0;
  // The decoded code replaces the response code byte.
  sense22[0] = uint8_t(DecodeSense(sense22));
  return 1;
}

int Inquiry(int index, uint8_t* data96) {
  return Six(index, kInquiry, kInquiryLength, 0, kDataIn, data96, kInquiryLength);
}

int ReserveUnit(int index) { return Six(index, kReserveUnit); }
int ReleaseUnit(int index) { return Six(index, kReleaseUnit); }
int Scan(int index, uint8_t control) { return Six(index, kScan, 1, control); }

int SetWindow(int index, int length, const void* data) {
  uint8_t block[10] = {kSetWindow};
  StoreBE24(block + 6, uint32_t(length));
  return ExecuteCommand(index, block, 10, kDataOut, const_cast<void*>(data), length);
}

int Read10(int index, uint8_t type, int length, void* data) {
  uint8_t block[10];
  TenByte(block, kRead10, type, kReadQualifier, length);
  return ExecuteCommand(index, block, 10, kDataIn, data, length);
}

int Send10(int index, uint8_t type, uint16_t qualifier, int length, const void* data) {
  uint8_t block[10];
  TenByte(block, kSend10, type, qualifier, length);
  return ExecuteCommand(index, block, 10, kDataOut, const_cast<void*>(data), length);
}

// A type outside the list returns 0 without sending anything, and the last device code keeps its
// earlier value.
int ObjectPosition(int index, uint8_t type) {
  static const uint8_t kPositionTypes[] = {0, 1, 2, 4, 5, 8};
  if (std::find(std::begin(kPositionTypes), std::end(kPositionTypes), type) ==
      std::end(kPositionTypes))
    return 0;
  const uint8_t block[10] = {kObjectPosition, type};
  return ExecuteCommand(index, block, 10, kNoData, nullptr, 0);
}

int WaitUntilReady(int index, int limitMs) {
  const DWORD start = GetTickCount();
  // Before the first open, the usual 6000 ms becomes 180000 ms, three minutes.
  const DWORD limit = DWORD(limitMs) * (g_deviceOpened ? 1 : kUnopenedWaitFactor);
  for (;;) {
    if (TestUnitReady(index)) return 1;
    // Only a busy device is waited for.
    if (LastDeviceCode() != kCodeBusy) return 0;
    // The unsigned difference stays right when the tick count wraps to zero. The test comes after
    // the command, so even a limit of 0 sends one TEST UNIT READY, and a timeout leaves the busy
    // code recorded.
    if (GetTickCount() - start > limit) return 0;
  }
}

int ReadDeviceStatus(int index, DeviceStatus* status) {
  std::memset(status->bytes, 0, sizeof status->bytes);
  if (!Read10(index, kTypeDeviceStatus, sizeof status->bytes, status->bytes)) return 0;
  // The status bytes are already filled here, yet the result is 0 if the device does not become
  // ready again.
  return WaitUntilReady(index, kReadyLimitMs);
}

int WaitAndPosition(int index) {
  if (!WaitUntilReady(index, kReadyLimitMs)) return 0;
  return ObjectPosition(index, 2);
}

int EndReservation(int index) {
  FreeTransferBuffers();
  const int released = ReleaseUnit(index);
  // The buffers and the scan flag are given up even when the release fails; ExecuteCommand repeats
  // the release before the next command.
  if (!released) g_releaseRetryPending = true;
  g_scanRunning = false;
  return released;
}

int MoveHolder(int index, uint8_t target) {
  constexpr uint8_t kEject = 255;
  if (!WaitUntilReady(index, kReadyLimitMs)) return 0;
  DeviceStatus status;
  if (!ReadDeviceStatus(index, &status)) return 0;
  // Target 255 skips the frame check. With 4 frames reported, target 5 fails with code 204 and no
  // command goes out.
  if (status.frameCount() < target && target != kEject) {
    SetLastDeviceCode(kCodeFrameBeyondHolder);
    return 0;
  }
  const uint8_t data[8] = {status.bytes[0], target};
  return Send10(index, kTypeDeviceStatus, 0, sizeof data, data);
}

int SendFocus(int index, int16_t position, int force) {
  const ModelConstants constants = CallModelConstants();
  if (!WaitUntilReady(index, constants.focusWaitMs)) return 0;
  const int16_t limit = constants.focusLimit;
  position = std::clamp<int16_t>(position, int16_t(-limit), limit);
  // Compared after clamping, so two different requests beyond the limit count as the same
  // position. Only a force of exactly 1 sends it again.
  if (position == g_lastFocusPosition && force != 1) return 1;
  uint8_t data[8] = {};
  // The position goes out as a magnitude, with the top bit set for positive values: 100 becomes
  // 0x80 0x64, and -100 becomes 0x00 0x64.
  StoreBE16(data, uint16_t(position < 0 ? -position : position));
  if (position > 0) data[0] |= 0x80;
  const int sent = Send10(index, kTypeFocus, 0, sizeof data, data);
  // A position the device did not take must be sent again next time.
  if (sent) g_lastFocusPosition = position;
  return sent;
}

bool ReleaseRetryPending() { return g_releaseRetryPending; }
bool ScanRunning() { return g_scanRunning; }
void SetScanRunning(bool running) { g_scanRunning = running; }
bool DeviceOpened() { return g_deviceOpened; }
void SetDeviceOpened() { g_deviceOpened = true; }

void ResetCommandLayer() {
  g_releaseRetryPending = false;
  g_scanRunning = false;
  g_deviceOpened = false;
  g_lastFocusPosition = kStartFocusPosition;
  SetLastDeviceCode(kCodeNone);
}

}  // namespace tvx::base
