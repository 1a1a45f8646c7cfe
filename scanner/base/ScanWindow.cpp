/*
 * Turns a requested scan area into the window the device is given, and starts the scan.
 * SetUpWindow drives the path: it makes sure the device description exists, sends any focus
 * position, derives the device window, sends it, and outside calibration follows with the
 * correction tables. Derivation and sending leave sizes, ratios and byte totals in one
 * process-wide scan state and in the transfer settings, so each set-up overwrites the last one and
 * StartScan must come after it. CheckWindow stands apart and tests a read's area against the
 * model's limits.
 */
#include "ScanWindow.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ByteOrder.h"
#include "Calibration.h"
#include "CommandLayer.h"
#include "DeviceCodes.h"
#include "DeviceDescription.h"
#include "Helpers.h"
#include "ImageDataReader.h"
#include "TransferBuffers.h"
#include "TransportBinding.h"

namespace tvx::base {
namespace {

// Must stay in ascending order: the search below takes the first entry that is large enough.
constexpr uint16_t kDeviceResolutions[] = {168, 337, 675, 1350, 2700, 5400};
constexpr uint32_t kCcdResolution = 5400;

// Rounds up, so 5 / 2 gives 3. A zero divisor gives 0, which DeriveDeviceWindow then refuses when
// it stands for a resolution.
uint32_t CeilDiv(uint64_t a, uint64_t b) { return b ? uint32_t((a + b - 1) / b) : 0; }

bool Has(uint16_t flags, uint16_t flag) { return (flags & flag) != 0; }

// Step 6: the device resolution for a wanted resolution f, and whether the
// library resamples the device's lines.
void ChooseDeviceResolution(const ScanWindow& w, uint32_t f, uint16_t* device, bool* resample) {
  *resample = true;
  // Final reads up to 2700 run the device at no less than twice the wanted resolution and resample
  // down. For example 600 scans at 1350, or at 2700 with infrared, and 1200 scans at 2700. Only
  // 5400 itself is taken unresampled.
  if (w.final) {
    if (Has(w.flags, kWinInfrared)) *device = f > 1350 ? 5400 : 2700;
    else *device = f > 1350 ? 5400 : f > 675 ? 2700 : f > 337 ? 1350 : 675;
    if (f == 5400) *resample = false;
  } else {
    *device = 5400;
    // Other reads take the nearest step upwards: 600 scans at 675 and is resampled, while 675
    // matches and is not. Anything above the last step keeps 5400.
    for (uint16_t r : kDeviceResolutions)
      if (r >= f) {
        *device = r;
        break;
      }
    if (f <= 168) *device = 168;
    if (f == *device) *resample = false;
  }
  if (w.index && *device == 5400) {
    *device = 2700;
    *resample = false;
  }
}

}  // namespace

ScanState& CurrentScanState() {
  static ScanState state;
  return state;
}

bool DeriveDeviceWindow(const ScanWindow& in, DeviceWindow* out) {
  ScanState& s = CurrentScanState();
  DescriptionState& d = Description();
  // Changes are made on a copy; the caller's window stays as it was. The shared state is filled
  // along the way, so after a false return it may be half updated.
  ScanWindow w = in;

  // A repeated strip reads its strip lines and no infrared channel.
  s.repeatedStrip = Has(w.flags, kWinRepeatedStrip);
  if (s.repeatedStrip) {
    w.lines = w.stripLines;
    w.flags = uint16_t(w.flags & ~kWinInfrared);
    d.deviceFlags |= 0x1000;
  } else {
    // The description outlives this call, so the bit set by an earlier repeated strip has to be
    // removed here.
    d.deviceFlags &= ~0x1000u;
  }

  // Uses the resolutions as the caller gave them, so it must run before they are derived or
  // replaced below. An x of 100 at 675 becomes 800 at 5400. Where no resolution was given, the
  // offset is 0.
  out->x5400 = w.xResolution ? uint16_t(uint32_t(w.x) * kCcdResolution / w.xResolution) : 0;
  out->yDevice = w.yResolution ? uint16_t(uint32_t(w.y) * kCcdResolution / w.yResolution) : 0;
  s.x5400 = out->x5400;

  // Grey is scanned as colour, so 8 bits become 24 and 16 become 48. SendWindow divides the
  // delivered total by three again.
  s.greyFromColour = w.composition == 2;
  if (s.greyFromColour) {
    w.composition = 4;
    w.bits = uint8_t(w.bits * 3);
  }

  s.unit = Has(w.flags, kWinUnit2400) ? 2400 : 300;
  if (!Has(w.flags, kWinResolutionsGiven)) {
    // Width and height are in units of 1/300 or 1/2400 inch here: 5328 pixels over a width of 2368
    // at 2400 units give 5400. A zero width or height gives resolution 0 and is refused next,
    // which also protects the divisions further down.
    w.xResolution = uint16_t(CeilDiv(uint64_t(w.pixels) * s.unit, w.width));
    w.yResolution = uint16_t(CeilDiv(uint64_t(s.unit) * w.lines, w.height));
  }
  if (!w.xResolution || !w.yResolution) {
    SetLastDeviceCode(kCodeBadParameters);
    return false;
  }
  for (uint16_t& p : w.percent)
    if (!p) p = 100;

  // The vertical resolution alone picks the device resolution, which then replaces both axes.
  uint32_t f = w.yResolution;
  uint16_t device = 0;
  bool resample = true;
  ChooseDeviceResolution(w, f, &device, &resample);
  s.resample = resample;
  s.deviceResolution = device;
  // The division drops the remainder: 675 gives 8, 337 gives 16 and 168 gives 32.
  s.ccdFactor = uint16_t(kCcdResolution / device);
  s.requestedLines = w.lines;
  // Needs the wanted resolution, so it comes before yResolution is replaced. A height of 1000 at
  // 675, scanned at 1350, gives 2000 device lines.
  uint32_t deviceLines =
      resample ? uint32_t(double(device) * w.height / w.yResolution + 0.5) : w.lines;
  w.yResolution = device;

  // Line-sequential devices need extra lines because the colours lag one another. With an optical
  // resolution of 5400 and the default delay of 16, a line step is 337, so a 5400 scan has an
  // offset of 16. For 1000 wanted lines that gives 1018, an even count above 1016.
  if (d.deviceFlags & 0x10) {
    const uint32_t delay = d.lineDelay ? d.lineDelay : 16;
    const uint32_t perLine = d.opticalResolution / delay;
    s.lineOffset = perLine ? w.yResolution / perLine : 0;
    deviceLines = ((s.lineOffset + w.lines + 2) / 2) * 2;
    w.height = uint16_t(CeilDiv(uint64_t(w.lines) * s.unit, w.yResolution));
  } else {
    s.lineOffset = 0;
  }

  uint32_t g = d.currentDescription.settings6[2];
  // A pixel step of 0 would round every line to no pixels, so it counts as 1.
  if (!g) g = 1;
  // Rounded up to a multiple of the pixel step: 1001 pixels with a step of 8 become 1008. Must use
  // xResolution before the next line replaces it.
  uint32_t devicePixels = CeilDiv(uint32_t(uint64_t(w.width) * device / w.xResolution), g) * g;
  w.xResolution = device;
  s.deviceXResolution = device;
  uint8_t mode = resample ? kHorizontalResample : kHorizontalCopy;
  const uint32_t wanted = w.pixels;
  // Without resampling the device must send at least the wanted pixels, since none can be made up.
  // If 1000 come for a wanted 1001, with a step of 8, the line is widened to 1008 and the surplus
  // cropped.
  if (!resample && devicePixels < wanted) {
    devicePixels = CeilDiv(wanted, g) * g;
    mode = kHorizontalCrop;
    w.width = uint16_t(CeilDiv(uint64_t(devicePixels) * s.unit, device));
  } else if (devicePixels > wanted) {
    mode = resample ? kHorizontalResample : kHorizontalCrop;
  }
  s.horizontalMode = mode;

  const uint32_t bytesPerLine = devicePixels * w.bits / 8;
  if (!bytesPerLine) return false;
  if (devicePixels != wanted) {
    w.width = uint16_t(devicePixels);
    w.height = uint16_t(deviceLines);
  }
  s.requestedPixels = wanted;
  s.devicePixels = devicePixels;
  s.deviceLines = deviceLines;
  s.deviceBytesPerLine = bytesPerLine;
  s.requestedBytesPerLine = wanted * w.bits / 8;

  const uint32_t scale = w.bits == 48 ? 10000 : 1000000;
  s.scale = scale;
  // Step over scale is the ratio of wanted to device lines: 999 wanted from 2000 at 48 bits gives
  // 1000 x 10000 / 2000 = 5000, half the scale. The cap keeps the ratio from exceeding one.
  s.step = deviceLines ? std::min<uint32_t>(scale, uint32_t(uint64_t(w.lines + 1) * scale / deviceLines))
                       : scale;
  s.position = scale;
  s.weight = 0;
  s.lineCounter = 0;

  out->window = w;
  out->devicePixels = devicePixels;
  out->deviceLines = deviceLines;
  out->deviceBytesPerLine = bytesPerLine;
  return true;
}

int BuildWindowBlock(const DeviceWindow& dw, bool extended, bool percentsInBlock,
                     uint8_t b[kWindowBlockMax]) {
  const ScanWindow& w = dw.window;
  // Fields not written below go out as zero, including the exposure percents of an extended block
  // when percentsInBlock is false.
  std::memset(b, 0, kWindowBlockMax);
  StoreBE16(b + 6, extended ? 62 : 51);
  StoreBE16(b + 10, w.xResolution);
  StoreBE16(b + 12, w.yResolution);
  StoreBE32(b + 14, dw.x5400);
  StoreBE32(b + 18, dw.yDevice);
  StoreBE32(b + 22, w.width);
  StoreBE32(b + 26, w.height);
  b[30] = uint8_t(std::min(255, w.brightness + 128));
  b[31] = 128;
  b[32] = uint8_t(std::min(255, w.contrast + 128));
  b[33] = 5;
  b[34] = w.bits == 24 ? 8 : 12;
  StoreBE16(b + 35, uint16_t(w.contrast + 128 - 1));
  b[37] = w.reverse ? 0x83 : 0x03;
  b[48] = 0xFF;
  b[49] = extended ? 20 : 9;
  b[50] = uint8_t(0x40 | (w.modeByte == 1 ? 0x80 : 0) | 0x20);
  b[51] = w.byteA;
  b[52] = w.byteB;
  // Both fields hold 16 bits. The widest frame fits: 5328 pixels at 48 bits are 31968 bytes.
  StoreBE16(b + 53, uint16_t(dw.deviceBytesPerLine));
  StoreBE16(b + 55, uint16_t(dw.deviceLines));
  b[57] = uint8_t((Has(w.flags, kWinIndexBit1) ? 0x04 : 0) | (Has(w.flags, kWinIndexBit2) ? 0x02 : 0) |
                  (Has(w.flags, kWinLongForm) && Has(w.flags, kWinSmallTransfer) ? 0x08 : 0) |
                  (w.modeByte == 2 ? 0x80 : 0));
  if (!extended) {
    b[58] = 100;
    for (int i = 0; i < 3; ++i) StoreBE16(b + 59 + 2 * i, 100);
  } else if (percentsInBlock) {
    b[58] = w.infraredPercent;
    for (int i = 0; i < 3; ++i) StoreBE16(b + 59 + 2 * i, w.percent[i]);
  }
  const bool multi = Has(w.flags, kWinMultiSample);
  const bool strip = Has(w.flags, kWinRepeatedStrip);
  b[65] = uint8_t(0x10 | (multi ? 0x02 : 0) | (strip ? 0x04 : 0) |
                  (Has(w.flags, kWinForcedFocus) ? 0x80 : 0) | (w.index ? 0x40 : 0) |
                  (Has(w.flags, kWinInfrared) ? 0x01 : 0));
  b[66] = strip ? w.stripCount : 0;
  b[69] = multi ? w.multiSampleCount : 0;
  // The mask keeps the options off the two low bits, which carry infrared on and no focus.
  b[70] = uint8_t((w.infraredOn ? (0x01 | (w.infraredOptions & 0xFC)) : 0) | (w.noFocus ? 0x02 : 0));
  // The extended block is already at the maximum, so a multi-sample window adds a byte only to the
  // short one, 61 to 62.
  const int length = (extended ? 72 : 61) + (multi ? 1 : 0);
  return std::min(length, kWindowBlockMax);
}

int SendWindow(int index, const DeviceWindow& dw) {
  ScanState& s = CurrentScanState();
  const DescriptionState& d = Description();
  const ScanWindow& w = dw.window;
  TransferSettings& t = Transfer();
  s.sixteenBit = w.bits != 24;
  t.irTwoBufferMode = Has(w.flags, kWinInfrared) && (d.lineFormat == 2 || d.lineFormat == 3);
  t.repeatSampleMode = Has(w.flags, kWinMultiSample);
  t.smallTransferMode = Has(w.flags, kWinLongForm) && Has(w.flags, kWinSmallTransfer);

  uint8_t block[kWindowBlockMax];
  const int length = BuildWindowBlock(dw, (d.currentDescription.capabilityA & 0x2) != 0,
                                      (d.currentDescription.optionWord & 0x08) != 0, block);
  // A refused window returns before the totals below are replaced.
  if (!SetWindow(index, length, block)) return 0;
  ResetImageDataReader();

  s.bytesPerChannelLine = dw.deviceBytesPerLine / 3;
  int64_t toRead = int64_t(dw.deviceLines) * dw.deviceBytesPerLine;
  int64_t toDeliver = int64_t(s.requestedLines) * s.requestedBytesPerLine;
  // Infrared adds a fourth channel to the three delivered: a 31968-byte line becomes 42624.
  // Multiplying first keeps the division exact.
  if (Has(w.flags, kWinInfrared)) toDeliver = toDeliver * 4 / 3;
  uint32_t deliveries = 1;
  if (Has(w.flags, kWinRepeatedStrip)) {
    toRead *= w.stripCount;
    toDeliver *= w.stripCount;
    deliveries *= std::max<uint32_t>(1, w.stripCount);
  }
  if (Has(w.flags, kWinMultiSample)) {
    toRead *= w.multiSampleCount;
    toDeliver *= w.multiSampleCount;
    deliveries *= std::max<uint32_t>(1, w.multiSampleCount);
  }
  if (s.greyFromColour) toDeliver /= 3;
  s.bytesToRead = toRead;
  s.bytesToDeliver = toDeliver;
  s.deliveriesPerLine = deliveries;
  // Scales the delay to the scan resolution, with two entries to spare. A delay count of 8 at an
  // optical 5400 needs 10 entries for a 5400 scan and 3 for a 675 scan.
  s.lineRingEntries =
      d.opticalResolution ? (uint32_t(w.yResolution) + 1) * d.lineDelayCount / d.opticalResolution + 2 : 2;
  // On a line-sequential scanner a colour lags its line offset in lines,
  // which is that many times as many deliveries when each line comes
  // several times: the ring holds every delivery in between.
  if (d.deviceFlags & 0x10) s.lineRingEntries *= deliveries;
  s.lineCounter = 0;
  t.bytesPerLine = int32_t(dw.deviceBytesPerLine);
  t.totalBytes = toRead;
  t.slotCount = int32_t(s.lineRingEntries);
  return 1;
}

int SetUpWindow(int index, const ScanWindow& window, const double factors[3]) {
  TVXScannerInfo info;
  CommandScannerInfo(index, &info);
  // The description decides the block's layout and the focus handling, so it must be valid before
  // the window is derived.
  if (!Description().descriptionValid) {
    DeviceDescription scratch;
    if (!BuildDeviceDescription(index, &scratch)) return 0;
  }
  ScanState& s = CurrentScanState();
  ScanWindow w = window;
  // With this option the focus position travels as its own command ahead of the window. A forced
  // focus is sent unless noFocus is set; an ordinary one needs a real position and a read that is
  // not itself a focus read.
  if (Description().currentDescription.optionWord & 0x08) {
    w.modeByte = 0;
    if (!s.calibrating) {
      if (Has(w.flags, kWinForcedFocus)) {
        if (!w.noFocus) SendFocus(index, w.focusPosition, 1);
      } else if (!w.focusRead && w.focusPosition != kNoFocusValue) {
        SendFocus(index, w.focusPosition, 0);
      }
    }
  }
  DeviceWindow dw;
  if (!DeriveDeviceWindow(w, &dw)) return 0;
  const int sent = SendWindow(index, dw);
  // Calibration stops at the window: it gets no correction tables and leaves the exposure factors
  // alone.
  if (s.calibrating || !sent) return sent;
  // Without factors, those of the previous set-up stay in force.
  if (factors) std::copy(factors, factors + 3, s.exposureFactors);
  return SendCorrectionTables(index, dw, Transfer().irTwoBufferMode);
}

int StartScan(int index) {
  // Raised before the first device command, so that ReadButton answers at once instead of sending
  // its own commands into the scan.
  SetScanRunning(true);
  ResetImageDataReader();
  if (!AllocTransferBuffers()) {
    FreeTransferBuffers();
    return 0;
  }
  if (!ReserveUnit(index)) return 0;
  // The mode bit comes from the settings SendWindow stored, so it matches the window already sent.
  return Scan(index, uint8_t(0x80 | (Transfer().smallTransferMode ? 0x40 : 0)));
}

uint16_t ExposurePercent(double factor) {
  // Only a positive factor is one (NaN included in the rest).
  if (!(factor > 0.0)) return 0xFFFF;
  // The factors come quantised to hundredths (k x 0.01), whose product with
  // 100 may fall just below k: round. A percent of 0 would be taken as 100,
  // and 0xFFFF as no factor: keep it between.
  const double percent = std::floor(factor * 100.0 + 0.5);
  // Clamped before the cast, which could not hold larger values. A factor of 0.29 gives 29
  // although the product falls just short, 0.001 gives 1, and 1000 gives 65534.
  return uint16_t(std::clamp(percent, 1.0, double(0xFFFE)));
}

int CheckWindow(int index, const TVXImageReadParams& read, int frames) {
  BaseImageAbility a;
  if (TVXBaseGetImageAbility(index, read.filmFormatBit, &a) != 0) return -1;
  // Added in 64 bits, so a large offset cannot wrap round and pass as a small edge.
  const int64_t right = int64_t(read.x) + read.width;
  const int64_t bottom = int64_t(read.y) + read.height;
  const double factor =
      ResolutionStep(read.readKind != TVX_READ_FINAL, read.resolution, uint16_t(a.full.resolution)).step;
  switch (read.readKind) {
    case TVX_READ_FINAL:
    case TVX_READ_FOCUS_STRIP:
      if (read.resolution > a.full.resolution || factor <= 0) return -1;
      // The full-size limits shrink with the step: a step of 2 allows 5328 / 2 = 2664 pixels. The
      // focus strip is checked for width alone.
      if (right > a.full.pixelsPerLine / factor) return -1;
      if (read.readKind == TVX_READ_FINAL && bottom > a.full.lines / factor) return -1;
      return 0;
    case TVX_READ_PRESCAN:
      if (read.resolution != a.prescan.resolution) return -1;
      return right <= a.prescan.pixelsPerLine && bottom <= a.prescan.lines ? 0 : -1;
    case TVX_READ_INDEX: {
      if (read.resolution > a.index.resolution) return -1;
      // Index frames are stacked with a gap each: six frames allow (660 + 10) x 6 = 4020 lines,
      // four allow (660 + 387) x 4 = 4188.
      const int gap = frames == 6 ? a.indexGapSixFrame : a.indexGapOther;
      return right <= a.index.pixelsPerLine && bottom <= int64_t(a.index.lines + gap) * frames ? 0 : -1;
    }
    default:
      return -1;
  }
}

}  // namespace tvx::base
