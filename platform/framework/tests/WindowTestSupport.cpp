#include "WindowTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

BEGIN_MESSAGE_MAP(CTestApp, CWinApp)
  ON_COMMAND(ID_TEST_PRINT_SETUP, OnPrintSetup)
END_MESSAGE_MAP()

namespace {

BOOL CALLBACK CollectVisible(HWND window, LPARAM param) {
  if (IsWindowVisible(window)) reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
  return TRUE;
}

}  // namespace

std::vector<HWND> VisibleWindowsOf(DWORD threadId) {
  std::vector<HWND> windows;
  EnumThreadWindows(threadId, &CollectVisible, reinterpret_cast<LPARAM>(&windows));
  return windows;
}

std::string ScreenshotPath(const char* name) { return ui::ScreenshotPath("framework", name); }

void Screenshot(HWND window, const char* name) {
  EXPECT_TRUE(ui::SaveWindowBitmap(window, ScreenshotPath(name))) << name;
}

Driver::Driver(std::function<void()> script, std::initializer_list<HWND> keep)
    : m_script(std::move(script)), m_keep(keep), m_testThread(GetCurrentThreadId()) {
  m_thread = AfxBeginThread(&Driver::Run, this);
}

Driver::Driver(const char* caption, std::function<void(HWND)> script, std::initializer_list<HWND> keep)
    : Driver(
          [caption, script, thread = GetCurrentThreadId()] {
            ui::WindowQuery query;
            query.caption = caption;
            query.threadId = thread;
            HWND window = ui::WaitForTopWindow(query);
            if (window) {
              script(window);
            } else {
              ADD_FAILURE() << "no window \"" << caption << "\"";
            }
          },
          keep) {}

Driver::~Driver() {
  m_testThreadBack = true;
  if (m_thread) {
    EXPECT_EQ(DWORD(WAIT_OBJECT_0), m_thread->Join(30000)) << "the driver did not finish";
  }
}

UINT Driver::Run(LPVOID param) {
  Driver* driver = static_cast<Driver*>(param);
  driver->m_script();
  auto leftOver = [driver] {
    std::vector<HWND> windows = VisibleWindowsOf(driver->m_testThread);
    windows.erase(std::remove_if(windows.begin(), windows.end(),
                                 [driver](HWND w) {
                                   return std::find(driver->m_keep.begin(), driver->m_keep.end(), w) !=
                                          driver->m_keep.end();
                                 }),
                  windows.end());
    return windows;
  };
  // Until the test thread is back from its modal loops, a window of its own
  // that stays open for five seconds with no script to work it (one the
  // script gave up waiting for, or did not close) is closed, again and
  // again (closing one may open a prompt), so that the test fails instead
  // of waiting for ever. The watch itself ends after a minute.
  const DWORD start = GetTickCount();
  DWORD openSince = 0;
  bool reported = false;
  while (!driver->m_testThreadBack && GetTickCount() - start < 60000) {
    const std::vector<HWND> windows = leftOver();
    if (windows.empty()) {
      openSince = 0;
    } else if (!openSince) {
      openSince = GetTickCount();
    } else if (GetTickCount() - openSince >= 5000) {
      if (!reported) ADD_FAILURE() << "the script left windows open";
      reported = true;
      for (HWND window : windows) PostMessageA(window, WM_CLOSE, 0, 0);
    }
    Sleep(20);
  }
  return 0;
}
