// The marks the main window's scans leave on the frames, what the user
// sees of them on the prescan button, and the reset for a new film, against
// the simulated scanner's six-frame strip of colour negatives, with the
// main window's own index window.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <vector>

#include "FilmFrame.h"
#include "FilmHolderTable.h"
#include "FilmSelection.h"
#include "FrameCache.h"
#include "IndexPage.h"
#include "IndexTestWorld.h"
#include "MainPages.h"
#include "MainWindowResource.h"
#include "Preferences.h"
#include "ProgressDlg.h"
#include "QSDlog.h"
#include "ScanProgressDlgs.h"
#include "UiTestSupport.h"

// Named: the window tests compile in batches.
namespace scan_marks_test {

constexpr UINT kMsgRunOnMain = WM_APP + 79;
constexpr DWORD kScanTimeoutMs = 120000;
constexpr int kFrames = 6;
constexpr int32_t kPrescanUpToDate = 4042;
constexpr int32_t kPrescanNeeded = 2446;

// The main window with a way for the driver to run a procedure on its
// thread.
class CTestMainWindow : public CQSDlog {
public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == kMsgRunOnMain) {
      (*reinterpret_cast<std::function<void()>*>(lParam))();
      return 0;
    }
    return CQSDlog::WindowProc(message, wParam, lParam);
  }
};

struct CloseAtEnd {
  HWND main;
  ~CloseAtEnd() { PostMessageA(main, WM_CLOSE, 0, 0); }
};

// The index scan is cancelled at the first callback that brings a block of
// this frame (-1 never).
std::atomic<int> g_cancelIndexAtFrame{-1};
std::atomic<int> g_prescanCallbacks{0};

void ObserveScan(CProgressDlg& dialog, const TVXStatusRecord& record) {
  if (dynamic_cast<CPrescanProgressDlg*>(&dialog)) ++g_prescanCallbacks;
  if (!dynamic_cast<CIndexScanProgressDlg*>(&dialog)) return;
  if (record.hasData && record.currentCount - 1 == g_cancelIndexAtFrame) dialog.m_cancelled = 1;
}

std::unique_ptr<CMainWindowPage> MakeEmptyPage(int) { return std::make_unique<CPlainPage>(0); }

class ScanMarks : public testing::Test {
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
    SetScanCallbackObserver(&ObserveScan);
  }
  void TearDown() override {
    if (IsSkipped()) return;
    SetScanCallbackObserver(nullptr);
    for (int tab = 0; tab < kTabCount; ++tab) SetMainWindowPageFactory(tab, nullptr);
  }

  // The main window once its start-up is over: shown, and no progress
  // dialog runs.
  static HWND WaitForMain() {
    ui::WindowQuery query;
    query.caption = "QS_Varo88_2";
    query.controlId = IDC_TABS;
    HWND main = ui::WaitForTopWindow(query);
    if (main && !ui::WaitFor([&] { return IsWindowVisible(main) && !CProgressDlg::AnyOpen(); }, kScanTimeoutMs))
      ADD_FAILURE() << "the main window's start-up did not end";
    return main;
  }

  // Runs the procedure on the main window's thread and waits for it.
  static bool OnMain(HWND main, std::function<void()> procedure, DWORD timeoutMs = kScanTimeoutMs) {
    std::atomic<bool> done{false};
    std::function<void()> call = [&] {
      procedure();
      done = true;
    };
    PostMessageA(main, kMsgRunOnMain, 0, reinterpret_cast<LPARAM>(&call));
    const bool ended = ui::WaitFor([&] { return done.load(); }, timeoutMs);
    if (!ended) ADD_FAILURE() << "the procedure did not end";
    return ended;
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
TEST_F(ScanMarks, PrescanButtonLookAndHintFollowTheStateAndTheTab) {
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

// A prescan with point autofocus runs its dialog either way (the scanner
// focuses), but scans the preview and counts as up to date only when
// "Prescan after point AF" is on.
TEST_F(ScanMarks, PointFocusPrescanIsUpToDateOnlyWithPrescanAfterPointFocus) {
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
TEST_F(ScanMarks, CancelledIndexScanMarksTheFramesItDidNotFinish) {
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
    g_cancelIndexAtFrame = -1;
    bool scanned = false;
    OnMain(main, [&] { scanned = dialog.RunIndexScan(); });
    EXPECT_TRUE(scanned);
    for (int i = 0; i < kFrames; ++i) EXPECT_EQ(1, Mark(i)) << i;
  });
  dialog.DoModal();
}

// A film exchanged since the last look at the holder: the index scan first
// drops every cached thumbnail and prescan of the old film, so a scan
// cancelled at its first frame leaves none of the old film's behind.
TEST_F(ScanMarks, IndexScanOfANewFilmFirstDropsTheOldFilmsPictures) {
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

}  // namespace scan_marks_test
