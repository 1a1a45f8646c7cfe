// The image data reader against the simulated scanner: whole reads compared
// with the device's own stream (8 and 16 bit, with and without the infrared
// channel), grey from green, crop, resampling, the end of the data,
// READ failures in the middle of a read, bad requests, the repeated strip of
// focus runs and the line-sequential ring of older scanners.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ByteOrder.h"
#include "CommandLayer.h"
#include "DeviceCodes.h"
#include "DeviceDescription.h"
#include "ImageDataReader.h"
#include "LineResampler.h"
#include "ModelOps.h"
#include "ScanWindow.h"
#include "SimulatedDevice.h"
#include "TransferBuffers.h"

namespace tvx::base {
namespace image_data_reader_test {
namespace {

namespace sim = tvx::usbscan::sim;
using Bytes = std::vector<uint8_t>;

enum Kind { kFinal, kPrescan, kFocus };

ScanWindow Window(Kind kind, uint16_t resolution, uint16_t width, uint16_t height, uint8_t bits,
                  uint16_t flags = 0) {
  ScanWindow w{};
  w.x = 100;
  w.y = 60;
  w.width = w.pixels = width;
  w.height = w.lines = height;
  w.composition = bits == 8 || bits == 16 ? 2 : 4;
  w.bits = bits;
  w.halftone = 1;
  w.byteA = 255;
  w.flags = uint16_t(kImageWindowFlags | kWinResolutionsGiven | kWinNormalOrder | flags);
  w.percent[0] = w.percent[1] = w.percent[2] = 0xFFFF;
  w.xResolution = w.yResolution = resolution;
  w.focusPosition = kNoFocusValue;
  w.final = kind == kFinal;
  w.focusRead = kind == kFocus;
  w.image = kind != kFocus;
  w.infraredPercent = 100;
  return w;
}

// Sample i of a delivered line.
uint16_t Sample(const Bytes& line, size_t i, int bytesPerSample) {
  return bytesPerSample == 2 ? LoadLE16(&line[i * 2]) : line[i];
}

// The device's own stream for a window, as READ(10) brings it: every line
// delivery the colour line (red, green, blue interleaved per pixel), after
// an infrared part (the infrared sample first of every three) when the
// infrared channel is on. The reader's output is checked against it.
struct RawLines {
  Bytes bytes;
  uint32_t deliveryBytes = 0;
  uint32_t colourBytes = 0;
  uint32_t pixels = 0;
  bool infrared = false;
  int bps = 2;
  // Channel 0 to 2 red, green, blue; 3 infrared.
  uint16_t At(uint32_t line, uint32_t pixel, int channel) const {
    const uint8_t* l = &bytes[size_t(line) * deliveryBytes];
    const uint8_t* part = channel < 3 ? l + (infrared ? colourBytes : 0) : l;
    const size_t i = size_t(pixel) * 3 + (channel < 3 ? channel : 0);
    return bps == 2 ? LoadLE16(part + i * 2) : part[i];
  }
  // Sample i of the colour part, whatever its layout.
  uint16_t ColourSample(uint32_t line, size_t i) const {
    const uint8_t* part = &bytes[size_t(line) * deliveryBytes] + (infrared ? colourBytes : 0);
    return bps == 2 ? LoadLE16(part + i * 2) : part[i];
  }
};

class ImageDataReaderDevice : public testing::SimulatedDevice {
 protected:
  void SetUp() override {
    SimulatedDevice::SetUp();
    FillModelOps();
    Description().descriptionValid = false;
  }
  void TearDown() override {
    EndReservation(0);
    ResetImageDataReader();
    Description().deviceFlags = 0;
    SimulatedDevice::TearDown();
  }
  void Start(const ScanWindow& w) {
    ASSERT_EQ(SetUpWindow(0, w, nullptr), 1);
    ASSERT_EQ(StartScan(0), 1);
  }
  // The first `lines` line deliveries of a window, read raw after their own
  // SCAN; the simulated device sends the same stream for every SCAN of a
  // window.
  RawLines Raw(const ScanWindow& w, uint32_t lines) {
    RawLines raw;
    if (SetUpWindow(0, w, nullptr) != 1 || StartScan(0) != 1) {
      ADD_FAILURE() << "raw scan did not start";
      return raw;
    }
    const ScanState& s = CurrentScanState();
    raw.colourBytes = s.deviceBytesPerLine;
    raw.infrared = Transfer().irTwoBufferMode;
    raw.deliveryBytes = raw.colourBytes * (raw.infrared ? 2 : 1);
    raw.bps = s.sixteenBit ? 2 : 1;
    raw.pixels = s.devicePixels;
    raw.bytes.resize(size_t(lines) * raw.deliveryBytes);
    EXPECT_EQ(Read10(0, kTypeImage, int(raw.bytes.size()), raw.bytes.data()), 1);
    EndReservation(0);
    // A stream worth comparing with: lines differ and carry data.
    if (lines > 1) {
      EXPECT_NE(Bytes(raw.bytes.begin(), raw.bytes.begin() + raw.deliveryBytes),
                Bytes(raw.bytes.begin() + raw.deliveryBytes, raw.bytes.begin() + 2 * raw.deliveryBytes));
    }
    return raw;
  }
  // Reads one request; the destination starts as 0xA5 so untouched bytes show.
  int Read(Bytes* line, size_t bytes) {
    line->assign(bytes, 0xA5);
    return ReadDeviceData(0, line->data(), uint32_t(bytes));
  }
};

TEST_F(ImageDataReaderDevice, WholeReadsDeliverTheDeviceRows) {
  const struct {
    const char* name;
    uint8_t bits;
    bool infrared;
  } cases[] = {
      {"16-bit RGB", 48, false},
      {"8-bit RGB", 24, false},
      {"16-bit RGBI", 48, true},
      {"8-bit RGBI", 24, true},
  };
  // 40 lines: a chunk of 32 lines and the rest, so the leftovers of the
  // first chunk and a second READ are both on the way.
  const uint32_t kWidth = 1000, kLines = 40;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ScanWindow w = Window(kFinal, 5400, kWidth, kLines, c.bits, c.infrared ? kWinInfrared : 0);
    const RawLines raw = Raw(w, kLines);
    ASSERT_EQ(raw.pixels, kWidth);
    Start(w);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(TransferBuffers().readLines, 32u);
    const int bps = c.bits == 48 ? 2 : 1;
    const int channels = c.infrared ? 4 : 3;
    Bytes line;
    for (uint32_t l = 0; l < kLines; ++l) {
      ASSERT_EQ(Read(&line, size_t(kWidth) * channels * bps), 1) << "line " << l;
      // Every pixel, the last one included, carries its own samples.
      for (uint32_t p = 0; p < kWidth; ++p)
        for (int ch = 0; ch < channels; ++ch)
          ASSERT_EQ(Sample(line, size_t(p) * channels + ch, bps), raw.At(l, p, ch))
              << "line " << l << " pixel " << p << " channel " << ch;
    }
    // After the last line: success, nothing written, nothing sent.
    const uint32_t commands = Commands();
    ASSERT_EQ(Read(&line, size_t(kWidth) * channels * bps), 1);
    EXPECT_EQ(line, Bytes(line.size(), 0xA5));
    EXPECT_EQ(Commands(), commands);
    EXPECT_EQ(CurrentScanState().bytesToDeliver, 0);
    EndReservation(0);
  }
}

TEST_F(ImageDataReaderDevice, GreyIsTheGreenSampleUnchanged) {
  for (uint8_t bits : {16, 8}) {
    SCOPED_TRACE(int(bits));
    const uint32_t kWidth = 600, kLines = 6;
    const ScanWindow w = Window(kFinal, 5400, kWidth, kLines, bits);
    const RawLines raw = Raw(w, kLines);
    Start(w);
    ASSERT_FALSE(HasFatalFailure());
    const int bps = bits / 8;
    Bytes line, half;
    for (uint32_t l = 0; l < kLines; ++l) {
      // Grey requests need not be whole lines: the first line comes in halves.
      if (l == 0) {
        ASSERT_EQ(Read(&half, kWidth / 2 * bps), 1);
        line = half;
        ASSERT_EQ(Read(&half, kWidth / 2 * bps), 1);
        line.insert(line.end(), half.begin(), half.end());
      } else {
        ASSERT_EQ(Read(&line, kWidth * bps), 1);
      }
      for (uint32_t p = 0; p < kWidth; ++p) ASSERT_EQ(Sample(line, p, bps), raw.At(l, p, 1)) << l << " " << p;
    }
    EXPECT_EQ(CurrentScanState().bytesToDeliver, 0);
    EndReservation(0);
  }
}

TEST_F(ImageDataReaderDevice, CropTakesTheFirstPixelsOfTheLongerDeviceLine) {
  // 1001 pixels at 5400 dpi are scanned 1004 wide (granularity 4).
  const uint32_t kWidth = 1001, kLines = 5;
  const ScanWindow w = Window(kFinal, 5400, kWidth, kLines, 48, kWinInfrared);
  const RawLines raw = Raw(w, kLines);
  ASSERT_EQ(raw.pixels, 1004u);
  Start(w);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(CurrentScanState().horizontalMode, kHorizontalCrop);
  Bytes line;
  for (uint32_t l = 0; l < kLines; ++l) {
    ASSERT_EQ(Read(&line, kWidth * 8), 1);
    for (uint32_t p = 0; p < kWidth; ++p)
      for (int ch = 0; ch < 4; ++ch) ASSERT_EQ(Sample(line, p * 4 + ch, 2), raw.At(l, p, ch)) << l << " " << p;
  }
}

// The device lines through the same horizontal and vertical steps, as a
// reference for the reader's wiring of them (pixels, samples, scale).
std::vector<Bytes> ResampledReference(const RawLines& raw, uint32_t deviceLines, uint32_t pixels,
                                      uint32_t lines, int channels, uint32_t ccdFactor) {
  const int bps = raw.bps;
  VerticalResampler vertical;
  vertical.Start(bps == 2 ? kResampleScale16 : kResampleScale8, lines, deviceLines, size_t(pixels) * channels);
  std::vector<Bytes> out;
  std::vector<uint16_t> d16(size_t(raw.pixels) * channels), h16(size_t(pixels) * channels), o16(h16.size());
  Bytes d8(d16.size()), h8(h16.size()), o8(h16.size());
  for (uint32_t r = 0; r < deviceLines; ++r) {
    for (uint32_t p = 0; p < raw.pixels; ++p)
      for (int ch = 0; ch < channels; ++ch) {
        d16[size_t(p) * channels + ch] = raw.At(r, p, ch);
        d8[size_t(p) * channels + ch] = uint8_t(raw.At(r, p, ch));
      }
    Bytes line(size_t(pixels) * channels * bps);
    bool emitted;
    if (bps == 2) {
      ResampleLine16(h16.data(), d16.data(), channels, 1, pixels, raw.pixels);
      emitted = vertical.Step16(h16.data(), o16.data());
      for (size_t i = 0; i < o16.size(); ++i) StoreLE16(&line[i * 2], o16[i]);
    } else {
      ResampleLine8(h8.data(), d8.data(), channels, 1, pixels, raw.pixels, ccdFactor);
      emitted = vertical.Step8(h8.data(), o8.data());
      line = o8;
    }
    if (emitted) out.push_back(line);
  }
  return out;
}

TEST_F(ImageDataReaderDevice, ResampledReadsDeliverTheRequestedPixelsAndLines) {
  const struct {
    const char* name;
    uint16_t resolution;
    uint8_t bits;
    bool infrared;
  } cases[] = {
      {"16-bit 2000 dpi", 2000, 48, false},
      {"8-bit 2000 dpi", 2000, 24, false},
      {"16-bit RGBI 2000 dpi", 2000, 48, true},
      {"16-bit 600 dpi", 600, 48, false},
  };
  const uint32_t kWidth = 500, kLines = 30;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ScanWindow w = Window(kFinal, c.resolution, kWidth, kLines, c.bits, c.infrared ? kWinInfrared : 0);
    ASSERT_EQ(SetUpWindow(0, w, nullptr), 1);
    const ScanState& s = CurrentScanState();
    ASSERT_TRUE(s.resample);
    ASSERT_EQ(s.horizontalMode, kHorizontalResample);
    const uint32_t deviceLines = s.deviceLines;
    ASSERT_GT(deviceLines, kLines);
    const RawLines raw = Raw(w, deviceLines);
    Start(w);
    ASSERT_FALSE(HasFatalFailure());
    const int channels = c.infrared ? 4 : 3;
    const std::vector<Bytes> expected =
        ResampledReference(raw, deviceLines, kWidth, kLines, channels, s.ccdFactor);
    ASSERT_GE(expected.size(), kLines);
    Bytes line;
    for (uint32_t l = 0; l < kLines; ++l) {
      ASSERT_EQ(Read(&line, size_t(kWidth) * channels * raw.bps), 1) << l;
      ASSERT_EQ(line, expected[l]) << "line " << l;
    }
    ASSERT_EQ(Read(&line, size_t(kWidth) * channels * raw.bps), 1);
    EXPECT_EQ(line, Bytes(line.size(), 0xA5)) << "nothing after the requested lines";
    EndReservation(0);
  }
}

TEST_F(ImageDataReaderDevice, AReadFailingMidwayFillsTheRestAndFailsOnlyTheLastLine) {
  const uint32_t kWidth = 400, kLines = 40, kBytes = kWidth * 6;
  Start(Window(kFinal, 5400, kWidth, kLines, 48));
  ASSERT_FALSE(HasFatalFailure());
  Bytes line;
  for (uint32_t l = 0; l < 32; ++l) ASSERT_EQ(Read(&line, kBytes), 1);
  // The next READ (for line 33) fails with a vendor sense.
  sim::InjectSense(3, 0x81, 2);
  uint32_t commands = Commands();
  for (uint32_t l = 32; l < kLines - 1; ++l) {
    ASSERT_EQ(Read(&line, kBytes), 1) << l;
    ASSERT_EQ(line, Bytes(kBytes, 0xFF)) << l;
  }
  EXPECT_EQ(Commands(), commands + 2) << "one READ and its REQUEST SENSE, then nothing";
  commands = Commands();
  SetLastDeviceCode(kCodeNone);
  EXPECT_EQ(Read(&line, kBytes), 0) << "the last line reports the failure";
  EXPECT_EQ(line, Bytes(kBytes, 0xFF));
  EXPECT_EQ(LastDeviceCode(), 202);
  // The data has ended: a further request succeeds and leaves the line alone.
  EXPECT_EQ(Read(&line, kBytes), 1);
  EXPECT_EQ(line, Bytes(kBytes, 0xA5));
  EXPECT_EQ(Commands(), commands);
}

TEST_F(ImageDataReaderDevice, HolderLostEndsTheReadAtOnce) {
  const uint32_t kWidth = 400, kBytes = kWidth * 6;
  Start(Window(kFinal, 5400, kWidth, 40, 48));
  ASSERT_FALSE(HasFatalFailure());
  sim::InjectSense(3, 0x80, 1);
  Bytes line;
  EXPECT_EQ(Read(&line, kBytes), 0);
  EXPECT_EQ(LastDeviceCode(), kCodeNoHolderPosition);
  EXPECT_EQ(TransferBuffers().read, nullptr) << "the transfer buffers are freed";
  EXPECT_EQ(TransferBuffers().readSize, 0u);
  // Nothing more is read from the freed buffers.
  const uint32_t commands = Commands();
  SetLastDeviceCode(kCodeNone);
  EXPECT_EQ(Read(&line, kBytes), 0);
  EXPECT_EQ(LastDeviceCode(), kCodeNoHolderPosition);
  EXPECT_EQ(line, Bytes(kBytes, 0xFF));
  EXPECT_EQ(Commands(), commands);
}

TEST_F(ImageDataReaderDevice, RequestsOfPartLinesAreRefusedOrCutDown) {
  const uint32_t kWidth = 400;
  const ScanWindow colour = Window(kFinal, 5400, kWidth, 10, 48);
  const RawLines raw = Raw(colour, 2);
  Start(colour);
  ASSERT_FALSE(HasFatalFailure());
  const uint32_t commands = Commands();
  Bytes line;
  SetLastDeviceCode(kCodeNone);
  EXPECT_EQ(Read(&line, kWidth * 6 + 6), 0);
  EXPECT_EQ(LastDeviceCode(), kCodeBadParameters);
  EXPECT_EQ(Commands(), commands);
  // Two whole lines at once are fine.
  ASSERT_EQ(Read(&line, kWidth * 12), 1);
  for (uint32_t i = 0; i < kWidth * 6; ++i) ASSERT_EQ(Sample(line, i, 2), raw.ColourSample(i / (kWidth * 3), i % (kWidth * 3)));
  EndReservation(0);

  // With infrared a request is cut down to whole lines.
  const ScanWindow infrared = Window(kFinal, 5400, kWidth, 10, 48, kWinInfrared);
  const RawLines ir = Raw(infrared, 2);
  Start(infrared);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(Read(&line, kWidth * 8 * 3 / 2), 1);
  for (uint32_t p = 0; p < kWidth; ++p)
    for (int ch = 0; ch < 4; ++ch) ASSERT_EQ(Sample(line, p * 4 + ch, 2), ir.At(0, p, ch));
  EXPECT_EQ(Bytes(line.begin() + kWidth * 8, line.end()), Bytes(kWidth * 4, 0xA5));
  EXPECT_EQ(Read(&line, kWidth * 4), 0) << "less than one line";
  EXPECT_EQ(LastDeviceCode(), kCodeBadParameters);
}

TEST_F(ImageDataReaderDevice, RepeatedStripNeverRunsOutAndAFailedReadFails) {
  ScanWindow w = Window(kFocus, 5400, 512, 1, 48, kWinRepeatedStrip | kWinForcedFocus);
  w.stripLines = 8;
  w.stripCount = 2;
  // Many more lines than the strips hold; the device's stream goes on.
  const uint32_t kLines = 100, kBytes = 512 * 6;
  const RawLines raw = Raw(w, kLines);
  Start(w);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(Description().deviceFlags & 0x1000);
  Bytes line;
  for (uint32_t l = 0; l < kLines; ++l) {
    ASSERT_EQ(Read(&line, kBytes), 1) << l;
    ASSERT_EQ(line, Bytes(raw.bytes.begin() + size_t(l) * kBytes, raw.bytes.begin() + size_t(l + 1) * kBytes)) << l;
  }
  // A READ that fails fails its request, and the strip stays failed.
  sim::InjectSense(3, 0x81, 2);
  int result = 1;
  for (int l = 0; l < 32 && result == 1; ++l) result = Read(&line, kBytes);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(LastDeviceCode(), 202);
  EXPECT_EQ(line, Bytes(kBytes, 0xFF));
  SetLastDeviceCode(kCodeNone);
  EXPECT_EQ(Read(&line, kBytes), 0);
  EXPECT_EQ(LastDeviceCode(), 202);
}

TEST_F(ImageDataReaderDevice, StaleTransferBuffersAreRefused) {
  // A wider window set after the scan started must not be read into the
  // buffers sized for the first one.
  Start(Window(kFinal, 5400, 200, 10, 48));
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(SetUpWindow(0, Window(kFinal, 5400, 2000, 10, 48, kWinInfrared), nullptr), 1);
  const uint32_t commands = Commands();
  Bytes line;
  EXPECT_EQ(Read(&line, 2000 * 8), 0);
  EXPECT_EQ(LastDeviceCode(), kCodeBadParameters);
  EXPECT_EQ(Commands(), commands);
}

TEST_F(ImageDataReaderDevice, TwelveBitSamplesOfOtherModelsAreMovedUp) {
  DeviceDescription record;
  ASSERT_EQ(BuildDeviceDescription(0, &record), 1);
  const ScanWindow w = Window(kFinal, 5400, 200, 2, 48);
  const RawLines raw = Raw(w, 1);
  Description().lineFormat = 1;
  Start(w);
  ASSERT_FALSE(HasFatalFailure());
  Bytes line;
  ASSERT_EQ(Read(&line, 200 * 6), 1);
  for (uint32_t i = 0; i < 200 * 3; ++i) ASSERT_EQ(Sample(line, i, 2), uint16_t(raw.ColourSample(0, i) << 4)) << i;
}

// Line-sequential colour: the device stream read as red, green and blue
// lines one after another, each colour a few lines apart.
TEST_F(ImageDataReaderDevice, LineSequentialColourIsAssembledInTheRing) {
  const struct {
    const char* name;
    uint8_t deviceClass;
    uint32_t flags;
    int leading;
  } cases[] = {
      {"red leads", 3, 0x10, 0},
      {"blue leads", 5, 0x10 | 0x800, 2},
  };
  const uint32_t kWidth = 200, kLines = 20;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceDescription record;
    ASSERT_EQ(BuildDeviceDescription(0, &record), 1);
    DescriptionState& d = Description();
    d.deviceFlags |= c.flags;
    d.deviceClass = c.deviceClass;
    d.opticalResolution = 5400;
    d.lineDelay = 16;
    d.lineDelayCount = 17;
    const ScanWindow w = Window(kFinal, 5400, kWidth, kLines, 48);
    ASSERT_EQ(SetUpWindow(0, w, nullptr), 1);
    const ScanState& s = CurrentScanState();
    const uint32_t offset = s.lineOffset;
    ASSERT_EQ(offset, 16u);
    ASSERT_GE(s.deviceLines, kLines + offset);
    const RawLines raw = Raw(w, s.deviceLines);
    Start(w);
    ASSERT_FALSE(HasFatalFailure());
    // Plane ch of device line k: samples [ch × width, (ch + 1) × width).
    auto plane = [&](uint32_t k, int ch, uint32_t p) { return raw.ColourSample(k, size_t(ch) * kWidth + p); };
    const uint32_t delay[3] = {c.leading == 0 ? 0 : offset, offset / 2, c.leading == 0 ? offset : 0};
    Bytes line;
    for (uint32_t l = 0; l < kLines; ++l) {
      ASSERT_EQ(Read(&line, kWidth * 6), 1) << l;
      for (uint32_t p = 0; p < kWidth; ++p)
        for (int ch = 0; ch < 3; ++ch)
          ASSERT_EQ(Sample(line, p * 3 + ch, 2), plane(l + delay[ch], ch, p)) << l << " " << p << " " << ch;
    }
    EndReservation(0);
    d.deviceFlags &= ~(0x10u | 0x800u);
  }
}

TEST_F(ImageDataReaderDevice, ARingTooSmallForTheLineOffsetIsRefused) {
  DeviceDescription record;
  ASSERT_EQ(BuildDeviceDescription(0, &record), 1);
  DescriptionState& d = Description();
  d.deviceFlags |= 0x10;
  d.deviceClass = 3;
  d.opticalResolution = 5400;
  d.lineDelay = 16;
  d.lineDelayCount = 1;  // three entries for an offset of 16 lines
  Start(Window(kFinal, 5400, 200, 20, 48));
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_LT(CurrentScanState().lineRingEntries, CurrentScanState().lineOffset + 1);
  const uint32_t commands = Commands();
  Bytes line;
  EXPECT_EQ(Read(&line, 200 * 6), 0);
  EXPECT_EQ(LastDeviceCode(), kCodeBadParameters);
  EXPECT_EQ(Commands(), commands);
}

// The simulated scanner made line-sequential by its own setting
// (QS_SIMULATED_LINE_SEQUENTIAL): the device's INQUIRY then describes a
// line-sequential colour scanner, and its image data comes as red, green
// and blue lines, each colour seen a few lines apart on the film.
class LineSequentialReader : public ImageDataReaderDevice, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    SetEnvironmentVariableA("QS_SIMULATED_LINE_SEQUENTIAL", GetParam());
    ImageDataReaderDevice::SetUp();
    DeviceDescription record;
    ASSERT_EQ(BuildDeviceDescription(0, &record), 1);
    ASSERT_TRUE(Description().deviceFlags & 0x10) << "the setting must make the scanner line-sequential";
  }
  void TearDown() override {
    ImageDataReaderDevice::TearDown();
    SetEnvironmentVariableA("QS_SIMULATED_LINE_SEQUENTIAL", nullptr);
    sim::Reset();
  }
  // Reads a window through the reader, delivery by delivery: a
  // multi-sampled line comes its sample count of times, a repeated strip's
  // its strip count of times (one pass over the strip is read).
  std::vector<Bytes> ReadWindow(const ScanWindow& w, uint32_t lineBytes) {
    size_t deliveries = size_t(w.lines) * (w.flags & kWinMultiSample ? w.multiSampleCount : 1);
    if (w.flags & kWinRepeatedStrip) deliveries = size_t(w.stripLines) * w.stripCount;
    std::vector<Bytes> lines(deliveries);
    Start(w);
    for (size_t l = 0; l < lines.size() && !HasFatalFailure(); ++l)
      EXPECT_EQ(Read(&lines[l], lineBytes), 1) << "delivery " << l;
    return lines;
  }
  // The same window from the scanner with pixel-interleaved colour: the
  // picture the line-sequential one must give.
  std::vector<Bytes> InterleavedWindow(const ScanWindow& w, uint32_t lineBytes) {
    sim::DeviceModel model = sim::GetDeviceModel();
    const uint8_t sequential = model.lineSequential;
    DescriptionState& d = Description();
    const uint32_t flags = d.deviceFlags;
    model.lineSequential = 0;
    sim::SetDeviceModel(model);
    d.deviceFlags &= ~0x10u;
    std::vector<Bytes> lines = ReadWindow(w, lineBytes);
    EndReservation(0);
    model.lineSequential = sequential;
    sim::SetDeviceModel(model);
    d.deviceFlags = flags;
    return lines;
  }
};

TEST_P(LineSequentialReader, TheAssembledLinesAreThePictureOfTheInterleavedScanner) {
  // Reads at a device resolution, so that neither scanner resamples. A
  // multi-sampled read brings each line its sample count of times in a row,
  // each time with its own noise, and a focus run's repeated strip its strip
  // count of times: the colours' offset then spans that many deliveries per
  // line. Every delivery must match the interleaved scanner's.
  const struct {
    const char* name;
    Kind kind;
    uint16_t resolution;
    uint8_t bits;
    uint8_t samples;     // multi-sampling
    uint8_t stripCount;  // a repeated strip
  } cases[] = {
      {"16-bit prescan read at 2700 dpi", kPrescan, 2700, 48, 1, 0},
      {"8-bit final read at 5400 dpi", kFinal, 5400, 24, 1, 0},
      {"16-bit prescan read at 2700 dpi, 4 samples", kPrescan, 2700, 48, 4, 0},
      {"8-bit final read at 5400 dpi, 2 samples", kFinal, 5400, 24, 2, 0},
      {"16-bit focus strip at 5400 dpi, each line 3 times", kFocus, 5400, 48, 1, 3},
  };
  const uint16_t kWidth = 300, kLines = 40;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScanWindow w = Window(c.kind, c.resolution, kWidth, kLines, c.bits);
    uint32_t repeats = 1;
    if (c.samples > 1) {
      w.flags |= kWinMultiSample;
      w.multiSampleCount = c.samples;
      repeats = c.samples;
    }
    if (c.stripCount) {
      w.flags |= kWinRepeatedStrip | kWinForcedFocus;
      w.height = w.lines = 1;
      w.stripLines = kLines;
      w.stripCount = c.stripCount;
      repeats = c.stripCount;
    }
    const uint32_t lineBytes = kWidth * 3 * (c.bits == 48 ? 2 : 1);
    const std::vector<Bytes> expected = InterleavedWindow(w, lineBytes);
    const std::vector<Bytes> got = ReadWindow(w, lineBytes);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_GT(CurrentScanState().lineOffset, 1u);
    ASSERT_EQ(got.size(), expected.size());
    ASSERT_NE(expected[0], expected[repeats]) << "the lines differ";
    if (repeats > 1) {
      ASSERT_NE(expected[0], expected[1]) << "each delivery has its own noise";
    }
    for (size_t l = 0; l < got.size(); ++l) ASSERT_EQ(got[l], expected[l]) << "delivery " << l;
    EndReservation(0);
  }
}

TEST_P(LineSequentialReader, TheEndOfTheDataIsFilledAndTheDeviceReadNoFurther) {
  // 2000 dpi prescan reads scan at 2700 and resample. The device sends the
  // window's lines and one line offset more; the ring needs a line offset
  // beyond that to complete its last entries, and those lagging colours are
  // fill. 48 lines make the device send 58, fetched 32 at a time: the last
  // two lines of fill come in a chunk of their own.
  const uint16_t kWidth = 300, kLines = 48;
  const ScanWindow w = Window(kPrescan, 2000, kWidth, kLines, 48);
  const uint32_t lineBytes = kWidth * 6;
  Start(w);
  ASSERT_FALSE(HasFatalFailure());
  const ScanState& s = CurrentScanState();
  ASSERT_TRUE(s.resample);
  const uint32_t offset = s.lineOffset;
  ASSERT_EQ(offset, 8u);
  ASSERT_EQ(s.deviceLines, 58u);
  ASSERT_EQ(TransferBuffers().readLines, 32u);
  const uint64_t deviceBytes = uint64_t(s.deviceLines) * s.deviceBytesPerLine;
  std::vector<Bytes> lines(kLines);
  for (uint32_t l = 0; l < kLines; ++l) ASSERT_EQ(Read(&lines[l], lineBytes), 1) << "line " << l;
  // The reader asked the device for its lines and not one byte more.
  EXPECT_EQ(sim::Snapshot(0).imageBytes, deviceBytes);
  // The lagging colour of the last line lies past the device's data: fill.
  // Early lines are film throughout.
  const int lagging = std::string(GetParam()) == "blue" ? 0 : 2;
  auto allFill = [&](const Bytes& line, int channel) {
    for (uint32_t p = 0; p < kWidth; ++p)
      if (Sample(line, p * 3 + channel, 2) != 0xFFFF) return false;
    return true;
  };
  EXPECT_TRUE(allFill(lines[kLines - 1], lagging));
  for (uint32_t l = 0; l < kLines / 2; ++l)
    for (int ch = 0; ch < 3; ++ch) EXPECT_FALSE(allFill(lines[l], ch)) << "line " << l << " channel " << ch;
  // Past the last line nothing more comes and the destination is left alone.
  Bytes after;
  EXPECT_EQ(Read(&after, lineBytes), 1);
  EXPECT_EQ(after, Bytes(lineBytes, 0xA5));
  EXPECT_EQ(sim::Snapshot(0).imageBytes, deviceBytes);
}

INSTANTIATE_TEST_SUITE_P(Settings, LineSequentialReader, ::testing::Values("red", "blue"));

}  // namespace
}  // namespace image_data_reader_test
}  // namespace tvx::base
