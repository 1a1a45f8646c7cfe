// End to end: the scanner object against the real TVXLib6813.dll, its base
// library and the simulated scanner. The simulator's own settings choose the
// holder and film (QS_SIMULATED_HOLDER, QS_SIMULATED_FILM,
// QS_SIMULATED_PACING_MS); without them a six-frame strip of colour
// negatives is scanned.
//
// These tests skip while the scanner library is not built, or while it
// answers 2 to scan actions (its scan road not there yet).
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "FilmSelection.h"
#include "FrameSetting.h"
#include "ModelCapabilities.h"
#include "Preferences.h"
#include "ScannerDiscovery.h"
#include "ScannerLibrary.h"
#include "ScannerTestSupport.h"
#include "TestHome.h"

namespace {

void SetUnlessGiven(const char* name, const char* value) {
  char given[64];
  if (GetEnvironmentVariableA(name, given, sizeof given) == 0) SetEnvironmentVariableA(name, value);
}

// The film type of the simulator's film.
FilmTypeCode SimulatedFilmType() {
  char film[32] = "";
  GetEnvironmentVariableA("QS_SIMULATED_FILM", film, sizeof film);
  const std::string kind(film);
  if (kind == "positive") return kFilmColourPositive;
  if (kind == "mono") return kFilmMonoNegative;
  return kFilmColourNegative;
}

// What one callback of a scan saw.
struct Delivery {
  int32_t state;
  int16_t current;
  int16_t total;
  uint8_t lastBlock;
  int32_t firstLine;
  int32_t pixelsPerLine;
  int32_t lineCount;
  uint8_t bytesPerSample;
  uint8_t channels;
};

// The library calls back from its own threads; the scans hand no user
// value, so the callback finds the test's record here.
struct Deliveries {
  std::mutex lock;
  std::vector<Delivery> blocks;
  int callbacks = 0;
};
Deliveries* g_deliveries = nullptr;

int32_t TVX_CDECL Collect(int32_t, void* record, intptr_t) {
  const auto& status = *static_cast<const TVXStatusRecord*>(record);
  std::lock_guard<std::mutex> hold(g_deliveries->lock);
  ++g_deliveries->callbacks;
  if (status.hasData && status.reserved16 == 0 && status.state != TVX_STATE_FOCUS)
    g_deliveries->blocks.push_back(Delivery{status.state, status.currentCount, status.totalCount,
                                            status.lastBlock, status.firstLine, status.pixelsPerLine,
                                            status.lineCount, status.bytesPerSample, status.channels});
  return 0;
}

class ScannerEndToEnd : public testing::Test {
protected:
  void SetUp() override {
    const std::string library = TestProgramFolder() + "TVXLib6813.dll";
    if (GetFileAttributesA(library.c_str()) == INVALID_FILE_ATTRIBUTES)
      GTEST_SKIP() << "TVXLib6813.dll is not built: these tests need the scanner library's scan road";
    SetEnvironmentVariableA("QS_SIMULATED_SCANNER", "1");
    SetUnlessGiven("QS_SIMULATED_HOLDER", "strip");
    ResetScannerGlobals();
    ClearScannerLibraryBusy();
    // Plain scans: no exposure analysis, autofocus, restoration, extra
    // samples or colour matching, each of which needs more of the library.
    CPreferences& prefs = GetPreferences();
    prefs.Word(kPrefNegativeExposureManual) = 1;
    for (int word : {kPrefAutoExposureSlides, kPrefAutofocusAtScan, kPrefDefectRemoval, kPrefFadedColour,
                     kPrefGrainReduction, kPrefShadowHighlight, kPrefSampleCount, kPrefColourMatching,
                     kPrefSmallPrescan})
      prefs.Word(word) = 0;
    SetCurrentFilmSelection(kFormat35mm, 1, SimulatedFilmType());
    // A scanner that does not answer ends the test rather than asking again.
    sink.defaultAnswer = IDCANCEL;
    // Another test program may hold the library for a while.
    for (int attempt = 0; attempt < 60; ++attempt) {
      if (ChooseAndCreateScanner() == 1) break;
      if (!IsScannerLibraryBusy()) break;
      DeleteScannersAndUnloadLibrary();
      ClearScannerLibraryBusy();
      Sleep(1000);
    }
    scanner = GetCurrentScanner();
    ASSERT_NE(scanner, nullptr) << (sink.boxes.empty() ? "" : sink.boxes.back().text);
    SetUpModelCapabilities();
    ASSERT_TRUE(scanner->CheckReady());
  }

  void TearDown() override {
    DeleteScannersAndUnloadLibrary();
    ResetScannerGlobals();
    g_deliveries = nullptr;
  }

  // A scan the library does not run yet answers 2; anything else failing
  // is a failure.
  bool ScanRoadMissing() const {
    return !sink.boxes.empty() && sink.boxes.back().text.rfind("Error = 2\n", 0) == 0;
  }

  CFrameSetting Frame(int32_t number) {
    return CFrameSetting(GetCurrentFilmFormat(), GetCurrentGlassOption(), GetCurrentFilmType(), number);
  }

  TestHome home;
  RecordingMessageSink sink;
  CScanner* scanner = nullptr;
  Deliveries deliveries;
};

TEST_F(ScannerEndToEnd, OpensTheSimulatedScanner) {
  EXPECT_EQ(scanner->GetScannerType(), 13u);
  EXPECT_FALSE(scanner->GetScannerName().IsEmpty());
  EXPECT_EQ(scanner->GetRevisionText().GetLength(), 4);
  EXPECT_NE(scanner->GetScanFunctions() & 2, 0);  // autofocus
  EXPECT_EQ(GetCurrentScannerType(), 13u);
  EXPECT_TRUE(sink.boxes.empty());
}

TEST_F(ScannerEndToEnd, ReportsTheHolderAndItsFrames) {
  const int32_t holder = scanner->GetHolderStatus();
  EXPECT_GE(holder, 1);
  EXPECT_LE(holder, 5);
  EXPECT_GT(scanner->GetHolderFrameCount(), 0);
  EXPECT_EQ(scanner->WaitWhileBusy(TRUE), 0);
}

TEST_F(ScannerEndToEnd, IndexScanDeliversEveryFrameWithOneBasedCounts) {
  const int32_t frames = scanner->GetHolderFrameCount();
  g_deliveries = &deliveries;
  CFrameSetting frame = Frame(0);
  const BOOL scanned = scanner->IndexScan(frame, Collect, FALSE);
  if (!scanned && ScanRoadMissing()) GTEST_SKIP() << "the scanner library answers 2 to index scans";
  ASSERT_TRUE(scanned) << (sink.boxes.empty() ? "" : sink.boxes.back().text);
  std::vector<int16_t> completed;
  for (const Delivery& block : deliveries.blocks) {
    EXPECT_EQ(block.total, frames);
    EXPECT_GE(block.current, 1);
    EXPECT_LE(block.current, frames);
    EXPECT_EQ(block.pixelsPerLine, 666);
    if (block.lastBlock) completed.push_back(block.current);
  }
  std::vector<int16_t> expected;
  for (int16_t n = 1; n <= frames; ++n) expected.push_back(n);
  EXPECT_EQ(completed, expected);
}

TEST_F(ScannerEndToEnd, PrescanDeliversThePrescanArea) {
  g_deliveries = &deliveries;
  CFrameSetting frame = Frame(1);
  const BOOL scanned = scanner->Prescan(frame, ScanFocusRequest{}, Collect);
  if (!scanned && ScanRoadMissing()) GTEST_SKIP() << "the scanner library answers 2 to prescans";
  ASSERT_TRUE(scanned) << (sink.boxes.empty() ? "" : sink.boxes.back().text);
  int32_t lines = 0;
  for (const Delivery& block : deliveries.blocks) {
    EXPECT_EQ(block.pixelsPerLine, 666);
    EXPECT_EQ(block.bytesPerSample, 1);
    lines += block.lineCount;
  }
  EXPECT_EQ(lines, 990);
  ASSERT_FALSE(deliveries.blocks.empty());
  EXPECT_EQ(deliveries.blocks.back().lastBlock, 1);
}

TEST_F(ScannerEndToEnd, FinalScanRowsAreSizedAsTheBlockAsked) {
  g_deliveries = &deliveries;
  struct Case {
    int32_t colourDepth;
    uint8_t bytesPerSample;
  };
  for (const Case& c : {Case{0, 1}, Case{2, 2}}) {
    SCOPED_TRACE(c.colourDepth);
    deliveries.blocks.clear();
    GetPreferences().Word(kPrefColourDepth) = c.colourDepth;
    // The whole frame at 1350 dpi: a quarter of the full resolution.
    CFrameSetting frame = Frame(1);
    GeometryRequest& g = frame.m_area.Geometry();
    g.inputResolution = 1350;
    g.pixelWidth = 1332;
    g.pixelHeight = 1980;
    const BOOL scanned = scanner->FinalScan(frame, ScanFocusRequest{}, Collect);
    if (!scanned && ScanRoadMissing()) GTEST_SKIP() << "the scanner library answers 2 to final scans";
    ASSERT_TRUE(scanned) << (sink.boxes.empty() ? "" : sink.boxes.back().text);
    int32_t lines = 0;
    for (const Delivery& block : deliveries.blocks) {
      EXPECT_EQ(block.pixelsPerLine, 1332);
      EXPECT_EQ(block.bytesPerSample, c.bytesPerSample);
      lines += block.lineCount;
    }
    EXPECT_EQ(lines, 1980);
  }
}

// Last: the simulated scanner keeps its holder out for the rest of the
// process.
TEST_F(ScannerEndToEnd, EjectsTheHolder) {
  EXPECT_EQ(scanner->EjectHolder(), TVX_SUCCESS);
  EXPECT_TRUE(sink.boxes.empty());
  EXPECT_EQ(scanner->GetHolderStatus(), 0);
}

}  // namespace
