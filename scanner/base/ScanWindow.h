// The scan window: the library's window record, the process-wide scan state
// every set-up rebuilds, the device-window derivation, the SET WINDOW block,
// the start of a scan and the check of a read's area.
#pragma once

#include <cstdint>

#include "TVXBaseLib.h"

namespace tvx::base {

// Window flags.
enum WindowFlag : uint16_t {
  kWinInfrared = 0x0001,
  kWinRepeatedStrip = 0x0002,
  kWinNormalOrder = 0x0008,
  kWinIndexBit1 = 0x0010,
  kWinMultiSample = 0x0020,
  kWinUnit2400 = 0x0040,
  kWinForcedFocus = 0x0080,
  kWinIndexBit2 = 0x0100,
  kWinResolutionsGiven = 0x1000,
  kWinSmallTransfer = 0x4000,
  kWinLongForm = 0x8000,
};
constexpr uint16_t kImageWindowFlags = 0x9040;
constexpr uint16_t kCalibrationWindowFlags = 0x9008;
constexpr int16_t kNoFocusValue = int16_t(0x8000);

struct ScanWindow {
  uint16_t x, y;
  uint16_t width, height;
  uint16_t pixels, lines;
  uint8_t composition;          // 2 grey, 4 colour
  uint8_t modeByte;
  uint8_t bits;                 // 24 or 48 colour, 8 or 16 grey
  uint8_t spare;
  int8_t contrast, brightness;
  uint8_t halftone;
  uint8_t byteA, byteB;
  uint8_t greyChannel;
  uint8_t reverse;
  uint16_t flags;
  uint16_t percent[3];          // red, green, blue; 0 becomes 100
  uint16_t xResolution, yResolution;
  int16_t focusPosition;        // kNoFocusValue: none
  uint16_t stripLines;
  uint8_t stripCount;
  uint8_t multiSampleCount;
  int32_t aps, negative, focusRead, index, final, image;
  uint8_t infraredOptions;
  uint8_t infraredPercent;
  uint8_t infraredOn;
  uint8_t noFocus;
};

// Horizontal modes of the scan state.
enum HorizontalMode : uint8_t { kHorizontalCopy = 0, kHorizontalResample = 1, kHorizontalCrop = 4 };

struct ScanState {
  uint16_t unit = 300;
  uint32_t x5400 = 0;
  uint32_t requestedLines = 0, deviceLines = 0;
  uint32_t requestedPixels = 0, devicePixels = 0;
  uint32_t requestedBytesPerLine = 0, deviceBytesPerLine = 0;
  uint32_t bytesPerChannelLine = 0;
  int64_t bytesToRead = 0;
  int64_t bytesToDeliver = 0;
  uint8_t resample = 0;
  uint8_t horizontalMode = kHorizontalCopy;
  uint16_t ccdFactor = 1;
  uint32_t lineOffset = 0;
  uint32_t scale = 0, step = 0, position = 0, weight = 0;
  uint32_t lineCounter = 0;
  uint16_t deviceXResolution = 0;
  bool greyFromColour = false;
  bool sixteenBit = false;
  bool repeatedStrip = false;
  bool calibrating = false;
  uint32_t lineRingEntries = 0;
  // How many times the device sends each line in a row: once per sample of
  // a multi-sampled read, once per pass of a repeated strip.
  uint32_t deliveriesPerLine = 1;
  uint16_t deviceResolution = 0;
  double exposureFactors[3] = {1, 1, 1};
};
ScanState& CurrentScanState();

// The device window derived from a ScanWindow, as SendWindow builds it.
struct DeviceWindow {
  ScanWindow window{};          // with the derived resolutions, width and height
  uint32_t x5400 = 0;
  uint32_t yDevice = 0;         // y x 5400 / requested y resolution
  uint32_t devicePixels = 0;
  uint32_t deviceLines = 0;
  uint32_t deviceBytesPerLine = 0;
};

constexpr int kWindowBlockMax = 72;

// The SET WINDOW block of a device window; returns its length. `extended`
// is capability word A bit 1 of the description, `percentsInBlock` its
// option word bit 0x08.
int BuildWindowBlock(const DeviceWindow& w, bool extended, bool percentsInBlock,
                     uint8_t block[kWindowBlockMax]);

// Derives the device window (steps that need no device), filling the scan
// state; false with the device code set when the window cannot be scanned.
bool DeriveDeviceWindow(const ScanWindow& window, DeviceWindow* out);

int SendWindow(int index, const DeviceWindow& w);
int SetUpWindow(int index, const ScanWindow& window, const double factors[3]);
int StartScan(int index);
// 0 when the read's area fits the film format's ability, -1 otherwise.
int CheckWindow(int index, const TVXImageReadParams& read, int frames);

// A window percent for an exposure factor: factor x 100 to the nearest
// whole percent (1 to 0xFFFE), 0xFFFF for no factor (0, or not positive).
uint16_t ExposurePercent(double factor);

}  // namespace tvx::base
