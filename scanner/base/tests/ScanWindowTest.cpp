// The scan window: device resolution choice, device pixels and lines, and
// the SET WINDOW block as it goes to the device, for a table of reads; then
// the set-up, the scan start and the area check against the simulated
// scanner.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ByteOrder.h"
#include "CommandLayer.h"
#include "DeviceCodes.h"
#include "DeviceDescription.h"
#include "ModelOps.h"
#include "ScanWindow.h"
#include "SimCommands.h"
#include "SimulatedDevice.h"
#include "TransferBuffers.h"

namespace tvx::base {
namespace scan_window_test {
namespace {

using Bytes = std::vector<uint8_t>;
namespace sim = tvx::usbscan::sim;

// A prescan is the plain case: it sets none of the final, index and focusRead marks that
// ImageWindow derives from the other three kinds.
enum Kind { kFinal, kPrescan, kIndex, kFocus };

// Builds a 48-bit colour window whose origin is fixed at 100, 50. The origin is not zero, so its
// scaling to the device resolution shows in the block. Tests change single fields of the result
// afterwards.
ScanWindow ImageWindow(Kind kind, uint16_t resolution, uint16_t width, uint16_t height,
                       uint16_t flags = 0) {
  ScanWindow w{};
  w.x = 100;
  w.y = 50;
  w.width = w.pixels = width;
  w.height = w.lines = height;
  w.composition = 4;
  w.bits = 48;
  w.halftone = 1;
  w.byteA = 255;
  // With kWinResolutionsGiven the derivation takes the two resolutions as they stand. The test of
  // a refused window takes this bit out again.
  w.flags = uint16_t(kImageWindowFlags | kWinResolutionsGiven | flags);
  if (kind != kIndex) w.flags |= kWinNormalOrder;
  w.percent[0] = w.percent[1] = w.percent[2] = 0xFFFF;
  w.xResolution = w.yResolution = resolution;
  w.focusPosition = kNoFocusValue;
  w.final = kind == kFinal;
  w.index = kind == kIndex;
  w.focusRead = kind == kFocus;
  w.image = kind != kFocus;
  w.infraredPercent = 100;
  return w;
}

// The description the simulated scanner's INQUIRY gives: extended window
// block, percents in the block, colour granularity 4. Described afresh, as
// on the library's first start: device flags of an earlier description
// would stay (line-sequential colour changes the device lines).
void DescribeSimulatedScanner(bool extended = true) {
  Description() = DescriptionState{};
  uint8_t q[96];
  const char revision[4] = {'1', '.', '0', '0'};
  sim::InquiryData(sim::DeviceKind::kPtz8, revision, q);
  if (!extended) q[51] = 0;
  DeviceDescription d;
  // The local description is dropped. What matters here is the process-wide one that
  // DescribeInquiry also sets, because the derivation and the block read that.
  DescribeInquiry(q, 13, &d);
}

// Each row derives one window and compares both results of it: the DeviceWindow handed back and
// the process-wide scan state.
TEST(ScanWindowDerivation, DeviceResolutionsPixelsAndLines) {
  DescribeSimulatedScanner();
  const struct {
    const char* name;
    ScanWindow window;
    uint16_t device;
    bool resample;
    // For 1001 pixels at 2000 dpi, 1001 x 5400 / 2000 = 2702.7, which goes up to the next multiple
    // of 4, 2704. At 6 bytes a pixel that is 16224 bytes. Lines only go up to a whole line: 450 at
    // 300 dpi give 450 x 675 / 300 = 1012.5, so 1013. Infrared leaves the bytes per line as they
    // are.
    uint32_t pixels, lines, bytesPerLine;
    // In these rows the mode is 1 when the line is resampled, 4 when it is only wider than asked
    // because of the granularity (666 read as 668), and 0 when the widths agree (664).
    uint8_t mode;
  } cases[] = {
      // Final reads above 1350 dpi scan at 5400, with or without infrared.
      {"final 2000", ImageWindow(kFinal, 2000, 1001, 1500), 5400, true, 2704, 4050, 16224, 1},
      {"final 2000 IR", ImageWindow(kFinal, 2000, 1001, 1500, kWinInfrared), 5400, true, 2704, 4050,
       16224, 1},
      {"final 1000", ImageWindow(kFinal, 1000, 1001, 1500), 2700, true, 2704, 4050, 16224, 1},
      {"final 1000 IR", ImageWindow(kFinal, 1000, 1000, 1500, kWinInfrared), 2700, true, 2700, 4050,
       16200, 1},
      {"final 600", ImageWindow(kFinal, 600, 600, 900), 1350, true, 1352, 2025, 8112, 1},
      {"final 300", ImageWindow(kFinal, 300, 301, 450), 675, true, 680, 1013, 4080, 1},
      // Exactly 5400: no resampling; an odd width is read to the granularity
      // and cropped.
      {"final 5400 odd", ImageWindow(kFinal, 5400, 1001, 1500), 5400, false, 1004, 1500, 6024, 4},
      {"prescan 675", ImageWindow(kPrescan, 675, 666, 990), 675, false, 668, 990, 4008, 4},
      {"prescan 600", ImageWindow(kPrescan, 600, 666, 990), 675, true, 752, 1114, 4512, 1},
      {"prescan 168", ImageWindow(kPrescan, 100, 200, 300), 168, true, 336, 504, 2016, 1},
      // An index read never scans at 5400.
      {"index 5400", ImageWindow(kIndex, 5400, 666, 660), 2700, false, 668, 660, 4008, 4},
      {"index 675", ImageWindow(kIndex, 675, 664, 660), 675, false, 664, 660, 3984, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceWindow dw;
    ASSERT_TRUE(DeriveDeviceWindow(c.window, &dw));
    // Read after the derivation, which fills this shared state anew for each window.
    const ScanState& s = CurrentScanState();
    EXPECT_EQ(s.deviceResolution, c.device);
    EXPECT_EQ(s.resample, c.resample);
    EXPECT_EQ(dw.devicePixels, c.pixels);
    EXPECT_EQ(dw.deviceLines, c.lines);
    EXPECT_EQ(dw.deviceBytesPerLine, c.bytesPerLine);
    EXPECT_EQ(s.horizontalMode, c.mode);
    // The whole-number division matters for 168 dpi: 5400 / 168 is 32.14, and the factor is 32.
    EXPECT_EQ(s.ccdFactor, 5400 / c.device);
    // The window kept in the result carries the device resolution in place of the one asked for,
    // on both axes.
    EXPECT_EQ(dw.window.xResolution, c.device);
    EXPECT_EQ(dw.window.yResolution, c.device);
  }
}

// Covers a window the derivation changes and one it refuses. Grey of 16 bits goes to the device as
// 48-bit colour, and greyFromColour records that the grey must be made from it.
TEST(ScanWindowDerivation, GreyIsScannedInColourAndZeroResolutionIsRefused) {
  DescribeSimulatedScanner();
  ScanWindow grey = ImageWindow(kPrescan, 675, 664, 990);
  grey.composition = 2;
  grey.bits = 16;
  DeviceWindow dw;
  ASSERT_TRUE(DeriveDeviceWindow(grey, &dw));
  EXPECT_TRUE(CurrentScanState().greyFromColour);
  EXPECT_EQ(dw.window.bits, 48);
  EXPECT_EQ(dw.window.composition, 4);

  ScanWindow derived = ImageWindow(kFinal, 0, 1000, 1000);
  derived.flags = uint16_t(derived.flags & ~kWinResolutionsGiven);
  derived.width = 0;   // the derived resolution divides by the width
  // Cleared first, so that the code found below can only come from the refused derivation.
  SetLastDeviceCode(kCodeNone);
  EXPECT_FALSE(DeriveDeviceWindow(derived, &dw));
  EXPECT_EQ(LastDeviceCode(), kCodeBadParameters);
}

// Compares whole blocks or chosen bytes for several windows. The second argument of
// BuildWindowBlock picks the extended or the short form and the third is the option bit for the
// percents, so one derived window can be built in more than one way.
TEST(ScanWindowBlock, GoldenBlocks) {
  // A final read at 2000 dpi, 1001 pixels wide, with infrared and percents.
  DescribeSimulatedScanner();
  ScanWindow w = ImageWindow(kFinal, 2000, 1001, 1500, kWinInfrared);
  w.percent[0] = 120;
  w.percent[1] = 0;   // becomes 100
  w.percent[2] = 95;
  w.infraredPercent = 110;
  w.infraredOn = 1;
  DeviceWindow dw;
  ASSERT_TRUE(DeriveDeviceWindow(w, &dw));
  uint8_t block[kWindowBlockMax];
  ASSERT_EQ(BuildWindowBlock(dw, true, true, block), 72);
  const Bytes expected = {
      0, 0, 0, 0, 0, 0, 0, 62,                       // header, descriptor length
      0, 0, 0x15, 0x18, 0x15, 0x18,                  // 5400 x 5400
      0, 0, 0x01, 0x0E,                              // x5400 = 100 x 5400 / 2000 = 270
      0, 0, 0x00, 0x87,                              // y = 50 x 5400 / 2000 = 135
      0, 0, 0x0A, 0x90,                              // width: 2704 device pixels
      0, 0, 0x0F, 0xD2,                              // height: 4050 device lines
      128, 128, 128, 5, 12, 0, 127, 0x03,            // 30-37
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                  // 38-47
      0xFF, 20, 0x60, 255, 0,                        // 48-52
      0x3F, 0x60,                                    // 16224 bytes per line
      0x0F, 0xD2,                                    // 4050 lines
      0x00, 110, 0, 120, 0, 100, 0, 95,              // 57-64
      0x11, 0, 0, 0, 0, 0x01, 0,                     // 65-71
  };
  EXPECT_EQ(Bytes(block, block + 72), expected);

  // The short form: 61 bytes, fixed percents; one more with multi-sampling.
  ScanWindow multi = ImageWindow(kPrescan, 675, 664, 990, kWinMultiSample);
  multi.multiSampleCount = 4;
  ASSERT_TRUE(DeriveDeviceWindow(multi, &dw));
  ASSERT_EQ(BuildWindowBlock(dw, false, true, block), 62);
  EXPECT_EQ(LoadBE16(block + 6), 51);
  EXPECT_EQ(block[49], 9);
  // The fixed 100 percent stands here although the window itself holds 0xFFFF for its three
  // colours.
  EXPECT_EQ(block[58], 100);
  EXPECT_EQ(Bytes(block + 59, block + 65), (Bytes{0, 100, 0, 100, 0, 100}));
  EXPECT_EQ(block[65], 0x12);
  EXPECT_EQ(block[69], 4);
  // The extended form never exceeds 72 bytes, also with multi-sampling;
  // without the option bit the percents are 0.
  ASSERT_EQ(BuildWindowBlock(dw, true, false, block), 72);
  EXPECT_EQ(Bytes(block + 58, block + 65), Bytes(7, 0));

  // An index read: bit 0x40 of byte 65; a focus strip with forced focus and
  // a repeated strip.
  ASSERT_TRUE(DeriveDeviceWindow(ImageWindow(kIndex, 675, 664, 660, kWinIndexBit1), &dw));
  BuildWindowBlock(dw, true, true, block);
  EXPECT_EQ(block[65], 0x50);
  EXPECT_EQ(block[57], 0x04);
  ScanWindow focus = ImageWindow(kFocus, 5400, 512, 1, kWinRepeatedStrip | kWinForcedFocus | kWinInfrared);
  // The window's height is 1, so the 8 device lines expected below can only come from this field.
  focus.stripLines = 8;
  focus.stripCount = 5;
  focus.noFocus = 1;
  ASSERT_TRUE(DeriveDeviceWindow(focus, &dw));
  // The derivation writes this bit into the process-wide description for a repeated strip. It must
  // also take it out for the next ordinary window, as the last two lines of the test check.
  EXPECT_TRUE(Description().deviceFlags & 0x1000);
  EXPECT_EQ(dw.deviceLines, 8u) << "the strip lines are the window's lines";
  BuildWindowBlock(dw, true, true, block);
  // 0x94 is 0x80 + 0x10 + 0x04. The 0x01 seen in the infrared final read's 0x11 is absent,
  // although this window asks for infrared too.
  EXPECT_EQ(block[65], 0x94) << "no infrared with a repeated strip";
  EXPECT_EQ(block[66], 5);
  EXPECT_EQ(block[70], 0x02);
  ASSERT_TRUE(DeriveDeviceWindow(ImageWindow(kFinal, 5400, 512, 8), &dw));
  EXPECT_FALSE(Description().deviceFlags & 0x1000);
}

using ScanWindowDevice = testing::SimulatedDevice;

// Runs the calls in their working order: the window set-up, the scan start, then the end of the
// reservation.
TEST_F(ScanWindowDevice, SetUpSendsTheFocusAndTheWindowThenStartsTheScan) {
  FillModelOps();
  // False asks for the description to be read again, instead of relying on one left by an earlier
  // test.
  Description().descriptionValid = false;
  ScanWindow w = ImageWindow(kFinal, 1000, 1001, 1500, kWinInfrared);
  // A real position replaces kNoFocusValue, so that the set-up has a focus to send.
  w.focusPosition = 60;
  const uint32_t focusBefore = sim::Snapshot(0).focusSends;
  ASSERT_EQ(SetUpWindow(0, w, nullptr), 1);
  EXPECT_EQ(sim::Snapshot(0).focusSends, focusBefore + 1);
  EXPECT_EQ(sim::Snapshot(0).focus[1], 60);
  uint8_t data[sim::kDataOutKept];
  // The last data sent is the 72-byte window block, so the focus has gone out before it.
  ASSERT_EQ(sim::LastDataOut(0, data), 72u);
  EXPECT_EQ(LoadBE16(data + 10), 2700);
  const ScanState& s = CurrentScanState();
  // What is read counts device lines and bytes: 4050 x 16224 = 65,707,200.
  EXPECT_EQ(s.bytesToRead, int64_t(4050) * 16224);
  // What is delivered counts the size asked for, and 4 / 3 adds infrared as a fourth channel: 1500
  // x 6006 x 4 / 3 = 12,012,000 bytes.
  EXPECT_EQ(s.bytesToDeliver, int64_t(1500) * (1001 * 6) * 4 / 3);
  EXPECT_TRUE(Transfer().irTwoBufferMode);

  ASSERT_EQ(StartScan(0), 1);
  EXPECT_TRUE(sim::Snapshot(0).scanning);
  // Recent counts back from the newest command, so RESERVE UNIT (0x16) comes before SCAN (0x1B).
  EXPECT_EQ(Recent(1), (Bytes{0x16, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Recent(0), (Bytes{0x1B, 0, 0, 0, 1, 0x80, 0, 0, 0, 0}));
  EXPECT_TRUE(ScanRunning());
  EXPECT_EQ(EndReservation(0), 1);
  EXPECT_FALSE(sim::Snapshot(0).scanning);
}

// Areas are checked against the largest one for the kind of read and its resolution, for example
// 5328 x 7920 at 5400 dpi and half of each at 2700.
TEST_F(ScanWindowDevice, CheckWindowAgainstTheAbility) {
  const TVXHostCallbacks host{[](TVXMemoryRequest* r) -> int32_t {
                                r->block = std::calloc(1, r->size);
                                return r->block ? 0 : -1;
                              },
                              [](TVXMemoryRequest* r) { std::free(r->block); },
                              []() -> void* { return nullptr; }};
  sim::SetDeviceCondition(0, 0);
  ASSERT_EQ(TVXBaseNewScanner(0, &host), 0);
  TVXImageReadParams read{};
  read.filmFormatBit = 1;
  const struct {
    // The frame count sets the longest index read. Six frames of 660 lines with gaps of 10 give 6
    // x 670 = 4020 lines; four frames with gaps of 387 give 4 x 1047 = 4188.
    int kind, x, y, width, height, resolution, frames;
    int expected;
  } cases[] = {
      {TVX_READ_FINAL, 0, 0, 5328, 7920, 5400, 6, 0},
      {TVX_READ_FINAL, 1, 0, 5328, 7920, 5400, 6, -1},
      {TVX_READ_FINAL, 0, 0, 2664, 3960, 2700, 6, 0},
      {TVX_READ_FINAL, 0, 0, 2664, 3961, 2700, 6, -1},
      {TVX_READ_FINAL, 0, 0, 100, 100, 6000, 6, -1},
      {TVX_READ_PRESCAN, 0, 0, 666, 990, 675, 6, 0},
      {TVX_READ_PRESCAN, 0, 0, 666, 990, 600, 6, -1},
      {TVX_READ_INDEX, 0, 0, 666, 4020, 675, 6, 0},
      {TVX_READ_INDEX, 0, 0, 666, 4021, 675, 6, -1},
      {TVX_READ_INDEX, 0, 0, 666, 4188, 675, 4, 0},
      {TVX_READ_FOCUS_STRIP, 0, 9000, 5328, 8, 5400, 6, 0},
      {7, 0, 0, 1, 1, 675, 6, -1},
  };
  for (const auto& c : cases) {
    read.readKind = c.kind;
    read.x = c.x;
    read.y = c.y;
    read.width = c.width;
    read.height = c.height;
    read.resolution = uint16_t(c.resolution);
    EXPECT_EQ(CheckWindow(0, read, c.frames), c.expected)
        << c.kind << " " << c.width << "x" << c.height << " @" << c.resolution;
  }
  // The record still holds the last row's 1 x 1 area at 675 dpi, which suits a prescan, so the
  // film format alone causes the refusal.
  read.filmFormatBit = 64;
  read.readKind = TVX_READ_PRESCAN;
  EXPECT_EQ(CheckWindow(0, read, 6), -1) << "no ability for APS";
  TVXBaseDeleteScanner(0);
}

}  // namespace
}  // namespace scan_window_test
}  // namespace tvx::base
