// INQUIRY data of the simulated devices: the standard header, the 24-byte
// vendor and product text by which the transport identifies the scanner, the
// firmware revision, and the 60-byte description that follows it.
#include <cstring>

#include "ByteOrder.h"
#include "SimCommands.h"

namespace tvx::usbscan::sim {
namespace {

constexpr char kScannerText[] = "BRAVEL QUENTAR  PTZ-8   ";
// Same maker, one character changed: must not pass as the scanner.
constexpr char kImpostorText[] = "BRAVEL QUENTAR  PTZ-9   ";
constexpr char kForeignText[] = "OTHER   STILL IMAGE     ";

constexpr uint16_t kOpticalDpi = 5400;
// A line-sequential device's colour lines lie this many CCD lines apart at
// its optical resolution, split over 16 steps of its resolution.
constexpr uint8_t kLineDelay = 16;

}  // namespace

uint32_t LineSequentialOffset(uint32_t yResolution) { return yResolution / (kOpticalDpi / kLineDelay); }

void InquiryData(DeviceKind kind, const char revision[4], uint8_t out[96], uint8_t lineSequential) {
  std::memset(out, 0, 96);
  out[0] = 0x06;   // scanner device
  out[2] = 0x02;   // SCSI-2
  out[3] = 0x02;   // response data format
  out[4] = 96 - 5; // additional length
  const char* text = kind == DeviceKind::kPtz8      ? kScannerText
                     : kind == DeviceKind::kImpostor ? kImpostorText
                                                     : kForeignText;
  std::memcpy(out + 8, text, 24);
  std::memcpy(out + 32, revision, 4);
  // Description: resolutions in hundreds of dpi, then the extended block
  // (byte 39 bit 2) with exact resolutions (bit 5) and the channel codes.
  out[37] = kOpticalDpi / 100;
  out[38] = kOpticalDpi / 100;
  out[39] = 0x04 | 0x20;
  for (int offset : {40, 42, 44, 46}) StoreBE16(out + offset, kOpticalDpi);
  out[51] = 0x80;  // takes the extended window block
  // Settings: pixel granularity 4 of colour windows (byte 54) and its peers,
  // and the option byte: focus positions go with the windows (bit 3).
  const uint8_t settings[11] = {4, 1, 0, 8, 32, 32, 192, 144, 0x88, 5, 1};
  std::memcpy(out + 54, settings, sizeof settings);
  const uint8_t channels[8] = {1, 2, 3, 4, 5, 0, 0, 0};
  std::memcpy(out + 65, channels, sizeof channels);
  StoreBE16(out + 89, kOpticalDpi);
  if (lineSequential) {
    // Line-sequential colour (byte 50 bit 5) with its line delay (byte 53);
    // the device class names the leading colour: class 3 red, class 5 blue
    // when byte 36's low bits are 1.
    out[50] |= 0x20;
    out[53] = kLineDelay;
    out[91] = lineSequential == 2 ? 5 : 3;
    if (lineSequential == 2) out[36] = uint8_t((out[36] & ~0x07) | 0x01);
  }
}

}  // namespace tvx::usbscan::sim
