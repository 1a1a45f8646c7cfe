/*
 * Turns the 96 INQUIRY bytes into a device description and refreshes the process-wide state
 * derived from them. BuildDeviceDescription talks to the device and passes the bytes to
 * DescribeInquiry, which does the decoding without device access. Bit 2 of byte 39 marks extended
 * data; without it, fixed defaults replace many of the later bytes. Some process-wide fields keep
 * their earlier values when the new data does not set them.
 */
#include "DeviceDescription.h"

#include <cstring>

#include "ByteOrder.h"
#include "CommandLayer.h"
#include "DeviceSetup.h"
#include "Helpers.h"
#include "TVXTypes.h"
#include "TransferBuffers.h"
#include "TransportBinding.h"

namespace tvx::base {
namespace {


bool Bit(uint8_t byte, int bit) { return (byte >> bit) & 1; }

// The count must be smaller than the size: the zeros left behind the copied bytes end the string,
// as with 7 bytes in the 12 of vendor.
void CopyText(char* to, size_t size, const uint8_t* from, size_t count) {
  std::memset(to, 0, size);
  std::memcpy(to, from, count);
  TrimTrailingBlanks(to, int(size));
}

uint32_t CapabilityA(const uint8_t* q, bool extended) {
  // A clear bit 7 also sets bits 0 and 2; DescribeInquiry later reads the extra resolutions only
  // when bit 2 is set.
  uint32_t a = Bit(q[39], 7) ? 0x10000u : 0x10005u;
  if (Bit(q[39], 6)) a |= 1u << 20 | 1u << 21;
  if (!extended) return a;
  struct BitRule { int byte, bit; uint32_t adds; };
  static const BitRule kRules[] = {
      {50, 7, 1u << 28}, {50, 6, 1u << 23}, {50, 2, 1u << 24}, {50, 1, 1u << 25},
      {50, 0, 1u << 26}, {51, 7, 1u << 1},  {51, 6, 1u << 9},  {51, 5, 1u << 8},
      {51, 4, 1u << 29}, {52, 7, 1u << 4},  {52, 6, 1u << 7},
  };
  for (const BitRule& r : kRules)
    if (Bit(q[r.byte], r.bit)) a |= r.adds;
  // This bit works the other way round: when it is clear, capability bits 18, 19 and 22 are added.
  if (Bit(q[50], 3)) a &= ~(1u << 22);
  else a |= 0x4C0000u;
  if (LoadBE16(q + 87) == 0xFFFF) a |= 1u << 10;
  return a;
}

// Starts from the flags already held and mostly adds to them, so bits such as 0x1000, which are
// not derived here, survive. Only 0x800 is both set and cleared on each call.
uint32_t DeviceFlags(const uint8_t* q, bool extended, uint32_t flags) {
  if (extended) {
    struct BitRule { int byte, bit; uint32_t adds; };
    static const BitRule kRules[] = {
        {50, 4, 0x2}, {51, 2, 0x1},  {51, 0, 0x8},   {52, 1, 0x40},
        {52, 0, 0x80}, {93, 7, 0x20}, {93, 5, 0x100}, {93, 6, 0x400},
    };
    for (const BitRule& r : kRules)
      if (Bit(q[r.byte], r.bit)) flags |= r.adds;
  }
  if (Bit(q[50], 5)) flags |= 0x10;
  if ((q[36] & 7) == 1) flags |= 0x800;
  else flags &= ~0x800u;
  return flags;
}

}  // namespace

DescriptionState& Description() {
  static DescriptionState state;
  return state;
}

void DescribeInquiry(const uint8_t q[96], int modelCode, DeviceDescription* d) {
  std::memset(d, 0, sizeof *d);
  const bool extended = Bit(q[39], 2);
  CopyText(d->vendor, sizeof d->vendor, q + 8, 7);
  CopyText(d->product, sizeof d->product, q + 16, 15);
  std::memcpy(d->revision, q + 32, 4);
  std::memcpy(d->interfaceText, "USB", 3);
  std::memcpy(d->unitText, "NONE", 4);
  static const uint8_t kChannels[8] = {1, 2, 3, 4, 5, 0, 0, 0};
  std::memcpy(d->channelCodes, extended ? q + 65 : kChannels, 8);

  d->capabilityA = CapabilityA(q, extended);
  d->capabilityB = 0xFA716BFFu;
  if (extended && Bit(q[50], 7)) d->capabilityB |= 1u << 20 | 1u << 21;
  static const uint16_t kLimits[4] = {286, 429, 205, 355};
  std::memcpy(d->limits, kLimits, sizeof kLimits);

  // Without extended data the resolution is a single byte in hundreds: 27 means 2700.
  d->opticalResolution = extended ? LoadBE16(q + 89) : uint16_t(q[37] * 100);
  const uint16_t top = uint16_t(q[38] * 100);
  const bool wordResolutions = Bit(q[39], 5);
  d->maxResolutionX = wordResolutions ? LoadBE16(q + 40) : top;
  d->maxResolutionY = wordResolutions ? LoadBE16(q + 42) : top;
  d->secondResolutionX = wordResolutions ? LoadBE16(q + 44) : top;
  d->secondResolutionY = wordResolutions ? LoadBE16(q + 46) : top;
  // With an optical resolution of 2700 and a second X resolution of 1350, all four limits become
  // 2700, whatever the maximum was.
  if (d->secondResolutionX < d->opticalResolution)
    d->maxResolutionX = d->maxResolutionY = d->secondResolutionX = d->secondResolutionY =
        d->opticalResolution;
  d->word160 = 160;

  uint16_t option = extended ? q[62] : 0x80;
  if (Bit(q[36], 3)) {
    // Sets all bits except bit 7, which keeps its value from the first assignment. This includes
    // bit 3, the focus position with windows. An extended byte 62 of 0 therefore gives 0xFF7F, and
    // data that is not extended gives 0xFFFF.
    option |= 0xFF7F;
  } else {
    option |= 0x80;
    if (Bit(q[36], 7)) option |= 0x20;
  }
  d->optionWord = option;

  if (extended) {
    const uint8_t four[4] = {q[60], q[61], q[63], q[64]};
    std::memcpy(d->settings4, four, 4);
  } else {
    const uint8_t four[4] = {192, 144, 5, 1};
    std::memcpy(d->settings4, four, 4);
  }
  // A byte 54 of 1 selects the defaults, so the pixel granularity in the third place is then 4.
  // Otherwise the bytes are taken in the record's order, not the order of the INQUIRY data.
  if (extended && q[54] != 1) {
    const uint8_t six[6] = {q[57], q[55], q[54], q[58], q[59], q[56]};
    std::memcpy(d->settings6, six, 6);
  } else {
    const uint8_t six[6] = {8, 1, 4, 32, 32, 0};
    std::memcpy(d->settings6, six, 6);
  }
  if (extended) {
    d->flagsC = 0x10 | (Bit(q[52], 0) ? 0x4 : 0);
    if (d->capabilityA & 0x4) {
      d->extraResolution[0] = LoadBE16(q + 77);
      d->extraResolution[1] = LoadBE16(q + 79);
      d->capabilityB |= 1u << 24;
    }
    d->blackReference = LoadBE16(q + 75);
  }

  DescriptionState& s = Description();
  s.deviceFlags = DeviceFlags(q, extended, s.deviceFlags);
  s.deviceClass = q[91];
  if (s.deviceClass == 3) {
    s.lineFormat = 1;
    Transfer().irTwoBufferMode = false;
  } else if (s.deviceClass == 6) {
    s.lineFormat = 2;
  }
  // Comes after the class test because the model code takes precedence. A device that matches none
  // of the three cases keeps the earlier line format.
  if (modelCode == TVX_MODEL_CODE_PTZ8) s.lineFormat = 3;
  if (Bit(q[50], 5)) {
    s.lineDelayCount = 17;
    if (extended) {
      s.lineDelay = q[53];
      // The count is one more than the delay: a delay of 8 gives 9. Devices without
      // line-sequential colour get 0.
      s.lineDelayCount = uint8_t(q[53] + 1);
    }
  } else {
    s.lineDelayCount = 0;
    if (extended) s.lineDelay = 16;
  }
  s.capabilityA = d->capabilityA;
  s.opticalResolution = d->opticalResolution;
  s.currentDescription = *d;
  s.descriptionValid = true;
}

int BuildDeviceDescription(int index, DeviceDescription* record) {
  // Once the device has been opened, the INQUIRY goes out without waiting for readiness.
  if (!DeviceOpened() && !WaitUntilReady(index, kReadyLimitMs)) return 0;
  uint8_t inquiry[kInquiryLength] = {};
  if (!Inquiry(index, inquiry)) return 0;
  TVXScannerInfo info{};
  // CommandScannerInfo returns 0 on success, unlike the command functions. Its failure only means
  // model code 0, and the description is still built.
  const int modelCode = CommandScannerInfo(index, &info) == 0 ? info.modelCode : 0;
  DescribeInquiry(inquiry, modelCode, record);
  if (Description().deviceFlags & 0x80) {
    // A failed read of the parameters does not fail the call; capability bit 21 is dropped only
    // when the word at byte 20 was read and is not 2.
    uint8_t parameters[kDeviceParametersLength] = {};
    if (ReadDeviceParameters(index, parameters) && LoadBE16(parameters + 20) != 2)
      record->capabilityA &= ~(1u << 21);
  }
  return 1;
}

}  // namespace tvx::base
