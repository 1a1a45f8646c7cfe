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

std::string ScreenshotPath(const char* name) {
  char path[MAX_PATH] = "";
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path);
  folder = folder.substr(0, folder.find_last_of('\\'));  // bin
  folder = folder.substr(0, folder.find_last_of('\\'));  // the build folder
  folder += "\\screenshots";
  CreateDirectoryA(folder.c_str(), nullptr);
  folder += "\\framework";
  CreateDirectoryA(folder.c_str(), nullptr);
  return folder + "\\" + name + ".bmp";
}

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
  if (!ui::WaitFor([&] { return leftOver().empty(); }, 5000)) {
    ADD_FAILURE() << "the script left windows open";
    // Closing one may open another (a prompt): keep closing for a while.
    ui::WaitFor(
        [&] {
          std::vector<HWND> windows = leftOver();
          for (HWND window : windows) PostMessageA(window, WM_CLOSE, 0, 0);
          return windows.empty();
        },
        10000);
  }
  return 0;
}
