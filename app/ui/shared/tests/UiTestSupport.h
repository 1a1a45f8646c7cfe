// Helpers of the window tests of the three programs: a driver thread that
// works the windows while the test thread runs their modal loops,
// screenshots under the build folder, and a fixture data folder.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "LeftoverWatch.h"
#include "UiDriver.h"

namespace ui = tvx::uitest;

// Runs the script on its own thread; the destructor waits for it. Every
// wait of a script has a time-out and every script ends the modal loop it
// drives on each of its paths. When the script has returned, until the
// driver is destroyed, a window the test thread still shows is watched
// (ui::LeftoverWatch): one that stays five seconds after a failure, or
// twenty otherwise (a progress dialog that its work ends may outlive the
// script), fails the test and is closed, so a window that came
// after the script gave up waiting for it never leaves the test thread in
// its loop.
class Driver {
public:
  explicit Driver(std::function<void()> script);
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;
  // Waits for the script, serving the messages it sends to the test
  // thread's windows meanwhile.
  ~Driver();

private:
  ui::LeftoverWatch m_watch;
  HANDLE m_ended;
  std::thread m_thread;
};

// Serves the test thread's messages for a while.
void PumpMessagesFor(DWORD milliseconds);

// <build>/screenshots/app_ui/<name>.bmp; the folder is made on first use.
std::string ScreenshotPath(const char* name);
// Takes the picture and checks the window's layout (test failures name
// each problem).
void ScreenshotWithLayoutCheck(HWND window, const char* name, const std::vector<int>& overlapAllowedIds = {});

// The test program's folder, ending with a backslash.
std::string ProgramFolder();

// The scanner profiles of the build in the data folder's "Profile" folder,
// as the installation puts them there (colour matching reads them).
void InstallScannerProfiles(const std::string& homeFolder);

// A test window that runs a procedure on its own thread when sent this
// message (in lParam a procedure made with new, which the window runs and
// deletes), so the driver can call the window's members where the program
// would.
constexpr UINT kMsgRunOnWindowThread = WM_APP + 77;

template <class Window>
class CRunsOnItsThread : public Window {
public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == kMsgRunOnWindowThread) {
      std::unique_ptr<std::function<void()>> procedure(reinterpret_cast<std::function<void()>*>(lParam));
      (*procedure)();
      return 0;
    }
    return Window::WindowProc(message, wParam, lParam);
  }
};

// Runs the procedure on the thread of a CRunsOnItsThread window and waits
// for it; one that does not end within the time fails the test.
bool RunOnWindowThread(HWND window, std::function<void()> procedure, DWORD timeoutMs);
