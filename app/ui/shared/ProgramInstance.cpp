#include "ProgramInstance.h"

namespace {

struct OwnedWindowSearch {
  HWND owner;
  HWND found;
};

BOOL CALLBACK FindEnabledOwnedWindow(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<OwnedWindowSearch*>(data);
  if (::GetWindow(window, GW_OWNER) != search->owner || !::IsWindowVisible(window) || !::IsWindowEnabled(window))
    return TRUE;
  search->found = window;
  return FALSE;
}

// The window a second start brings forward: the running window's last
// active popup, or, while a modal prompt disables the window and no popup
// of it was ever activated (it came up while another program was in
// front), the enabled visible window it owns.
HWND FrontWindowOf(HWND running) {
  HWND popup = ::GetLastActivePopup(running);
  if (popup && popup != running) return popup;
  if (::IsWindowEnabled(running)) return running;
  OwnedWindowSearch search{running, nullptr};
  ::EnumWindows(&FindEnabledOwnedWindow, reinterpret_cast<LPARAM>(&search));
  return search.found ? search.found : running;
}

}  // namespace

int CheckSingleInstanceOf(const char* semaphoreName, const char* windowCaption, std::unique_ptr<CSemaphore>& held,
                          HWND* running) {
  if (running) *running = nullptr;
  try {
    auto semaphore = std::make_unique<CSemaphore>(1, 1, semaphoreName);
    if (semaphore->Lock(kSingleInstanceWaitMs)) {
      held = std::move(semaphore);
      return 0;
    }
    semaphore.reset();
    if (HWND window = ::FindWindowA(nullptr, windowCaption)) {
      // The running copy's open prompt comes forward, above the window that
      // owns it, as a second start of any program does: fronting the owner
      // itself would put the disabled window above its own modal prompt,
      // and the program would look hung.
      ::SetForegroundWindow(FrontWindowOf(window));
      if (running) *running = window;
    }
  } catch (...) {
    // Whatever failed, this copy does not run.
  }
  return 1;
}
