// The scanner object's bitmap work against the fake scanner library: one
// frame scanned for the index and copied at the caller's depth, and the
// two conversions of the frame caches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Dib.h"
#include "FrameSetting.h"
#include "ScannerDiscovery.h"
#include "ScannerTestSupport.h"

namespace {

// As COLORREF values these are 200 and 160 << 16, so a pixel whose red and blue bytes were swapped
// would match neither.
constexpr COLORREF kRed = RGB(200, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 160);

// What the scan callback sees: the bitmap it fills and the progress lines
// the scanner object gives it.
struct ScanCallbackState {
  // Points at a bitmap local to the running test, so it has to be set before the scan starts and
  // must not be used after that test ends.
  CDib* scanned = nullptr;
  std::vector<std::string> texts;
};
// Shared by the test bodies and the scan callback, which ignores its third argument and finds the
// bitmap here instead.
ScanCallbackState g_scan;

// Fills the scanned bitmap's top half blue (the rest stays as made) and
// notes the progress line of a prescan.
int32_t TVX_CDECL FillScanned(int32_t, void* record, intptr_t) {
  const auto* status = static_cast<const TVXStatusRecord*>(record);
  // The action passed is the ordinary prescan, yet during a single-frame index scan the test
  // expects the index wording back. The text is stored as a std::string of its own, so it stays
  // valid after the call.
  g_scan.texts.emplace_back(GetCurrentScanner()->GetStatusText(*status, TVX_ACTION_PRESCAN).c_str());
  const SIZE size = g_scan.scanned->GetSize();
  // For the 40 x 30 bitmap rows 0 to 14 turn blue and rows 15 to 29 keep their colour, which lets
  // a test tell an upside-down copy from a correct one.
  for (int32_t y = 0; y < size.cy / 2; ++y)
    for (int32_t x = 0; x < size.cx; ++x) {
      // Three bytes a pixel, stored blue, green, red, so the scanned bitmap must be a 24-bit one.
      uint8_t* pixel = g_scan.scanned->TopDownView().Row(y) + 3 * x;
      pixel[0] = GetBValue(kBlue);
      pixel[1] = GetGValue(kBlue);
      pixel[2] = GetRValue(kBlue);
    }
  return 0;
}

class ScannerBitmaps : public testing::Test {
protected:
  void SetUp() override {
    ResetScannerGlobals();
    // The fake library is a fixture member, so it already exists when the scanner is created here.
    ASSERT_EQ(ChooseAndCreateScanner(), 1);
    GetCurrentScanner()->SetTiming(FastTiming());
    g_scan = ScanCallbackState{};
  }
  void TearDown() override {
    g_scan = ScanCallbackState{};
    ResetScannerGlobals();
  }

  // Makes the fake library report two scanning steps, 1 of 2 and 2 of 2, which the callback turns
  // into two progress lines.
  void ScriptTwoStatusRecords() {
    fake.State().statusCount = 2;
    for (int i = 0; i < 2; ++i) {
      TVXStatusRecord& status = fake.State().status[i];
      status = TVXStatusRecord{};
      status.state = TVX_STATE_SCANNING;
      status.totalCount = 2;
      status.currentCount = int16_t(i + 1);
    }
  }

  RecordingMessageSink sink;
  FakeScannerLibrary fake;
};

CDib Filled(SIZE size, int32_t bits, COLORREF colour) {
  CDib bitmap;
  // EXPECT rather than ASSERT, because the fatal form needs a function that returns void.
  EXPECT_TRUE(bitmap.Create(size, bits, nullptr, nullptr, colour));
  return bitmap;
}

TEST_F(ScannerBitmaps, ASingleFrameIsScannedWithTheIndexLineAndCopiedAtTheCallersDepth) {
  CScanner& scanner = *GetCurrentScanner();
  CDib scanned = Filled({40, 30}, 24, kRed);
  g_scan.scanned = &scanned;
  ScriptTwoStatusRecords();
  CFrameSetting frame;

  struct Case {
    int32_t callerBits;  // 0: the caller's bitmap is empty
    int32_t expectedBits;
  };
  // A caller's bitmap that exists keeps its own depth (24 or 8) while an empty one comes back in
  // 24 bits.
  for (const Case c : {Case{24, 24}, Case{0, 24}, Case{8, 8}}) {
    SCOPED_TRACE(c.callerBits);
    g_scan.texts.clear();
    CDib bitmap;
    if (c.callerBits) {
      // The 4 x 4 size differs from the scan's 40 x 30, so the size checks below show that the
      // copy replaced the old dimensions.
      ASSERT_TRUE(bitmap.Create({4, 4}, c.callerBits, nullptr, nullptr, RGB(0, 0, 0)));
    }
    ASSERT_TRUE(scanner.IndexScanSingleFrame(frame, scanned, bitmap, FillScanned));
    EXPECT_EQ(bitmap.GetSize().cx, 40);
    EXPECT_EQ(bitmap.GetSize().cy, 30);
    EXPECT_EQ(bitmap.GetBitCount(), c.expectedBits);
    if (c.expectedBits == 24) {
      // Row 2 lies in the blue top half and row 27 in the untouched red half. Colours are compared
      // at 24 bits only.
      EXPECT_EQ(bitmap.GetPixelColor(5, 2), int32_t(kBlue));
      EXPECT_EQ(bitmap.GetPixelColor(5, 27), int32_t(kRed));
    }
    // A strip holder's frame shows the index scan's progress line.
    EXPECT_EQ(g_scan.texts, (std::vector<std::string>{"1/2 Frame currently being index scanned.",
                                                      "2/2 Frame currently being index scanned."}));
  }
  // Ordinary prescans show their own line again.
  TVXStatusRecord record = fake.State().status[0];
  // The same kind of record, 1 of 2, now gives the prescan line, so the index wording must end
  // with the single-frame scan.
  EXPECT_STREQ(scanner.GetStatusText(record, TVX_ACTION_PRESCAN), "1/2 Prescanning...");
  // The library itself was asked for a prescan; the index scan differs only in the progress text
  // checked above.
  EXPECT_EQ(fake.LastCall(tvx::fakelib::Call::Action)->argument, TVX_ACTION_PRESCAN);
}

TEST_F(ScannerBitmaps, AFailedSingleFrameScanLeavesTheCallersBitmap) {
  CScanner& scanner = *GetCurrentScanner();
  CDib scanned = Filled({40, 30}, 24, kRed);
  g_scan.scanned = &scanned;
  CDib bitmap = Filled({4, 4}, 24, kBlue);
  // Scripts the library's scan action to answer 5, so the call has to fail before anything reaches
  // the caller's bitmap.
  FakeScannerLibrary::Script(fake.State().action, {5});
  CFrameSetting frame;
  EXPECT_FALSE(scanner.IndexScanSingleFrame(frame, scanned, bitmap, FillScanned));
  EXPECT_EQ(bitmap.GetSize().cx, 4);
  // The scanned bitmap is red and 40 x 30, so a copy made in spite of the failure would show in
  // the width or in this colour.
  EXPECT_EQ(bitmap.GetPixelColor(0, 0), int32_t(kBlue));
  ASSERT_EQ(sink.boxes.size(), 1u);  // the action's failure was shown
}

TEST_F(ScannerBitmaps, ConversionsRefuseAnInvalidSourceAndLeaveTheDestination) {
  CScanner& scanner = *GetCurrentScanner();
  CDib empty;
  CDib destination = Filled({8, 8}, 24, kBlue);
  // The size asked for, 4 x 4, differs from the destination's 8 x 8, so resizing the destination
  // before checking the source would be noticed.
  EXPECT_FALSE(scanner.ConvertBitmapRect(empty, destination, {4, 4}));
  EXPECT_FALSE(scanner.ConvertDibRect(empty, destination));
  EXPECT_EQ(destination.GetSize().cx, 8);
  EXPECT_EQ(destination.GetPixelColor(3, 3), int32_t(kBlue));
}

TEST_F(ScannerBitmaps, ConvertBitmapRectResamplesToTheSizeIn24Bits) {
  CScanner& scanner = *GetCurrentScanner();
  // The destination comes out in 24 bits for either source depth.
  for (int32_t bits : {24, 8}) {
    SCOPED_TRACE(bits);
    const CDib source = Filled({64, 48}, bits, RGB(255, 255, 255));
    CDib destination;
    // 64 to 32 columns is a factor of 2, but 48 to 20 rows is 2.4, so the rows do not divide
    // evenly. An all-white source must stay white whatever the weights.
    ASSERT_TRUE(scanner.ConvertBitmapRect(source, destination, {32, 20}));
    EXPECT_EQ(destination.GetSize().cx, 32);
    EXPECT_EQ(destination.GetSize().cy, 20);
    EXPECT_EQ(destination.GetBitCount(), 24);
    EXPECT_EQ(destination.GetPixelColor(16, 10), int32_t(RGB(255, 255, 255)));
  }
}

TEST_F(ScannerBitmaps, ConvertDibRectAveragesBlocksIntoTheDestinationsSize) {
  CScanner& scanner = *GetCurrentScanner();
  // Left half red, right half blue; four source pixels to one.
  CDib source = Filled({64, 48}, 24, kRed);
  for (int32_t y = 0; y < 48; ++y)
    for (int32_t x = 32; x < 64; ++x) {
      uint8_t* pixel = source.TopDownView().Row(y) + 3 * x;
      pixel[0] = GetBValue(kBlue);
      pixel[1] = GetGValue(kBlue);
      pixel[2] = GetRValue(kBlue);
    }
  // Only the size of this bitmap counts: 64 / 16 and 48 / 12 both give blocks of 4 x 4. Its 8-bit
  // depth is not kept, as the check for 24 below shows.
  CDib destination = Filled({16, 12}, 8, RGB(0, 0, 0));
  ASSERT_TRUE(scanner.ConvertDibRect(source, destination));
  EXPECT_EQ(destination.GetSize().cx, 16);
  EXPECT_EQ(destination.GetSize().cy, 12);
  EXPECT_EQ(destination.GetBitCount(), 24);
  // Column 3 covers source columns 12 to 15 and column 12 covers 48 to 51. The colour edge at 32
  // falls between destination columns 7 and 8, so no block mixes red and blue.
  EXPECT_EQ(destination.GetPixelColor(3, 6), int32_t(kRed));
  EXPECT_EQ(destination.GetPixelColor(12, 6), int32_t(kBlue));
}

}  // namespace
