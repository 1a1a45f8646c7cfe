/*
 * Polls for visible windows of the test thread until that thread reports back. A window that
 * outstays its allowance fails the test once, then is asked to close again and again, and in the
 * end the whole program is terminated. Run works on another thread than the one that made the
 * watch, and the event m_back is what ends it.
 */
#include "LeftoverWatch.h"

#include "UiDriver.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace tvx::uitest {

namespace {

// The watch looks this often: a window is judged by the seconds it stays,
// and each look is a round trip to the Wine server.
constexpr DWORD kLookEveryMs = 50;
constexpr DWORD kCloseEveryMs = 1000;
constexpr UINT kEndedByWatchExitCode = 3;

std::string Names(const std::vector<HWND>& windows) {
  std::string names;
  for (HWND window : windows) {
    if (!names.empty()) names += ", ";
    names += "\"" + WindowText(window) + "\" (" + ClassName(window) + ")";
  }
  return names;
}

}  // namespace

LeftoverWatch::LeftoverWatch(TestHooks hooks, Rules rules, std::vector<HWND> keep)
    : m_hooks(std::move(hooks)),
      m_rules(rules),
      m_keep(std::move(keep)),
      m_testThread(GetCurrentThreadId()),
      m_back(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}

LeftoverWatch::~LeftoverWatch() {
  if (m_back) CloseHandle(m_back);
}

// The event is manual-reset and stays set, so a call made before Run starts still ends it at its
// first wait.
void LeftoverWatch::TestThreadBack() { SetEvent(m_back); }

std::vector<HWND> LeftoverWatch::LeftOpen() const {
  std::vector<HWND> windows = VisibleTopWindowsOf(m_testThread);
  windows.erase(std::remove_if(windows.begin(), windows.end(),
                               [this](HWND w) { return std::find(m_keep.begin(), m_keep.end(), w) != m_keep.end(); }),
                windows.end());
  return windows;
}

void LeftoverWatch::Run() {
  bool open = false, reported = false;
  DWORD openSince = 0, firstClose = 0, lastClose = 0;
  while (WaitForSingleObject(m_back, kLookEveryMs) == WAIT_TIMEOUT) {
    const std::vector<HWND> windows = LeftOpen();
    const DWORD now = GetTickCount();
    if (windows.empty()) {
      // Only the stay on screen is timed afresh; reported and firstClose keep their values, so a
      // later window neither fails the test twice nor puts off the program's end.
      open = false;
      continue;
    }
    if (!open) {
      open = true;
      openSince = now;
    }
    const DWORD allowed = m_hooks.failed() ? m_rules.afterFailureMs : m_rules.otherwiseMs;
    // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFF00 to 0x100 gives 512
    // ms.
    if (now - openSince < allowed) continue;
    if (!reported) {
      m_hooks.fail("the script left windows of the test thread open: " + Names(windows));
      reported = true;
      firstClose = now;
    } else if (now - lastClose < kCloseEveryMs) {
      continue;
    }
    if (now - firstClose >= m_rules.endProgramAfterMs) {
      std::fprintf(stderr, "The test thread did not come back %lu s after its windows were asked to close (%s): "
                           "the program ends.\n",
                   static_cast<unsigned long>((now - firstClose) / 1000), Names(windows).c_str());
      // TerminateProcess skips the C runtime's cleanup, so buffered output would be lost without
      // these flushes.
      std::fflush(stderr);
      std::fflush(stdout);
      TerminateProcess(GetCurrentProcess(), kEndedByWatchExitCode);
    }
    // Posted, not sent, so a test thread that is stuck cannot block the watch as well.
    for (HWND window : windows) PostMessageA(window, WM_CLOSE, 0, 0);
    lastClose = now;
  }
}

}  // namespace tvx::uitest
