// The progress dialog base: the cancel protocol, the status line, the end
// of the dialog, the remaining-time estimate and the remembered position.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "CString.h"
#include "CWinThread.h"
#include "MainWindowTestSupport.h"
#include "ProgressDlg.h"
#include "QS_Varo88_2_res.h"
#include "TestResources.h"

namespace {

std::string Loaded(UINT id) {
  CString text;
  text.LoadString(id);
  return text.c_str();
}

TEST(RemainingTime, TextsOfTheEstimate) {
  struct Case {
    int64_t ms;
    UINT id;
    int32_t value;
  };
  const Case cases[] = {
      {0, IDS_REMAINING_SECONDS, 5},      {3000, IDS_REMAINING_SECONDS, 5},   {5999, IDS_REMAINING_SECONDS, 5},
      {6000, IDS_REMAINING_SECONDS, 10},  {26000, IDS_REMAINING_SECONDS, 30}, {31000, IDS_REMAINING_SECONDS, 40},
      {41000, IDS_REMAINING_SECONDS, 50}, {50999, IDS_REMAINING_SECONDS, 50}, {51000, IDS_REMAINING_MINUTES, 1},
      {60000, IDS_REMAINING_MINUTES, 1},  {61000, IDS_REMAINING_MINUTES, 2},  {120000, IDS_REMAINING_MINUTES, 2},
  };
  for (const Case& c : cases) {
    const RemainingTimeText text = RemainingTimeTextFor(c.ms);
    EXPECT_EQ(c.id, text.stringId) << c.ms;
    EXPECT_EQ(c.value, text.value) << c.ms;
  }
}

// Milliseconds times items overflow 32 bits after about 71 minutes of a
// 1000-item batch; the estimate neither wraps nor turns negative.
TEST(RemainingTime, EstimateDoesNotWrapOnLongBatches) {
  EXPECT_EQ(120000, EstimateRemainingMs(30000, 10, 2));
  // 5,000,000 ms x 900 items left wraps in 32 bits (35 minutes instead of 750).
  EXPECT_EQ(45000000, EstimateRemainingMs(5000000, 1000, 100));
  EXPECT_EQ(INT32_MAX, EstimateRemainingMs(0xFFFFFFF0u, 60000, 1));
  EXPECT_EQ(0, EstimateRemainingMs(50000, 10, 10));
  const RemainingTimeText text = RemainingTimeTextFor(EstimateRemainingMs(5000000, 1000, 100));
  EXPECT_EQ(IDS_REMAINING_MINUTES, text.stringId);
  EXPECT_EQ(750, text.value);
}

// A progress dialog whose worker runs until it sees the cancel flag, saying
// what it does in the status line, and remembers its corner as the scan
// dialogs do. After the cancel its scanner stops only when the test lets it
// (ScannerStops), so the test sees the dialog while the worker still runs
// however slowly either thread is scheduled.
class CFakeProgressDlg : public CProgressDlg {
public:
  explicit CFakeProgressDlg(bool withWorker = true, CWnd* owner = nullptr)
      : CProgressDlg(IDD_TEST_PROGRESS, owner), m_withWorker(withWorker) {}
  ~CFakeProgressDlg() override {
    ScannerStops();
    m_worker.reset();
    CloseHandle(m_scannerStops);
  }

  std::atomic<bool> m_statusAfterCancel{false};
  std::atomic<bool> m_workerStarted{false};
  // Ticks of the dialog's timers that came after the worker had finished.
  std::atomic<int> m_ticksAfterFinish{0};

  void ScannerStops() { SetEvent(m_scannerStops); }

  void StartEstimateAt(DWORD startTick, uint16_t total, uint16_t done) {
    m_startTick = startTick;
    m_itemTotal = total;
    m_itemsDone = done;
  }
  void Estimate() { UpdateEstimate(); }
protected:
  void OnDestroy() {
    SavePosition();
    CProgressDlg::OnDestroy();
  }
  void OnTimer(UINT_PTR id) {
    if (m_finished) ++m_ticksAfterFinish;
    CProgressDlg::OnTimer(id);
  }
  void OnShowWindow(BOOL show, UINT status) {
    CWnd::OnShowWindow(show, status);
    if (!show || m_worker) return;
    RestorePosition();
    if (m_withWorker) m_worker = AfxBeginThread(&Work, this, THREAD_PRIORITY_NORMAL, 0, 0);
  }
  static UINT Work(LPVOID param) {
    auto* dialog = static_cast<CFakeProgressDlg*>(param);
    dialog->m_workerStarted = true;
    dialog->SetStatusText("Scanning 1/3...");
    while (!dialog->m_cancelled) Sleep(10);
    WaitForSingleObject(dialog->m_scannerStops, 30000);
    dialog->SetStatusText("Scanning 2/3...");  // a late status text after the cancel
    dialog->m_statusAfterCancel = true;
    dialog->m_finished = 1;
    return 0;
  }
  DECLARE_MESSAGE_MAP()

private:
  bool m_withWorker;
  HANDLE m_scannerStops = CreateEventA(nullptr, TRUE, FALSE, nullptr);
};

BEGIN_MESSAGE_MAP(CFakeProgressDlg, CProgressDlg)
  ON_WM_TIMER()
  ON_WM_SHOWWINDOW()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

HWND WaitForProgress() {
  ui::WindowQuery query;
  query.caption = "Progress";
  return ui::WaitForTopWindow(query);
}

// The fake dialog shown and its worker started; null (a test failure)
// when no dialog appeared. A dialog that shows later is cancelled by the
// driver's watch; its worker then ends at once.
HWND WaitForWorkingDialog(CFakeProgressDlg& dialog) {
  HWND window = WaitForProgress();
  if (!window) {
    ADD_FAILURE() << "no progress dialog appeared";
    dialog.ScannerStops();
    return nullptr;
  }
  ui::WaitFor([&] { return dialog.m_workerStarted.load(); });
  return window;
}

TEST(ProgressDialog, CancelShowsItsMessageAtOnceAndEndsWithinOneTick) {
  CFakeProgressDlg dialog;
  ASSERT_EQ(1, CProgressDlg::OpenDialogCount());
  const std::string cancelled = Loaded(IDS_CANCELLED);
  std::string statusAtEnd;
  bool shownAtOnce = false, cancelDisabled = false, workerStillRunning = false;
  Driver driver([&] {
    HWND window = WaitForWorkingDialog(dialog);
    if (!window) return;
    ScreenshotWithLayoutCheck(window, "progress");
    HWND cancel = GetDlgItem(window, IDCANCEL);
    HWND status = GetDlgItem(window, IDC_PROGRESS_STATUS);
    ui::Click(cancel);
    // Shown while the worker has not stopped yet: its scanner stops only
    // after these checks.
    shownAtOnce = ui::WaitFor([&] { return ui::WindowText(status) == cancelled; });
    cancelDisabled = ui::WaitFor([&] { return !IsWindowEnabled(cancel); });
    workerStillRunning = !dialog.m_finished.load();
    dialog.ScannerStops();
    ui::WaitFor([&] { return dialog.m_statusAfterCancel.load(); });
    statusAtEnd = ui::WindowText(status);
  });
  EXPECT_EQ(IDCANCEL, dialog.RunModal());
  EXPECT_TRUE(shownAtOnce);
  EXPECT_TRUE(workerStillRunning);
  EXPECT_EQ(cancelled, statusAtEnd) << "a later status text does not replace the cancel message";
  EXPECT_TRUE(cancelDisabled);
  // The first tick after the worker finished ends the dialog (a tick whose
  // check races the worker's last store may count none).
  EXPECT_LE(dialog.m_ticksAfterFinish.load(), 1) << "the dialog ends at the next tick";
}

// The window that owns the dialog goes while the worker runs (the main
// window closed under a scan): the dialog goes with it and its operation is
// cancelled as Cancel cancels it, so the worker stops instead of running on
// with no window, and the caller waiting for it comes back.
TEST(ProgressDialog, OwnerClosedUnderTheWorkerCancelsIt) {
  CWnd owner;
  ASSERT_TRUE(owner.CreateEx(0, nullptr, "Owner", WS_POPUP | WS_CAPTION | WS_VISIBLE, 60, 60, 480, 320, nullptr,
                             nullptr));
  const HWND ownerWindow = owner.m_hWnd;
  CFakeProgressDlg dialog(true, &owner);
  Driver driver([&] {
    if (!WaitForWorkingDialog(dialog)) return;
    PostMessageA(ownerWindow, WM_CLOSE, 0, 0);
    // Unstopped, the worker would run on for good: stopped here after a
    // while, so that a failing test ends.
    if (!ui::WaitFor([&] { return dialog.m_cancelled.load() != 0; }, 10000)) dialog.m_cancelled = 1;
    dialog.ScannerStops();
  });
  EXPECT_NE(IDOK, dialog.RunModal());
  // Read as soon as the run is back, long before the fallback above.
  EXPECT_EQ(1, dialog.m_cancelled.load()) << "the worker is told to stop when its window goes";
  EXPECT_FALSE(IsWindow(ownerWindow));
}

TEST(ProgressDialog, FinishedWorkerEndsWithOk) {
  class CQuickDlg : public CProgressDlg {
  public:
    CQuickDlg() : CProgressDlg(IDD_TEST_PROGRESS, nullptr) {}
  } dialog;
  dialog.m_finished = 1;
  EXPECT_EQ(IDOK, dialog.RunModal());
}

TEST(ProgressDialog, EstimateTextNeverGrows) {
  CFakeProgressDlg dialog(false);
  dialog.m_cancelled = 1;
  std::vector<std::string> shown;
  Driver driver([&] {
    HWND window = WaitForProgress();
    if (!window) {
      ADD_FAILURE() << "no progress dialog appeared";
      dialog.m_finished = 1;  // one that shows later ends at its first tick
      return;
    }
    HWND text = GetDlgItem(window, IDC_PROGRESS_REMAINING);
    const DWORD now = GetTickCount();
    struct Step {
      DWORD startAgo;
      uint16_t done;
    };
    // 10 items: 2 after 30 s (2 minutes left), 8 after 30 s (faster: 10 s),
    // 3 after 60 s (slower: 140 s, stays).
    for (const Step& step : {Step{30000, 2}, Step{30000, 8}, Step{60000, 3}}) {
      dialog.StartEstimateAt(now - step.startAgo, 10, step.done);
      DWORD_PTR ignored = 0;
      // The estimate runs on the dialog's thread, as its timer does.
      SendMessageTimeoutA(window, WM_TIMER, 2, 0, SMTO_BLOCK, 5000, &ignored);
      shown.push_back(ui::WindowText(text));
    }
    dialog.m_finished = 1;
  });
  EXPECT_EQ(IDCANCEL, dialog.RunModal());
  ASSERT_EQ(3u, shown.size());
  EXPECT_EQ("Time remaining : About 2 minute(s).", shown[0]);
  EXPECT_EQ("Time remaining : About 10 seconds.", shown[1]);
  EXPECT_EQ(shown[1], shown[2]);
}

// Progress dialogs are made and destroyed on several threads (a set-up
// dialog on another dialog's worker) while the main window asks whether
// any is open: the list stays whole and ends empty.
TEST(ProgressDialog, OpenListHoldsWhileDialogsComeAndGoOnSeveralThreads) {
  class CPlainProgressDlg : public CProgressDlg {
  public:
    CPlainProgressDlg() : CProgressDlg(IDD_TEST_PROGRESS, nullptr) {}
  };
  ASSERT_EQ(0, CProgressDlg::OpenDialogCount());
  std::atomic<bool> stop{false};
  std::atomic<int> outOfRange{0};
  std::thread watcher([&] {
    while (!stop) {
      const int open = CProgressDlg::OpenDialogCount();
      if (open < 0 || open > 4 * 3) ++outOfRange;
    }
  });
  std::vector<std::thread> makers;
  for (int t = 0; t < 4; ++t) {
    makers.emplace_back([] {
      for (int round = 0; round < 2000; ++round) {
        CPlainProgressDlg first, second;
        CPlainProgressDlg third;
        third.HideOtherOpenDialogs();  // none has a window: nothing to hide
      }
    });
  }
  for (std::thread& maker : makers) maker.join();
  stop = true;
  watcher.join();
  EXPECT_EQ(0, outOfRange.load());
  EXPECT_EQ(0, CProgressDlg::OpenDialogCount());
}

TEST(ProgressDialog, TwoInARowOpenAtTheRememberedCorner) {
  CProgressDlg::ResetSavedPosition();
  auto runMovedTo = [](POINT corner, POINT* openedAt) {
    CFakeProgressDlg dialog(false);
    Driver driver([&] {
      // Finished on every path: a dialog that shows only after the wait
      // gave up ends at its first tick.
      HWND window = WaitForProgress();
      if (window) {
        RECT rect;
        GetWindowRect(window, &rect);
        *openedAt = {rect.left, rect.top};
        if (corner.x >= 0) SetWindowPos(window, nullptr, corner.x, corner.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
      } else {
        ADD_FAILURE() << "no progress dialog appeared";
      }
      dialog.m_finished = 1;
    });
    dialog.RunModal();
  };
  POINT first = {}, second = {}, third = {};
  runMovedTo({40, 50}, &first);
  runMovedTo({-1, -1}, &second);
  EXPECT_EQ(40, second.x);
  EXPECT_EQ(50, second.y);
  CProgressDlg::ResetSavedPosition();
  runMovedTo({-1, -1}, &third);
  EXPECT_EQ(first.x, third.x) << "centred again";
  EXPECT_EQ(first.y, third.y);
  CProgressDlg::ResetSavedPosition();
}

}  // namespace
