// End to end: the easy-mode scanner object against the real TVXLib6813.dll,
// its base library and the simulated scanner (a six-frame strip of colour
// negatives unless the simulator's own settings say otherwise). Skipped
// while the scanner library is not built or does not scan yet.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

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

// The scan blocks the program hands the real library, taken on their way
// in: the bound action entry point is wrapped for the test's lifetime.
struct SentBlock {
  int32_t code;
  TVXScanParams params;
};
std::vector<SentBlock>* g_sent = nullptr;
PFN_TVXAction g_libraryAction = nullptr;

int32_t TVX_CDECL RecordAction(int32_t index, const TVXActionRecord* action) {
  if (g_sent && action && action->params &&
      (action->code == TVX_ACTION_INDEX_SCAN || action->code == TVX_ACTION_PRESCAN ||
       action->code == TVX_ACTION_FINAL_SCAN))
    g_sent->push_back(SentBlock{action->code, *static_cast<const TVXScanParams*>(action->params)});
  return g_libraryAction(index, action);
}

class ScopedActionRecorder {
public:
  explicit ScopedActionRecorder(std::vector<SentBlock>& sent) {
    // The binding is the program's one table, written once at start-up;
    // the test's wrapper stands in for its action entry point and forwards.
    auto& calls = const_cast<ScannerLibraryCalls&>(ScannerLibrary());
    g_libraryAction = calls.action;
    g_sent = &sent;
    calls.action = RecordAction;
  }
  ~ScopedActionRecorder() {
    const_cast<ScannerLibraryCalls&>(ScannerLibrary()).action = g_libraryAction;
    g_sent = nullptr;
  }
  ScopedActionRecorder(const ScopedActionRecorder&) = delete;
  ScopedActionRecorder& operator=(const ScopedActionRecorder&) = delete;
};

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
    scanner = OpenLibraryEasyScanner(sink);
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

  std::vector<SentBlock> sent;
  ScopedActionRecorder recorder(sent);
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

  // The three blocks as the scanner library got them: the current
  // selection's format bit and film kind (35 mm, colour negative), the
  // pass kind, the tone-table flag (no tables but the final scan's, which
  // points at the frame's own), the final scan's measurement point, and
  // its geometry from the frame; no exposure measurement, sampling or
  // restoration with these preferences.
  ASSERT_EQ(sent.size(), 3u);
  struct Expected {
    int32_t code;
    uint8_t passKind;
    uint32_t optionFlags;
  };
  const Expected expected[] = {{TVX_ACTION_INDEX_SCAN, 0, TVX_OPTION_TONE_TABLES},
                               {TVX_ACTION_PRESCAN, 1, TVX_OPTION_TONE_TABLES},
                               {TVX_ACTION_FINAL_SCAN, 1, TVX_OPTION_TONE_TABLES | TVX_OPTION_FOCUS}};
  for (size_t i = 0; i < sent.size(); ++i) {
    const TVXScanParams& p = sent[i].params;
    EXPECT_EQ(sent[i].code, expected[i].code) << i;
    EXPECT_EQ(p.filmFormatBit, 1) << i;
    EXPECT_EQ(p.filmKind, 6) << i;
    EXPECT_EQ(p.frameNumber, 1) << i;
    EXPECT_EQ(p.bytesPerSample, 1) << i;
    EXPECT_EQ(p.prescanFlag, expected[i].passKind) << i;
    EXPECT_EQ(p.optionFlags, expected[i].optionFlags) << i;
    EXPECT_EQ(p.sampleMode, 0) << i;
  }
  for (int i : {0, 1}) {
    EXPECT_EQ(sent[i].params.originX, 0);
    EXPECT_EQ(sent[i].params.originY, 0);
    EXPECT_EQ(sent[i].params.toneTable[0].table, nullptr);
  }
  const TVXScanParams& final = sent[2].params;
  EXPECT_EQ(final.width, 1332);
  EXPECT_EQ(final.height, 1980);
  EXPECT_EQ(final.resolution, 1350);
  EXPECT_EQ(final.originX, int32_t(frame.m_scanOriginX));
  EXPECT_EQ(final.originY, int32_t(frame.m_scanOriginY));
  for (int c = 0; c < 3; ++c) EXPECT_EQ(final.toneTable[c].table, frame.ToneTable(c)) << c;
  EXPECT_EQ(final.toneTable[3].table, nullptr);
  EXPECT_EQ(final.focusDone, 1);  // the point is set
}

}  // namespace
