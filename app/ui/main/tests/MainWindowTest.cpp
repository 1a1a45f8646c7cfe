// The main window hosted in this process on a data folder of the test's, with
// recording pages and index window in place of the real ones.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "CWinThread.h"
#include "MainWindowTestSupport.h"
#include "ModelCapabilities.h"
#include "Preferences.h"
#include "ProgressDlg.h"
#include "QS_Varo88_2_res.h"
#include "QSDlog.h"
#include "TestHome.h"
#include "TestResources.h"

namespace {

// What the recording windows saw.
struct Record {
  // Atomic counters: the window's thread raises them while the test's script polls them from its
  // own thread. Slot 0 counts kCmdSelectAll, slot 1 kCmdRebuildFrameList.
  std::atomic<int> indexCommands[2] = {};  // 32795, 32777
  std::atomic<int> pageCommands[kTabCount] = {};
  std::atomic<int> readoutsCleared[kTabCount] = {};
  std::atomic<int> checkOuts{0};
  std::atomic<int> pageThreadCheckOuts{0};
  std::atomic<bool> closeThreadJoined{false};
};
// The factories are plain functions with no room for a context argument, so the recording windows
// find the current test's record here. It is set from SetUp to TearDown, and a recording window
// must not be called outside that span.
Record* g_record = nullptr;

class CRecordingIndexWindow : public CPlainIndexWindow {
public:
  // Returns true for every id, counted or not, so the index window claims any command that is
  // offered to it.
  bool HandleCommand(UINT id) override {
    if (id == kCmdSelectAll) ++g_record->indexCommands[0];
    if (id == kCmdRebuildFrameList) ++g_record->indexCommands[1];
    return true;
  }
};

class CRecordingPage : public CPlainPage {
public:
  // Empty pages: the pages' own templates lay out only in their own classes.
  explicit CRecordingPage(int tab) : CPlainPage(0), m_tab(tab) {}
  // Takes Select All alone and returns false for the rest. The count is kept by tab, which lets a
  // test tell which page was asked.
  bool HandleCommand(UINT id) override {
    if (id != kCmdSelectAll) return false;
    ++g_record->pageCommands[m_tab];
    return true;
  }
  // One total for all pages: the count alone does not tell which page was checked out.
  void OnCheckOut() override { ++g_record->checkOuts; }
  void ClearColorReadout() override { ++g_record->readoutsCleared[m_tab]; }

  // The correction page's threads end when the page closes; one of them
  // checks a correction out on its way, which sends "CheckOut" to the main
  // window and waits for it.
  bool PrepareClose() override {
    // The other pages agree to close at once. The correction page starts its thread here, so the
    // check-out is sent while the close is already under way.
    if (m_tab != kTabCorrection) return true;
    HWND main = GetMainWindow()->m_hWnd;
    std::unique_ptr<CWinThread> thread = AfxBeginThread(
        [](LPVOID param) -> UINT {
          // The pause lets the closing thread reach Join first. SendMessageA to another thread's
          // window returns only when that thread serves the message, so the two would block each
          // other if Join did not serve sent messages.
          Sleep(50);
          ::SendMessageA(static_cast<HWND>(param), WM_COMMAND, kCmdCheckOut, 0);
          // Counted after the send has returned, so a 1 shows that the main window answered and
          // not merely that the thread ran.
          ++g_record->pageThreadCheckOuts;
          return 0;
        },
        main, THREAD_PRIORITY_NORMAL, 0, 0);
    // A wait that runs out after 10 s gives something other than WAIT_OBJECT_0, and the flag stays
    // false.
    g_record->closeThreadJoined = thread->Join(10000) == WAIT_OBJECT_0;
    return true;
  }

private:
  int m_tab;
};

std::unique_ptr<CMainWindowPage> MakeRecordingPage(int tab) { return std::make_unique<CRecordingPage>(tab); }
std::unique_ptr<CIndexWindow> MakeRecordingIndexWindow() { return std::make_unique<CRecordingIndexWindow>(); }

class MainWindow : public testing::Test {
protected:
  void SetUp() override {
    g_record = &m_record;
    // Defaults come first, because setting up the model's capabilities writes the model's own
    // film-type choices into the preferences; the other order would overwrite them.
    GetPreferences().SetDefaults();
    SetUpModelCapabilities(13, GetPreferences());
    // The holder's frame counts are known: a tab switch does not reset for a
    // new film (which would report the recording gallery's missing frame).
    GetPreferences().Word(kPrefFrameCountsPending) = 0;
    // The factories have to be in place before a test's dialog makes its pages, so they are set
    // here and not in the tests.
    for (int tab = 0; tab < kTabCount; ++tab) SetMainWindowPageFactory(tab, &MakeRecordingPage);
    SetIndexWindowFactory(&MakeRecordingIndexWindow);
  }
  void TearDown() override {
    // The factories are global and outlive the fixture. Left in place, they would hand later tests
    // in this process pages that count through a null g_record.
    for (int tab = 0; tab < kTabCount; ++tab) SetMainWindowPageFactory(tab, nullptr);
    SetIndexWindowFactory(nullptr);
    g_record = nullptr;
  }

  // Gives null when no window with the caption and tab control turns up in 30 s, so callers assert
  // on it. It does not wait for the start-up to end, as WaitForMainWindowIdle does.
  static HWND WaitForMain() {
    return FindMainWindow();
  }
  // Works only while the main window exists, so scripts call it before the window is closed.
  static HWND Page(int tab) { return GetMainWindow()->Page(tab)->Window()->m_hWnd; }
  static HWND IndexWindow() { return GetMainWindow()->IndexWindow()->Window()->m_hWnd; }
  // The cast holds only for the main window's IDC_TABS control; any other handle would be read as
  // the wrong class.
  static bool TabEnabled(HWND tabs, int tab) {
    return static_cast<CPageTabCtrl*>(CWnd::FromHandle(tabs))->IsTabEnabled(tab) != FALSE;
  }
  static void ClickTab(HWND tabs, int tab) {
    RECT item;
    // The rectangle is in the tab control's client coordinates, and its middle is clicked: a tab
    // from 100 to 180 is hit at x = 140. A disabled tab has a rectangle too, so a click on it can
    // be tried.
    SendMessageA(tabs, TCM_GETITEMRECT, WPARAM(tab), reinterpret_cast<LPARAM>(&item));
    ui::ClickAt(tabs, (item.left + item.right) / 2, (item.top + item.bottom) / 2);
  }
  // Ctrl+A from the keyboard, to the foreground window.
  static void PressCtrlA(HWND window) {
    // SendInput types into whatever window is in the foreground, so the keys must wait until this
    // one is there, for at most 2 s.
    SetForegroundWindow(window);
    ui::WaitFor([&] { return GetForegroundWindow() == window; }, 2000);
    INPUT keys[4] = {};
    // Ctrl down, A down, A up, Ctrl up: entries 2 and 3 are the releases. Without the last one
    // Ctrl would stay held for whatever input follows.
    const WORD codes[4] = {VK_CONTROL, 'A', 'A', VK_CONTROL};
    for (int i = 0; i < 4; ++i) {
      keys[i].type = INPUT_KEYBOARD;
      keys[i].ki.wVk = codes[i];
      keys[i].ki.dwFlags = i >= 2 ? KEYEVENTF_KEYUP : 0;
    }
    SendInput(4, keys, sizeof(INPUT));
  }

  TestHome m_home;
  // GoogleTest builds a new fixture for each test, so the counts start at zero. The record
  // outlives the test's dialog and can still be read after DoModal.
  Record m_record;
};

TEST_F(MainWindow, OpensCentredWithFiveTabsAndIgnoresEnterAndEscape) {
  CQSDlog dialog;
  // The script runs beside DoModal, which keeps this thread busy with the window's messages.
  // DoModal returns once the script has had the window closed.
  Driver driver([&] {
    HWND main = WaitForMain();
    ASSERT_NE(nullptr, main);
    // A failed ASSERT leaves just the lambda. The destructor then still posts WM_CLOSE, without
    // which DoModal would go on for ever.
    const CloseAtEnd closer{main};
    RECT rect, work;
    GetWindowRect(main, &rect);
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_EQ(780, rect.right - rect.left);
    EXPECT_EQ(570, rect.bottom - rect.top);
    // One pixel of slack for halving odd sizes: in a work area 1041 high the centre is 520, while
    // a window 570 high may sit at 235 or 236, with its centre at 520 or 521.
    EXPECT_NEAR((work.left + work.right) / 2, (rect.left + rect.right) / 2, 1);
    EXPECT_NEAR((work.top + work.bottom) / 2, (rect.top + rect.bottom) / 2, 1);

    // In an ordinary dialog these keys act as OK and Cancel and end it. They go to the control
    // with the focus, as real typing does.
    for (UINT key : {UINT(VK_RETURN), UINT(VK_ESCAPE)}) ui::PressKey(ui::FocusOf(main), key);
    // The expected outcome is that nothing happens, which cannot be polled for; the pause gives a
    // wrong close time to show.
    Sleep(400);
    EXPECT_TRUE(IsWindowVisible(main)) << "Enter and Escape do nothing";

    HWND tabs = GetDlgItem(main, IDC_TABS);
    ASSERT_EQ(5, SendMessageA(tabs, TCM_GETITEMCOUNT, 0, 0));
    const char* texts[] = {"Prescan", "Exposure control", "Digital VEX4", "Clarivet", "Image correction"};
    for (int tab = 0; tab < 5; ++tab) {
      char text[64] = "";
      TCITEMA item = {};
      item.mask = TCIF_TEXT;
      item.pszText = text;
      item.cchTextMax = sizeof text;
      SendMessageA(tabs, TCM_GETITEMA, WPARAM(tab), reinterpret_cast<LPARAM>(&item));
      EXPECT_STREQ(texts[tab], text);
    }
    // All three restoration features off: tab 2 disabled; a click leaves it.
    ASSERT_TRUE(ui::WaitFor([&] { return !TabEnabled(tabs, kTabRestoration); }, 3000));
    ClickTab(tabs, kTabRestoration);
    Sleep(300);
    // Index 0 is the tab selected at the start, so the click on the disabled tab changed nothing.
    EXPECT_EQ(0, SendMessageA(tabs, TCM_GETCURSEL, 0, 0));
    // One feature and the enhancement on: every tab can be chosen.
    ui::Click(GetDlgItem(main, IDC_GRAIN_REDUCTION));
    ui::Click(GetDlgItem(main, IDC_AUTO_ENHANCE));
    ASSERT_TRUE(ui::WaitFor([&] { return TabEnabled(tabs, kTabRestoration) && TabEnabled(tabs, kTabEnhancement); }, 3000));
    for (int tab = 0; tab < kTabCount; ++tab) {
      ClickTab(tabs, tab);
      ASSERT_TRUE(ui::WaitFor([&] { return IsWindowVisible(Page(tab)) != FALSE; }, 3000)) << tab;
      for (int other = 0; other < kTabCount; ++other)
        if (other != tab) {
          EXPECT_FALSE(IsWindowVisible(Page(other))) << tab << " " << other;
        }
      const std::string name = "main_window_tab" + std::to_string(tab);
      ScreenshotWithLayoutCheck(main, name.c_str(), {IDC_CORNER});
    }
  });
  dialog.DoModal();
}

TEST_F(MainWindow, CtrlAReachesTheIndexWindowOnlyWhileItIsVisible) {
  CQSDlog dialog;
  Driver driver([&] {
    HWND main = WaitForMain();
    ASSERT_NE(nullptr, main);
    const CloseAtEnd closer{main};
    // The index window's visibility decides who gets Ctrl+A, so the first press has to wait for
    // it.
    ASSERT_TRUE(ui::WaitFor([&] { return IsWindowVisible(IndexWindow()) != FALSE; }, 3000));
    PressCtrlA(main);
    EXPECT_TRUE(ui::WaitFor([&] { return g_record->indexCommands[0] == 1; }, 3000));
    EXPECT_EQ(0, g_record->pageCommands[kTabCrop]);
    DWORD_PTR ignored = 0;
    // Unlike the typed keys, this send returns once the command is handled, so the count can be
    // read at once. The 5 s limit keeps a stuck window from hanging the script.
    SendMessageTimeoutA(main, WM_COMMAND, kCmdRebuildFrameList, 0, SMTO_BLOCK, 5000, &ignored);
    EXPECT_EQ(1, g_record->indexCommands[1]);

    ShowWindow(IndexWindow(), SW_HIDE);
    PressCtrlA(main);
    EXPECT_TRUE(ui::WaitFor([&] { return g_record->pageCommands[kTabCrop] == 1; }, 3000))
        << "the visible crop page takes it";
    // Still 1 from the first press: the second went to the page instead of to both.
    EXPECT_EQ(1, g_record->indexCommands[0]);
  });
  dialog.DoModal();
}

TEST_F(MainWindow, ClearingTheReadoutsReachesTheVisiblePageAlone) {
  CRunsOnItsThread<CQSDlog> dialog;
  Driver driver([&] {
    HWND main = WaitForMain();
    ASSERT_NE(nullptr, main);
    const CloseAtEnd closer{main};
    HWND tabs = GetDlgItem(main, IDC_TABS);
    // The enhancement tab can be chosen once its option is on.
    ui::Click(GetDlgItem(main, IDC_AUTO_ENHANCE));
    ASSERT_TRUE(ui::WaitFor([&] { return TabEnabled(tabs, kTabEnhancement); }, 3000));
    for (int tab : {kTabCrop, kTabEnhancement, kTabCorrection}) {
      ClickTab(tabs, tab);
      ASSERT_TRUE(ui::WaitFor([&] { return IsWindowVisible(Page(tab)) != FALSE; }, 3000)) << tab;
      int before[kTabCount];
      // Switching tabs may itself clear readouts, so the change is compared and not the total: a
      // visible page that stood at 2 must reach 3, while the others keep their counts.
      for (int t = 0; t < kTabCount; ++t) before[t] = g_record->readoutsCleared[t];
      // Run on the window's own thread, since the call reaches into pages that belong to it.
      ASSERT_TRUE(RunOnWindowThread(main, [&] { dialog.ClearColorReadouts(); }, 5000));
      for (int t = 0; t < kTabCount; ++t)
        EXPECT_EQ(before[t] + (t == tab ? 1 : 0), g_record->readoutsCleared[t]) << "visible " << tab << ", page " << t;
    }
  });
  dialog.DoModal();
}

TEST_F(MainWindow, BatchLockDisablesThePagesAndCloseAfterScanningEndsTheProgram) {
  GetPreferences().Word(kPrefCloseAfterScanning) = 1;
  CQSDlog dialog;
  // Filled in while the window lives and checked after DoModal, when there are no windows left to
  // ask.
  bool allDisabled = false, allEnabled = false;
  Driver driver([&] {
    HWND main = WaitForMain();
    ASSERT_NE(nullptr, main);
    DWORD_PTR ignored = 0;
    SendMessageTimeoutA(main, WM_COMMAND, kCmdUiDisable, 0, SMTO_BLOCK, 5000, &ignored);
    allDisabled = !IsWindowEnabled(main) && !IsWindowEnabled(IndexWindow());
    for (int tab = 0; tab < kTabCount; ++tab) allDisabled = allDisabled && !IsWindowEnabled(Page(tab));
    SendMessageTimeoutA(main, WM_COMMAND, kCmdUiEnable, 0, SMTO_BLOCK, 5000, &ignored);
    allEnabled = IsWindowEnabled(main) && IsWindowEnabled(IndexWindow());
    for (int tab = 0; tab < kTabCount; ++tab) allEnabled = allEnabled && IsWindowEnabled(Page(tab));
    // There is no CloseAtEnd here, because the window should go by itself. The posted close is a
    // fallback that lets DoModal return, so a failure does not hang the suite.
    if (!ui::WaitForWindowGone(main, 5000)) PostMessageA(main, WM_CLOSE, 0, 0);
  });
  const DWORD start = GetTickCount();
  dialog.DoModal();
  EXPECT_TRUE(allDisabled);
  EXPECT_TRUE(allEnabled);
  // The fallback close comes after a 5 s wait, so a window that needed it has already used up the
  // limit and cannot pass.
  EXPECT_LT(GetTickCount() - start, 5000u) << "the program closes after the batch by itself";
}

// A data folder the registry names but that is not there yet is made when
// the window starts, and the program keeps its files in it (not beside the
// program, where the suite's other programs would not find them).
TEST_F(MainWindow, AMissingDataFolderIsMadeAndHoldsThePreferences) {
  const std::string data = m_home.Path("fresh");
  m_home.HomePath().Set(data);
  // Checks the starting point: with the folder already there, the test would prove nothing.
  ASSERT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(data.c_str()));
  {
    // The inner scope destroys the dialog before the files are looked for, so whatever it writes
    // on its way out is included.
    CQSDlog dialog;
    Driver driver([&] {
      HWND main = WaitForMain();
      ASSERT_NE(nullptr, main);
      // The script ends right here, so the window is closed as soon as it has been found.
      const CloseAtEnd closer{main};
    });
    dialog.DoModal();
  }
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(data.c_str()));
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((data + "\\prefs\\standard\\preference.dat").c_str()))
      << "the preferences are saved in the data folder";
}

// The help files are not installed with the suite: the help button's box
// says which file it looked for.
TEST_F(MainWindow, HelpWithoutItsFileNamesTheFileLookedFor) {
  CQSDlog dialog;
  std::string told;
  Driver driver([&] {
    HWND main = WaitForMain();
    ASSERT_NE(nullptr, main);
    const CloseAtEnd closer{main};
    ASSERT_TRUE(ui::WaitFor([&] { return IsWindowEnabled(GetDlgItem(main, IDC_HELP_BUTTON)) != FALSE; }, 3000));
    ui::Click(GetDlgItem(main, IDC_HELP_BUTTON));
    ui::MessageBoxQuery query;
    HWND box = ui::WaitForMessageBox(query, 5000);
    ASSERT_NE(nullptr, box);
    told = ui::MessageBoxText(box);
    ui::AnswerMessageBox(box, IDOK);
    // The box must be gone before the closer posts WM_CLOSE, or the close would reach the main
    // window inside the box's message loop.
    ui::WaitForWindowGone(box);
  });
  dialog.DoModal();
  // Searches for the path instead of comparing the whole text, which leaves the rest of the
  // wording free.
  EXPECT_NE(std::string::npos, told.find(m_home.Path("Help\\index.html"))) << told;
}

TEST_F(MainWindow, RefusedSuspensionIsToldOnce) {
  class COpenProgress : public CProgressDlg {
  public:
    COpenProgress() : CProgressDlg(IDD_TEST_PROGRESS, nullptr) {}
  };
  CQSDlog dialog;
  LRESULT refusal = 0;
  std::string told;
  // toldAgain starts as true and the others as false, so a script that stops early fails the
  // checks instead of passing them.
  bool toldAgain = true, indexDisabledMeanwhile = false, indexEnabledAfter = false;
  Driver driver([&] {
    HWND main = WaitForMain();
    ASSERT_NE(nullptr, main);
    const CloseAtEnd closer{main};
    DWORD_PTR result = 0;
    SendMessageTimeoutA(main, WM_POWERBROADCAST, PBT_APMQUERYSUSPEND, 0, SMTO_BLOCK, 5000, &result);
    // Asked first without a progress dialog, so that the later refusal can be put down to the
    // dialog.
    EXPECT_NE(DWORD_PTR(BROADCAST_QUERY_DENY), result) << "allowed while no progress dialog is open";
    {
      // The object is never shown: its existence is enough for the main window to refuse. The
      // scope removes it before the message box part.
      COpenProgress open;
      SendMessageTimeoutA(main, WM_POWERBROADCAST, PBT_APMQUERYSUSPEND, 0, SMTO_BLOCK, 5000, &result);
      refusal = LRESULT(result);
    }
    ui::MessageBoxQuery query;
    query.caption = "QS_Varo88_2";
    for (int round = 0; round < 2; ++round) {
      // Posted, not sent: the handler shows a modal box, and a send would not return until someone
      // had answered it.
      PostMessageA(main, WM_POWERBROADCAST, PBT_APMQUERYSUSPENDFAILED, 0);
      HWND box = ui::WaitForMessageBox(query, round == 0 ? 5000 : 1000);
      if (round == 0) {
        ASSERT_NE(nullptr, box);
        told = ui::MessageBoxText(box);
        indexDisabledMeanwhile = !IsWindowEnabled(IndexWindow());
        ui::AnswerMessageBox(box, IDOK);
        ui::WaitForWindowGone(box);
        indexEnabledAfter = ui::WaitFor([&] { return IsWindowEnabled(IndexWindow()) != FALSE; }, 2000);
      } else {
        toldAgain = box != nullptr;
        // An unexpected second box is answered too, since it would otherwise keep the window from
        // closing.
        if (box) ui::AnswerMessageBox(box, IDOK);
      }
    }
  });
  dialog.DoModal();
  EXPECT_EQ(LRESULT(BROADCAST_QUERY_DENY), refusal);
  EXPECT_EQ("Scanning...Computer stand-by and sleep functions will not activate.", told);
  EXPECT_FALSE(toldAgain);
  EXPECT_TRUE(indexDisabledMeanwhile) << "the index window cannot be used while the box is up";
  EXPECT_TRUE(indexEnabledAfter);
}

TEST_F(MainWindow, WindowRectangleIsSavedOnCloseAndRestoredAtTheNextStart) {
  // Left, top, right, bottom: a window of 700 by 520 at (60, 40) has its far edges at 760 and 560.
  const RECT moved = {60, 40, 60 + 700, 40 + 520};
  {
    CQSDlog dialog;
    Driver driver([&] {
      HWND main = WaitForMain();
      ASSERT_NE(nullptr, main);
      const CloseAtEnd closer{main};
      // Moving another thread's window this way returns after the move, so the rectangle is in
      // place before the closer posts WM_CLOSE.
      SetWindowPos(main, nullptr, moved.left, moved.top, 700, 520, SWP_NOZORDER);
    });
    dialog.DoModal();
  }
  const CPreferences& p = GetPreferences();
  // The rectangle takes four words in a row and holds edges, not a size: 60, 40, 760, 560. A
  // separate word marks it as valid.
  const int first = WindowRectWord(kWindowMain);
  EXPECT_EQ(1, p.Word(WindowRectValidWord(kWindowMain)));
  EXPECT_EQ(moved.left, p.Word(first));
  EXPECT_EQ(moved.top, p.Word(first + 1));
  EXPECT_EQ(moved.right, p.Word(first + 2));
  EXPECT_EQ(moved.bottom, p.Word(first + 3));
  RECT reopened = {};
  {
    // A second dialog on the same preferences, with no reset in between, stands for the next start
    // of the program.
    CQSDlog dialog;
    Driver driver([&] {
      HWND main = WaitForMain();
      ASSERT_NE(nullptr, main);
      const CloseAtEnd closer{main};
      GetWindowRect(main, &reopened);
    });
    dialog.DoModal();
  }
  EXPECT_EQ(moved.left, reopened.left);
  EXPECT_EQ(moved.top, reopened.top);
  EXPECT_EQ(700, reopened.right - reopened.left);
  EXPECT_EQ(520, reopened.bottom - reopened.top);
}

// The correction page stops its threads when the main window closes; one
// of them sends "CheckOut" to the main window meanwhile. The close serves
// it instead of waiting for ever.
TEST_F(MainWindow, CloseServesCheckOutFromAPageThreadItWaitsFor) {
  CQSDlog dialog;
  Driver driver([&] {
    HWND main = WaitForMain();
    ASSERT_NE(nullptr, main);
    // Posted so that the script can end at once; the window's thread then runs the close, and with
    // it the page's PrepareClose.
    PostMessageA(main, WM_CLOSE, 0, 0);
  });
  const DWORD start = GetTickCount();
  dialog.DoModal();
  // The page's Join gives up after 10 s, so a close that did not serve the message would take at
  // least that long.
  EXPECT_LT(GetTickCount() - start, 10000u);
  EXPECT_TRUE(m_record.closeThreadJoined);
  EXPECT_EQ(1, m_record.pageThreadCheckOuts);
  EXPECT_EQ(1, m_record.checkOuts) << "CheckOut reached the correction page";
}

}  // namespace
