/*
 * Runs a test's script on a second thread while the test thread sits in a modal loop, and gives
 * the window tests their shared set-up, waits and screenshots. A Driver starts its script at
 * construction and joins it at destruction; if the test has failed by the script's end, it closes
 * the windows still shown so that the modal loop can return. The other helpers prepare profiles,
 * preferences and page factories, or find the main window and wait until its start-up is over.
 */
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "MainPages.h"
#include "MainWindowResource.h"
#include "ModelCapabilities.h"
#include "Preferences.h"
#include "ProgressDlg.h"
#include "ScannerBase.h"

namespace {

BOOL CALLBACK CloseVisibleWindow(HWND window, LPARAM) {
  // Posted, not sent: the script's thread must not block on a test thread that may be busy.
  if (IsWindowVisible(window)) PostMessageA(window, WM_CLOSE, 0, 0);
  return TRUE;
}

BOOL CALLBACK CountVisibleWindow(HWND window, LPARAM count) {
  // The parameter carries the address of the caller's counter; returning TRUE keeps the
  // enumeration going to the last window.
  if (IsWindowVisible(window)) ++*reinterpret_cast<int*>(count);
  return TRUE;
}

// A script that failed before it could end the modal loop it drives leaves
// the test thread in that loop: what is still shown of the thread's
// windows after a grace period is asked to close, so the test reports its
// failure instead of running into the test program's time limit.
void CloseWhatTheScriptLeft(DWORD testThread) {
  auto visible = [&] {
    int count = 0;
    EnumThreadWindows(testThread, CountVisibleWindow, reinterpret_cast<LPARAM>(&count));
    return count;
  };
  if (ui::WaitFor([&] { return visible() == 0; }, 5000)) return;
  // Closing one window can uncover or open another, so the request is repeated, at most ten times
  // with up to a second's wait each. With the 5 s of grace this ends after about 15 s even if a
  // window refuses to close.
  for (int round = 0; round < 10 && visible() > 0; ++round) {
    EnumThreadWindows(testThread, CloseVisibleWindow, 0);
    ui::WaitFor([&] { return visible() == 0; }, 1000);
  }
}

}  // namespace

// The thread id is taken while the capture is built, which is still on the constructing thread;
// read inside the body it would name the script's own thread.
Driver::Driver(std::function<void()> script)
    : m_thread([script = std::move(script), testThread = GetCurrentThreadId()] {
        script();
        // HasFailure covers the whole test so far, so a failure noted outside the script also
        // triggers the closing.
        if (::testing::Test::HasFailure()) CloseWhatTheScriptLeft(testThread);
      }) {}

Driver::~Driver() {
  // The script may use what it captured by reference until this join returns, so those variables
  // must be declared before the Driver.
  if (m_thread.joinable()) m_thread.join();
}

void PumpMessagesFor(DWORD milliseconds) { ui::ServeMessagesFor(milliseconds); }

std::string ProgramFolder() {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path);
  // The trailing separator is kept, so callers append a name directly. With no separator in the
  // path, npos + 1 wraps to 0 and the folder is empty.
  return folder.substr(0, folder.find_last_of("\\/") + 1);
}

std::string ScreenshotPath(const char* name) { return ui::ScreenshotPath("app_ui", name); }

void ScreenshotWithLayoutCheck(HWND window, const char* name, const std::vector<int>& overlapAllowedIds) {
  bool saved = false;
  for (const std::string& problem : ui::SaveWindowBitmapAndCheckLayout(window, ScreenshotPath(name), &saved, overlapAllowedIds))
    ADD_FAILURE() << name << ": " << problem;
  EXPECT_TRUE(saved) << name;
}

void InstallScannerProfiles(const std::string& homeFolder) {
  const std::string profiles = homeFolder + "\\Profile";
  CreateDirectoryA(profiles.c_str(), nullptr);
  for (const char* name : {"QNTV88_2N.icc", "QNTV88_2P.icc"})
    CopyFileA((ProgramFolder() + "Profile\\" + name).c_str(), (profiles + "\\" + name).c_str(), FALSE);
}

void SetStartFilmType(FilmTypeCode type) {
  // A film type's position in the list is looked up for each slot, so each 35 mm slot gets its own
  // value.
  for (int slot = 0; slot < kFormatSlotCount; ++slot)
    if (CScannerBase::GetSlotFormatCode(slot) == kFormat35mm)
      GetPreferences().Word(kPrefFilmTypePosition + slot) = CScannerBase::FindFilmTypePosition(slot, type);
}

bool RunOnWindowThread(HWND window, std::function<void()> procedure, DWORD timeoutMs) {
  std::atomic<bool> done{false};
  std::function<void()> call = [&] {
    procedure();
    done = true;
  };
  PostMessageA(window, kMsgRunOnWindowThread, 0, reinterpret_cast<LPARAM>(&call));
  const bool ended = ui::WaitFor([&] { return done.load(); }, timeoutMs);
  if (!ended) ADD_FAILURE() << "the procedure did not end";
  return ended;
}

HWND FindMainWindow() {
  ui::WindowQuery query;
  query.caption = "QS_Varo88_2";
  query.controlId = IDC_TABS;
  // The start-up opens the scanner and loads the pages: on a loaded machine
  // that can take a while.
  return ui::WaitForTopWindow(query, 30000);
}

HWND WaitForMainWindowIdle(DWORD timeoutMs) {
  HWND main = FindMainWindow();
  // A window that was not found is returned as null without a failure being added, so callers must
  // check the result.
  if (main && !ui::WaitFor([&] { return IsWindowVisible(main) && !CProgressDlg::AnyOpen(); }, timeoutMs))
    ADD_FAILURE() << "the main window's start-up did not end";
  return main;
}

void UsePlainPagesOnHiddenTabs() {
  // The crop tab keeps whatever factory it has.
  for (int tab = 0; tab < kTabCount; ++tab)
    if (tab != kTabCrop)
      SetMainWindowPageFactory(tab, [](int) -> std::unique_ptr<CMainWindowPage> { return std::make_unique<CPlainPage>(0); });
}

void UseRealPages() {
  for (int tab = 0; tab < kTabCount; ++tab) SetMainWindowPageFactory(tab, nullptr);
}
