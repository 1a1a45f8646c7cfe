#include "MessagePump.h"

#include "CWinApp.h"
#include "CWnd.h"

namespace {

// The next window up: a child's parent, a top-level window's owner.
HWND NextUp(HWND window) {
  if (::GetWindowLongPtrA(window, GWL_STYLE) & WS_CHILD) return ::GetParent(window);
  return ::GetWindow(window, GW_OWNER);
}

}  // namespace

BOOL AfxPreTranslateMessage(MSG* msg) {
  if (!msg->hwnd) return FALSE;
  CWinApp* app = AfxGetApp();
  HWND stop = app && app->m_pMainWnd ? app->m_pMainWnd->m_hWnd : nullptr;
  const DWORD thread = GetCurrentThreadId();
  for (HWND window = msg->hwnd; window; window = NextUp(window)) {
    CWnd* object = CWnd::FromHandle(window);
    if (object && GetWindowThreadProcessId(window, nullptr) == thread && object->PreTranslateMessage(msg)) {
      return TRUE;
    }
    if (window == stop) break;
  }
  return FALSE;
}

BOOL AfxPumpMessage() {
  MSG msg;
  BOOL got = ::GetMessageA(&msg, nullptr, 0, 0);
  if (got == 0) {
    ::PostQuitMessage(int(msg.wParam));
    return FALSE;
  }
  if (got < 0) return FALSE;
  if (!AfxPreTranslateMessage(&msg)) {
    ::TranslateMessage(&msg);
    ::DispatchMessageA(&msg);
  }
  return TRUE;
}

DWORD AfxWaitServingSentMessages(HANDLE handle, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    DWORD remaining = INFINITE;
    if (timeoutMs != INFINITE) {
      DWORD elapsed = GetTickCount() - start;
      remaining = elapsed >= timeoutMs ? 0 : timeoutMs - elapsed;
    }
    DWORD result = ::MsgWaitForMultipleObjects(1, &handle, FALSE, remaining, QS_SENDMESSAGE);
    if (result != WAIT_OBJECT_0 + 1) return result;
    // Peeking delivers the messages sent to this thread; nothing posted is taken.
    MSG msg;
    ::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    // A steady stream of sent messages does not stretch the time-out.
    if (remaining == 0) return ::WaitForSingleObject(handle, 0);
  }
}
