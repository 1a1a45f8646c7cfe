/*
 * Small helpers for the launcher's window tests: paths beside the running test program, bounded
 * waits and bounded window messages.
 */
#include "LauncherAppTestSupport.h"

#include "LauncherTestSupport.h"

std::string ProgramFolder() {
  char path[MAX_PATH];
  ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path);
  // Without a separator npos + 1 wraps to 0, so the folder is empty.
  return folder.substr(0, folder.find_last_of("\\/") + 1);
}

std::string LauncherScreenshot(const char* name) { return ui::ScreenshotPath("launcher", name); }

bool RecorderStarted(const std::string& program, DWORD timeoutMs) {
  return ui::WaitFor([&] { return Exists(program + ".started"); }, timeoutMs);
}

// On failure or timeout the caller's result stays untouched; it may be null.
bool SendBounded(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result, DWORD timeoutMs) {
  DWORD_PTR answer = 0;
  if (!::SendMessageTimeoutA(window, message, wParam, lParam, SMTO_NORMAL, timeoutMs, &answer)) return false;
  if (result) *result = LRESULT(answer);
  return true;
}
