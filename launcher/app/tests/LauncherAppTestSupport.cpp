#include "LauncherAppTestSupport.h"

#include "LauncherTestSupport.h"

std::string ProgramFolder() {
  char path[MAX_PATH];
  ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path);
  return folder.substr(0, folder.find_last_of("\\/") + 1);
}

std::string LauncherScreenshot(const char* name) { return ui::ScreenshotPath("launcher", name); }

bool RecorderStarted(const std::string& program, DWORD timeoutMs) {
  return ui::WaitFor([&] { return Exists(program + ".started"); }, timeoutMs);
}

namespace {

// The one capture request a script thread has out at a time; it lives for
// the whole program, so a hook that runs late still finds it.
struct CaptureRequest {
  HWND window = nullptr;
  std::string path;
  UINT message = 0;
  HANDLE done = nullptr;
  volatile LONG taken = 0;
  volatile LONG finished = 0;
  bool saved = false;
};
CaptureRequest g_capture;

LRESULT CALLBACK TakeCaptureRequest(int code, WPARAM removal, LPARAM param) {
  MSG* msg = reinterpret_cast<MSG*>(param);
  if (code == HC_ACTION && removal == PM_REMOVE && msg->message == g_capture.message &&
      msg->hwnd == g_capture.window) {
    msg->message = WM_NULL;  // the window never sees the request
    if (::InterlockedCompareExchange(&g_capture.taken, 1, 0) == 0) {
      g_capture.saved = ui::SaveWindowBitmap(g_capture.window, g_capture.path);
      ::InterlockedExchange(&g_capture.finished, 1);
      ::SetEvent(g_capture.done);
    }
  }
  return ::CallNextHookEx(nullptr, code, removal, param);
}

}  // namespace

bool SaveWindowPicture(HWND window, const std::string& path, DWORD timeoutMs) {
  const DWORD thread = ::GetWindowThreadProcessId(window, nullptr);
  if (!thread) return false;
  if (thread == ::GetCurrentThreadId()) return ui::SaveWindowBitmap(window, path);
  if (!g_capture.done) {
    g_capture.done = ::CreateEventA(nullptr, FALSE, FALSE, nullptr);
    g_capture.message = ::RegisterWindowMessageA("LauncherTestTakePicture");
  }
  g_capture.window = window;
  g_capture.path = path;
  g_capture.saved = false;
  ::ResetEvent(g_capture.done);
  ::InterlockedExchange(&g_capture.finished, 0);
  ::InterlockedExchange(&g_capture.taken, 0);
  HHOOK hook = ::SetWindowsHookExA(WH_GETMESSAGE, &TakeCaptureRequest, nullptr, thread);
  if (!hook) return false;
  if (::PostMessageA(window, g_capture.message, 0, 0)) ::WaitForSingleObject(g_capture.done, timeoutMs);
  // A request not taken in time is withdrawn; one taken late gets its time
  // to finish before the next request reuses the record.
  if (::InterlockedCompareExchange(&g_capture.taken, 1, 0) != 0 &&
      ::InterlockedCompareExchange(&g_capture.finished, 0, 0) == 0) {
    ::WaitForSingleObject(g_capture.done, timeoutMs);
  }
  ::UnhookWindowsHookEx(hook);
  return ::InterlockedCompareExchange(&g_capture.finished, 0, 0) != 0 && g_capture.saved;
}

bool SendBounded(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result, DWORD timeoutMs) {
  DWORD_PTR answer = 0;
  if (!::SendMessageTimeoutA(window, message, wParam, lParam, SMTO_NORMAL, timeoutMs, &answer)) return false;
  if (result) *result = LRESULT(answer);
  return true;
}
