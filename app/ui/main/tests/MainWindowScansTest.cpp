// The main window's scans against the simulated scanner's six-frame strip
// of colour negatives, with the main window's own index window: the marks
// they leave on the frames, what the user sees of them on the prescan
// button, the commands they send the main window, the reset for a new film,
// and the prescan dialog's focus graph.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "FilmFrame.h"
#include "FilmHolderTable.h"
#include "FilmSelection.h"
#include "FrameCache.h"
#include "IndexPage.h"
#include "IndexTestWorld.h"
#include "MainPages.h"
#include "MainWindowTestSupport.h"
#include "Preferences.h"
#include "ProgressDlg.h"
#include "QS_Varo88_2_res.h"
#include "QSDlog.h"
#include "ScanProgressDlgs.h"

// Named: the window tests compile in batches.
namespace main_window_scans_test {

constexpr DWORD kScanTimeoutMs = 120000;
constexpr int kFrames = 6;
constexpr int32_t kPrescanUpToDate = 4042;
constexpr int32_t kPrescanNeeded = 2446;

// The main window with a way for the driver to run a procedure on its
// thread, noting the internal commands it gets.
class CTestMainWindow : public CRunsOnItsThread<CQSDlog> {
public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_COMMAND && HIWORD(wParam) == 0) {
      std::lock_guard<std::mutex> hold(m_commandLock);
      m_commands.push_back(LOWORD(wParam));
    }
    return CRunsOnItsThread<CQSDlog>::WindowProc(message, wParam, lParam);
  }
  // How often the command came since the commands were last forgotten.
  int CommandCount(UINT command) {
    std::lock_guard<std::mutex> hold(m_commandLock);
    return int(std::count(m_commands.begin(), m_commands.end(), command));
  }
  void ForgetCommands() {
    std::lock_guard<std::mutex> hold(m_commandLock);
    m_commands.clear();
  }

private:
  std::mutex m_commandLock;
  std::vector<UINT> m_commands;
};


// The index scan is cancelled at the first callback that brings a block of
// this frame (-1 never).
std::atomic<int> g_cancelIndexAtFrame{-1};
std::atomic<int> g_prescanCallbacks{0};
// The next prescan callback waits (on the library's thread) until the test
// lets it go on; the dialog meanwhile serves its window.
std::atomic<bool> g_pausePrescan{false};
HANDLE g_paused = nullptr;
HANDLE g_resume = nullptr;

void ObserveScan(CProgressDlg& dialog, const TVXStatusRecord& record) {
  if (dynamic_cast<CPrescanProgressDlg*>(&dialog)) {
    ++g_prescanCallbacks;
    if (g_pausePrescan.exchange(false)) {
      SetEvent(g_paused);
      WaitForSingleObject(g_resume, 120000);
    }
  }
  if (!dynamic_cast<CIndexScanProgressDlg*>(&dialog)) return;
  if (record.hasData && record.currentCount - 1 == g_cancelIndexAtFrame) dialog.m_cancelled = 1;
}

std::unique_ptr<CMainWindowPage> MakeEmptyPage(int) { return std::make_unique<CPlainPage>(0); }

class MainWindowScans : public testing::Test {
protected:
  void SetUp() override {
    if (!world.Ready()) GTEST_SKIP() << world.NotReadyReason();
    CPreferences& prefs = GetPreferences();
    prefs.Word(kPrefNegativeExposureManual) = 1;
    for (int word : {kPrefAutoExposureSlides, kPrefAutofocusAtScan, kPrefDefectRemoval, kPrefFadedColour,
                     kPrefGrainReduction, kPrefShadowHighlight, kPrefSampleCount, kPrefColourMatching,
                     kPrefSmallPrescan, kPrefIndexScanAtLoad, kPrefAutoEnhance})
      prefs.Word(word) = 0;
    DeletePrescanCacheFiles(kFormat35mm, -1);
    DeleteIndexCacheFiles(kFormat35mm, -1);
    for (int tab = 0; tab < kTabCount; ++tab) SetMainWindowPageFactory(tab, &MakeEmptyPage);
    SetIndexWindowFactory(nullptr);
    g_cancelIndexAtFrame = -1;
    g_prescanCallbacks = 0;
    g_pausePrescan = false;
    g_paused = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    g_resume = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    SetScanCallbackObserver(&ObserveScan);
  }
  void TearDown() override {
    if (IsSkipped()) return;
    SetScanCallbackObserver(nullptr);
    CloseHandle(g_paused);
    CloseHandle(g_resume);
    for (int tab = 0; tab < kTabCount; ++tab) SetMainWindowPageFactory(tab, nullptr);
  }

  // The main window once its start-up is over: shown, and no progress
  // dialog runs.
  static HWND WaitForMain() {
    return WaitForMainWindowIdle(kScanTimeoutMs);
  }

  // Runs the procedure on the main window's thread and waits for it.
  static bool OnMain(HWND main, std::function<void()> procedure, DWORD timeoutMs = kScanTimeoutMs) {
    return RunOnWindowThread(main, std::move(procedure), timeoutMs);
  }

  static int32_t Mark(int index) {
    FilmHolderLock lock;
    const CFilmFrame* frame = GetFilmFrame(kFormat35mm, index);
    return frame ? frame->GetConditionMark() : -1;
  }

  IndexTestWorld world{kFrames};
};

// The prescan button asks for a prescan in its second look and its hint
// on the pages that show the prescan (crop, enhancement, correction); the
// exposure and restoration pages make their own sample scans, so there it
// keeps its plain look and hint. Up to date it is plain everywhere.
TEST_F(MainWindowScans, PrescanButtonLookAndHintFollowTheStateAndTheTab) {
  struct Case {
    int tab;
    bool needed;
    UINT hint;
    bool secondLook;
  };
  const Case cases[] = {{kTabCrop, true, IDS_HINT_PRESCAN_NEEDED, true},
                        {kTabExposure, true, IDS_HINT_PRESCAN, false},
                        {kTabRestoration, true, IDS_HINT_PRESCAN, false},
                        {kTabEnhancement, true, IDS_HINT_PRESCAN_NEEDED, true},
                        {kTabCorrection, true, IDS_HINT_PRESCAN_NEEDED, true},
                        {kTabCrop, false, IDS_HINT_PRESCAN, false},
                        {kTabExposure, false, IDS_HINT_PRESCAN, false}};
  CTestMainWindow dialog;
  Driver driver([&] {
    HWND main = WaitForMain();
    ASSERT_NE(nullptr, main);
    const CloseAtEnd closer{main};
    HWND button = GetDlgItem(main, IDC_FLOW_PRESCAN);
    // The timer would set the state from the frames again.
    OnMain(main, [&] {
      dialog.StopTimers();
      dialog.SetPrescanCurrent();
    });
    ui::Picture plain;
    Sleep(100);
    ASSERT_TRUE(ui::CaptureWindow(button, &plain));
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "tab " << c.tab << (c.needed ? " needed" : " up to date"));
      CString hint;
      int32_t state = 0;
      OnMain(main, [&] {
        dialog.SelectTab(c.tab);
        if (c.needed) dialog.SetPrescanNeeded();
        else dialog.SetPrescanCurrent();
        state = dialog.GetPrescanButtonState();
        hint = dialog.Hints()->HintFor(button);
      });
      EXPECT_EQ(c.needed ? kPrescanNeeded : kPrescanUpToDate, state);
      EXPECT_EQ(LoadedText(c.hint), hint.c_str());
      Sleep(100);  // the button repaints
      ui::Picture look;
      ASSERT_TRUE(ui::CaptureWindow(button, &look));
      EXPECT_EQ(c.secondLook, look.pixels != plain.pixels);
    }
    OnMain(main, [&] { dialog.StartTimers(); });
  });
  dialog.DoModal();
}

// The user's own tab switch, with the frame still waiting for its prescan:
// the exposure tab shows the plain look and hint (it makes its own sample
// scans) and the crop tab the prescan's call again, though the state itself
// did not change.
TEST_F(MainWindowScans, ATabSwitchShowsThePrescanLookOfTheNewTab) {
  CTestMainWindow dialog;
  Driver driver([&] {
    HWND main = WaitForMain();
    ASSERT_NE(nullptr, main);
    const CloseAtEnd closer{main};
    HWND button = GetDlgItem(main, IDC_FLOW_PRESCAN);
    HWND tabs = GetDlgItem(main, IDC_TABS);
    // The strip indexed and its first frame prescanned, then marked as not
    // up to date (as a failed prescan leaves it): every tab wants a prescan.
    bool scanned = false;
    OnMain(main, [&] {
      scanned = dialog.RunIndexScan();
      dialog.SelectFrameInIndex(0);
      scanned = scanned && dialog.PrescanFrame(0, 0, 0, -1, -1) == 1;
      dialog.SetPrescanCurrent();
    });
    ASSERT_TRUE(scanned);
    ui::Picture plain;
    Sleep(100);
    ASSERT_TRUE(ui::CaptureWindow(button, &plain));
    OnMain(main, [&] { dialog.MarkFramePrescanned(0, 0); });
    ASSERT_TRUE(ui::WaitFor([&] {
      int32_t state = 0;
      OnMain(main, [&] { state = dialog.GetPrescanButtonState(); });
      return state == kPrescanNeeded;
    }, 5000));
    const struct {
      int tab;
      UINT hint;
      bool secondLook;
      const char* shot;
    } steps[] = {{kTabExposure, IDS_HINT_PRESCAN, false, "main_window_prescan_look_exposure_tab"},
                 {kTabCrop, IDS_HINT_PRESCAN_NEEDED, true, "main_window_prescan_look_crop_tab"}};
    for (const auto& step : steps) {
      SCOPED_TRACE(testing::Message() << "tab " << step.tab);
      RECT item{};
      SendMessageA(tabs, TCM_GETITEMRECT, WPARAM(step.tab), reinterpret_cast<LPARAM>(&item));
      ui::ClickAt(tabs, (item.left + item.right) / 2, (item.top + item.bottom) / 2);
      ASSERT_TRUE(ui::WaitFor([&] { return SendMessageA(tabs, TCM_GETCURSEL, 0, 0) == step.tab; }, 3000));
      Sleep(600);  // a few timer ticks: they must not undo what the switch showed
      CString hint;
      int32_t state = 0;
      OnMain(main, [&] {
        state = dialog.GetPrescanButtonState();
        hint = dialog.Hints()->HintFor(button);
      });
      EXPECT_EQ(kPrescanNeeded, state) << "the frame still waits for its prescan";
      EXPECT_EQ(LoadedText(step.hint), hint.c_str());
      ui::Picture look;
      ASSERT_TRUE(ui::CaptureWindow(button, &look));
      EXPECT_EQ(step.secondLook, look.pixels != plain.pixels);
      ScreenshotWithLayoutCheck(main, step.shot, {IDC_CORNER});
    }
  });
  dialog.DoModal();
}

// A prescan with point autofocus runs its dialog either way (the scanner
// focuses), but scans the preview and counts as up to date only when
// "Prescan after point AF" is on.
TEST_F(MainWindowScans, PointFocusPrescanIsUpToDateOnlyWithPrescanAfterPointFocus) {
  struct Case {
    int32_t prescanAfterPointFocus;
    int result;
    int32_t mark, state;
  };
  const Case cases[] = {{0, 0, 0, kPrescanNeeded}, {1, 1, 1, kPrescanUpToDate}};
  CTestMainWindow dialog;
  Driver driver([&] {
    HWND main = WaitForMain();
    ASSERT_NE(nullptr, main);
    const CloseAtEnd closer{main};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.prescanAfterPointFocus);
      GetPreferences().Word(kPrefPrescanAfterPointFocus) = c.prescanAfterPointFocus;
      DeletePrescanCacheFiles(kFormat35mm, -1);
      g_prescanCallbacks = 0;
      dialog.ForgetCommands();
      int result = -1;
      int32_t state = 0;
      OnMain(main, [&] {
        dialog.SelectFrameInIndex(1);
        result = dialog.PrescanWithPointFocus(60, 40);
        state = dialog.GetPrescanButtonState();
      });
      EXPECT_EQ(c.result, result);
      EXPECT_GT(g_prescanCallbacks.load(), 0) << "the dialog ran";
      EXPECT_EQ(c.prescanAfterPointFocus == 1, PrescanCacheExists(kFormat35mm, 1) != 0);
      // The film's colour is checked once the scanner is ready; the page
      // reloads the preview only when there is one.
      EXPECT_EQ(1, dialog.CommandCount(kCmdCheckFilmColor));
      EXPECT_EQ(c.prescanAfterPointFocus == 1, dialog.CommandCount(kCmdReloadPreview) > 0);
      EXPECT_EQ(c.mark, Mark(1));
      EXPECT_EQ(c.state, state);
      EXPECT_FALSE(dialog.IsScanInProgress());
    }
  });
  dialog.DoModal();
}

// An index scan cancelled while a frame is delivered leaves that frame and
// the ones after it marked as needing a prescan (they have no whole
// picture); the frames scanned before it keep theirs as up to date.
TEST_F(MainWindowScans, CancelledIndexScanMarksTheFramesItDidNotFinish) {
  const int cancelAt[] = {0, 2, kFrames - 1};
  CTestMainWindow dialog;
  Driver driver([&] {
    HWND main = WaitForMain();
    ASSERT_NE(nullptr, main);
    const CloseAtEnd closer{main};
    for (const int frame : cancelAt) {
      SCOPED_TRACE(frame);
      DeleteIndexCacheFiles(kFormat35mm, -1);
      g_cancelIndexAtFrame = frame;
      bool scanned = true;
      int32_t state = 0;
      OnMain(main, [&] {
        scanned = dialog.RunIndexScan();
        state = dialog.GetPrescanButtonState();
      });
      EXPECT_FALSE(scanned);
      for (int i = 0; i < kFrames; ++i) {
        EXPECT_EQ(i < frame ? 1 : 0, Mark(i)) << i;
        EXPECT_EQ(i < frame, IndexThumbnailCacheExists(kFormat35mm, i) != 0) << i;
      }
      EXPECT_EQ(kPrescanNeeded, state);
      EXPECT_FALSE(dialog.IsScanInProgress());
    }
    // Not cancelled: every frame is up to date (nothing is left to measure).
    // The index window is reloaded for the scan and the film's colour
    // checked once; afterwards the pages hear of the frame and its preview.
    g_cancelIndexAtFrame = -1;
    dialog.ForgetCommands();
    bool scanned = false;
    OnMain(main, [&] { scanned = dialog.RunIndexScan(); });
    EXPECT_TRUE(scanned);
    for (int i = 0; i < kFrames; ++i) EXPECT_EQ(1, Mark(i)) << i;
    EXPECT_EQ(1, dialog.CommandCount(kCmdReloadIndex));
    EXPECT_EQ(1, dialog.CommandCount(kCmdCheckFilmColor));
    EXPECT_GE(dialog.CommandCount(kCmdFrameChanged), 1);
    EXPECT_GE(dialog.CommandCount(kCmdReloadPreview), 1);
  });
  dialog.DoModal();
}

// With autofocus at scan the index scan focuses each frame, but the final
// scan will focus again: every frame comes out focused and still needing
// a prescan.
TEST_F(MainWindowScans, IndexScanWithAutofocusAtScanLeavesEveryFrameFocusedAndNeedingAPrescan) {
  GetPreferences().Word(kPrefAutofocusAtScan) = 1;
  CTestMainWindow dialog;
  bool scanned = false;
  int32_t state = 0;
  Driver driver([&] {
    HWND main = WaitForMain();
    ASSERT_NE(nullptr, main);
    const CloseAtEnd closer{main};
    OnMain(main, [&] {
      scanned = dialog.RunIndexScan();
      state = dialog.GetPrescanButtonState();
    });
    EXPECT_TRUE(scanned);
    EXPECT_EQ(kPrescanNeeded, state);
    for (int i = 0; i < kFrames; ++i) {
      SCOPED_TRACE(i);
      EXPECT_TRUE(IndexThumbnailCacheExists(kFormat35mm, i));
      EXPECT_EQ(0, Mark(i));
      FilmHolderLock lock;
      EXPECT_EQ(1, GetFilmFrame(kFormat35mm, i)->GetFrameSetting().m_focusDone);
    }
  });
  dialog.DoModal();
}

// A film exchanged since the last look at the holder: the index scan first
// drops every cached thumbnail and prescan of the old film, so a scan
// cancelled at its first frame leaves none of the old film's behind.
TEST_F(MainWindowScans, IndexScanOfANewFilmFirstDropsTheOldFilmsPictures) {
  CTestMainWindow dialog;
  Driver driver([&] {
    HWND main = WaitForMain();
    ASSERT_NE(nullptr, main);
    const CloseAtEnd closer{main};
    bool scanned = false;
    OnMain(main, [&] { scanned = dialog.RunIndexScan(); });
    ASSERT_TRUE(scanned);
    for (int i = 0; i < kFrames; ++i) {
      ASSERT_TRUE(IndexThumbnailCacheExists(kFormat35mm, i)) << i;
      ASSERT_TRUE(PrescanCacheExists(kFormat35mm, i)) << i;
    }
    // The strip that was in the holder had five frames.
    GetPreferences().Word(kPrefStripFrameCount) = kFrames - 1;
    g_cancelIndexAtFrame = 0;
    OnMain(main, [&] { scanned = dialog.RunIndexScan(); });
    EXPECT_FALSE(scanned);
    EXPECT_EQ(kFrames, GetPreferences().Word(kPrefStripFrameCount));
    // Frame 0 is the new film's (the scan stopped there); the others were
    // never reached.
    for (int i = 1; i < kFrames; ++i) {
      EXPECT_FALSE(IndexThumbnailCacheExists(kFormat35mm, i)) << i;
      EXPECT_FALSE(PrescanCacheExists(kFormat35mm, i)) << i;
    }
  });
  dialog.DoModal();
}

TVXStatusRecord FocusRecord(uint8_t percent, const uint32_t* measure) {
  TVXStatusRecord record{};
  record.state = TVX_STATE_FOCUS;
  record.percent = percent;
  record.pixels = const_cast<uint32_t*>(measure);
  return record;
}

int WindowHeight(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  return rect.bottom - rect.top;
}

// The prescan dialog opens without its focus graph; while the scanner
// focuses the window grows to show it, and it stays so until the focus is
// found; a little later the window is small again and the graph cleared
// for the next run.
TEST_F(MainWindowScans, FocusGraphShowsWhileTheScannerFocusesAndGoesAfterwards) {
  CTestMainWindow dialog;
  int result = -1;
  g_pausePrescan = true;
  Driver driver([&] {
    HWND main = WaitForMain();
    ASSERT_NE(nullptr, main);
    const CloseAtEnd closer{main};
    std::thread look([&] {
      struct ResumeAtEnd {
        ~ResumeAtEnd() { SetEvent(g_resume); }
      } resume;
      if (WaitForSingleObject(g_paused, kScanTimeoutMs) != WAIT_OBJECT_0) {
        ADD_FAILURE() << "no prescan callback";
        return;
      }
      CPrescanProgressDlg* prescan = CPrescanProgressDlg::Running();
      ASSERT_NE(nullptr, prescan);
      const HWND window = prescan->m_hWnd;
      EXPECT_FALSE(prescan->IsExpanded());
      const int collapsed = WindowHeight(window);
      const uint32_t measure = 40;
      for (int i = 0; i < 10; ++i) prescan->UpdateFocusGraph(FocusRecord(uint8_t(i * 10), &measure));
      EXPECT_TRUE(ui::WaitFor([&] { return prescan->IsExpanded() && WindowHeight(window) > collapsed; }, 10000));
      Sleep(1500);  // several ticks of its timer while the scanner still focuses
      EXPECT_TRUE(prescan->IsExpanded());
      EXPECT_GT(WindowHeight(window), collapsed);
      TVXStatusRecord found = FocusRecord(95, &measure);
      found.lastBlock = 1;
      prescan->UpdateFocusGraph(found);
      EXPECT_TRUE(ui::WaitFor([&] { return !prescan->IsExpanded() && WindowHeight(window) == collapsed; }, 20000))
          << "height " << WindowHeight(window) << ", collapsed " << collapsed;
      EXPECT_EQ(0, prescan->GetGraphState().count);
    });
    OnMain(main, [&] {
      dialog.SelectFrameInIndex(1);
      result = dialog.PrescanFrame(1, 0, 0, -1, -1);
    });
    look.join();
  });
  dialog.DoModal();
  EXPECT_EQ(1, result);
}

}  // namespace main_window_scans_test
