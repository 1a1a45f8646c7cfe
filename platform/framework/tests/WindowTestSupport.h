// Helpers shared by the window tests: the test program's application
// object, screenshot paths, and the driver thread that works the windows
// while the test thread runs their modal loops.
#pragma once

#include "Framework.h"
#include "LeftoverWatch.h"
#include "TestWindows.h"
#include "UiDriver.h"

#include <atomic>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

namespace ui = tvx::uitest;

// The test program's application object. Its map takes the printer set-up
// command, which parentless dialogs leave to the application; it counts the
// command and, when asked, runs the framework's printer set-up.
class CTestApp : public CWinApp {
public:
  std::atomic<int> m_printSetupCount{0};
  std::atomic<bool> m_runPrintSetup{false};

protected:
  void OnPrintSetup() {
    if (m_runPrintSetup) OnFilePrintSetup();
    ++m_printSetupCount;
  }
  DECLARE_MESSAGE_MAP()
};

CTestApp& TestApp();

// Sets the application's main window for a test.
class MainWindowScope {
public:
  explicit MainWindowScope(CWnd* window) { TestApp().m_pMainWnd = window; }
  MainWindowScope(const MainWindowScope&) = delete;
  MainWindowScope& operator=(const MainWindowScope&) = delete;
  ~MainWindowScope() { TestApp().m_pMainWnd = nullptr; }
};

// Where a picture of a window goes: <build>/screenshots/framework/<name>.bmp.
std::string ScreenshotPath(const char* name);
// Takes the picture (a failure to take it fails the test).
void Screenshot(HWND window, const char* name);

// Runs a script on its own thread while the test thread goes on (into a
// modal loop). When the script has returned, until the driver is destroyed,
// a window of the test thread (but for those it was told to keep) that
// stays open for five seconds fails the test and is closed
// (ui::LeftoverWatch), so a broken script never leaves the test thread in a
// loop for ever.
class Driver {
public:
  explicit Driver(std::function<void()> script, std::initializer_list<HWND> keep = {});
  // Waits for the test thread's window with that caption, then runs the
  // script on it (no window: the test fails and the script does not run).
  Driver(const char* caption, std::function<void(HWND)> script, std::initializer_list<HWND> keep = {});
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;
  // Joins the driver (with a time-out; sent messages are served meanwhile).
  ~Driver();

private:
  static UINT Run(LPVOID self);

  std::function<void()> m_script;
  ui::LeftoverWatch m_watch;
  std::unique_ptr<CWinThread> m_thread;
};

