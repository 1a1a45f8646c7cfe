// The splash and information window, the first start's copy behind the
// splash, and the scanner choice.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "FirstStart.h"
#include "MainWindowTestSupport.h"
#include "MessagePump.h"
#include "PathUtilities.h"
#include "QS_Varo88_2_res.h"
#include "ReplaceFile.h"
#include "SelectScannerDlg.h"
#include "SplashDlg.h"
#include "TestHome.h"

namespace {

HWND WaitForSplash() {
  ui::WindowQuery query;
  query.controlId = IDC_SPLASH_MESSAGE;
  return ui::WaitForTopWindow(query, 5000);
}

TEST(Splash, StartUpFormStaysForItsMinimumTimeWhilePainting) {
  DWORD shown = 0, destroyed = 0;
  {
    CSplashDlg splash(1500, "Setting up");
    ASSERT_TRUE(splash.Create());
    splash.ShowWindow(SW_SHOW);
    splash.UpdateWindow();
    shown = splash.GetShownTick();
    ASSERT_NE(0u, shown);
    ScreenshotWithLayoutCheck(splash.m_hWnd, "splash");
    // The picture's place: the client area is the picture.
    RECT client;
    splash.GetClientRect(&client);
    EXPECT_GT(client.right, 400);
    EXPECT_GT(client.bottom, 200);
    // A window the splash's thread must answer while it waits.
    HWND splashWindow = splash.m_hWnd;
    LRESULT answered = 0;
    Driver driver([&] {
      Sleep(300);
      DWORD_PTR result = 0;
      answered = SendMessageTimeoutA(splashWindow, WM_NULL, 0, 0, SMTO_BLOCK, 500, &result);
    });
  }  // the destructor waits out the time, serving messages
  destroyed = GetTickCount();
  EXPECT_GE(destroyed - shown, 1500u - 20u);
  EXPECT_LT(destroyed - shown, 3000u);
}

TEST(Splash, WaitAnswersSentMessagesAndAClickEndsIt) {
  CSplashDlg* splash = new CSplashDlg(20000, "Setting up");
  ASSERT_TRUE(splash->Create());
  splash->ShowWindow(SW_SHOW);
  HWND window = splash->m_hWnd;
  LRESULT answered = 0;
  Driver driver([&] {
    Sleep(200);
    DWORD_PTR result = 0;
    answered = SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_BLOCK, 1000, &result);
    ui::ClickAt(window, 20, 20);
  });
  const DWORD start = GetTickCount();
  delete splash;
  EXPECT_LT(GetTickCount() - start, 5000u) << "a click ends the minimum time at once";
  EXPECT_NE(0, answered) << "the wait serves sent messages";
}

// A file copy that does not return, as on a network drive that stalled:
// the first copy of a start waits until the test releases it, then copies
// as the programs do (which, told to stop meanwhile, copies nothing).
struct StalledCopy {
  static bool Copy(const char* source, const char* target, const std::atomic<bool>* stop) {
    if (calls++ == 0) {
      stalledTarget = target;
      WaitForSingleObject(release, 60000);
      const bool copied = tvx::CopyFileWhole(source, target, stop);
      SetEvent(returned);
      return copied;
    }
    return tvx::CopyFileWhole(source, target, stop);
  }
  static std::atomic<int> calls;
  static std::string stalledTarget;
  static HANDLE release, returned;
};
std::atomic<int> StalledCopy::calls{0};
std::string StalledCopy::stalledTarget;
HANDLE StalledCopy::release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
HANDLE StalledCopy::returned = CreateEventA(nullptr, TRUE, FALSE, nullptr);

bool IsEntry(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A first start whose copy stalls holds neither the start nor its splash:
// the splash answers throughout, the start goes on at its bound (here 1 s
// in place of a minute), nothing of the stalled copy is under a final name,
// and the next start copies every installed file whole.
TEST(Splash, AStalledFirstStartCopyHoldsNeitherTheStartNorTheSplash) {
  const std::string program(GetProgramFolder());
  for (const InstalledFile* f = kScanningFiles; f != kScanningFiles + kScanningFileCount; ++f)
    if (!IsEntry(program + f->folder + "\\" + f->name))
      GTEST_SKIP() << "the test's folder lacks " << f->folder << "\\" << f->name;
  TestHome home;
  const std::string data = home.Path("new data folder");
  home.HomePath().Set(data);

  CSplashDlg splash(0, "Setting up");
  ASSERT_TRUE(splash.Create());
  splash.ShowWindow(SW_SHOW);
  splash.UpdateWindow();
  const HWND window = splash.m_hWnd;
  // Asks the splash every 50 ms, as the system does to tell a hung window;
  // a start that still waits after 30 s is let go, so that the fault fails
  // the test instead of hanging it.
  std::atomic<bool> starting{true};
  std::atomic<DWORD> slowest{0};
  std::atomic<int> unanswered{0};
  HANDLE watched = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::thread watcher([&] {
    const DWORD begin = GetTickCount();
    while (starting) {
      if (GetTickCount() - begin > 30000) SetEvent(StalledCopy::release);
      const DWORD sent = GetTickCount();
      DWORD_PTR result = 0;
      if (!SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_BLOCK, 5000, &result)) ++unanswered;
      slowest = std::max<DWORD>(slowest, GetTickCount() - sent);
      Sleep(50);
    }
    SetEvent(watched);
  });
  const DWORD begin = GetTickCount();
  PrepareDataFolderAtStart(false, nullptr, 1000, &StalledCopy::Copy);
  const DWORD took = GetTickCount() - begin;
  starting = false;
  AfxWaitServingSentMessages(watched, 10000);
  watcher.join();
  CloseHandle(watched);

  std::printf("the start went on after %lu ms; the splash's slowest answer took %lu ms\n", took,
              static_cast<unsigned long>(slowest));
  EXPECT_LT(took, 10000u) << "the start waits for the copy 1 s, and 2 s for it to stop";
  // Held, the splash leaves every ask unanswered for the 5 s each may take;
  // how fast it answers when served depends on the machine's load.
  EXPECT_EQ(unanswered, 0);
  ASSERT_EQ(StalledCopy::calls, 1);
  EXPECT_FALSE(IsEntry(StalledCopy::stalledTarget)) << "a copy that did not end is under its final name";
  SetEvent(StalledCopy::release);
  ASSERT_EQ(WaitForSingleObject(StalledCopy::returned, 10000), WAIT_OBJECT_0);
  EXPECT_FALSE(IsEntry(StalledCopy::stalledTarget));
  EXPECT_FALSE(IsEntry(StalledCopy::stalledTarget + tvx::kCopyingSuffix));
  CStringArray missing, folders;
  EXPECT_GT(ListMissingInstalledFiles(kScanningFiles, kScanningFileCount, missing, folders), 0);

  PrepareDataFolderAtStart(false);
  for (const InstalledFile* f = kScanningFiles; f != kScanningFiles + kScanningFileCount; ++f) {
    const std::string name = std::string(f->folder) + "\\" + f->name;
    EXPECT_EQ(ReadFileBytes(data + "\\" + name), ReadFileBytes(program + name)) << name;
    EXPECT_FALSE(IsEntry(data + "\\" + name + tvx::kCopyingSuffix)) << name;
  }
}

// The information window: a click closes it at once; Enter or Escape keep
// it up, painting, until its time is over, and nothing waits after it has
// closed.
TEST(Splash, InformationWindowClosesAtOnceOnAClick) {
  CSplashDlg about(nullptr, 25000, nullptr);
  Driver driver([&] {
    HWND window = WaitForSplash();
    ASSERT_NE(nullptr, window);
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(window, IDOK))) << "OK is hidden while there is a minimum time";
    ui::ClickAt(window, 30, 30);
  });
  const DWORD start = GetTickCount();
  EXPECT_EQ(IDOK, about.DoModal());
  EXPECT_LT(GetTickCount() - start, 5000u);
  EXPECT_EQ(1, about.WasClosedByClick());
}

TEST(Splash, InformationWindowStaysUpUntilItsTimeAfterEnterAndEscape) {
  for (UINT key : {UINT(VK_RETURN), UINT(VK_ESCAPE)}) {
    CSplashDlg* about = new CSplashDlg(nullptr, 1500, nullptr);
    bool stayedUp = false, painted = false;
    Driver driver([&] {
      HWND window = WaitForSplash();
      ASSERT_NE(nullptr, window);
      ui::PressKey(window, key);
      Sleep(400);
      stayedUp = IsWindowVisible(window) != FALSE;
      DWORD_PTR result = 0;
      RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE);
      painted = SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_BLOCK, 1000, &result) != 0;
    });
    EXPECT_EQ(IDOK, about->DoModal());
    const DWORD closed = GetTickCount();
    const DWORD shown = about->GetShownTick();
    delete about;
    // Well below the window's minimum time, which a second wait would take
    // again, and far above what a busy machine takes to free the object.
    EXPECT_LT(GetTickCount() - closed, 1000u) << "nothing waits after the window has gone";
    EXPECT_GE(closed - shown, 1500u - 20u);
    EXPECT_TRUE(stayedUp) << key;
    EXPECT_TRUE(painted) << key;
  }
}

TEST(SelectScanner, ListsTheNamesSelectsTheFirstAndReturnsTheChosenPosition) {
  struct Case {
    int pick;      // -1: Escape
    int result;
    int chosen;
  };
  for (const Case& c : {Case{2, IDOK, 2}, Case{-1, IDCANCEL, 0}}) {
    CSelectScannerDlg dialog;
    for (const char* name : {"QS-Varo 88 (1)", "QS-Varo 88 (2)", "QS-Varo 88 (3)"}) dialog.m_names.Add(name);
    Driver driver([&] {
      ui::WindowQuery query;
      query.caption = "Select scanner";
      HWND window = ui::WaitForTopWindow(query);
      ASSERT_NE(nullptr, window);
      HWND list = GetDlgItem(window, IDC_SCANNER_LIST);
      EXPECT_EQ(3, SendMessageA(list, LB_GETCOUNT, 0, 0));
      EXPECT_EQ(0, SendMessageA(list, LB_GETCURSEL, 0, 0));
      char text[64] = "";
      SendMessageA(list, LB_GETTEXT, 2, reinterpret_cast<LPARAM>(text));
      EXPECT_STREQ("QS-Varo 88 (3)", text);
      if (c.pick < 0) {
        ui::PressKey(ui::FocusOf(window), VK_ESCAPE);
      } else {
        ui::ChooseListItem(list, c.pick);
        ui::Click(GetDlgItem(window, IDC_SCANNER_OK));
      }
    });
    EXPECT_EQ(c.result, dialog.DoModal());
    EXPECT_EQ(c.chosen, dialog.m_chosen);
  }
}

}  // namespace
