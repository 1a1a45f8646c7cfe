// The image-read action against the simulated scanner: final reads,
// prescans, index and focus reads with their line counts, line order and
// status records; the holder and window results; tone tables on the wire;
// multi-sampling and digital gains; cancel; reference lines; the infrared
// channel; the diagnostics files.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ByteOrder.h"
#include "CommandLayer.h"
#include "DeviceCodes.h"
#include "DeviceSetup.h"
#include "ImageRead.h"
#include "LibraryState.h"
#include "ModelOps.h"
#include "ReadLineArithmetic.h"
#include "ScannerObject.h"
#include "SimCommands.h"
#include "SimulatedDevice.h"
#include "TransferBuffers.h"

namespace tvx::base {
namespace image_read_test {
namespace {

using Bytes = std::vector<uint8_t>;
namespace sim = tvx::usbscan::sim;

// Device holder states of the simulated scanner.
constexpr uint8_t kCartridge = 1;
// A six-frame strip is the fixture's default holder. The four-frame strip differs in more than its
// frame count: index reads use another gap between frames for it, 387 lines instead of 10, so the
// two give different line totals.
constexpr uint8_t kSixFrameStrip = 2;
constexpr uint8_t kFourFrameStrip = 3;
constexpr uint8_t kNoHolder = 0xFF;

// Film kinds: colour positive (bit 2), a plain kind without colour gains,
// monochrome.
constexpr int32_t kColourFilm = 4;
constexpr int32_t kPlainFilm = 1;
// Kind 10 is handled like this one when tone tables are picked, and is also the kind the window
// test expects to be marked negative.
constexpr int32_t kMonochromeFilm = 9;


// Shared by the whole file, so SetUp clears it twice: once before the scanner exists and again
// after initialisation. A test then counts just the calibrations its own reads cause.
int g_calibrations = 0;
// Takes the place of the model's calibration run in the operations table. The 1 it returns counts
// as success; reads that go through it still end with result 0.
int StandInCalibrate(int) {
  ++g_calibrations;
  return 1;
}

// Everything the callback was handed.
struct Recorder {
  // Holds data records and plain state reports in the order they came. The pixel pointer in a
  // stored record is not to be followed afterwards, because the read reuses its line buffer; the
  // tests look in lines instead.
  std::vector<TVXStatusRecord> records;
  // Has no entry for state reports, so its index can lag behind that of records. After the two
  // reports SETTING_UP and SCANNING, lines[0] belongs to records[2].
  std::vector<Bytes> lines;   // the pixels of each record with data
  // Counts state reports as well as lines, so 0 can mean a cancel before any pixel has arrived.
  // The default -1 matches no record and lets the read run to its end.
  int cancelAt = -1;          // the callback (0-based) that answers non-zero
  bool refuseEnd = false;     // the device refuses the RELEASE UNIT that follows the cancel
  bool askState = false;      // query the base library's state from the callback
  // Stays -1 if the callback was never asked to query, which keeps a missed query apart from a
  // real answer.
  int32_t stateDuringRead = -1;

  size_t DataRecords() const { return lines.size(); }
  // Gives the line numbers in the order of delivery, which is how the tests tell a top-down read
  // from a bottom-up one.
  std::vector<int32_t> FirstLines() const {
    std::vector<int32_t> v;
    for (const TVXStatusRecord& r : records)
      if (r.hasData) v.push_back(r.firstLine);
    return v;
  }
  // Gives the state reports alone. An empty result means that the read did not stop to position or
  // set up the device.
  std::vector<int32_t> States() const {
    std::vector<int32_t> v;
    for (const TVXStatusRecord& r : records)
      if (!r.hasData) v.push_back(r.state);
    return v;
  }
};

// The one callback of all the reads here. The user value is the address of the caller's Recorder,
// which must therefore outlive the read. A non-zero answer asks the read to stop.
int32_t TVX_CDECL RecordLine(int32_t, void* record, intptr_t user) {
  auto* r = reinterpret_cast<Recorder*>(user);
  const auto* s = static_cast<const TVXStatusRecord*>(record);
  r->records.push_back(*s);
  if (s->hasData) {
    // The size follows from the record alone. A line of 120 pixels with 3 channels of 2 bytes
    // gives 120 × 3 × 2 × 1 = 720 bytes. The first factor is widened to size_t so that the product
    // is not formed in a narrower type.
    const size_t bytes = size_t(s->pixelsPerLine) * s->channels * s->bytesPerSample * s->lineCount;
    const auto* p = static_cast<const uint8_t*>(s->pixels);
    r->lines.emplace_back(p, p + bytes);
  }
  if (r->askState) {
    // The query is made from inside the callback, while the read is still on the stack, because
    // that is the one moment at which a busy answer can be seen.
    TVXStateRecord state = {};
    r->stateDuringRead = TVXBaseGetState(0, &state);
  }
  // The record was stored above, so its 0-based index is the size minus one. On the third call the
  // size is 3 and the index is 2.
  const bool cancel = int(r->records.size()) - 1 == r->cancelAt;
  // The sense data has to be in place before the callback returns: the next command the device
  // sees is the RELEASE UNIT that the cancel brings on, and that is the command meant to fail.
  if (cancel && r->refuseEnd) sim::InjectSense(0x03, 0x81, 0x07);  // light cover open
  return cancel ? 1 : 0;
}

// A small read of the simulated film, colour, 16 bits.
TVXImageReadParams Block(int32_t kind, int32_t channelMode = TVX_CHANNELS_RGB, uint8_t bytes = 2) {
  // Zeroing the block leaves the tone table pointers null and defect removal off, so a test gets
  // these only by setting them itself.
  TVXImageReadParams p{};
  p.readKind = kind;
  // Bit 1 stands for strip film in these tests and 64 for APS film. The holder check compares this
  // value with the holder that is loaded.
  p.filmFormatBit = 1;
  p.filmKind = kPlainFilm;
  p.frameNumber = 1;
  p.x = 40;
  p.y = 30;
  p.width = 120;
  p.height = 16;
  p.resolution = 675;
  // With 2 bytes the samples are handed on as 16-bit little-endian values and no tone table is
  // sent; tests of the tone tables pass 1 instead.
  p.bytesPerSample = bytes;
  p.channelMode = channelMode;
  p.multiSampleCount = 1;
  // A factor of 1.0 is neutral and reaches the scan window as 100 percent. A factor of 0 would be
  // sent as 0xFFFF instead, as the window test shows.
  for (int c = 0; c < 4; ++c) {
    p.exposureFactor[c] = 1.0;
    p.exposureLimit[c] = 10.0;
  }
  p.focusPosition = TVX_FOCUS_DEFAULT;
  // Prescans and index reads need a window of their own. The full area of 5328 by 7920 at 5400,
  // divided by 5400 / 675 = 8, gives the 666 by 990 used here.
  if (kind == TVX_READ_PRESCAN) {
    p.x = p.y = 0;
    p.width = 666;
    p.height = 990;
  } else if (kind == TVX_READ_INDEX) {
    p.x = p.y = 0;
    p.width = 666;
    // Six frames of 660 lines, each followed by a gap of 10, make 6 × 670 = 4020 lines. The device
    // scans 4010 of them, since no gap follows the last frame; the read adds the remaining 10 as
    // zeros.
    p.height = 4020;
  } else if (kind == TVX_READ_FOCUS_STRIP) {
    // A focus strip is a single line of 256 pixels at full resolution. Tests that want more lines
    // raise the height themselves.
    p.width = 256;
    p.height = 1;
    p.resolution = 5400;
    p.x = 2000;
    p.y = 3000;
  }
  return p;
}

// An empty buffer counts as all zero too, so a check that data is present fails on a line without
// bytes as well.
bool AllZero(const Bytes& b) {
  return std::all_of(b.begin(), b.end(), [](uint8_t v) { return v == 0; });
}

// Sets up a simulated scanner that is ready to read, with a six-frame strip loaded and the
// calibration replaced by a counter. Tests call Read with a fresh Recorder and then compare the
// recorded lines, the commands the device took and the state left in the scanner object.
class ImageReadTest : public testing::SimulatedDevice {
 protected:
  void SetUp() override {
    testing::SimulatedDevice::SetUp();
    // The holder is loaded before the scanner is opened and set up. Tests that need another one
    // call SetHolder again before their read.
    sim::SetHolder(0, kSixFrameStrip, 6);
    g_calibrations = 0;
    // Through the library's table, as the scanner library opens it: the
    // window check asks the export for the image ability.
        ASSERT_EQ(TVXBaseNewScanner(0, &testing::HeapHost()), 0);
    // The scanner belongs to the library's table. This pointer is borrowed and becomes invalid
    // when TearDown deletes the scanner.
    scanner_ = static_cast<CFilmScanDevice*>(ScannerAt(0));
    // A failed assertion in SetUp keeps the test body from running, so the tests can use scanner_
    // without checking it for null.
    ASSERT_TRUE(scanner_ && scanner_->hasModel());
    // The calibration run is not part of the read: a stand-in counts it.
    Ops().calibrate = StandInCalibrate;
    // No calibration files in the test's data folder: count them as loaded,
    // so that a ready device stays ready.
    DeviceSetup().loadStoredCalibration = false;
    // State 2 means ready. Initialise runs just when opening the scanner did not already reach
    // that state.
    if (scanner_->setupState() != 2) {
      ASSERT_EQ(scanner_->Initialise(), 0);
    }
    ASSERT_EQ(scanner_->setupState(), 2);
    g_calibrations = 0;
  }
  void TearDown() override {
    SetDeviceLineSource(nullptr);
    TVXBaseDeleteScanner(0);
    scanner_ = nullptr;
    testing::SimulatedDevice::TearDown();
  }
  // Calls the scanner object directly, without the exported function, so the library's busy mark
  // is not what this path tests. The result is 0 for a complete read, TVX_CANCELLED after a
  // cancel, or an error code. The Recorder is not cleared, so records of a second read would add
  // up.
  int32_t Read(TVXImageReadParams& p, Recorder& r) {
    const TVXActionRecord action{TVX_ACTION_IMAGE_READ, &p, RecordLine,
                                 reinterpret_cast<intptr_t>(&r)};
    return scanner_->ImageReadAction(&action);
  }
  // Opcodes (with the data type of READ and SEND) taken since `from`.
  std::vector<std::string> TraceSince(uint32_t from) const {
    // Commands are numbered by a running count, while Recent counts backwards from the newest one.
    // With now = 10, command 7 is Recent(2). The loop goes back 64 commands at most, so counts
    // taken from a longer run cover just its tail.
    std::vector<std::string> trace;
    const uint32_t now = Commands();
    for (uint32_t n = std::max<uint32_t>(from, now > 64 ? now - 64 : 0); n < now; ++n) {
      const Bytes b = Recent(int(now - 1 - n));
      char text[16];
      // In the command block, byte 0 is the opcode, byte 2 the data type and bytes 4 and 5 a
      // big-endian qualifier. The first two are printed in hex and the qualifier in decimal:
      // qualifier bytes 0A 0D under READ(10) with type 66 become "28/66/2573".
      if (b[0] == kRead10 || b[0] == kSend10)
        std::snprintf(text, sizeof text, "%02X/%02X/%d", b[0], b[2], LoadBE16(b.data() + 4));
      else
        std::snprintf(text, sizeof text, "%02X", b[0]);
      trace.push_back(text);
    }
    return trace;
  }
  // Compares whole strings. Plain opcodes such as "24" (SET WINDOW), "1B" (SCAN) and "17" (RELEASE
  // UNIT) match as they are, but a READ or SEND has to be given with its type and qualifier.
  static int Count(const std::vector<std::string>& trace, const std::string& what) {
    return int(std::count(trace.begin(), trace.end(), what));
  }
  CFilmScanDevice* scanner_ = nullptr;
};

TEST_F(ImageReadTest, FinalReadHandsEveryLineInOrderWithItsStatusRecord) {
  TVXImageReadParams p = Block(TVX_READ_FINAL);
  Recorder r;
  ASSERT_EQ(Read(p, r), 0);
  ASSERT_EQ(r.records.size(), 16u);
  for (size_t i = 0; i < r.records.size(); ++i) {
    const TVXStatusRecord& s = r.records[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(s.state, TVX_STATE_SCANNING);
    EXPECT_EQ(s.hasData, 1);
    EXPECT_EQ(s.thumbnailKind, 0);
    EXPECT_EQ(s.reserved16, 0);
    EXPECT_EQ(s.firstLine, int32_t(i));
    EXPECT_EQ(s.lastBlock, i == 15 ? 1 : 0);
    EXPECT_EQ(s.pixelsPerLine, 120);
    EXPECT_EQ(s.lineCount, 1);
    EXPECT_EQ(s.bytesPerSample, 2);
    EXPECT_EQ(s.channels, 3);
  }
  // The record checks would also pass with an empty picture, so one line is checked for real
  // sample values.
  EXPECT_FALSE(AllZero(r.lines[0]));
  EXPECT_EQ(LastImageReadCounters().lineReads, 16u);
  EXPECT_FALSE(sim::Reserved(0));
  // The newest command must be the RELEASE UNIT: the read gives the device back after its last
  // line, and sends nothing after that.
  EXPECT_EQ(Recent()[0], kReleaseUnit);
  // A completed read changes the direction from its starting value 0 to 2. A cancelled or failed
  // one leaves it alone, which later tests check.
  EXPECT_EQ(scanner_->scanDirection(), 2);
  EXPECT_TRUE(scanner_->normalOrder());
}

// Three prescans on the same scanner alternate in direction, and the callback can tell from
// firstLine alone where a line belongs.
TEST_F(ImageReadTest, PrescanAfterPrescanHandsItsLinesBottomUp) {
  std::vector<std::vector<int32_t>> orders;
  for (int n = 0; n < 3; ++n) {
    TVXImageReadParams p = Block(TVX_READ_PRESCAN, TVX_CHANNELS_RGB, 1);
    Recorder r;
    ASSERT_EQ(Read(p, r), 0);
    ASSERT_EQ(r.records.size(), 990u);
    EXPECT_EQ(r.records.back().lastBlock, 1);
    EXPECT_EQ(r.records.front().pixelsPerLine, 666);
    orders.push_back(r.FirstLines());
  }
  // The expected orders are 0, 1, ... 989 and 989, 988, ... 0. Comparing whole sequences also
  // catches a line that is missing or handed on twice.
  std::vector<int32_t> up(990), down(990);
  for (int i = 0; i < 990; ++i) {
    up[i] = i;
    down[i] = 989 - i;
  }
  EXPECT_EQ(orders[0], up);
  EXPECT_EQ(orders[1], down);
  EXPECT_EQ(orders[2], up);
}

// The window covers 4010 lines, 6 × 660 plus 5 gaps of 10, but the caller asked for 4020. The last
// 10 are made up as zeros so that the last frame has its gap like the others.
TEST_F(ImageReadTest, SixFrameIndexReadEndsInTenZeroLines) {
  TVXImageReadParams p = Block(TVX_READ_INDEX, TVX_CHANNELS_RGB, 1);
  Recorder r;
  ASSERT_EQ(Read(p, r), 0);
  ASSERT_EQ(r.DataRecords(), 4020u);
  EXPECT_EQ(LastImageReadCounters().lineReads, 4011u);
  std::vector<int32_t> expected(4020);
  for (int i = 0; i < 4020; ++i) expected[i] = i;
  EXPECT_EQ(r.FirstLines(), expected);
  // The last zero line, 4019, carries the last-block mark. A receiver that took the last scanned
  // line, 4009, for the end would stop too early.
  for (size_t i = 0; i < 4020; ++i) EXPECT_EQ(r.records[i].lastBlock, i == 4019 ? 1 : 0) << i;
  for (size_t i = 4010; i < 4020; ++i) EXPECT_TRUE(AllZero(r.lines[i])) << i;
  // The 4011th read finds the window read out: the line buffer, still
  // holding the last line read, is handed on.
  EXPECT_FALSE(AllZero(r.lines[4009]));
  // The holder must end up on the last frame of the strip, although the block names frame 1.
  EXPECT_EQ(sim::HolderPosition(0), 6);
  EXPECT_FALSE(sim::Reserved(0));
  EXPECT_EQ(scanner_->scanDirection(), 2);

  // The next index read of the run is not prepared again: no dark
  // measurement, only its window and scan.
  Recorder again;
  // Taken after the first read so that the trace below holds nothing of its preparation.
  const uint32_t before = Commands();
  ASSERT_EQ(Read(p, again), 0);
  EXPECT_EQ(again.DataRecords(), 4020u);
  const std::vector<std::string> trace = TraceSince(before);
  EXPECT_EQ(Count(trace, "24"), 1);
  EXPECT_EQ(Count(trace, "28/66/2573"), 0);
  // The second index read turns the direction from 2 to 1, the same alternation that makes every
  // other prescan run bottom-up.
  EXPECT_EQ(scanner_->scanDirection(), 1);
}

// With 387 lines between frames the scanned part is 4 × 660 + 3 × 387 = 3801 lines. The requested
// height of 4188 is 4 × (660 + 387), so the 387 lines after the last frame are filled with zeros.
TEST_F(ImageReadTest, FourFrameIndexReadEndsIn387ZeroLines) {
  sim::SetHolder(0, kFourFrameStrip, 4);
  TVXImageReadParams p = Block(TVX_READ_INDEX, TVX_CHANNELS_RGB, 1);
  p.height = 4188;
  Recorder r;
  ASSERT_EQ(Read(p, r), 0);
  ASSERT_EQ(r.DataRecords(), 4188u);
  EXPECT_EQ(LastImageReadCounters().lineReads, 3794u);
  // Counts the zero lines from the end backwards and stops at the first line with data, so both a
  // missing and a surplus zero line change the result.
  size_t zeros = 0;
  while (zeros < r.lines.size() && AllZero(r.lines[r.lines.size() - 1 - zeros])) ++zeros;
  EXPECT_EQ(zeros, 387u);
  EXPECT_EQ(r.records.back().firstLine, 4187);
  EXPECT_EQ(sim::HolderPosition(0), 4);
}

// A stand-in for the data reader: delivery k of line L holds the value
// 100 × (L + 1) + sample index + k in every sample.
struct Deliveries {
  // Counts deliveries across all lines of a read. The line sources derive line and repeat from it,
  // so it has to be 0 when a read starts.
  uint32_t calls = 0;
  // Must equal the number of times the read asks for each line; otherwise the values run out of
  // step with the lines.
  uint32_t perLine = 1;
  int bytes = 2;
};
// Shared by the counting and the failing source. A test resets it before its read, since nothing
// else does.
Deliveries g_deliveries;

int CountingSource(int, uint8_t* destination, uint32_t bytes) {
  const uint32_t line = g_deliveries.calls / g_deliveries.perLine;
  const uint32_t k = g_deliveries.calls % g_deliveries.perLine;
  ++g_deliveries.calls;
  const uint32_t samples = bytes / uint32_t(g_deliveries.bytes);
  for (uint32_t i = 0; i < samples; ++i) {
    // The i % 50 part gives neighbouring samples different values, so a shifted or swapped channel
    // shows up. In 8-bit reads values above 255 keep their low byte: 300 becomes 44.
    const uint32_t v = 100 * (line + 1) + i % 50 + k;
    if (g_deliveries.bytes == 2) reinterpret_cast<uint16_t*>(destination)[i] = uint16_t(v);
    else destination[i] = uint8_t(v);
  }
  return 1;
}

// The expected values are computed by repeating what the source delivers, averaging it and
// applying the gain. The cases cover the odd count 0, even and odd divisors, film with and without
// gains, and both sample sizes.
TEST_F(ImageReadTest, MultiSampledLinesAreTruncatedMeansWithTheGainsApplied) {
  const struct {
    uint8_t count;           // as the block gives it
    uint32_t deliveries;     // per line
    int32_t film;
    uint8_t bytes;
    // The gains are the ratios to the smallest time, 1200 / 1000 = 1.2 for red and 1100 / 1000 =
    // 1.1 for green. On plain film they stay at 1.
    double gains[3];         // red, green, blue (saturation times 1200, 1100, 1000)
  } cases[] = {
      {1, 1, kPlainFilm, 2, {1, 1, 1}},
      {0, 1, kPlainFilm, 2, {1, 1, 1}},   // 0 reads each line once
      {2, 2, kPlainFilm, 2, {1, 1, 1}},
      {3, 3, kPlainFilm, 2, {1, 1, 1}},
      {3, 3, kColourFilm, 2, {1.2, 1.1, 1.0}},
      {4, 4, kColourFilm, 1, {1.2, 1.1, 1.0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.count) << " samples, film " << c.film << ", "
                                    << int(c.bytes) << " bytes");
    // The counter and the repeat count have to match the case before the source is used, because
    // the source takes its line number from them.
    g_deliveries = Deliveries{0, c.deliveries, c.bytes};
    SetDeviceLineSource(CountingSource);
    TVXImageReadParams p = Block(TVX_READ_FINAL, TVX_CHANNELS_RGB, c.bytes);
    p.filmKind = c.film;
    p.multiSampleCount = c.count;
    p.height = 4;
    p.width = 40;
    Recorder r;
    ASSERT_EQ(Read(p, r), 0);
    ASSERT_EQ(r.DataRecords(), 4u);
    // Checked at the source and in the read's own counter: four lines with 3 samples each must
    // make exactly 12 deliveries.
    EXPECT_EQ(g_deliveries.calls, 4 * c.deliveries);
    EXPECT_EQ(LastImageReadCounters().deliveries, 4 * c.deliveries);
    for (uint32_t line = 0; line < 4; ++line) {
      for (uint32_t i = 0; i < 40 * 3; ++i) {
        uint32_t sum = 0;
        for (uint32_t k = 0; k < c.deliveries; ++k) {
          const uint32_t v = 100 * (line + 1) + i % 50 + k;
          // Cuts each delivery to the sample size before adding, as the source does when it stores
          // the value. Adding the full values would give another mean for 8-bit lines with values
          // above 255.
          sum += c.bytes == 2 ? v & 0xFFFF : v & 0xFF;
        }
        // The division drops the remainder. For two deliveries of 100 and 101 the sum is 201 and
        // the mean 100, not 101.
        const uint16_t mean = uint16_t(sum / c.deliveries);
        // The gain is applied once, to the finished mean. Applying it to each delivery before
        // averaging could round differently. Samples are interleaved, so i % 3 picks the gain of
        // red, green or blue.
        const uint16_t want = GainedSample(mean, c.gains[i % 3], c.bytes == 2);
        const Bytes& got = r.lines[line];
        const uint16_t have = c.bytes == 2 ? LoadLE16(&got[2 * i]) : got[i];
        ASSERT_EQ(have, want) << "line " << line << " sample " << i;
      }
    }
  }
}

// Final and index reads must both stop after the record that was answered with a cancel: no second
// callback, and a RELEASE UNIT as the last command.
TEST_F(ImageReadTest, CancelOnTheFirstLineEndsTheScan) {
  for (int32_t kind : {TVX_READ_FINAL, TVX_READ_INDEX}) {
    SCOPED_TRACE(kind);
    TVXImageReadParams p = Block(kind, TVX_CHANNELS_RGB, 1);
    Recorder r;
    r.cancelAt = 0;
    const uint32_t before = Commands();
    EXPECT_EQ(Read(p, r), TVX_CANCELLED);
    EXPECT_EQ(r.records.size(), 1u);
    EXPECT_FALSE(sim::Reserved(0));
    const std::vector<std::string> trace = TraceSince(before);
    // The trace has to hold something before back() may be called on it.
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.back(), "17");
    // A cancelled read leaves the scan direction where it was.
    EXPECT_EQ(scanner_->scanDirection(), 0);
  }
}

// A cancel still has to release the device. When that step fails, the error from the device takes
// precedence over TVX_CANCELLED, so the caller learns about the open cover.
TEST_F(ImageReadTest, CancelWhoseEndFailsGivesTheDeviceResult) {
  TVXImageReadParams p = Block(TVX_READ_FINAL);
  Recorder r;
  r.cancelAt = 1;
  r.refuseEnd = true;
  EXPECT_EQ(Read(p, r), TVX_ERR_LIGHT_COVER_OPEN);
  EXPECT_EQ(r.records.size(), 2u);
}

// A stand-in for the data reader that fails on its third delivery.
int FailingSource(int, uint8_t* destination, uint32_t bytes) {
  // Counts first and compares afterwards, so deliveries 1 and 2 succeed and the third one fails.
  if (++g_deliveries.calls == 3) {
    // The device code must be set before the 0 is returned: the return value says just that the
    // delivery failed, and the code is what the read turns into its result.
    SetLastDeviceCode(kCodeNoHolder);
    return 0;
  }
  std::memset(destination, 0x11, bytes);
  return 1;
}

TEST_F(ImageReadTest, FailedLineEndsTheScanWithTheDeviceResult) {
  // The failing source counts in the same global, so a value left from an earlier use would move
  // the failure to another line.
  g_deliveries = Deliveries{};
  SetDeviceLineSource(FailingSource);
  TVXImageReadParams p = Block(TVX_READ_FINAL);
  Recorder r;
  const uint32_t before = Commands();
  EXPECT_EQ(Read(p, r), TVX_ERR_NO_HOLDER);
  // The two lines delivered before the failure have been handed on; the failed one produces no
  // record.
  EXPECT_EQ(r.DataRecords(), 2u);
  // The device is released after a failed line just as after a cancel, so the error does not leave
  // it reserved.
  EXPECT_EQ(TraceSince(before).back(), "17");
  EXPECT_FALSE(sim::Reserved(0));
  EXPECT_EQ(scanner_->scanDirection(), 0);
}

// Each case loads a holder and asks for a read that does not fit it or cannot be done. The rows
// differ in few values from a neighbour, which shows what decides the result: a cartridge with 0
// frames has no film, while one with 3 frames refuses frame 4.
TEST_F(ImageReadTest, HolderAndWindowResults) {
  const struct {
    const char* name;
    uint8_t holder, frames;
    int32_t format, film, kind;
    int16_t frame;
    int32_t want;
  } cases[] = {
      {"no holder", kNoHolder, 0, 1, kPlainFilm, TVX_READ_FINAL, 1, TVX_ERR_NO_HOLDER},
      {"cartridge without film", kCartridge, 0, 64, kColourFilm, TVX_READ_FINAL, 1, TVX_ERR_APS_NO_FILM},
      {"cartridge for a strip read", kCartridge, 6, 1, kColourFilm, TVX_READ_FINAL, 1, TVX_ERR_HOLDER_FORMAT},
      {"cartridge without film kind", kCartridge, 6, 64, 0, TVX_READ_FINAL, 1, TVX_ERR_HOLDER_FORMAT},
      {"cartridge frame beyond", kCartridge, 3, 64, kColourFilm, TVX_READ_PRESCAN, 4, TVX_ERR_NO_SUCH_FRAME},
      {"strip for an APS read", kSixFrameStrip, 6, 64, kColourFilm, TVX_READ_FINAL, 1, TVX_ERR_HOLDER_FORMAT},
      {"strip frame beyond", kSixFrameStrip, 6, 1, kPlainFilm, TVX_READ_FINAL, 7, TVX_ERR_NO_SUCH_FRAME},
      {"4-frame strip frame beyond", kFourFrameStrip, 4, 1, kPlainFilm, TVX_READ_INDEX, 5, TVX_ERR_NO_SUCH_FRAME},
      {"focus strip without holder", kNoHolder, 0, 1, kPlainFilm, TVX_READ_FOCUS_STRIP, 1, TVX_ERR_NO_HOLDER},
      // A cartridge passes the holder check, but this scanner has no image
      // ability for APS film.
      {"cartridge read", kCartridge, 6, 64, kColourFilm, TVX_READ_FINAL, 1, TVX_ERR_PARAMETER},
      {"unknown read kind", kSixFrameStrip, 6, 1, kPlainFilm, 7, 1, TVX_ERR_PARAMETER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The holder changes while the same scanner stays open, so the read has to look at the present
    // holder rather than at the one found during set-up.
    sim::SetHolder(0, c.holder, c.frames);
    TVXImageReadParams p = Block(c.kind);
    p.filmFormatBit = c.format;
    p.filmKind = c.film;
    p.frameNumber = c.frame;
    Recorder r;
    EXPECT_EQ(Read(p, r), c.want);
    EXPECT_EQ(r.DataRecords(), 0u);
    // An error result must also leave no scan running in the device, or the next case would start
    // from a busy scanner.
    EXPECT_FALSE(sim::Snapshot(0).scanning);
  }
}

// Each row breaks one limit of the window for its kind of read. All must be refused with the
// parameter result and without a single line.
TEST_F(ImageReadTest, WindowOutsideTheImageAbilityGivesResult2) {
  const struct {
    int32_t kind;
    int32_t x, width, height;
    uint16_t resolution;
  } cases[] = {
      {TVX_READ_FINAL, 5000, 400, 10, 5400},     // past the right edge
      {TVX_READ_FINAL, 0, 100, 10, 6000},        // above the full resolution
      {TVX_READ_FINAL, 0, 100, 7921, 5400},      // past the last line
      {TVX_READ_PRESCAN, 0, 666, 990, 600},      // not the prescan resolution
      {TVX_READ_INDEX, 0, 667, 4020, 675},       // wider than an index frame
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.kind << " " << c.x << " " << c.width);
    TVXImageReadParams p = Block(c.kind);
    p.x = c.x;
    // With the top edge at 0, the height alone decides whether the window ends too low: 7921 lines
    // is one more than the 7920 that fit.
    p.y = 0;
    p.width = c.width;
    p.height = c.height;
    p.resolution = c.resolution;
    Recorder r;
    EXPECT_EQ(Read(p, r), TVX_ERR_PARAMETER);
    EXPECT_EQ(r.DataRecords(), 0u);
  }
}

// Unknown sample sizes and channel modes, a negative width and a height of 0 would give wrong
// buffer sizes, so the block has to be refused before it is used for anything.
TEST_F(ImageReadTest, BlocksThatWouldOverrunTheLineBuffersAreRefused) {
  const struct {
    int32_t mode;
    uint8_t bytes;
    int32_t width, height;
  } cases[] = {{TVX_CHANNELS_RGB, 3, 100, 10}, {9, 2, 100, 10}, {TVX_CHANNELS_RGB, 2, -5, 10},
               {TVX_CHANNELS_RGB, 2, 100, 0}};
  for (const auto& c : cases) {
    TVXImageReadParams p = Block(TVX_READ_FINAL, c.mode, c.bytes);
    p.width = c.width;
    p.height = c.height;
    Recorder r;
    const uint32_t before = Commands();
    EXPECT_EQ(Read(p, r), TVX_ERR_PARAMETER);
    // The command count must not move: these blocks are refused before the device hears of the
    // read.
    EXPECT_EQ(Commands(), before);
  }
}

// A stand-in for the data reader that marks every sample with its channel:
// 1000 × (channel + 1) + pixel % 100.
uint32_t g_requested = 0;
// Fills pixels of four 16-bit samples, hence 8 bytes for each. Pixel 7 becomes 1007, 2007, 3007,
// 4007, so a sample tells both its channel and its column.
int ChannelSource(int, uint8_t* destination, uint32_t bytes) {
  g_requested = bytes;
  auto* s = reinterpret_cast<uint16_t*>(destination);
  for (uint32_t i = 0; i < bytes / 8; ++i)
    for (uint32_t c = 0; c < 4; ++c) s[i * 4 + c] = uint16_t(1000 * (c + 1) + i % 100);
  return 1;
}

TEST_F(ImageReadTest, InfraredComesLastInEachPixel) {
  // On the device: four samples per pixel, the infrared one its own.
  TVXImageReadParams p = Block(TVX_READ_FINAL, TVX_CHANNELS_RGB_INFRARED);
  Recorder device;
  ASSERT_EQ(Read(p, device), 0);
  ASSERT_EQ(device.DataRecords(), 16u);
  EXPECT_EQ(device.records[0].channels, 4);
  ASSERT_EQ(device.lines[0].size(), 120u * 8);
  // Compares the sample at byte 6 of each pixel, infrared, with the one at byte 2, green. One
  // differing pixel is enough; the aim is to show that infrared is not a copy of a colour channel.
  bool infraredDiffers = false;
  for (size_t px = 0; px < 120; ++px)
    infraredDiffers |= LoadLE16(&device.lines[0][px * 8 + 6]) != LoadLE16(&device.lines[0][px * 8 + 2]);
  EXPECT_TRUE(infraredDiffers);

  // Which sample goes where: colour with infrared hands on all four, grey
  // with infrared (scanned as colour with infrared) green and infrared.
  SetDeviceLineSource(ChannelSource);
  const struct {
    int32_t mode;
    std::vector<uint16_t> channels;  // channel marks of a pixel as handed on
  } cases[] = {{TVX_CHANNELS_RGB_INFRARED, {1000, 2000, 3000, 4000}},
               {TVX_CHANNELS_GREY_INFRARED, {2000, 4000}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    TVXImageReadParams q = Block(TVX_READ_FINAL, c.mode);
    q.height = 2;
    Recorder r;
    ASSERT_EQ(Read(q, r), 0);
    // The request is 120 × 4 × 2 = 960 bytes in both modes. Grey with infrared drops red and blue
    // after the scan, not before it.
    EXPECT_EQ(g_requested, 120u * 4 * 2);
    ASSERT_EQ(r.DataRecords(), 2u);
    EXPECT_EQ(r.records[0].channels, c.channels.size());
    // The second line is checked so that an error in moving on from one line to the next would
    // show as well.
    const Bytes& line = r.lines[1];
    // For grey with infrared 120 × 2 × 2 = 480 bytes are left of the 960 that were read.
    ASSERT_EQ(line.size(), 120 * c.channels.size() * 2);
    for (size_t px = 0; px < 120; ++px)
      for (size_t k = 0; k < c.channels.size(); ++k)
        ASSERT_EQ(LoadLE16(&line[(px * c.channels.size() + k) * 2]), c.channels[k] + px % 100)
            << px << " " << k;
  }
}

// What goes over the wire for one table: a 65,536-entry blue table, folded
// to 260 entries, least significant byte first.
TEST_F(ImageReadTest, ToneTableBytesOnTheWire) {
  std::vector<uint8_t> blue(65536);
  // A slow ramp from 0 to 223 that does not wrap: the last entry is 65535 × 7 >> 11 = 223.
  for (size_t i = 0; i < blue.size(); ++i) blue[i] = uint8_t((i * 7) >> 11);
  TVXImageReadParams p = Block(TVX_READ_FINAL, TVX_CHANNELS_RGB, 1);
  p.height = 2;
  p.toneTable[2].table = blue.data();
  // Depth code 4 goes with a table of 65,536 entries, and 0 with one of 256. The code decides how
  // the table is folded.
  p.toneTable[2].inputDepth = 4;
  Recorder r;
  const uint32_t before = Commands();
  ASSERT_EQ(Read(p, r), 0);
  std::vector<Bytes> sends;
  const uint32_t now = Commands();
  // Goes through the commands of this read without a lower limit on how far back it looks, so the
  // read has to stay short; that is why the height is 2.
  for (uint32_t n = before; n < now; ++n) {
    const Bytes b = Recent(int(now - 1 - n));
    if (b[0] == kSend10 && b[2] == kTypeToneTable) sends.push_back(b);
  }
  ASSERT_EQ(sends.size(), 1u);
  // Qualifier 2 is the blue table. Red and green were left null and must not be sent.
  EXPECT_EQ(LoadBE16(sends[0].data() + 4), 2);
  // The transfer length is a 24-bit big-endian number in bytes 6 to 8: 260 entries × 2 bytes =
  // 520.
  EXPECT_EQ(LoadBE24(sends[0].data() + 6), 520u);
  uint16_t entries[kToneEntries];
  BuildToneEntries(blue.data(), 4, entries);
  uint8_t wire[kToneTableBytes];
  EncodeToneEntries(entries, wire);
  uint8_t taken[sim::kDataOutKept];
  // Returns the full length of the transfer but copies just the first kDataOutKept bytes, so the
  // comparison below covers that leading part of the table.
  ASSERT_EQ(sim::LastDataOut(0, taken), 520u);
  EXPECT_EQ(Bytes(taken, taken + sim::kDataOutKept), Bytes(wire, wire + sim::kDataOutKept));
}

TEST_F(ImageReadTest, ToneTablesGoToTheDeviceForEightBitReadsOnly) {
  // The three small ramps rise by 2/3, 1 and 4/3 per step; entry 150 is 100, 150 and 200. Since
  // they differ, the bytes on the wire show which table was really sent. The blue ramp wraps above
  // entry 191, which does no harm here.
  std::vector<uint8_t> small[3], large(65536);
  for (int c = 0; c < 3; ++c) {
    small[c].resize(256);
    for (int i = 0; i < 256; ++i) small[c][i] = uint8_t((i * (c + 2)) / 3);
  }
  // Falls from 255 to 0, one step per 256 entries, so it cannot be mistaken for one of the rising
  // small tables.
  for (size_t i = 0; i < large.size(); ++i) large[i] = uint8_t(255 - (i >> 8));
  const struct {
    const char* name;
    int32_t film;
    uint8_t bytes;
    bool largeTables;
    bool greenOnly;
    std::vector<int> qualifiers;    // of the SEND(10) 0x81 taken
    int lastTable;                  // the table the last send carried (-1 large)
  } cases[] = {
      {"three 256-entry tables", kPlainFilm, 1, false, false, {0, 1, 2}, 2},
      {"three 65,536-entry tables", kPlainFilm, 1, true, false, {0, 1, 2}, -1},
      {"monochrome sends red three times", kMonochromeFilm, 1, false, false, {0, 1, 2}, 0},
      {"green alone", kPlainFilm, 1, false, true, {1}, 1},
      {"16-bit read sends none", kPlainFilm, 2, false, false, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TVXImageReadParams p = Block(TVX_READ_FINAL, TVX_CHANNELS_RGB, c.bytes);
    p.filmKind = c.film;
    p.height = 2;
    for (int t = 0; t < 3; ++t) {
      // Leaves the red and blue pointers null, so that green is the one table the read can find.
      if (c.greenOnly && t != 1) continue;
      p.toneTable[t].table = c.largeTables ? large.data() : small[t].data();
      p.toneTable[t].inputDepth = c.largeTables ? 4 : 0;
    }
    Recorder r;
    const uint32_t before = Commands();
    ASSERT_EQ(Read(p, r), 0);
    std::vector<int> qualifiers;
    const uint32_t now = Commands();
    for (uint32_t n = before; n < now; ++n) {
      const Bytes b = Recent(int(now - 1 - n));
      if (b[0] == kSend10 && b[2] == kTypeToneTable) {
        qualifiers.push_back(LoadBE16(b.data() + 4));
        EXPECT_EQ(LoadBE24(b.data() + 6), 520u);
      }
    }
    EXPECT_EQ(qualifiers, c.qualifiers);
    // A 16-bit read sends no table, so there is no transfer to compare.
    if (qualifiers.empty()) continue;
    // The last table sent, as the device took it (its first bytes).
    uint16_t entries[kToneEntries];
    // For monochrome film the last send has qualifier 2 but must carry the red table, number 0,
    // and not the blue one that the block also supplies.
    BuildToneEntries(c.lastTable < 0 ? large.data() : small[c.lastTable].data(),
                     c.lastTable < 0 ? 4 : 0, entries);
    uint8_t wire[kToneTableBytes];
    EncodeToneEntries(entries, wire);
    uint8_t taken[sim::kDataOutKept];
    const uint32_t length = sim::LastDataOut(0, taken);
    // Data-out phases after the tables (none in a final read) would show here.
    ASSERT_EQ(length, 520u);
    EXPECT_EQ(Bytes(taken, taken + sim::kDataOutKept), Bytes(wire, wire + sim::kDataOutKept));
  }
}

// These channel modes scan nothing. The read hands on one record with the stored calibration
// values, four channels of 16 bits, whatever window the block describes.
TEST_F(ImageReadTest, ReferenceLinesHandTheCalibrationReferences) {
  const struct {
    int32_t mode;
    int32_t format;
    int32_t pixels;
    bool white;
  } cases[] = {{TVX_CHANNELS_WHITE_REFERENCE, 1, 5400, true},
               {TVX_CHANNELS_DARK_REFERENCE, 1, 5400, false},
               {TVX_CHANNELS_DARK_REFERENCE, 64, 2136, false}};
  // Calibration planes that tell the dark references (planes 0-3) from the
  // shading gains (planes 8-11).
  auto* planes = static_cast<uint16_t*>(ChannelBuffer(0));
  ASSERT_NE(planes, nullptr);
  // Every plane gets its own range of values, plane 8 for instance 8000 to 8699, so a reference
  // taken from the wrong plane cannot match by chance. The largest value, 19699, fits 16 bits.
  for (int plane = 0; plane < 20; ++plane)
    for (int i = 0; i < 5400; ++i) planes[plane * 5400 + i] = uint16_t(plane * 1000 + i % 700);
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.mode << " " << c.format);
    // The expected lines come from the library's own copy function, called directly. The test thus
    // compares the path through the read with the source of the values.
    std::vector<uint16_t> dark(5400 * 4), white(5400 * 4);
    ASSERT_EQ(CallCopyReference(0, dark.data(), white.data(), c.format == 64 ? 1 : 0), 1);
    TVXImageReadParams p = Block(TVX_READ_PRESCAN, c.mode);
    p.filmFormatBit = c.format;
    Recorder r;
    const uint32_t before = Commands();
    ASSERT_EQ(Read(p, r), 0);
    ASSERT_EQ(r.records.size(), 1u);
    const TVXStatusRecord& s = r.records[0];
    EXPECT_EQ(s.channels, 4);
    EXPECT_EQ(s.pixelsPerLine, c.pixels);
    EXPECT_EQ(s.bytesPerSample, 2);
    EXPECT_EQ(s.firstLine, 0);
    EXPECT_EQ(s.lastBlock, 1);
    // If both references were equal, the comparison below could not notice that the read handed on
    // the wrong one.
    ASSERT_NE(dark, white);
    const std::vector<uint16_t>& want = c.white ? white : dark;
    const Bytes& got = r.lines[0];
    // Eight bytes per pixel: 5400 × 8 = 43,200 bytes for strip film and 2136 × 8 = 17,088 for APS
    // film.
    ASSERT_EQ(got.size(), size_t(c.pixels) * 8);
    EXPECT_EQ(std::memcmp(got.data(), want.data(), got.size()), 0);
    // No device command: the references are the library's own.
    EXPECT_EQ(Commands(), before);
  }
  // The single reference record obeys the callback's answer too, even though no scan is there to
  // be ended.
  TVXImageReadParams p = Block(TVX_READ_FINAL, TVX_CHANNELS_WHITE_REFERENCE);
  Recorder r;
  r.cancelAt = 0;
  EXPECT_EQ(Read(p, r), TVX_CANCELLED);
}

// A focus run has three stages that the scanner object remembers between reads: a first strip with
// its own scan and release, a second that sets up the repeated window and keeps the device
// reserved, and further ones that just read. Release ends the run.
TEST_F(ImageReadTest, FocusStripsReadTheFirstStripWholeThenRepeatTheWindow) {
  TVXImageReadParams p = Block(TVX_READ_FOCUS_STRIP);
  // The first strip ignores this count and takes one delivery. From the second strip on each line
  // is read three times.
  p.multiSampleCount = 3;
  p.focusPosition = 40;
  Recorder first;
  uint32_t before = Commands();
  ASSERT_EQ(Read(p, first), 0);
  ASSERT_EQ(first.DataRecords(), 1u);
  EXPECT_EQ(first.records[0].firstLine, 0);
  EXPECT_EQ(first.records[0].pixelsPerLine, 256);
  EXPECT_EQ(first.records[0].channels, 3);
  // The two marks change over here: the first strip is done, and the window for the repeated
  // strips is now due.
  EXPECT_FALSE(scanner_->focusStripPending());
  EXPECT_TRUE(scanner_->focusWindowPending());
  EXPECT_FALSE(scanner_->normalOrder());
  EXPECT_EQ(scanner_->scanDirection(), 4);
  EXPECT_EQ(LastImageReadCounters().deliveries, 1u);
  std::vector<std::string> trace = TraceSince(before);
  EXPECT_EQ(Count(trace, "24"), 1);
  EXPECT_EQ(trace.back(), "17");

  // The next strip sets the repeated-strip window up and keeps the scan.
  Recorder second;
  before = Commands();
  ASSERT_EQ(Read(p, second), 0);
  EXPECT_EQ(second.DataRecords(), 1u);
  EXPECT_FALSE(scanner_->focusWindowPending());
  // The counters start anew with each read: the second strip shows its own 3 deliveries and not 4.
  EXPECT_EQ(LastImageReadCounters().deliveries, 3u);
  trace = TraceSince(before);
  EXPECT_EQ(Count(trace, "24"), 1);
  EXPECT_EQ(Count(trace, "1B"), 1);
  // No RELEASE UNIT may be sent here, because the following strips read on from this same scan.
  EXPECT_EQ(Count(trace, "17"), 0);
  EXPECT_TRUE(sim::Reserved(0));

  // Further strips only read.
  Recorder third;
  p.height = 2;
  before = Commands();
  ASSERT_EQ(Read(p, third), 0);
  EXPECT_EQ(third.DataRecords(), 2u);
  EXPECT_EQ(third.FirstLines(), (std::vector<int32_t>{0, 1}));
  // Two lines with three samples each make 6 deliveries, with neither a new window nor a new scan.
  EXPECT_EQ(LastImageReadCounters().deliveries, 6u);
  trace = TraceSince(before);
  EXPECT_EQ(Count(trace, "24"), 0);
  EXPECT_EQ(Count(trace, "1B"), 0);

  // Release ends the reservation and arms the next run's first strip.
  EXPECT_EQ(scanner_->Release(), 0);
  EXPECT_FALSE(sim::Reserved(0));
  EXPECT_TRUE(scanner_->focusStripPending());
}

TEST_F(ImageReadTest, PositioningReportsTheSetUpAndMovesToTheFrame) {
  // The device asks for a calibration: the first final read sets it up.
  sim::SetDeviceCondition(0, 2);
  TVXImageReadParams p = Block(TVX_READ_FINAL);
  p.frameNumber = 3;
  p.height = 2;
  Recorder r;
  ASSERT_EQ(Read(p, r), 0);
  // SETTING_UP comes before the calibration and SCANNING before the first line. Neither carries
  // pixels, so both are missing from the data records.
  EXPECT_EQ(r.States(), (std::vector<int32_t>{TVX_STATE_SETTING_UP, TVX_STATE_SCANNING}));
  EXPECT_EQ(r.records[0].hasData, 0);
  EXPECT_EQ(r.DataRecords(), 2u);
  // The calibration asked for by the device runs once for the read, not once for each line or
  // report.
  EXPECT_EQ(g_calibrations, 1);
  EXPECT_EQ(sim::HolderPosition(0), 3);
  EXPECT_EQ(scanner_->setupState(), 2);

  // A cancel at the first report still prepares, then ends the read with 8.
  sim::SetDeviceCondition(0, 2);
  Recorder cancelled;
  // Record 0 is the SETTING_UP report here, so the cancel arrives before any line.
  cancelled.cancelAt = 0;
  EXPECT_EQ(Read(p, cancelled), TVX_CANCELLED);
  // After the cancel neither the SCANNING report nor a line may follow.
  EXPECT_EQ(cancelled.records.size(), 1u);
  EXPECT_FALSE(sim::Snapshot(0).scanning);
}

TEST_F(ImageReadTest, PrescansAndIndexReadsPositionOnlyWhenTheyMust) {
  sim::SetDeviceCondition(0, 2);
  // The first prescan positions; the next one finds the normal-order byte
  // of the first one's window and does not.
  TVXImageReadParams prescan = Block(TVX_READ_PRESCAN, TVX_CHANNELS_RGB, 1);
  Recorder first, second;
  ASSERT_EQ(Read(prescan, first), 0);
  EXPECT_EQ(first.States(), (std::vector<int32_t>{TVX_STATE_SETTING_UP, TVX_STATE_SCANNING}));
  // The device asks for a calibration again, which makes it visible that the second prescan really
  // skips the positioning.
  sim::SetDeviceCondition(0, 2);
  ASSERT_EQ(Read(prescan, second), 0);
  EXPECT_TRUE(second.States().empty());
  EXPECT_EQ(g_calibrations, 1);

  // An index read positions for the first frame only.
  ASSERT_EQ(scanner_->Release(), 0);
  TVXImageReadParams index = Block(TVX_READ_INDEX, TVX_CHANNELS_RGB, 1);
  // The second frame is chosen on purpose: the calibration request is still pending, yet an index
  // read for a frame other than the first must go ahead without it.
  index.frameNumber = 2;
  Recorder strip;
  ASSERT_EQ(Read(index, strip), 0);
  EXPECT_TRUE(strip.States().empty());
  EXPECT_EQ(strip.DataRecords(), 4020u);
  EXPECT_EQ(g_calibrations, 1);
}

// Checks that the channel count in the record and the size of the line agree for colour and grey,
// with and without infrared, at both sample sizes.
TEST_F(ImageReadTest, ChannelsAndLineSizesByChannelMode) {
  const struct {
    int32_t mode;
    uint8_t bytes;
    int channels;
  } cases[] = {{TVX_CHANNELS_RGB, 1, 3},          {TVX_CHANNELS_RGB, 2, 3},
               {TVX_CHANNELS_RGB_INFRARED, 1, 4}, {TVX_CHANNELS_GREY, 1, 1},
               {TVX_CHANNELS_GREY, 2, 1},         {TVX_CHANNELS_GREY_INFRARED, 2, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.mode << " " << int(c.bytes));
    TVXImageReadParams p = Block(TVX_READ_PRESCAN, c.mode, c.bytes);
    ASSERT_EQ(scanner_->Release(), 0);  // every prescan from the top
    Recorder r;
    ASSERT_EQ(Read(p, r), 0);
    ASSERT_EQ(r.DataRecords(), 990u);
    EXPECT_EQ(r.records[0].channels, c.channels);
    EXPECT_EQ(r.records[0].bytesPerSample, c.bytes);
    // A line from the middle of the picture is measured. For grey with infrared at 16 bits it has
    // 666 × 2 × 2 = 2664 bytes.
    EXPECT_EQ(r.lines[500].size(), size_t(666) * c.channels * c.bytes);
    EXPECT_FALSE(AllZero(r.lines[500]));
  }
}

// A focus run whose callback cancels ends the scan; the next strip sets
// its window up again instead of reading from a released unit.
TEST_F(ImageReadTest, CancelledFocusStripSetsItsWindowUpAgain) {
  TVXImageReadParams p = Block(TVX_READ_FOCUS_STRIP);
  p.multiSampleCount = 3;
  Recorder first, second, stop, again;
  ASSERT_EQ(Read(p, first), 0);   // the first strip, whole
  ASSERT_EQ(Read(p, second), 0);  // the repeated-strip window
  // The third strip is cancelled at its first line, when the window is set up and the device is
  // still reserved from the strip before.
  stop.cancelAt = 0;
  EXPECT_EQ(Read(p, stop), TVX_CANCELLED);
  EXPECT_FALSE(sim::Reserved(0));
  // The cancel released the device, so the window in it can no longer be used. This mark makes the
  // next strip send window and scan again.
  EXPECT_TRUE(scanner_->focusWindowPending());
  const uint32_t before = Commands();
  ASSERT_EQ(Read(p, again), 0);
  EXPECT_EQ(again.DataRecords(), 1u);
  const std::vector<std::string> trace = TraceSince(before);
  EXPECT_EQ(Count(trace, "24"), 1);
  EXPECT_EQ(Count(trace, "1B"), 1);
}

// Through the library's export: the state query answers 34 while the read
// runs.
TEST_F(ImageReadTest, StateQueryDuringTheReadAnswersBusy) {
  TVXImageReadParams p = Block(TVX_READ_FINAL);
  p.height = 2;
  Recorder r;
  r.askState = true;
  // Goes through the export and not through the fixture's Read, because the busy state belongs to
  // the library's entry point.
  const TVXActionRecord action{TVX_ACTION_IMAGE_READ, &p, RecordLine, reinterpret_cast<intptr_t>(&r)};
  EXPECT_EQ(TVXBaseAction(0, &action), 0);
  EXPECT_EQ(r.stateDuringRead, TVX_BUSY);
  EXPECT_EQ(r.DataRecords(), 2u);
}

// The data folder named in the registry and the current directory, both a
// fresh folder for the test and restored afterwards.
class DataFolder {
 public:
  // Saves the current directory and the registry value before changing them, so that the
  // destructor can put both back. It has to run before the library looks for its ini file.
  DataFolder() {
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    // GetTempPath returns a path that ends in a backslash, so the name can follow directly. The
    // process id keeps test runs that overlap from sharing a folder.
    folder_ = std::string(temp) + "ImageReadTest" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(folder_.c_str(), nullptr);
    GetCurrentDirectoryA(sizeof savedDirectory_, savedDirectory_);
    SetCurrentDirectoryA(folder_.c_str());
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\BRAVEL QUENTAR\\QS_Varo88_2", 0, nullptr, 0,
                    KEY_ALL_ACCESS, nullptr, &key_, nullptr);
    // Goes in as the size of the buffer and comes back as the size of the stored value, which is
    // the number of bytes the destructor writes back.
    savedSize_ = sizeof saved_;
    had_ = RegQueryValueExA(key_, "HomePath", nullptr, nullptr, reinterpret_cast<BYTE*>(saved_),
                            &savedSize_) == ERROR_SUCCESS;
    // The length of a string value includes its closing null character, hence the + 1.
    RegSetValueExA(key_, "HomePath", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder_.c_str()),
                   DWORD(folder_.size() + 1));
  }
  // Puts the old value back, or deletes the value if there was none before. The current directory
  // is restored before the folder is removed, since Windows does not remove a directory that a
  // process is using as its current one.
  ~DataFolder() {
    if (had_) RegSetValueExA(key_, "HomePath", 0, REG_SZ, reinterpret_cast<BYTE*>(saved_), savedSize_);
    else RegDeleteValueA(key_, "HomePath");
    RegCloseKey(key_);
    SetCurrentDirectoryA(savedDirectory_);
    // A folder must be empty to be removed. A test that creates a file under another name has to
    // add it here, or the folder stays behind.
    for (const char* name : {"QS_Varo88_2.ini", "SatTime.txt", "ExpTime.txt", "Image0000.txt",
                             "Image0001.txt", "Image0002.txt"})
      DeleteFileA((folder_ + "\\" + name).c_str());
    RemoveDirectoryA(folder_.c_str());
  }
  // Written in binary mode so that the CR LF pairs in the text reach the file unchanged. A failed
  // assertion leaves just this function; the calling test goes on.
  void Write(const char* name, const std::string& text) const {
    FILE* f = std::fopen((folder_ + "\\" + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  // Reads in binary mode, so line ends are compared as they stand in the file. A missing file
  // gives an empty string; where that matters, the tests ask Exists.
  std::string Read(const char* name) const {
    std::string text;
    if (FILE* f = std::fopen((folder_ + "\\" + name).c_str(), "rb")) {
      char buf[4096];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
      std::fclose(f);
    }
    return text;
  }
  bool Exists(const char* name) const {
    return GetFileAttributesA((folder_ + "\\" + name).c_str()) != INVALID_FILE_ATTRIBUTES;
  }

 private:
  std::string folder_;
  char savedDirectory_[MAX_PATH] = {};
  HKEY key_ = nullptr;
  char saved_[300] = {};
  DWORD savedSize_ = 0;
  // Remembers whether the value existed at all, which an empty saved_ could not tell.
  bool had_ = false;
};

TEST_F(ImageReadTest, DiagnosticsFilesOfTheIniSwitches) {
  // Declared first so that the folder is in place before the library reads its settings, and is
  // cleaned up when the test ends, even after a failed assertion.
  DataFolder data;
  data.Write("QS_Varo88_2.ini", "[TVXBaseLib]\r\nTextOut=1\r\nSatTime=1\r\nExpTime=1\r\n");
  // The first free name is taken; an existing file is left alone.
  data.Write("Image0000.txt", "kept");

  // SetUp has already initialised the scanner, but before the ini file existed. This second run
  // picks up the switches and writes the saturation times.
  ASSERT_EQ(scanner_->Initialise(), 0);
  // Text files of the system: lines end in CR LF.
  EXPECT_EQ(data.Read("SatTime.txt"),
            "MaxExposure Time : 4000\r\nR SatTime : 1200\r\nG SatTime : 1100\r\n"
            "B SatTime : 1000\r\nIR SatTime : 1500\r\n");

  TVXImageReadParams p = Block(TVX_READ_FINAL);
  p.filmKind = kColourFilm;
  p.width = 3;
  p.height = 2;
  Recorder r;
  ASSERT_EQ(Read(p, r), 0);
  EXPECT_EQ(data.Read("Image0000.txt"), "kept");
  std::string want;
  // The file holds one text line per pixel, but just for the first scan line, although the read
  // has two. A pixel takes 6 bytes, three 16-bit samples, so pixel 2 starts at byte 12.
  for (int px = 0; px < 3; ++px) {
    const uint8_t* s = &r.lines[0][px * 6];
    want += std::to_string(LoadLE16(s)) + ", " + std::to_string(LoadLE16(s + 2)) + ", " +
            std::to_string(LoadLE16(s + 4)) + "\r\n";
  }
  EXPECT_EQ(data.Read("Image0001.txt"), want);

  // Prescans and 8-bit reads write no line file; colour reads append to the
  // exposure file.
  TVXImageReadParams eight = Block(TVX_READ_FINAL, TVX_CHANNELS_RGB, 1);
  eight.filmKind = kColourFilm;
  eight.height = 2;
  Recorder r8;
  ASSERT_EQ(Read(eight, r8), 0);
  // Image0002.txt would be the next free name, so its absence shows that the 8-bit read wrote no
  // line file.
  EXPECT_FALSE(data.Exists("Image0002.txt"));
  const std::string exp = data.Read("ExpTime.txt");
  // The final exposure time is that of blue, 1000, for all channels. The digital gains make up for
  // the difference: 1200 / 1000 = 1.2 for red and 1100 / 1000 = 1.1 for green.
  const std::string block =
      "Max Exposure Time : 4000\r\n"
      "R Original Exposure Time : 1200 (1.000000)\r\n"
      "G Original Exposure Time : 1100 (1.000000)\r\n"
      "B Original Exposure Time : 1000 (1.000000)\r\n"
      "Final Exposure Time : 1000\r\n"
      "R Digital Gain : 1.200000\r\n"
      "G Digital Gain : 1.100000\r\n"
      "B Digital Gain : 1.000000\r\n"
      "-----------------------------------\r\n";
  // Two colour reads, one with 16 and one with 8 bits, leave the same block twice; the second is
  // added to the file and does not replace the first.
  EXPECT_EQ(exp, block + block);
}

// Checks the choice of tables on its own, without a scanner. Monochrome film sends the red table
// under all three qualifiers, and sends nothing if red is missing, even when green and blue are
// given.
TEST(ToneTables, WhichTablesAReadSends) {
  // The contents are all alike and do not matter; the tables are told apart by their addresses.
  uint8_t red[256] = {}, green[256] = {}, blue[256] = {};
  const struct {
    const char* name;
    int32_t film;
    uint8_t bytes;
    bool withRed, withGreen, withBlue;
    std::vector<uint16_t> qualifiers;
    std::vector<const uint8_t*> tables;
  } cases[] = {
      {"colour", kPlainFilm, 1, true, true, true, {0, 1, 2}, {red, green, blue}},
      {"monochrome takes red for all", kMonochromeFilm, 1, true, true, true, {0, 1, 2}, {red, red, red}},
      {"other monochrome kind", 10, 1, true, false, false, {0, 1, 2}, {red, red, red}},
      {"monochrome without red sends none", kMonochromeFilm, 1, false, true, true, {}, {}},
      {"green alone", kPlainFilm, 1, false, true, false, {1}, {green}},
      {"16-bit read sends none", kPlainFilm, 2, true, true, true, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TVXImageReadParams p = Block(TVX_READ_FINAL, TVX_CHANNELS_RGB, c.bytes);
    p.filmKind = c.film;
    p.toneTable[0].table = c.withRed ? red : nullptr;
    p.toneTable[1].table = c.withGreen ? green : nullptr;
    p.toneTable[2].table = c.withBlue ? blue : nullptr;
    // Red alone has a depth code other than 0, so the size code shows that the code travels with
    // the table and not with the qualifier: in the monochrome cases all three sends carry 4.
    p.toneTable[0].inputDepth = 4;
    ToneTableSend sends[3];
    const int n = ToneTablesToSend(p, sends);
    std::vector<uint16_t> qualifiers;
    std::vector<const uint8_t*> tables;
    // Entries of sends from n on are not filled in for this read and must not be looked at.
    for (int i = 0; i < n; ++i) {
      qualifiers.push_back(sends[i].qualifier);
      tables.push_back(sends[i].table);
      EXPECT_EQ(sends[i].sizeCode, sends[i].table == red ? 4 : 0);
    }
    EXPECT_EQ(qualifiers, c.qualifiers);
    EXPECT_EQ(tables, c.tables);
  }
}

// Checks how a parameter block is turned into a scan window, with fixed image abilities and no
// device. The read kinds appear as numbers: 0 final, 1 prescan, 2 index and 3 focus strip.
TEST(ReadWindow, ByKindAndChannelMode) {
  BaseImageAbility ability{};
  ability.full = {5328, 7920, 5400, 0};
  ability.prescan = {666, 990, 675, 0};
  ability.index = {666, 660, 675, 0};
  // The gap between frames depends on the holder and enters the index height: 6 × 660 + 5 × 10 =
  // 4010 for six frames and 4 × 660 + 3 × 387 = 3801 for four. A cartridge is read one frame at a
  // time, 660 lines.
  ability.indexGapOther = 387;
  ability.indexGapSixFrame = 10;
  const struct {
    const char* name;
    int32_t kind, mode;
    uint8_t bytes;
    int32_t film, format;
    int16_t frame;
    // These holder codes are not the device states from the top of the file: a six-frame strip is
    // 1 here, a four-frame strip 2 and a cartridge 4.
    int holderCode, frames;
    uint8_t samples;
    // Red, green, blue and infrared. A colour factor of 1.25 becomes 125 percent, and 0 becomes
    // 0xFFFF.
    double factors[4];
    uint16_t flags;
    // The bits count the three colours, 3 × 16 = 48 or 3 × 8 = 24, and stay the same when infrared
    // is added; infrared shows in the flags instead, 0x9049 against 0x9048.
    uint8_t composition, bits;
    uint16_t width, height, resolution;
    // For grey modes the first factor goes to the green entry: factors of 2, 1, 1 give 200 percent
    // for green and 0xFFFF for the other two.
    uint16_t percent[3];
    uint8_t infraredPercent;
  } cases[] = {
      {"final colour", 0, 2, 2, 4, 1, 1, 1, 6, 1, {1.25, 0, 0, 1}, 0x9048, 4, 48, 120, 16, 675,
       {125, 0xFFFF, 0xFFFF}, 100},
      {"final colour with infrared, 8 bits", 0, 3, 1, 4, 1, 1, 1, 6, 1, {0, 0.5, 0, 1.5}, 0x9049,
       4, 24, 120, 16, 675, {0xFFFF, 50, 0xFFFF}, 150},
      {"grey", 0, 4, 1, 1, 1, 1, 1, 6, 1, {2, 1, 1, 1}, 0x9048, 2, 8, 120, 16, 675,
       {0xFFFF, 200, 0xFFFF}, 100},
      {"grey with infrared scans colour", 0, 5, 2, 1, 1, 1, 1, 6, 1, {2, 1, 1, 1}, 0x9049, 4, 48,
       120, 16, 675, {0xFFFF, 200, 0xFFFF}, 100},
      {"multi-sampled prescan", 1, 2, 2, 4, 1, 1, 1, 6, 4, {1, 0, 0, 1}, 0x9068, 4, 48, 666, 990,
       675, {100, 0xFFFF, 0xFFFF}, 100},
      {"index, 6 frames, first", 2, 2, 1, 4, 1, 1, 1, 6, 1, {1, 0, 0, 1}, 0x9040, 4, 24, 666,
       4010, 675, {100, 0xFFFF, 0xFFFF}, 100},
      {"index, 6 frames, second", 2, 2, 1, 4, 1, 2, 1, 6, 1, {1, 0, 0, 1}, 0x9150, 4, 24, 666,
       4010, 675, {100, 0xFFFF, 0xFFFF}, 100},
      {"index, 6 frames, third", 2, 2, 1, 4, 1, 3, 1, 6, 1, {1, 0, 0, 1}, 0x9140, 4, 24, 666,
       4010, 675, {100, 0xFFFF, 0xFFFF}, 100},
      {"index, 6 frames, last", 2, 2, 1, 4, 1, 6, 1, 6, 1, {1, 0, 0, 1}, 0x9140, 4, 24, 666,
       4010, 675, {100, 0xFFFF, 0xFFFF}, 100},
      {"index, 4 frames", 2, 2, 1, 4, 1, 4, 2, 4, 1, {1, 0, 0, 1}, 0x9140, 4, 24, 666, 3801,
       675, {100, 0xFFFF, 0xFFFF}, 100},
      {"index, cartridge", 2, 2, 1, 4, 64, 1, 4, 6, 1, {1, 0, 0, 1}, 0x9040, 4, 24, 666, 660,
       675, {100, 0xFFFF, 0xFFFF}, 100},
      {"focus strip, no multi-sampling flag", 3, 2, 2, 4, 1, 1, 1, 6, 5, {1, 0, 0, 1}, 0x9048, 4,
       48, 256, 1, 5400, {100, 0xFFFF, 0xFFFF}, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TVXImageReadParams p = Block(c.kind, c.mode, c.bytes);
    p.filmKind = c.film;
    p.filmFormatBit = c.format;
    p.frameNumber = c.frame;
    p.multiSampleCount = c.samples;
    for (int i = 0; i < 4; ++i) p.exposureFactor[i] = c.factors[i];
    const ScanWindow w = BuildReadWindow(p, ability, c.holderCode, c.frames);
    EXPECT_EQ(w.flags, c.flags);
    EXPECT_EQ(w.composition, c.composition);
    EXPECT_EQ(w.bits, c.bits);
    EXPECT_EQ(w.width, c.width);
    EXPECT_EQ(w.pixels, c.width);
    EXPECT_EQ(w.height, c.height);
    EXPECT_EQ(w.lines, c.height);
    EXPECT_EQ(w.xResolution, c.resolution);
    EXPECT_EQ(w.yResolution, c.resolution);
    // The sample count goes into the window just when the multi-sampling flag is set. A focus
    // strip with 5 samples has neither; the read repeats its lines itself.
    EXPECT_EQ(w.multiSampleCount, (c.flags & kWinMultiSample) ? c.samples : 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(w.percent[i], c.percent[i]) << i;
    EXPECT_EQ(w.infraredPercent, c.infraredPercent);
    EXPECT_EQ(w.halftone, 1);
    EXPECT_EQ(w.byteA, 255);
    EXPECT_EQ(w.final, c.kind == 0);
    EXPECT_EQ(w.index, c.kind == 2);
    EXPECT_EQ(w.focusRead, c.kind == 3);
    EXPECT_EQ(w.image, c.kind != 3);
    EXPECT_EQ(w.aps, c.format == 64);
  }

  // Film and focus flags.
  TVXImageReadParams p = Block(TVX_READ_FOCUS_STRIP);
  p.filmKind = 10;
  // Turns the infrared switch of the window on although the channel mode is plain colour, so the
  // two settings are separate.
  p.defectRemoval = 1;
  ScanWindow w = BuildReadWindow(p, ability, 1, 6);
  EXPECT_TRUE(w.negative);
  EXPECT_EQ(w.infraredOn, 1);
  EXPECT_EQ(w.noFocus, 1);
  EXPECT_EQ(w.focusPosition, TVX_FOCUS_DEFAULT);
  p.filmKind = 4;
  // Naming a position clears the no-focus mark and passes the value on; with TVX_FOCUS_DEFAULT, as
  // above, the mark is set.
  p.focusPosition = 25;
  w = BuildReadWindow(p, ability, 1, 6);
  EXPECT_FALSE(w.negative);
  EXPECT_EQ(w.noFocus, 0);
  EXPECT_EQ(w.focusPosition, 25);
}

}  // namespace
}  // namespace image_read_test
}  // namespace tvx::base
