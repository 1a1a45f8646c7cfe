// Helpers of the launcher program's tests: a script on a thread of its own
// while the test's thread runs a window, the program folder, screenshots.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "ButtonStart.h"
#include "UiDriver.h"

namespace ui = tvx::uitest;

class Driver {
public:
  explicit Driver(std::function<void()> script) : m_thread(std::move(script)) {}
  ~Driver() {
    if (m_thread.joinable()) m_thread.join();
  }
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

private:
  std::thread m_thread;
};

// Runs a script against a modal dialog that the test's thread runs, and
// makes sure the dialog ends: when the script is done (or gave up on a
// failed assertion) and the dialog is still open after a grace time, it is
// ended with cancel and the test fails; a dialog or box it opened over
// itself (which keeps it disabled) is closed first. A failure never leaves
// a test hanging.
template <typename Dialog>
class DialogScript {
public:
  DialogScript(Dialog& dialog, std::function<void()> script)
      : m_thread([&dialog, script = std::move(script)] {
          script();
          auto closed = [&] { return dialog.m_hWnd == nullptr || !::IsWindow(dialog.m_hWnd); };
          if (!ui::WaitFor(closed, 10000)) {
            ADD_FAILURE() << "the dialog was still open after its script";
            // Through each window's own queue, which wakes its modal loop.
            for (int i = 0; i < 10 && !closed(); ++i) {
              CloseWindowsOver(dialog.m_hWnd);
              ::PostMessageA(dialog.m_hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
              ui::WaitFor(closed, 1000);
            }
          }
        }) {}
  ~DialogScript() {
    if (m_thread.joinable()) m_thread.join();
  }
  DialogScript(const DialogScript&) = delete;
  DialogScript& operator=(const DialogScript&) = delete;

private:
  // Asks every other shown and enabled window of the dialog's thread (a
  // dialog or box the dialog opened) to close.
  static void CloseWindowsOver(HWND dialog) {
    const DWORD thread = ::GetWindowThreadProcessId(dialog, nullptr);
    ::EnumThreadWindows(
        thread,
        [](HWND window, LPARAM under) -> BOOL {
          if (window != HWND(under) && ::IsWindowVisible(window) && ::IsWindowEnabled(window))
            ::PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
          return TRUE;
        },
        LPARAM(dialog));
  }

  std::thread m_thread;
};

// A message sent to a window of another thread, bounded; false when the
// window's thread did not answer in time.
bool SendBounded(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result,
                 DWORD timeoutMs = 10000);

// Clicks the launcher window's Close button until the window is gone: a
// click that arrives while the default-application list is still dropped
// down only closes the list.
void CloseLauncherWindow(HWND window);

// The folder of the test program (and of the built programs), with a
// trailing backslash.
std::string ProgramFolder();
// <build>/screenshots/launcher/<name>.bmp
std::string LauncherScreenshot(const char* name);
// What a process shows, for a failure's message: each visible window's
// caption and the text of its state line or message; a picture of the
// screen is saved as the screenshot of that name.
std::string WhatIsShown(DWORD processId, const char* screenshot);
// Waits for a recorder program at the path to have written its start and
// for the record to be readable.
bool RecorderStarted(const std::string& program, DWORD timeoutMs = 30000);

// The simulated scanner, with a strip holder of colour negatives, for the
// launchers the test starts; the settings go again with the object.
class SimulatedNegativeStrip {
public:
  SimulatedNegativeStrip();
  ~SimulatedNegativeStrip();
  SimulatedNegativeStrip(const SimulatedNegativeStrip&) = delete;
  SimulatedNegativeStrip& operator=(const SimulatedNegativeStrip&) = delete;
};

// One started launcher (ButtonStart.h); ended when the test ends.
using buttonstart::Launcher;
