// The command layer: every exchange with the scanner is one command block, an
// optional data phase and a status byte, carried by the transport. Functions
// return 1 for success and 0 for failure and leave the reason as the last
// device code.
#pragma once

#include <cstdint>

namespace tvx::base {

// Opcodes of the scanner's command set.
enum Opcode : uint8_t {
  kTestUnitReady = 0x00,
  kRequestSense = 0x03,
  kInquiry = 0x12,
  kReserveUnit = 0x16,
  kReleaseUnit = 0x17,
  kScan = 0x1B,
  kSetWindow = 0x24,
  kRead10 = 0x28,
  kSend10 = 0x2A,
  kObjectPosition = 0x31,
};

enum Direction : int16_t { kNoData = 0, kDataIn = 1, kDataOut = 2, kNoData4 = 4 };

constexpr int kSenseLength = 22;
constexpr int kInquiryLength = 96;
constexpr uint16_t kReadQualifier = 0x0A0D;  // data type qualifier of every READ(10)

// Data type codes of READ(10) and SEND(10).
enum DataType : uint8_t {
  kTypeImage = 0x00,
  kTypeExposure = 0x60,
  kTypeWhiteReference = 0x62,
  kTypeDarkReference = 0x66,
  kTypeDeviceParameters = 0x69,
  kTypeToneTable = 0x81,
  kTypeCorrectionTable = 0x82,
  kTypeDeviceStatus = 0x87,   // READ: status; SEND: holder command
  kTypeFocus = 0x88,
  kTypeFirmware = 0x90,
  kTypeModeByte = 0x92,
  kTypeButton = 0xA1,
};

// The 8 bytes of READ(10) data type 0x87.
struct DeviceStatus {
  uint8_t bytes[8];
  uint8_t holderState() const { return bytes[0]; }
  uint8_t frameCount() const { return bytes[2]; }
};

int ExecuteCommand(int index, const uint8_t* block, int16_t blockLength, int16_t direction,
                   void* data, int dataLength);

int TestUnitReady(int index);
int RequestSense(int index, uint8_t* sense22);
int Inquiry(int index, uint8_t* data96);
int ReserveUnit(int index);
int ReleaseUnit(int index);
int Scan(int index, uint8_t control);
int SetWindow(int index, int length, const void* data);
int Read10(int index, uint8_t type, int length, void* data);
int Send10(int index, uint8_t type, uint16_t qualifier, int length, const void* data);
int ObjectPosition(int index, uint8_t type);

// How long a command waits for the device to become ready.
constexpr int kReadyLimitMs = 6000;

// Composite operations.
int WaitUntilReady(int index, int limitMs);
int ReadDeviceStatus(int index, DeviceStatus* status);
int WaitAndPosition(int index);
int EndReservation(int index);
int MoveHolder(int index, uint8_t target);
int SendFocus(int index, int16_t position, int force);

// Process-wide flags of the layer.
bool ReleaseRetryPending();
bool ScanRunning();
void SetScanRunning(bool running);
bool DeviceOpened();
void SetDeviceOpened();
// Back to the state of a freshly loaded library (tests).
void ResetCommandLayer();

}  // namespace tvx::base
