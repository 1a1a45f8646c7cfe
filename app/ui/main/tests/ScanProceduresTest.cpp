// The main window's scan procedures and their progress dialogs against the
// real scanner library and the simulated scanner (a six-frame strip of
// colour negatives), hosted in this process on a data folder of the test's,
// with recording pages and index window.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "FilmFrame.h"
#include "FilmHolderTable.h"
#include "FilmSelection.h"
#include "FrameCache.h"
#include "ImageData.h"
#include "BatchQueue.h"
#include "MainWindowTestSupport.h"
#include "ModelCapabilities.h"
#include "Preferences.h"
#include "QS_Varo88_2_res.h"
#include "QSDlog.h"
#include "ScanProgressDlgs.h"
#include "ScannerDiscovery.h"
#include "ScannerLibrary.h"
#include "ScannerTestSupport.h"
#include "SimHooks.h"
#include "TestHome.h"

// Named: the window tests compile in batches.
namespace scan_procedures_test {

constexpr DWORD kScanTimeoutMs = 120000;

// What the recording windows and the callbacks saw.
struct Record {
  std::mutex lock;
  std::vector<int32_t> indexProgress;  // the scanned frame index at each 32789
  std::atomic<int> previewRefreshes{0};
  std::set<int> selected;
  // Cancels the running dialog at this callback (1-based; 0 never; -1 the
  // one with the scan's last block), noting which one it was.
  std::atomic<int> cancelAtCallback{0};
  std::atomic<int> cancelledAt{0};
  std::atomic<int> callbacks{0};
  // Cancels the index scan at the 32789 of this frame index (-1 never).
  int cancelAtIndexFrame = -1;
  // The screenshot of the running dialog is taken at this callback (0 never).
  std::atomic<int> pauseAtCallback{0};
  HANDLE paused = nullptr;
  HANDLE resume = nullptr;
  std::atomic<HWND> pausedDialog{nullptr};
};
Record* g_record = nullptr;

// The index window's dialog hears 32789 from the index scan.
class CRecordingIndexDialog : public CPlaceholderDialog {
public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_COMMAND && LOWORD(wParam) == kCmdIndexScanProgress && g_record) {
      CIndexScanProgressDlg* dialog = CIndexScanProgressDlg::Running();
      const int32_t index = dialog ? dialog->GetScannedFrameIndex() : -1;
      {
        std::lock_guard<std::mutex> hold(g_record->lock);
        g_record->indexProgress.push_back(index);
      }
      if (dialog && index == g_record->cancelAtIndexFrame && !dialog->m_cancelled) dialog->OnCancel();
      return 0;
    }
    return CPlaceholderDialog::WindowProc(message, wParam, lParam);
  }
};

class CRecordingIndexWindow : public CIndexWindow {
public:
  bool CreateWindowFor(CWnd* owner) override {
    return m_dialog.CreateOnTemplate(IDD_INDEX_WINDOW, owner, false, "Index");
  }
  CWnd* Window() override { return &m_dialog; }
  int GetThumbnailCount() override { return GetFrameCount(GetCurrentFilmFormat()); }
  bool IsThumbnailSelected(int index) override { return g_record && g_record->selected.count(index) > 0; }
  int SelectFrame(int index) override {
    if (index < 0 || index >= GetThumbnailCount()) index = 0;
    SelectCurrentFrame(GetCurrentFilmFormat(), index);
    return index;
  }

private:
  CRecordingIndexDialog m_dialog;
};

class CRecordingPage : public CPlainPage {
public:
  // Empty pages: the pages' own templates lay out only in their own classes.
  explicit CRecordingPage(int tab) : CPlainPage(0), m_tab(tab) {}
  void RefreshPreview(int) override {
    if (m_tab == kTabCrop && g_record) ++g_record->previewRefreshes;
  }

private:
  int m_tab;
};

std::unique_ptr<CMainWindowPage> MakeRecordingPage(int tab) { return std::make_unique<CRecordingPage>(tab); }
std::unique_ptr<CIndexWindow> MakeRecordingIndexWindow() { return std::make_unique<CRecordingIndexWindow>(); }

void ObserveCallback(CProgressDlg& dialog, const TVXStatusRecord& record) {
  if (!g_record) return;
  const int n = ++g_record->callbacks;
  const int at = g_record->cancelAtCallback;
  // An index scan's frames each end with a last block; its last is the
  // last frame's.
  const bool indexScan = dynamic_cast<CIndexScanProgressDlg*>(&dialog) != nullptr;
  const bool finalBlock = record.lastBlock && (!indexScan || record.currentCount >= record.totalCount);
  if (n == at || (at == -1 && finalBlock)) {
    dialog.m_cancelled = 1;
    g_record->cancelledAt = n;
  }
  if (n == g_record->pauseAtCallback) {
    g_record->pausedDialog = dialog.m_hWnd;
    SetEvent(g_record->paused);
    WaitForSingleObject(g_record->resume, 30000);
  }
}

// The main window with a way for the driver to run a procedure on its
// thread.
using CTestMainWindow = CRunsOnItsThread<CQSDlog>;


class ScanProcedures : public testing::Test {
protected:
  void SetUp() override {
    const std::string library = TestProgramFolder() + "TVXLib6813.dll";
    if (GetFileAttributesA(library.c_str()) == INVALID_FILE_ATTRIBUTES)
      GTEST_SKIP() << "TVXLib6813.dll is not built";
    SetEnvironmentVariableA("QS_SIMULATED_SCANNER", "1");
    SetEnvironmentVariableA("QS_SIMULATED_HOLDER", "strip");
    SetEnvironmentVariableA("QS_SIMULATED_FILM", nullptr);
    // A strip holder with its six frames, whatever an earlier test of this
    // program left in the simulated scanner (an open door, another holder).
    tvx::usbscan::sim::Reset();
    ResetScannerGlobals();
    ClearScannerLibraryBusy();
    CPreferences& prefs = GetPreferences();
    prefs.Word(kPrefNegativeExposureManual) = 1;
    for (int word : {kPrefAutoExposureSlides, kPrefAutofocusAtScan, kPrefDefectRemoval, kPrefFadedColour,
                     kPrefGrainReduction, kPrefShadowHighlight, kPrefSampleCount, kPrefColourMatching,
                     kPrefSmallPrescan, kPrefIndexScanAtLoad})
      prefs.Word(word) = 0;
    prefs.Word(kPrefPrescanAfterManualFocus) = 1;
    SetCurrentFilmSelection(kFormat35mm, 1, kFilmColourNegative);
    m_sink.defaultAnswer = IDCANCEL;
    for (int attempt = 0; attempt < 60; ++attempt) {
      if (ChooseAndCreateScanner() == 1) break;
      if (!IsScannerLibraryBusy()) break;
      DeleteScannersAndUnloadLibrary();
      ClearScannerLibraryBusy();
      Sleep(1000);
    }
    ASSERT_NE(GetCurrentScanner(), nullptr);
    SetUpModelCapabilities();
    // The main window starts with the simulated film's type.
    SetStartFilmType(kFilmColourNegative);
    ASSERT_TRUE(GetCurrentScanner()->CheckReady());
    g_record = &m_record;
    m_record.paused = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    m_record.resume = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    SetScanCallbackObserver(&ObserveCallback);
    for (int tab = 0; tab < kTabCount; ++tab) SetMainWindowPageFactory(tab, &MakeRecordingPage);
    SetIndexWindowFactory(&MakeRecordingIndexWindow);
  }

  void TearDown() override {
    SetScanCallbackObserver(nullptr);
    for (int tab = 0; tab < kTabCount; ++tab) SetMainWindowPageFactory(tab, nullptr);
    SetIndexWindowFactory(nullptr);
    if (g_record) {
      CloseHandle(m_record.paused);
      CloseHandle(m_record.resume);
    }
    g_record = nullptr;
    DeleteScannersAndUnloadLibrary();
    ResetScannerGlobals();
  }

public:
  static HWND WaitForMain() {
    return FindMainWindow();
  }

  // Runs the procedure on the main window's thread and waits for it.
  static bool OnMain(HWND main, std::function<void()> procedure, DWORD timeoutMs = kScanTimeoutMs) {
    return RunOnWindowThread(main, std::move(procedure), timeoutMs);
  }

protected:
  // Takes the screenshot of the dialog that the callback paused in, then
  // lets the scan go on.
  // With focusGraph, a focus run's samples are fed to the prescan dialog
  // and a second picture shows its graph.
  void ScreenshotOfPausedDialog(const char* name, bool focusGraph = false) {
    if (WaitForSingleObject(m_record.paused, 60000) != WAIT_OBJECT_0) {
      ADD_FAILURE() << "no callback paused for " << name;
      return;
    }
    Sleep(300);  // the posted texts reach the controls
    ScreenshotWithLayoutCheck(m_record.pausedDialog, name);
    if (CPrescanProgressDlg* dialog = CPrescanProgressDlg::Running(); focusGraph && dialog) {
      // One pass short of the end of the range, peaking half way.
      for (int i = 0; i < 20; ++i) {
        const uint32_t measure = uint32_t(5 + 5 * (10 - std::abs(10 - i)));
        TVXStatusRecord record{};
        record.state = TVX_STATE_FOCUS;
        record.percent = uint8_t(i * 5);
        record.pixels = const_cast<uint32_t*>(&measure);
        dialog->UpdateFocusGraph(record);
      }
      Sleep(300);
      EXPECT_TRUE(dialog->IsExpanded());
      ScreenshotWithLayoutCheck(m_record.pausedDialog, (std::string(name) + "_focus_graph").c_str());
    }
    SetEvent(m_record.resume);
  }

  static FilmFormatCode Format() { return GetCurrentFilmFormat(); }

  TestHome m_home;
  RecordingMessageSink m_sink;
  Record m_record;
};

TEST_F(ScanProcedures, IndexScanStoresEveryThumbnailAndPrescanAndTellsTheIndexWindow) {
  CTestMainWindow dialog;
  bool scanned = false;
  m_record.pauseAtCallback = 3;
  Driver driver([&] {
    HWND main = WaitForMain();
    ASSERT_NE(nullptr, main);
    const CloseAtEnd closer{main};
    std::thread shot([&] { ScreenshotOfPausedDialog("index_scan_progress"); });
    OnMain(main, [&] { scanned = dialog.RunIndexScan(); });
    shot.join();
    ScreenshotWithLayoutCheck(dialog.IndexWindow()->Window()->m_hWnd, "index_window_after_index_scan");
    ASSERT_TRUE(scanned) << (m_sink.boxes.empty() ? "" : m_sink.boxes.back().text);
    const int frames = GetFrameCount(Format());
    ASSERT_EQ(6, frames);
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 3, 4, 5}), m_record.indexProgress);
    for (int i = 0; i < frames; ++i) {
      EXPECT_TRUE(IndexThumbnailCacheExists(Format(), i)) << i;
      EXPECT_TRUE(PrescanCacheExists(Format(), i)) << i;
      // Nothing left to measure: every frame counts as prescanned.
      EXPECT_EQ(1, GetFilmFrame(Format(), i)->GetConditionMark()) << i;
    }
    EXPECT_EQ(0, GetCurrentFrameIndex());
    EXPECT_EQ(1, dialog.IsUiIdle());
    EXPECT_FALSE(dialog.IsScanInProgress());
  });
  dialog.DoModal();
}

TEST_F(ScanProcedures, CancellingTheIndexScanAtTheThirdFrameRemovesOnlyItsThumbnail) {
  CTestMainWindow dialog;
  bool scanned = true;
  m_record.cancelAtIndexFrame = 2;
  Driver driver([&] {
    HWND main = WaitForMain();
    ASSERT_NE(nullptr, main);
    const CloseAtEnd closer{main};
    OnMain(main, [&] { scanned = dialog.RunIndexScan(); });
    EXPECT_FALSE(scanned) << "the dialog ends with IDCANCEL";
    EXPECT_TRUE(IndexThumbnailCacheExists(Format(), 0));
    EXPECT_TRUE(IndexThumbnailCacheExists(Format(), 1));
    for (int i = 2; i < 6; ++i) EXPECT_FALSE(IndexThumbnailCacheExists(Format(), i)) << i;
    // The index window heard of the removal too.
    ASSERT_GE(m_record.indexProgress.size(), 4u);
    EXPECT_EQ(2, m_record.indexProgress.back());
    EXPECT_FALSE(dialog.IsScanInProgress());
  });
  dialog.DoModal();
}

// An index scan that stops before it has read a frame (the holder taken
// out) has nothing new: every thumbnail and prescan of the scan before
// stays. One that reads frames anew drops the old pictures of the frames it
// did not reach.
TEST_F(ScanProcedures, AnIndexScanDeletesOldPicturesOnlyOnceItHasReadNewOnes) {
  CTestMainWindow dialog;
  Driver driver([&] {
    HWND main = WaitForMain();
    ASSERT_NE(nullptr, main);
    const CloseAtEnd closer{main};
    bool scanned = false;
    OnMain(main, [&] { scanned = dialog.RunIndexScan(); });
    ASSERT_TRUE(scanned);
    ASSERT_EQ(6, GetFrameCount(Format()));
    // The holder taken out: the scan stops before its first frame.
    tvx::usbscan::sim::SetHolder(0, 0xFF, 0);
    OnMain(main, [&] { scanned = dialog.RunIndexScan(); });
    EXPECT_FALSE(scanned);
    tvx::usbscan::sim::SetHolder(0, 2, 6);
    for (int i = 0; i < 6; ++i) {
      EXPECT_TRUE(IndexThumbnailCacheExists(Format(), i)) << i;
      EXPECT_TRUE(PrescanCacheExists(Format(), i)) << i;
    }
    m_record.cancelAtIndexFrame = 2;
    OnMain(main, [&] { scanned = dialog.RunIndexScan(); });
    EXPECT_FALSE(scanned);
    EXPECT_TRUE(IndexThumbnailCacheExists(Format(), 0));
    EXPECT_TRUE(IndexThumbnailCacheExists(Format(), 1));
    for (int i = 3; i < 6; ++i) {
      EXPECT_FALSE(IndexThumbnailCacheExists(Format(), i)) << i;
      EXPECT_FALSE(PrescanCacheExists(Format(), i)) << i;
    }
  });
  dialog.DoModal();
}

TEST_F(ScanProcedures, PrescanFillsThePreviewCacheAndReloadsTheCropPage) {
  CTestMainWindow dialog;
  int result = -1;
  m_record.selected = {1};
  m_record.pauseAtCallback = 2;
  DWORD elapsed = 0;
  Driver driver([&] {
    HWND main = WaitForMain();
    ASSERT_NE(nullptr, main);
    const CloseAtEnd closer{main};
    std::thread shot([&] { ScreenshotOfPausedDialog("prescan_progress", true); });
    const DWORD start = GetTickCount();
    OnMain(main, [&] { result = dialog.PrescanSelectedFrames(1); });
    elapsed = GetTickCount() - start;
    shot.join();
    EXPECT_EQ(1, result) << (m_sink.boxes.empty() ? "" : m_sink.boxes.back().text);
    EXPECT_TRUE(PrescanCacheExists(Format(), 1));
    EXPECT_FALSE(PrescanCacheExists(Format(), 0));
    EXPECT_EQ(1, GetCurrentFrameIndex());
    EXPECT_EQ(1, GetFilmFrame(Format(), 1)->GetConditionMark());
    EXPECT_EQ(4042, dialog.GetPrescanButtonState());
    // The reloads while blocks come are coalesced: at most one per interval
    // and the last (and the procedure's own afterwards).
    const int refreshes = m_record.previewRefreshes;
    EXPECT_GE(refreshes, 2);
    EXPECT_LE(DWORD(refreshes), elapsed / CPrescanProgressDlg::kReloadIntervalMs + 4);
  });
  dialog.DoModal();
}

// Cancelling at the first, a middle and the last callback of each scan:
// the dialog ends with IDCANCEL (the procedure fails) and the frame needs
// a prescan again.
TEST_F(ScanProcedures, CancelAtAnyCallbackEndsTheScanAndLeavesThePrescanNeeded) {
  struct Case {
    const char* scan;
    int callback;  // -1: the one with the scan's last block
  };
  const Case cases[] = {{"prescan", 1}, {"prescan", 3}, {"prescan", -1},
                        {"zoom", 1},    {"zoom", 3},    {"zoom", -1},
                        {"index", 1},   {"index", 5},   {"index", -1}};
  CTestMainWindow dialog;
  m_record.selected = {0};
  Driver driver([&] {
    HWND main = WaitForMain();
    ASSERT_NE(nullptr, main);
    const CloseAtEnd closer{main};
    // The prescan button's state as the procedure leaves it: read on the
    // window's thread before its timer, started again at the procedure's
    // end, recomputes it from the frames' recorded conditions.
    int32_t buttonState = 0;
    auto run = [&](const std::string& scan) {
      int result = -1;
      OnMain(main, [&] {
        SelectCurrentFrame(Format(), 0);
        dialog.MarkFramePrescanned(1, 0);  // so that the cancel has a mark to take back
        if (scan == "prescan") result = dialog.PrescanFrame(0, 0, 0, -1, -1);
        else if (scan == "zoom") result = dialog.RescanZoomView(0, 0, -1, -1);
        else result = dialog.RunIndexScan() ? 1 : 0;
        buttonState = dialog.GetPrescanButtonState();
      });
      return result;
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.scan) + " at callback " + std::to_string(c.callback));
      m_record.callbacks = 0;
      m_record.cancelledAt = 0;
      m_record.cancelAtCallback = c.callback;
      EXPECT_EQ(0, run(c.scan));
      EXPECT_NE(0, m_record.cancelledAt.load());
      EXPECT_EQ(m_record.cancelledAt.load(), m_record.callbacks.load()) << "no callback after the cancel";
      EXPECT_FALSE(dialog.IsScanInProgress());
      EXPECT_EQ(1, dialog.IsUiIdle());
      if (std::string(c.scan) != "index") {
        EXPECT_EQ(0, GetFilmFrame(Format(), 0)->GetConditionMark());
        EXPECT_EQ(2446, buttonState);
      }
    }
  });
  dialog.DoModal();
}

TEST_F(ScanProcedures, CropAreaScanRestoresTheColourDepthOnEveryPath) {
  CTestMainWindow dialog;
  GetPreferences().Word(kPrefColourDepth) = 2;
  m_record.selected = {0};
  int scanned = -1, cancelled = -1, skipped = -1;
  Driver driver([&] {
    HWND main = WaitForMain();
    ASSERT_NE(nullptr, main);
    const CloseAtEnd closer{main};
    OnMain(main, [&] {
      SelectCurrentFrame(Format(), 0);
      scanned = dialog.RescanZoomView(0, 0, -1, -1);
    });
    EXPECT_EQ(2, GetPreferences().Word(kPrefColourDepth));
    EXPECT_TRUE(CropViewCacheExists(Format(), 0));
    EXPECT_EQ(1, GetFilmFrame(Format(), 0)->IsZoomPreview());
    m_record.callbacks = 0;
    m_record.cancelAtCallback = 2;
    OnMain(main, [&] { cancelled = dialog.RescanZoomView(0, 0, -1, -1); });
    EXPECT_EQ(2, GetPreferences().Word(kPrefColourDepth));
    GetPreferences().Word(kPrefPrescanAfterManualFocus) = 0;
    OnMain(main, [&] { skipped = dialog.RescanZoomAfterManualFocus(); });
    EXPECT_EQ(2, GetPreferences().Word(kPrefColourDepth));
  });
  dialog.DoModal();
  ASSERT_EQ(1, scanned) << (m_sink.boxes.empty() ? "" : m_sink.boxes.back().text);
  EXPECT_EQ(0, cancelled);
  EXPECT_EQ(0, skipped);
}

TEST_F(ScanProcedures, ManualFocusPrescanWithoutItsPrescanCheckDoesNotScan) {
  CTestMainWindow dialog;
  GetPreferences().Word(kPrefPrescanAfterManualFocus) = 0;
  int result = -1;
  int32_t buttonState = 0;
  Driver driver([&] {
    HWND main = WaitForMain();
    ASSERT_NE(nullptr, main);
    const CloseAtEnd closer{main};
    OnMain(main, [&] {
      SelectCurrentFrame(Format(), 2);
      result = dialog.PrescanAfterManualFocus();
      // Before the window's timer recomputes it from the selected frames.
      buttonState = dialog.GetPrescanButtonState();
    });
    EXPECT_EQ(0, result);
    EXPECT_EQ(0, m_record.callbacks.load());
    EXPECT_FALSE(PrescanCacheExists(Format(), 2));
    EXPECT_EQ(2446, buttonState);
  });
  dialog.DoModal();
}

TEST_F(ScanProcedures, FinalScanWithoutASelectionDoesNothingAndLeavesPrescansPossible) {
  CTestMainWindow dialog;
  int result = -1, prescan = -1;
  Driver driver([&] {
    HWND main = WaitForMain();
    ASSERT_NE(nullptr, main);
    const CloseAtEnd closer{main};
    OnMain(main, [&] { result = dialog.FinalScanSelectedFrames(); });
    m_record.selected = {0};
    OnMain(main, [&] { prescan = dialog.PrescanSelectedFrames(0); });
  });
  dialog.DoModal();
  EXPECT_EQ(0, result);
  EXPECT_EQ(1, prescan);
}

// The final-scan dialog on its own: a frame turned by a quarter gives the
// same picture turned, with width and height exchanged.
TEST_F(ScanProcedures, FinalScanOfARotatedFrameExchangesWidthAndHeight) {
  CTestMainWindow dialog;
  CImageData upright, turned;
  int uprightResult = -1, turnedResult = -1;
  m_record.pauseAtCallback = 2;
  Driver driver([&] {
    HWND main = WaitForMain();
    ASSERT_NE(nullptr, main);
    const CloseAtEnd closer{main};
    std::thread shot([&] { ScreenshotOfPausedDialog("final_scan_progress"); });
    auto scan = [&](CImageData& image, int32_t rotation, int& result) {
      OnMain(main, [&] {
        CFilmFrame* frame = GetFilmFrame(Format(), 1);
        frame->SetOrientation(rotation, 0, 0);
        CFrameSetting setting = frame->GetFrameSetting();
        // A quarter of the full resolution keeps the scan short.
        GeometryRequest& g = setting.m_area.Geometry();
        g.inputResolution = 1350;
        g.pixelWidth = 1332;
        g.pixelHeight = 1980;
        CBatchEntry entry(setting, CCorrection(), CAutoEnhanceSetting(), GetPreferences(), 0);
        CFinalScanProgressDlg progress(&dialog, entry, image, 0, 0, 0, -1, -1);
        result = progress.RunModal();
      });
    };
    scan(upright, 0, uprightResult);
    shot.join();
    scan(turned, 90, turnedResult);
  });
  dialog.DoModal();
  ASSERT_EQ(IDOK, uprightResult) << (m_sink.boxes.empty() ? "" : m_sink.boxes.back().text);
  ASSERT_EQ(IDOK, turnedResult);
  ASSERT_GT(upright.GetWidth(), 0);
  EXPECT_EQ(upright.GetWidth(), turned.GetHeight());
  EXPECT_EQ(upright.GetHeight(), turned.GetWidth());
  // Some pixels of the upright picture where the turned one has them.
  const int32_t w = upright.GetWidth(), h = upright.GetHeight();
  const int32_t channels = 3;
  int compared = 0, close = 0;
  for (int32_t y = h / 8; y < h; y += h / 4) {
    for (int32_t x = w / 8; x < w; x += w / 4) {
      uint8_t a[3], b[3];
      std::memcpy(a, upright.GetPixelAddress(x, y, 1), channels);
      // A quarter turn clockwise: (x, y) goes to (h - 1 - y, x) or to
      // (y, w - 1 - x) counterclockwise; the picture decides which.
      std::memcpy(b, turned.GetPixelAddress(h - 1 - y, x, 1), channels);
      uint8_t c[3];
      std::memcpy(c, turned.GetPixelAddress(y, w - 1 - x, 1), channels);
      ++compared;
      bool clockwise = true, counter = true;
      for (int k = 0; k < channels; ++k) {
        clockwise = clockwise && std::abs(int(a[k]) - int(b[k])) <= 12;
        counter = counter && std::abs(int(a[k]) - int(c[k])) <= 12;
      }
      if (clockwise || counter) ++close;
    }
  }
  EXPECT_EQ(compared, close);
}

// The index scan against the fake scanner library, which hands the callback
// the status records a test scripts.
class IndexScanCounts : public testing::Test {
protected:
  void SetUp() override {
    ResetScannerGlobals();
    SetCurrentFilmSelection(kFormat35mm, 1, kFilmColourNegative);
    ASSERT_EQ(1, ChooseAndCreateScanner());
    GetCurrentScanner()->SetTiming(FastTiming());
    SetUpModelCapabilities();
    g_record = &m_record;
    for (int tab = 0; tab < kTabCount; ++tab) SetMainWindowPageFactory(tab, &MakeRecordingPage);
    SetIndexWindowFactory(&MakeRecordingIndexWindow);
  }
  void TearDown() override {
    for (int tab = 0; tab < kTabCount; ++tab) SetMainWindowPageFactory(tab, nullptr);
    SetIndexWindowFactory(nullptr);
    g_record = nullptr;
    DeleteScannersAndUnloadLibrary();
    ResetScannerGlobals();
  }

  TestHome m_home;
  RecordingMessageSink m_sink;
  FakeScannerLibrary m_fake;
  Record m_record;
};

// A tab clicked while the scanner reports busy: the switch waits for the
// scanner, and meanwhile the window answers messages and paints.
//
// Told by counting, not by the clock: another thread sends the window a
// message and has it repaint, over and over, and notes the scanner
// library's state-query count before and after each such round. A round
// that began and ended between the same two queries was served inside that
// pause. A wait that served neither (a plain sleep) or served them only
// between pauses completes no round inside a pause, or one at most where a
// round slips into a pump at its end; a window that answers does several in
// each pause, and two in any one of them, however slow a loaded machine
// makes each round.
TEST_F(IndexScanCounts, ATabClickedWhileTheScannerIsBusyKeepsTheWindowAnswering) {
  // Six busy answers: the pauses after the first five are counted (the
  // library's count of scripted answers stops at the last).
  constexpr int kPauses = 5;
  CTestMainWindow dialog;
  int roundsInPause[kPauses + 1] = {};
  int busyAnswers = 0;
  bool switched = false;
  Driver driver([&] {
    HWND main = ScanProcedures::WaitForMain();
    ASSERT_NE(nullptr, main);
    const CloseAtEnd closer{main};
    HWND tabs = GetDlgItem(main, IDC_TABS);
    // The queries so far, as the program's thread leaves them.
    auto queries = [&] { return static_cast<volatile int32_t&>(m_fake.State().state.next); };
    ScanProcedures::OnMain(main, [&] {
      // The window's timer asks the state too: only the switch asks now.
      dialog.StopTimers();
      // Pauses of their normal length, and no limit that ends the wait
      // before the last busy answer.
      ScannerTiming timing = FastTiming();
      timing.pollPauseMs = 400;
      timing.pollLimitMs = 60000;
      GetCurrentScanner()->SetTiming(timing);
      const tvx::fakelib::StateAnswer busy{TVX_BUSY, {}};
      m_fake.ScriptStates({busy, busy, busy, busy, busy, busy});
    }, 30000);
    std::atomic<bool> waiting{true};
    std::thread other([&] {
      while (waiting) {
        const int32_t before = queries();
        DWORD_PTR ignored = 0;
        const bool answered = SendMessageTimeoutA(main, WM_NULL, 0, 0, SMTO_BLOCK, 5000, &ignored) != 0;
        InvalidateRect(main, nullptr, FALSE);
        const bool painted = ui::WaitFor([&] { return GetUpdateRect(main, nullptr, FALSE) == FALSE; }, 5000);
        const int32_t after = queries();
        if (answered && painted && before == after && before >= 1 && before <= kPauses) ++roundsInPause[before];
        Sleep(30);
      }
    });
    RECT item{};
    SendMessageA(tabs, TCM_GETITEMRECT, WPARAM(kTabExposure), reinterpret_cast<LPARAM>(&item));
    ui::ClickAt(tabs, (item.left + item.right) / 2, (item.top + item.bottom) / 2);
    switched = ui::WaitFor([&] {
      return SendMessageA(tabs, TCM_GETCURSEL, 0, 0) == kTabExposure && queries() == kPauses + 1 &&
             IsWindowVisible(GetMainWindow()->Page(kTabExposure)->Window()->m_hWnd);
    }, 30000);
    busyAnswers = queries();
    waiting = false;
    other.join();
  });
  dialog.DoModal();
  EXPECT_TRUE(switched);
  EXPECT_EQ(busyAnswers, kPauses + 1) << "the switch waited for the busy scanner";
  std::string perPause;
  for (int pause = 1; pause <= kPauses; ++pause) perPause += " " + std::to_string(roundsInPause[pause]);
  std::printf("rounds served inside each pause:%s\n", perPause.c_str());
  EXPECT_GE(*std::max_element(roundsInPause + 1, roundsInPause + kPauses + 1), 2)
      << "rounds of a message and a repaint served inside each pause:" << perPause;
}

// The count is the 1-based frame number: 0 and a number past the list name
// no frame, and their blocks are not stored.
TEST_F(IndexScanCounts, BlocksOfFramesOutsideTheListAreNotStored) {
  std::vector<uint8_t> pixels(8 * 4 * 3, 0x80);
  const int16_t counts[] = {0, 7, 3, -2};
  m_fake.State().statusCount = 4;
  for (int i = 0; i < 4; ++i) {
    TVXStatusRecord& status = m_fake.State().status[i];
    status = TVXStatusRecord{};
    status.state = TVX_STATE_SCANNING;
    status.totalCount = 6;
    status.currentCount = counts[i];
    status.lastBlock = 1;
    status.hasData = 1;
    status.pixels = pixels.data();
    status.pixelsPerLine = 8;
    status.lineCount = 4;
    status.bytesPerSample = 1;
    status.channels = 3;
  }
  CTestMainWindow dialog;
  bool scanned = false;
  Driver driver([&] {
    HWND main = ScanProcedures::WaitForMain();
    ASSERT_NE(nullptr, main);
    const CloseAtEnd closer{main};
    ScanProcedures::OnMain(main, [&] { scanned = dialog.RunIndexScan(); }, 30000);
    EXPECT_TRUE(scanned);
    const FilmFormatCode format = GetCurrentFilmFormat();
    ASSERT_EQ(6, GetFrameCount(format));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(i == 2, IndexThumbnailCacheExists(format, i) != 0) << i;
    EXPECT_EQ(std::vector<int32_t>{2}, m_record.indexProgress);
  });
  dialog.DoModal();
  EXPECT_TRUE(m_sink.boxes.empty()) << m_sink.boxes.front().text;
}

TVXStatusRecord FocusRecord(uint8_t percent, const uint32_t* measure) {
  TVXStatusRecord record{};
  record.state = TVX_STATE_FOCUS;
  record.percent = percent;
  record.pixels = const_cast<uint32_t*>(measure);
  return record;
}

TEST(FocusGraph, KeepsTwoHundredSamplesAPassAndStartsTheSecondAtTheEndOfTheRange) {
  CPrescanProgressDlg dialog(nullptr, 0, -1, -1, 0, 0);
  const uint32_t measure = 300;
  for (int i = 0; i < 250; ++i) dialog.UpdateFocusGraph(FocusRecord(uint8_t(i % 100), &measure));
  CFocusGraphDlg::GraphState g = dialog.GetGraphState();
  EXPECT_EQ(200, g.count);
  EXPECT_EQ(0, g.pass);
  EXPECT_EQ(4, g.mode);

  // A fresh run: the sample at 100 % ends the first pass; the second pass
  // starts after it, at index 1.
  CPrescanProgressDlg second(nullptr, 0, -1, -1, 0, 0);
  second.UpdateFocusGraph(FocusRecord(50, &measure));
  second.UpdateFocusGraph(FocusRecord(100, &measure));
  g = second.GetGraphState();
  EXPECT_EQ(1, g.pass);
  EXPECT_EQ(1, g.count);
  const uint32_t best = 700;
  second.UpdateFocusGraph(FocusRecord(40, &best));
  TVXStatusRecord last = FocusRecord(60, &measure);
  last.lastBlock = 1;
  second.UpdateFocusGraph(last);
  g = second.GetGraphState();
  EXPECT_EQ(2, g.mode) << "focus done";
  EXPECT_EQ(1, g.done);
  EXPECT_EQ(700, g.secondPassMax);
  EXPECT_EQ(40, g.secondPassMaxX);
}

TEST(FocusGraph, AMeasureIsReadOnlyWhereTheRecordHasOneAndOnlyUpToTheScale) {
  const uint32_t tooLarge = 1001, largest = 1000;
  struct Case {
    const uint32_t* measure;
    double expected;
  };
  for (const Case& c : {Case{nullptr, 0}, Case{&tooLarge, 0}, Case{&largest, 1000}}) {
    CPrescanProgressDlg dialog(nullptr, 0, -1, -1, 0, 0);
    dialog.UpdateFocusGraph(FocusRecord(10, c.measure));
    const CFocusGraphDlg::GraphState g = dialog.GetGraphState();
    ASSERT_EQ(1, g.count);
    EXPECT_EQ(c.expected, g.y[0]);
  }
}

}  // namespace scan_procedures_test
