/*
 * Backs the launcher tests with paths beside the running test program, bounded waits on windows of
 * other threads or processes, and environment settings for started launchers. The waits poll
 * through the ui helpers, so a stuck window costs a time limit, not a hang.
 */
#include "LauncherAppTestSupport.h"

#include <vector>

#include "LauncherTestSupport.h"
#include "QS_Varo88_2_Launcher_res.h"
#include "TestHome.h"

std::string ProgramFolder() {
  char path[MAX_PATH];
  ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path);
  // The + 1 keeps the separator: "C:\QS\t.exe" gives "C:\QS\", so callers append names directly.
  return folder.substr(0, folder.find_last_of("\\/") + 1);
}

std::string LauncherScreenshot(const char* name) { return ui::ScreenshotPath("launcher", name); }

std::string WhatIsShown(DWORD processId, const char* screenshot) {
  const std::string shown = ui::ShownWindowsText(processId, {int(IDC_LAUNCHER_TEXT), 0xFFFF});
  ui::SaveWindowBitmap(::GetDesktopWindow(), LauncherScreenshot(screenshot));
  return shown;
}

void CloseLauncherWindow(HWND window) {
  ui::WaitFor([&] {
    // Checked before each click, since the window may go between rounds; the outcome is dropped,
    // so callers aren't told if it outlasts the 20 seconds.
    if (!::IsWindow(window)) return true;
    ui::Click(ui::FindControl(window, IDCANCEL));
    return ui::WaitFor([&] { return !::IsWindow(window); }, 1000);
  }, 20000);
}

bool RecorderStarted(const std::string& program, DWORD timeoutMs) {
  // The record appears by a rename, and the renaming handle, which does not
  // share deletion, may hold it a moment longer: until then it cannot be
  // opened. It is never empty once written.
  return ui::WaitFor([&] { return !ReadFileBytes(program + ".started").empty(); }, timeoutMs);
}

bool SendBounded(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result, DWORD timeoutMs) {
  DWORD_PTR answer = 0;
  // On failure *result keeps the caller's value.
  if (!::SendMessageTimeoutA(window, message, wParam, lParam, SMTO_NORMAL, timeoutMs, &answer)) return false;
  if (result) *result = LRESULT(answer);
  return true;
}

// Child processes inherit these variables at creation, so construct this before the Launcher.
SimulatedNegativeStrip::SimulatedNegativeStrip() {
  ::SetEnvironmentVariableA("QS_SIMULATED_SCANNER", "1");
  ::SetEnvironmentVariableA("QS_SIMULATED_HOLDER", "strip");
  ::SetEnvironmentVariableA("QS_SIMULATED_FILM", "negative");
}

SimulatedNegativeStrip::~SimulatedNegativeStrip() {
  // A null value removes the variable; an earlier value isn't restored.
  for (const char* name : {"QS_SIMULATED_SCANNER", "QS_SIMULATED_HOLDER", "QS_SIMULATED_FILM"})
    ::SetEnvironmentVariableA(name, nullptr);
}
