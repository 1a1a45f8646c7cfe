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

// Test polls a moving holder answers BUSY before the film comes to rest.
constexpr uint8_t kMoveBusyPolls = 3;

// While the device sets itself up it says it is becoming ready, and while
// its front door is open that it cannot get ready; a holder swapped by hand
// is reported once, as the device does after any swap.
Answer TestUnitReady(DeviceState& device, const uint8_t*) {
  if (device.changeReport) {
    device.changeReport = 0;
    return NoData(CheckCondition(device, kSenseNotReady, kAscVendorHolder, 5));
  }
  if (device.doorOpen) return NoData(CheckCondition(device, kSenseNotReady, kAscVendorHolder, 2));
  if (device.settingUpUntil && GetTickCount64() < device.settingUpUntil)
    return NoData(CheckCondition(device, kSenseNotReady, kAscBecomingReady, 1));
  if (device.moveBusy) {
    --device.moveBusy;
    return NoData(kBusy);
  }
  return NoData(kGood);
}

// OBJECT POSITION: byte 1 is the position type (0, 1, 2, 4, 5, 8); the
// holder moves, so the device is busy for a while.
Answer ObjectPosition(DeviceState& device, const uint8_t* cdb) {
  static const uint8_t kTypes[] = {0, 1, 2, 4, 5, 8};
  if (std::find(std::begin(kTypes), std::end(kTypes), cdb[1]) == std::end(kTypes))
    return NoData(CheckCondition(device, kSenseIllegalRequest, kAscInvalidField, 0));
  device.lastPositionType = cdb[1];
  device.moveBusy = kMoveBusyPolls;
  return NoData(kGood);
}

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
  InquiryData(device.kind, Revision(), data, State()->deviceModel.lineSequential);
  std::memcpy(out, data + offset, n);
}

Answer Reserve(DeviceState& device, const uint8_t*) {
  device.reserved = 1;
  return NoData(kGood);
}
Answer Release(DeviceState& device, const uint8_t*) {
  device.reserved = 0;
  device.scanning = 0;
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
  const DataTypeRow* row = FindReadType(cdb[2]);
  if (row && row->produce) row->produce(device, cdb, offset, out, n);
  else std::memset(out, 0, n);
}

Answer SendBegin(DeviceState&, const uint8_t* cdb) {
  // The device takes the data phase before it judges it.
  return Answer{kGood, 0, TransferLength(cdb)};
}
uint8_t SendConsume(DeviceState& device, const uint8_t* cdb, const uint8_t* data, uint32_t n) {
  const DataTypeRow* row = FindSendType(cdb[2]);
  if (!row || (row->length && n != row->length) || n != TransferLength(cdb))
    return CheckCondition(device, kSenseIllegalRequest, kAscInvalidField, 0);
  FaultPlan& faults = State()->faults;
  if (faults.refuseSendArmed && faults.refuseSendType == cdb[2]) {
    faults.refuseSendArmed = 0;
    return CheckCondition(device, kSenseHardware, 0x44, 0);
  }
  return row->consume(device, cdb, data, n);
}

// SET WINDOW: the device takes the window block (bytes 6-8 give its length):
// a short or long form (61 or 72 bytes, one more with multi-sampling, at
// most 72) whose descriptor length matches its form.
Answer SetWindowBegin(DeviceState&, const uint8_t* cdb) { return Answer{kGood, 0, TransferLength(cdb)}; }
uint8_t SetWindowConsume(DeviceState& device, const uint8_t*, const uint8_t* data, uint32_t n) {
  const bool shortForm = (n == 61 || n == 62) && LoadBE16(data + 6) == 51;
  const bool longForm = n == 72 && LoadBE16(data + 6) == 62;
  // Only a block of one of the two forms is looked into: the host's data is
  // no longer than what it wrote.
  if (!(shortForm || longForm) || !LoadBE16(data + 10) || !LoadBE16(data + 12) ||
      !LoadBE16(data + 53))
    return CheckCondition(device, kSenseIllegalRequest, kAscInvalidParameterList, 0);
  device.windowSet = 1;
  State()->tone[&device - State()->devices].taken = 0;
  device.windowXRes = LoadBE16(data + 10);
  device.windowYRes = LoadBE16(data + 12);
  device.windowX5400 = LoadBE32(data + 14);
  device.windowY5400 = LoadBE32(data + 18);
  // Bytes 22-29 give the area in the host's units; the line size and line
  // count the device sends are bytes 53-56 (colour bytes per line).
  device.windowBits = data[34];
  device.windowWidth = LoadBE16(data + 53) / (device.windowBits == 8 ? 3u : 6u);
  device.windowHeight = LoadBE16(data + 55);
  // The window's options (byte 65) and counts reach the device only in the
  // long form: 0x01 infrared channel, 0x02 multi-sampling (byte 69 the
  // samples), 0x04 repeated strip (byte 66 its count; bytes 55-56 are then
  // the strip's lines), 0x40 index read.
  const uint8_t options = longForm ? data[65] : 0;
  device.windowInfrared = (options & 0x01) != 0;
  device.windowSamples = (options & 0x02) && data[69] ? data[69] : 1;
  device.windowStrip = (options & 0x04) != 0;
  device.windowStripCount = device.windowStrip && data[66] ? data[66] : 1;
  device.windowIndex = (options & 0x40) != 0;
  // The percents (bytes 58-64) too come only in the long form.
  device.windowInfraredPercent = longForm ? data[58] : 0;
  for (int c = 0; c < 3; ++c) device.windowPercent[c] = longForm ? LoadBE16(data + 59 + 2 * c) : 0;
  SimState& state = *State();
  NewImageGeneration(state, device);
  const ptrdiff_t d = &device - state.devices;
  WindowRecord& w = state.windowLog.windows[d][state.windowLog.taken[d]++ % kWindowsKept];
  w.xRes = device.windowXRes;
  w.yRes = device.windowYRes;
  w.x5400 = device.windowX5400;
  w.y5400 = device.windowY5400;
  w.width = device.windowWidth;
  w.height = device.windowHeight;
  w.bits = device.windowBits;
  w.infrared = device.windowInfrared;
  w.infraredPercent = device.windowInfraredPercent;
  w.index = device.windowIndex;
  w.strip = device.windowStrip;
  w.samples = device.windowSamples;
  std::memcpy(w.percent, device.windowPercent, sizeof w.percent);
  w.scans = 0;
  return kGood;
}

// SCAN: only with the unit reserved and a window set.
Answer ScanBegin(DeviceState& device, const uint8_t*) {
  if (!device.reserved || !device.windowSet)
    return NoData(CheckCondition(device, kSenseIllegalRequest, kAscInvalidField, 0));
  device.scanning = 1;
  ++device.scansStarted;
  device.imageBytes = 0;
  SimState& state = *State();
  NewImageGeneration(state, device);
  const ptrdiff_t d = &device - state.devices;
  if (const uint32_t taken = state.windowLog.taken[d])
    ++state.windowLog.windows[d][(taken - 1) % kWindowsKept].scans;
  return NoData(kGood);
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
    device.moveBusy = kMoveBusyPolls;
    return kGood;
  }
  // Any holder moves its film: the APS adapter (1), the strip holder (2) and
  // the slide holder (3).
  if (device.holderState < 1 || device.holderState > 3)
    return CheckCondition(device, kSenseNotReady, kAscVendorHolder, 3);
  if (data[1] > device.frameCount) return CheckCondition(device, kSenseNotReady, kAscVendorFilm, 4);
  device.holderPosition = data[1];
  device.moveBusy = kMoveBusyPolls;
  NewImageGeneration(*State(), device);
  return kGood;
}

// Exposure data (data type 0x60, 42 bytes): calibration line geometry, the
// device's calibration condition, and the saturation and maximum exposure
// times (least significant byte first).
void ExposureProduce(DeviceState& device, const uint8_t*, uint32_t offset, uint8_t* out,
                     uint32_t n) {
  uint8_t data[42] = {};
  StoreBE16(data, 5400);
  data[2] = 2;
  data[3] = kCalibrationLines;
  data[4] = device.deviceCondition;
  data[5] = 0x04;
  const uint16_t times[5] = {kSaturationTimes[0], kSaturationTimes[1], kSaturationTimes[2],
                             kSaturationTimes[3], kMaxExposureTime};
  for (int i = 0; i < 5; ++i) StoreLE16(data + 21 + 2 * i, times[i]);
  std::memcpy(out, data + offset, n);
}

// Device parameters (data type 0x69, 128 bytes): bytes 20-21 hold 2.
void ParametersProduce(DeviceState&, const uint8_t*, uint32_t offset, uint8_t* out, uint32_t n) {
  uint8_t data[128] = {};
  StoreBE16(data + 20, 2);
  std::memcpy(out, data + offset, n);
}

// Firmware information (data type 0x90, 34 bytes): byte 0 the download switch.
void FirmwareInfoProduce(DeviceState&, const uint8_t*, uint32_t offset, uint8_t* out, uint32_t n) {
  uint8_t data[34] = {State()->firmware.downloadSwitch};
  std::memcpy(out, data + offset, n);
}

// A good trailer installs the image: INQUIRY then reports the revision the
// image carries after its model token.
void InstallFirmware(FirmwareState& f) {
  const uint8_t* begin = f.image;
  const uint8_t* end = begin + f.received;
  const uint8_t* token = std::search(begin, end, kFirmwareModelToken, kFirmwareModelToken + 5);
  if (token + 12 <= end) {
    char* revision = State()->revision;
    revision[0] = char(token[8]);
    revision[2] = char(token[10]);
    revision[3] = char(token[11]);
  }
  ++f.installed;
}

// Firmware download (data type 0x90): pieces of the image, then the trailer.
uint8_t FirmwareConsume(DeviceState& device, const uint8_t*, const uint8_t* data, uint32_t n) {
  FirmwareState& f = State()->firmware;
  if (!f.downloadSwitch) return CheckCondition(device, kSenseIllegalRequest, kAscInvalidField, 0);
  const bool trailer = n == kFirmwareTrailerSize && f.received &&
                       std::memcmp(data + 4, kFirmwareGuardWord, 7) == 0;
  if (trailer) {
    const bool good = LoadLE32(data) == f.sum;
    if (good) InstallFirmware(f);
    else ++f.refused;
    f.received = f.sum = 0;
    return good ? uint8_t(kGood) : CheckCondition(device, kSenseIllegalRequest, kAscInvalidParameterList, 0);
  }
  if (n > 32767 || f.received + n > kFirmwareMax)
    return CheckCondition(device, kSenseIllegalRequest, kAscInvalidParameterList, 0);
  std::memcpy(f.image + f.received, data, n);
  for (uint32_t i = 0; i < n; ++i) f.sum += data[i];
  f.received += n;
  ++f.pieces;
  return kGood;
}

// Focus position (data type 0x88): bytes 0-1 big-endian, the magnitude in
// the low 15 bits and bit 15 set for a positive position. The lens moves
// there; the image data blurs away from the best focus.
uint8_t FocusConsume(DeviceState& device, const uint8_t*, const uint8_t* data, uint32_t) {
  device.focus[0] = data[0];
  device.focus[1] = data[1];
  ++device.focusSends;
  const uint16_t word = LoadBE16(data);
  const int magnitude = word & 0x7FFF;
  device.focusPosition = int16_t((word & 0x8000) ? magnitude : -magnitude);
  NewImageGeneration(*State(), device);
  return kGood;
}

// Tone tables (0x81, qualifier 0-2: red, green, blue; 260 16-bit entries
// least significant byte first) that the host sends after an 8-bit
// window, and correction tables (0x82, qualifier 0-2 white, 3-5 dark;
// 16-bit values least significant byte first, one or two per device pixel):
// both are kept for the image reads that follow (SimImage.cpp).
uint8_t ToneTableConsume(DeviceState& device, const uint8_t* cdb, const uint8_t* data, uint32_t n) {
  const uint16_t qualifier = LoadBE16(cdb + 4);
  if (qualifier > 2) return CheckCondition(device, kSenseIllegalRequest, kAscInvalidField, 0);
  SimState& state = *State();
  ToneTables& tables = state.tone[&device - state.devices];
  for (uint32_t i = 0; i < kToneEntries; ++i)
    tables.table[qualifier][i] = 2 * i + 1 < n ? LoadLE16(data + 2 * i) : 0xFF00;
  tables.taken |= uint8_t(1u << qualifier);
  NewImageGeneration(state, device);
  return kGood;
}
uint8_t CorrectionTableConsume(DeviceState& device, const uint8_t* cdb, const uint8_t* data, uint32_t n) {
  const uint16_t qualifier = LoadBE16(cdb + 4);
  if (qualifier >= kCorrectionTables || n % 2 || n == 0 || n / 2 > kCorrectionValues)
    return CheckCondition(device, kSenseIllegalRequest, kAscInvalidField, 0);
  SimState& state = *State();
  CorrectionTables& tables = state.correction[&device - state.devices];
  for (uint32_t i = 0; i < n / 2; ++i) tables.table[qualifier][i] = LoadLE16(data + 2 * i);
  tables.values[qualifier] = n / 2;
  tables.taken |= uint8_t(1u << qualifier);
  NewImageGeneration(state, device);
  return kGood;
}

// Mode byte (0x92): kept for tests.
uint8_t ModeConsume(DeviceState& device, const uint8_t*, const uint8_t* data, uint32_t) {
  if (data[0] > 3) return CheckCondition(device, kSenseIllegalRequest, kAscInvalidParameterList, 0);
  device.modeByte = data[0];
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
    {0x1B, "SCAN", ScanBegin, nullptr, nullptr},
    {0x24, "SET WINDOW", SetWindowBegin, nullptr, SetWindowConsume},
    {kRead10, "READ(10)", ReadBegin, ReadProduce, nullptr},
    {0x2A, "SEND(10)", SendBegin, nullptr, SendConsume},
    {0x31, "OBJECT POSITION", ObjectPosition, nullptr, nullptr},
};

const DataTypeRow kReadTypes[] = {
    // Made outside the state lock: the device file asks TakeImagePiece first.
    {kReadImageData, "image data", 0, nullptr, nullptr},
    {0x60, "exposure data", 42, ExposureProduce, nullptr},
    {kReadWhiteReference, "white reference", 0, ReferenceProduce, nullptr},
    {kReadDarkReference, "dark reference", 0, ReferenceProduce, nullptr},
    {0x69, "device parameters", 128, ParametersProduce, nullptr},
    {0x87, "device status", 8, StatusProduce, nullptr},
    {0x90, "firmware information", 34, FirmwareInfoProduce, nullptr},
    {0xA1, "push-button state", 8, ButtonProduce, nullptr},
};

const DataTypeRow kSendTypes[] = {
    {0x81, "tone table", 520, nullptr, ToneTableConsume},
    {0x82, "correction table", 0, nullptr, CorrectionTableConsume},
    {0x87, "holder command", 8, nullptr, HolderConsume},
    {0x88, "focus position", 8, nullptr, FocusConsume},
    {0x90, "firmware download", 0, nullptr, FirmwareConsume},
    {0x92, "mode byte", 8, nullptr, ModeConsume},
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
