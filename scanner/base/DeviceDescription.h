// The device description: what the library derives from the scanner's
// INQUIRY data (texts, capabilities, resolutions, settings), and the
// process-wide results the window set-up and the image read work from.
#pragma once

#include <cstdint>

namespace tvx::base {

struct DeviceDescription {
  char vendor[12];
  char product[20];
  char revision[8];
  char interfaceText[12];
  char unitText[8];
  uint8_t channelCodes[8];
  uint32_t capabilityA;        // bit 1: the extended window block is allowed
  uint32_t capabilityB;
  uint8_t reserved1[4];
  uint16_t limits[4];
  uint16_t opticalResolution;
  uint16_t maxResolutionX, maxResolutionY;
  uint16_t secondResolutionX, secondResolutionY;
  uint16_t word160;
  uint16_t optionWord;         // bit 3: the device takes a focus position with its windows
  uint8_t reserved2[2];
  uint8_t settings4[4];
  uint8_t settings6[6];        // the third is the pixel granularity of colour windows
  uint8_t reserved3[4];
  uint32_t flagsC;
  uint16_t extraResolution[2];
  uint16_t blackReference;
  uint8_t reserved4[14];
};

// Process-wide results of the last BuildDeviceDescription.
struct DescriptionState {
  uint32_t deviceFlags = 0;    // 0x10 line-sequential colour; 0x1000 repeated-strip window
  uint8_t deviceClass = 0;
  uint8_t lineFormat = 0;
  uint8_t lineDelayCount = 0;
  uint8_t lineDelay = 0;
  uint32_t capabilityA = 0;
  uint16_t opticalResolution = 0;
  DeviceDescription currentDescription = {};
  bool descriptionValid = false;
};
DescriptionState& Description();

// Fills `record` from INQUIRY data alone (no device access); sets the
// process-wide results. `modelCode` is the transport's model code.
void DescribeInquiry(const uint8_t inquiry[96], int modelCode, DeviceDescription* record);

// INQUIRY of the device at `index`, then DescribeInquiry; reads the device
// parameters when deviceFlags asks for them. 1 on success, 0 when the
// INQUIRY fails or, before the first open of the process, when the device
// does not become ready.
int BuildDeviceDescription(int index, DeviceDescription* record);

}  // namespace tvx::base
