// Command handlers of the simulated scanner, one per opcode; READ(10) and
// SEND(10) dispatch further by data type code.
#include "SimCommands.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "ByteOrder.h"

namespace tvx::usbscan::sim {
namespace {

constexpr uint32_t kInquirySize = 96;

// The process's state, for the revision text; handlers run under its lock.
const char* Revision() { return State()->revision; }

Answer NoData(uint8_t status) { return Answer{status, 0, 0}; }

Answer TestUnitReady(DeviceState&, const uint8_t*) { return NoData(kGood); }

Answer RequestSenseBegin(DeviceState&, const uint8_t* cdb) {
  return Answer{kGood, std::min<uint32_t>(cdb[4], kSenseSize), 0};
}
void RequestSenseProduce(DeviceState& device, const uint8_t*, uint32_t offset, uint8_t* out,
                         uint32_t n) {
  std::memcpy(out, device.sense + offset, n);
  // Sense data is reported once; the next report is "no sense".
  if (offset + n >= kSenseSize) {
    std::memset(device.sense, 0, kSenseSize);
    device.sense[0] = 0x70;
    device.sense[7] = kSenseSize - 8;
  }
}

Answer InquiryBegin(DeviceState&, const uint8_t* cdb) {
  return Answer{kGood, std::min<uint32_t>(cdb[4], kInquirySize), 0};
}
void InquiryProduce(DeviceState& device, const uint8_t*, uint32_t offset, uint8_t* out,
                    uint32_t n) {
  uint8_t data[kInquirySize];
  InquiryData(device.kind, Revision(), data);
  std::memcpy(out, data + offset, n);
}

Answer Reserve(DeviceState& device, const uint8_t*) {
  device.reserved = 1;
  return NoData(kGood);
}
Answer Release(DeviceState& device, const uint8_t*) {
  device.reserved = 0;
  return NoData(kGood);
}

// READ(10) and SEND(10): byte 2 data type, bytes 6-8 transfer length.
uint32_t TransferLength(const uint8_t* cdb) { return LoadBE24(cdb + 6); }

Answer ReadBegin(DeviceState& device, const uint8_t* cdb) {
  const DataTypeRow* row = FindReadType(cdb[2]);
  const uint32_t length = TransferLength(cdb);
  if (!row || (row->length && length != row->length))
    return Answer{CheckCondition(device, kSenseIllegalRequest, kAscInvalidField, 0), length, 0};
  return Answer{kGood, length, 0};
}
void ReadProduce(DeviceState& device, const uint8_t* cdb, uint32_t offset, uint8_t* out,
                 uint32_t n) {
  if (const DataTypeRow* row = FindReadType(cdb[2])) row->produce(device, cdb, offset, out, n);
}

Answer SendBegin(DeviceState&, const uint8_t* cdb) {
  // The device takes the data phase before it judges it.
  return Answer{kGood, 0, TransferLength(cdb)};
}
uint8_t SendConsume(DeviceState& device, const uint8_t* cdb, const uint8_t* data, uint32_t n) {
  const DataTypeRow* row = FindSendType(cdb[2]);
  if (!row || (row->length && n != row->length) || n != TransferLength(cdb))
    return CheckCondition(device, kSenseIllegalRequest, kAscInvalidField, 0);
  return row->consume(device, cdb, data, n);
}

// SET WINDOW: the device takes the window block (bytes 6-8 give its length);
// windows are not modelled yet, so it refuses every block after taking it.
Answer SetWindowBegin(DeviceState&, const uint8_t* cdb) { return Answer{kGood, 0, TransferLength(cdb)}; }
uint8_t SetWindowConsume(DeviceState& device, const uint8_t*, const uint8_t*, uint32_t) {
  return CheckCondition(device, kSenseIllegalRequest, kAscInvalidParameterList, 0);
}

// Device status (data type 0x87): holder state, frames, holder type, set-up.
void StatusProduce(DeviceState& device, const uint8_t*, uint32_t offset, uint8_t* out, uint32_t n) {
  const uint8_t data[8] = {device.holderState, 0, device.frameCount, device.holderType,
                           device.setupNeeded};
  std::memcpy(out, data + offset, n);
}
// Holder command (SEND data type 0x87): byte 1 is the frame to move to, 255
// ejects the holder.
uint8_t HolderConsume(DeviceState& device, const uint8_t*, const uint8_t* data, uint32_t) {
  constexpr uint8_t kEject = 255;
  if (data[1] == kEject) {
    device.holderState = 0xFF;
    device.frameCount = 0;
    device.holderPosition = 0;
    return kGood;
  }
  if (device.holderState != 1) return CheckCondition(device, kSenseNotReady, 0x80, 3);
  if (data[1] > device.frameCount) return CheckCondition(device, kSenseNotReady, 0x81, 4);
  device.holderPosition = data[1];
  return kGood;
}

// Push-button state (data type 0xA1): byte 0 is the pending press.
void ButtonProduce(DeviceState& device, const uint8_t*, uint32_t offset, uint8_t* out,
                   uint32_t n) {
  uint8_t data[8] = {device.buttonPending};
  std::memcpy(out, data + offset, n);
}
// Acknowledgement: byte 0 = 1 clears the press.
uint8_t ButtonConsume(DeviceState& device, const uint8_t*, const uint8_t* data, uint32_t) {
  if (data[0] == 1) device.buttonPending = 0;
  return kGood;
}

const CommandRow kCommands[] = {
    {0x00, "TEST UNIT READY", TestUnitReady, nullptr, nullptr},
    {0x03, "REQUEST SENSE", RequestSenseBegin, RequestSenseProduce, nullptr},
    {0x12, "INQUIRY", InquiryBegin, InquiryProduce, nullptr},
    {0x16, "RESERVE UNIT", Reserve, nullptr, nullptr},
    {0x17, "RELEASE UNIT", Release, nullptr, nullptr},
    {0x24, "SET WINDOW", SetWindowBegin, nullptr, SetWindowConsume},
    {0x28, "READ(10)", ReadBegin, ReadProduce, nullptr},
    {0x2A, "SEND(10)", SendBegin, nullptr, SendConsume},
};

const DataTypeRow kReadTypes[] = {
    {0x87, "device status", 8, StatusProduce, nullptr},
    {0xA1, "push-button state", 8, ButtonProduce, nullptr},
};

const DataTypeRow kSendTypes[] = {
    {0x87, "holder command", 8, nullptr, HolderConsume},
    {0xA1, "push-button acknowledgement", 8, nullptr, ButtonConsume},
};

template <typename Row, size_t N>
const Row* FindRow(const Row (&rows)[N], uint8_t key, uint8_t Row::*field) {
  auto it = std::find_if(std::begin(rows), std::end(rows),
                         [&](const Row& row) { return row.*field == key; });
  return it == std::end(rows) ? nullptr : it;
}

}  // namespace

const CommandRow* FindCommand(uint8_t opcode) {
  return FindRow(kCommands, opcode, &CommandRow::opcode);
}
const DataTypeRow* FindReadType(uint8_t type) { return FindRow(kReadTypes, type, &DataTypeRow::type); }
const DataTypeRow* FindSendType(uint8_t type) { return FindRow(kSendTypes, type, &DataTypeRow::type); }

uint8_t CheckCondition(DeviceState& device, uint8_t key, uint8_t code, uint8_t qualifier) {
  std::memset(device.sense, 0, kSenseSize);
  device.sense[0] = 0x70;  // current error, fixed format
  device.sense[2] = key;
  device.sense[7] = kSenseSize - 8;
  device.sense[12] = code;
  device.sense[13] = qualifier;
  return kCheckCondition;
}

}  // namespace tvx::usbscan::sim
