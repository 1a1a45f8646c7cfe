#include "WindowTestSupport.h"

#include <gtest/gtest.h>

#include "GtestHooks.h"

BEGIN_MESSAGE_MAP(CTestApp, CWinApp)
  ON_COMMAND(ID_TEST_PRINT_SETUP, OnPrintSetup)
END_MESSAGE_MAP()

std::string ScreenshotPath(const char* name) { return ui::ScreenshotPath("framework", name); }

void Screenshot(HWND window, const char* name) {
  EXPECT_TRUE(ui::SaveWindowBitmap(window, ScreenshotPath(name))) << name;
}

Driver::Driver(std::function<void()> script, std::initializer_list<HWND> keep)
    : m_script(std::move(script)),
      m_watch(ui::GtestHooks(), ui::LeftoverWatch::Rules(), keep) {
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
  m_watch.TestThreadBack();
  if (m_thread) {
    EXPECT_EQ(DWORD(WAIT_OBJECT_0), m_thread->Join(30000)) << "the driver did not finish";
  }
}

UINT Driver::Run(LPVOID param) {
  Driver* driver = static_cast<Driver*>(param);
  driver->m_script();
  driver->m_watch.Run();
  return 0;
}
