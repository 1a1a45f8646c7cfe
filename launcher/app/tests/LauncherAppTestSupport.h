// Helpers of the launcher program's tests: a script on a thread of its own
// while the test's thread runs a window, the program folder, screenshots.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <thread>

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

// The folder of the test program (and of the built programs), with a
// trailing backslash.
std::string ProgramFolder();
// <build>/screenshots/launcher/<name>.bmp
std::string LauncherScreenshot(const char* name);
// Waits for a recorder program at the path to have written its start.
bool RecorderStarted(const std::string& program, DWORD timeoutMs = 30000);
