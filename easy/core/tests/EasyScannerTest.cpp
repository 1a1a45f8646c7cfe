// The easy-mode scanner object against the fake scanner library: what it
// does differently from the main program's, and the bounded eject.
#include <gtest/gtest.h>

#include <cstring>


#include "Dib.h"
#include "EasyPreferences.h"
#include "EasyScanner.h"
#include "EasyTestSupport.h"
#include "FilmFrame.h"
#include "FilmSelection.h"
#include "FrameSetting.h"
#include "ScanArea.h"
#include "ScanBlockQueue.h"

using tvx::fakelib::Call;
using tvx::fakelib::StateAnswer;

namespace {

int32_t TVX_CDECL Continue(int32_t, void*, intptr_t) { return 0; }

class EasyScannerObject : public testing::Test {
protected:
  EasyGlobals globals;
  RecordingMessageSink sink;
  RecordingSetUpHandler setUp;
  FakeScannerLibrary fake;
};

TEST_F(EasyScannerObject, StatusLinesAreTheProgramsOwn) {
  easy::CEasyScanner* scanner = OpenEasyScanner();
  ASSERT_NE(scanner, nullptr);
  struct Case {
    int32_t state;
    int32_t action;
    const char* text;
  };
  const Case cases[] = {
      {TVX_STATE_SCANNING, TVX_ACTION_PRESCAN, "Scanning 2/6..."},
      {TVX_STATE_SCANNING, TVX_ACTION_FINAL_SCAN, "Scanning 2/6..."},
      {TVX_STATE_SCANNING, TVX_ACTION_INDEX_SCAN, "2/6 Frame currently being index scanned."},
      {TVX_STATE_SCANNING, TVX_ACTION_FOCUS_RUN, ""},
      {TVX_STATE_EXPOSURE, TVX_ACTION_PRESCAN, "Scanning 2/6..."},
      {TVX_STATE_SETTING_UP, TVX_ACTION_PRESCAN, "Setting up"},
      {TVX_STATE_FILM_TRANSPORT, TVX_ACTION_PRESCAN, ""},  // the program has no such text
      {TVX_STATE_BUSY, TVX_ACTION_PRESCAN, "BUSY"},
  };
  TVXStatusRecord record{};
  record.currentCount = 2;
  record.totalCount = 6;
  for (const Case& c : cases) {
    record.state = c.state;
    EXPECT_STREQ(scanner->GetStatusText(record, c.action), c.text) << c.state << " " << c.action;
  }
  SetCurrentFilmSelection(kFormatSlideFeeder, 1, kFilmColourPositive);
  record.state = TVX_STATE_SCANNING;
  EXPECT_STREQ(scanner->GetStatusText(record, TVX_ACTION_PRESCAN), "Scanning...");
}

TEST_F(EasyScannerObject, ThumbnailsAndHalving) {
  easy::CEasyScanner* scanner = OpenEasyScanner();
  ASSERT_NE(scanner, nullptr);
  EXPECT_EQ(scanner->GetThumbnailSize(kFormat35mm).cx, 132);
  EXPECT_EQ(scanner->GetThumbnailSize(kFormat35mm).cy, 88);
  EXPECT_EQ(scanner->GetThumbnailSize(kFormatApss).cx, 105);
  EXPECT_EQ(scanner->GetThumbnailSize(kFormatApss).cy, 60);
  // Model 13 keeps its previews whole, with half-size previews on.
  ASSERT_EQ(easy::GetPreferences().Word(easy::kPrefHalfSizePreview), 1);
  EXPECT_EQ(easy::HalveForHighResModel(601), 601);
  EXPECT_EQ(easy::DoubleForHighResModel(601), 601);
  EXPECT_EQ(scanner->GetMaxResolution(kFormat35mm), 675);
  const SIZE pair = scanner->HalvePair(SIZE{991, 667});
  EXPECT_EQ(pair.cx, 991);
  EXPECT_EQ(pair.cy, 667);
}

TEST_F(EasyScannerObject, ModelNameAndFilmTypePositions) {
  EXPECT_STREQ(easy::GetScannerModelName(), "");  // no scanner yet
  easy::CEasyScanner* scanner = OpenEasyScanner();
  ASSERT_NE(scanner, nullptr);
  EXPECT_STREQ(easy::GetScannerModelName(), "QS_Varo88_2");
  // The block's film-type positions came from the model: 35 mm defaults to
  // colour positives, the second of its film types; the marker is cleared.
  const CPreferences& p = easy::GetPreferences();
  EXPECT_EQ(p.Word(easy::kPrefFilmTypesFromModelPending), 0);
  EXPECT_EQ(p.Word(easy::kPrefFilmTypePosition), 1);
  EXPECT_EQ(p.Word(easy::kPrefHalfSizePreview), 1);
  EXPECT_EQ(p.Word(easy::kPrefGrainLevel), 50);
  EXPECT_EQ(p.Word(easy::kPrefStripHolderKind), 1);
  EXPECT_EQ(p.Word(easy::kPrefWindowRects + 4 * 13 + 3), 300);  // the last rectangle's bottom
  EXPECT_EQ(p.Word(easy::kPrefLastWord), 0);
}

TEST_F(EasyScannerObject, PreviewGeometryOfA35mmFrame) {
  easy::CEasyScanner* scanner = OpenEasyScanner();
  ASSERT_NE(scanner, nullptr);
  CScanArea area(kFormat35mm, 1, kFilmColourPositive);
  scanner->GetPreviewGeometry(kFormat35mm, area);
  const GeometryRequest& g = area.Geometry();
  EXPECT_EQ(g.halfSizePreview, 1);
  EXPECT_EQ(g.inputResolution, 705);
  // 705 x 5328 / 5400 and 705 x 7920 / 5400.
  EXPECT_EQ(g.pixelWidth, 695u);
  EXPECT_EQ(g.pixelHeight, 1034u);
  // The prescan's whole size and resolution, not halved.
  EXPECT_EQ(g.previewExtent[0], 990);
  EXPECT_EQ(g.previewExtent[1], 666);
  EXPECT_EQ(g.previewResolution, 675);
  EXPECT_EQ(g.outputResolution, 300);
  EXPECT_EQ(g.magnification, 235);
  EXPECT_EQ(g.dataSize, 695u * 1034u * 3u);
}

TEST_F(EasyScannerObject, SetUpNeededAsksWithoutClearingTheRequestWord) {
  easy::CEasyScanner* scanner = OpenEasyScanner();
  ASSERT_NE(scanner, nullptr);
  fake.ScriptStates({StateAnswer{TVX_SETUP_NEEDED, TVXStateRecord{0, 0, 2, 6, 0}}});
  EXPECT_TRUE(scanner->IsSetUpNeeded());
  EXPECT_FALSE(scanner->IsSetUpNeeded());
}

TEST_F(EasyScannerObject, AnActionNeedingSetUpRunsTheHookOnceAndStillAnswers45) {
  easy::CEasyScanner* scanner = OpenEasyScanner();
  ASSERT_NE(scanner, nullptr);
  FakeScannerLibrary::Script(fake.State().action, {TVX_SETUP_NEEDED});
  CFrameSetting frame(kFormat35mm, 1, kFilmColourPositive, 1);
  EXPECT_FALSE(scanner->IndexScan(frame, Continue, FALSE));
  EXPECT_EQ(setUp.runs, 1);
  EXPECT_TRUE(sink.boxes.empty());
}

TEST_F(EasyScannerObject, EjectRetriesABusyScannerSilentlyThenGivesUpOnce) {
  easy::CEasyScanner* scanner = OpenEasyScanner();
  ASSERT_NE(scanner, nullptr);
  FakeScannerLibrary::Script(fake.State().action, {TVX_BUSY, TVX_BUSY, TVX_BUSY, TVX_SUCCESS});
  EXPECT_EQ(scanner->EjectHolder(), TVX_SUCCESS);
  EXPECT_EQ(fake.CountCalls(Call::Action), 4);
  EXPECT_TRUE(sink.boxes.empty());

  // A scanner that stays busy no longer holds the caller for ever.
  ScannerTiming timing = FastTiming();
  timing.ejectRetryPauseMs = 5;
  timing.ejectRetryLimitMs = 40;
  scanner->SetTiming(timing);
  fake.State().action.otherwise = TVX_BUSY;
  const int before = fake.CountCalls(Call::Action);
  EXPECT_EQ(scanner->EjectHolder(), TVX_BUSY);
  // Each try but the first follows a whole pause: a slow machine makes
  // fewer tries within the limit, never more.
  const int tries = fake.CountCalls(Call::Action) - before;
  EXPECT_GE(tries, 2);
  EXPECT_LE(tries, int(timing.ejectRetryLimitMs / timing.ejectRetryPauseMs) + 1);
  ASSERT_EQ(sink.boxes.size(), 1u);
  EXPECT_EQ(sink.boxes[0].text, "Error = 34\nScanner is busy. Processing canceled.");
}

TEST_F(EasyScannerObject, ASlideFeederPrescanNeedsTheSlideFeederHolder) {
  easy::CEasyScanner* scanner = OpenEasyScanner();
  ASSERT_NE(scanner, nullptr);
  SetCurrentFilmSelection(kFormatSlideFeeder, 1, kFilmColourPositive);
  fake.IdleState().holderState = 2;
  CFrameSetting frame(kFormatSlideFeeder, 1, kFilmColourPositive, 1);
  const int actions = fake.CountCalls(Call::Action);
  EXPECT_FALSE(scanner->Prescan(frame, ScanFocusRequest{}, Continue));
  EXPECT_EQ(fake.CountCalls(Call::Action), actions);
  ASSERT_EQ(sink.boxes.size(), 1u);
  EXPECT_EQ(sink.boxes[0].text,
            "Error = 9\nThe holder does not match the selected film format. Please select correct film "
            "format or insert correct holder.");
}

TEST_F(EasyScannerObject, AutoIsReadAsTheFilmTheScannerDetected) {
  easy::CEasyScanner* scanner = OpenEasyScanner();
  ASSERT_NE(scanner, nullptr);
  struct Case {
    int32_t holderKind;
    bool colour, positive;
  };
  const Case cases[] = {{6, true, false}, {5, true, true}, {10, false, false}};
  for (const Case& c : cases) {
    fake.IdleState().holderKind = c.holderKind;
    scanner->RefreshState();
    EXPECT_EQ(IsColorFilm(kFilmAuto), c.colour) << c.holderKind;
    EXPECT_EQ(IsPositiveFilm(kFilmAuto), c.positive) << c.holderKind;
  }
  // A named type is taken as it is.
  EXPECT_TRUE(IsPositiveFilm(kFilmMonoPositive));
  EXPECT_FALSE(IsColorFilm(kFilmMonoNegative));
}

TEST_F(EasyScannerObject, TheScanAreaTakesTheSelectionOnAWorkingCopy) {
  easy::CEasyScanner* scanner = OpenEasyScanner();
  ASSERT_NE(scanner, nullptr);
  SetCurrentFilmSelection(kFormatAps, 1, kFilmColourNegative);
  CFrameSetting frame(kFormat35mm, 1, kFilmMonoPositive, 4);
  const int states = fake.CountCalls(Call::GetState);
  EXPECT_TRUE(scanner->SetScanAreaFromFrame(frame));
  EXPECT_GT(fake.CountCalls(Call::GetState), states);  // the state is read afresh
  EXPECT_EQ(frame.m_area.GetFilmFormat(), kFormat35mm);
  EXPECT_EQ(frame.m_area.GetFilmType(), kFilmMonoPositive);
}

TEST(EasyBlockCopy, ABlockLandsRightWayUpInTheBitmap) {
  // Two lines of three RGB pixels, line by line as the library delivers
  // them, into a bottom-up 24-bit bitmap.
  uint8_t data[2 * 3 * 3];
  for (int i = 0; i < int(sizeof data); ++i) data[i] = uint8_t(10 * i);
  const PlaneDescriptor planes[3] = {{0, 3, 9}, {1, 3, 9}, {2, 3, 9}};
  CScanBlockLayout layout;
  layout.Set(0, 0, SIZE{3, 2}, planes, SIZE{3, 2});
  CDib bitmap;
  ASSERT_TRUE(bitmap.Create(SIZE{3, 2}, 24, nullptr, nullptr, 0));
  ASSERT_TRUE(easy::CEasyScanner::CopyBlockToBitmap(layout, data, bitmap));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      const uint8_t* rgb = data + (y * 3 + x) * 3;
      EXPECT_EQ(bitmap.GetPixelColor(x, y), int32_t(RGB(rgb[0], rgb[1], rgb[2]))) << x << "," << y;
    }
  CDib empty;
  EXPECT_FALSE(easy::CEasyScanner::CopyBlockToBitmap(layout, data, empty));
}

// A block the library places partly beyond the bitmap (a preview bitmap
// smaller than the frame the scan delivers) is refused and writes nothing.
TEST(EasyBlockCopy, ABlockBeyondTheBitmapIsRefusedAndWritesNothing) {
  uint8_t data[4 * 4 * 3];
  for (int i = 0; i < int(sizeof data); ++i) data[i] = uint8_t(1 + i);
  const PlaneDescriptor planes[3] = {{0, 3, 12}, {1, 3, 12}, {2, 3, 12}};
  struct Case {
    const char* name;
    int32_t firstColumn, firstLine;
    SIZE block, total;
  };
  const Case cases[] = {
      {"lines below the bitmap", 0, 1, {3, 2}, {3, 3}},
      {"columns right of the bitmap", 1, 0, {3, 2}, {4, 2}},
      // The frame's top line, four lines from the bottom of a bitmap two high.
      {"a frame taller than the bitmap", 0, 0, {3, 1}, {3, 4}},
      {"before the first column", -1, 0, {2, 2}, {3, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CScanBlockLayout layout;
    layout.Set(c.firstColumn, c.firstLine, c.block, planes, c.total);
    // Not a byte of the bitmap changes.
    CDib bitmap;
    ASSERT_TRUE(bitmap.Create(SIZE{3, 2}, 24, nullptr, nullptr, 0));
    const size_t bytes = size_t(bitmap.GetStride()) * 2;
    std::memset(bitmap.GetBits(), 0xEE, bytes);
    EXPECT_FALSE(easy::CEasyScanner::CopyBlockToBitmap(layout, data, bitmap));
    for (size_t i = 0; i < bytes; ++i) ASSERT_EQ(0xEE, bitmap.GetBits()[i]) << i;
  }
}

}  // namespace
