// End to end: the easy-mode scanner object against the real TVXLib6813.dll,
// its base library and the simulated scanner (a six-frame strip of colour
// negatives unless the simulator's own settings say otherwise). Skipped
// while the scanner library is not built or does not scan yet.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "EasyPreferences.h"
#include "EasyScanner.h"
#include "EasyScannerBinding.h"
#include "EasyTestSupport.h"
#include "FilmSelection.h"
#include "FrameSetting.h"
#include "ScannerLibrary.h"
#include "TestHome.h"

namespace {

// Lines and blocks one scan delivered; the library calls back from its own
// threads.
struct Received {
  std::atomic<int32_t> lines{0};
  std::atomic<int32_t> lastBlocks{0};
  std::atomic<int32_t> pixelsPerLine{0};
};
Received* g_received = nullptr;

int32_t TVX_CDECL Collect(int32_t, void* record, intptr_t) {
  const auto& status = *static_cast<const TVXStatusRecord*>(record);
  if (status.hasData && status.reserved16 == 0 && status.state != TVX_STATE_FOCUS) {
    g_received->lines += status.lineCount;
    g_received->pixelsPerLine = status.pixelsPerLine;
    if (status.lastBlock) ++g_received->lastBlocks;
  }
  return 0;
}

class EasyEndToEnd : public testing::Test {
protected:
  void SetUp() override {
    const std::string library = TestProgramFolder() + "TVXLib6813.dll";
    if (GetFileAttributesA(library.c_str()) == INVALID_FILE_ATTRIBUTES)
      GTEST_SKIP() << "TVXLib6813.dll is not built";
    SetEnvironmentVariableA("QS_SIMULATED_SCANNER", "1");
    char holder[32];
    if (GetEnvironmentVariableA("QS_SIMULATED_HOLDER", holder, sizeof holder) == 0)
      SetEnvironmentVariableA("QS_SIMULATED_HOLDER", "strip");
    // Plain scans: the negatives' automatic exposure off, nothing else on.
    easy::GetPreferences().Word(easy::kPrefNegativeExposureOff) = 1;
    SetCurrentFilmSelection(kFormat35mm, 1, kFilmColourNegative);
    sink.defaultAnswer = IDCANCEL;
    const int32_t accepted[] = {TVX_MODEL_CODE_PTZ8};
    // Another test program may hold the library for a while.
    for (int attempt = 0; attempt < 60; ++attempt) {
      sink.boxes.clear();
      if (easy::ChooseAndCreateScanner(accepted, 1)) break;
      if (sink.boxes.empty() || sink.boxes.back().text != "Error = 1\nUnknown error. ") break;
      Sleep(1000);
    }
    scanner = dynamic_cast<easy::CEasyScanner*>(GetCurrentScanner());
    ASSERT_NE(scanner, nullptr) << (sink.boxes.empty() ? "" : sink.boxes.back().text);
    ASSERT_TRUE(scanner->CheckReady());
    g_received = &received;
  }

  void TearDown() override {
    DeleteScannersAndUnloadLibrary();
    g_received = nullptr;
  }

  bool ScanRoadMissing() const {
    return !sink.boxes.empty() && sink.boxes.back().text.rfind("Error = 2\n", 0) == 0;
  }

  EasyGlobals globals;
  TestHome home;
  RecordingMessageSink sink;
  easy::CEasyScanner* scanner = nullptr;
  Received received;
};

TEST_F(EasyEndToEnd, HolderIndexScanPrescanAndFinalScanOfOneFrame) {
  const int32_t holder = scanner->GetHolderStatus();
  EXPECT_GE(holder, 1);
  EXPECT_LE(holder, 4);  // a strip holder, not the slide feeder
  const int32_t frames = scanner->GetHolderFrameCount();
  ASSERT_GT(frames, 0);

  CFrameSetting frame(kFormat35mm, 1, kFilmColourNegative, 1);
  const BOOL indexed = scanner->IndexScan(frame, Collect, FALSE);
  if (!indexed && ScanRoadMissing()) GTEST_SKIP() << "the scanner library answers 2 to index scans";
  ASSERT_TRUE(indexed) << (sink.boxes.empty() ? "" : sink.boxes.back().text);
  EXPECT_EQ(received.lastBlocks.load(), frames);
  EXPECT_EQ(received.pixelsPerLine.load(), 666);

  received.lines = 0;
  ASSERT_TRUE(scanner->Prescan(frame, ScanFocusRequest{}, Collect));
  EXPECT_EQ(received.lines.load(), 990);

  // The whole frame at a quarter of the full resolution.
  received.lines = 0;
  GeometryRequest& g = frame.m_area.Geometry();
  g.inputResolution = 1350;
  g.pixelWidth = 1332;
  g.pixelHeight = 1980;
  ASSERT_TRUE(scanner->SetScanMode(2));
  ASSERT_TRUE(scanner->FinalScan(frame, ScanFocusRequest{}, Collect));
  EXPECT_EQ(received.pixelsPerLine.load(), 1332);
  EXPECT_EQ(received.lines.load(), 1980);
  EXPECT_TRUE(sink.boxes.empty()) << sink.boxes.back().text;
}

}  // namespace
