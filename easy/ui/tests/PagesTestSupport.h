// Helpers of the page and progress-window tests: a wizard window that is
// the program's main window and records the commands it gets, a data
// folder of the test's own holding the generated skins and the output-size
// Jobs, and pictures of windows for the screenshots folder.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "CDialog.h"
#include "TestHome.h"

class CPagesHost : public CDialog {
public:
  CPagesHost();
  ~CPagesHost() override;
  // Wraps the client area around the page.
  void FitTo(CWnd& page);
  // Commands without parameters, in order.
  std::vector<UINT> m_commands;

protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

// TestHome made the build's installed suite (TestHome::InstallSuite): the
// programs, the skins (EasyScan), Jobs (Job), export plug-ins (Exporter)
// and colour profiles (Profile) as the installation puts them into the
// data folder. A suite that cannot be placed fails the test.
class SkinnedHome : public TestHome {
public:
  SkinnedHome();
};

// The folder of the test program, with a trailing backslash.
std::string ProgramFolder();

// Runs the thread's queued messages for a while.
void Pump(DWORD milliseconds);
// Pumps until the condition holds or the time is up; the condition's last
// answer.
template <typename Condition>
bool PumpUntil(Condition condition, DWORD limitMs) {
  const DWORD start = ::GetTickCount();
  while (!condition()) {
    if (::GetTickCount() - start > limitMs) return condition();
    Pump(20);
  }
  return true;
}

// What the window shows, written to screenshots/easy_pages/<name>.bmp
// beside the test program's build folder; false when it could not be read.
bool SaveScreenshot(HWND window, const char* name);

// A 24-bit bitmap file's width and height; false when it is not one.
bool BitmapFileSize(const std::string& path, int* width, int* height);
