#include "WindowMap.h"

#include "CWinApp.h"
#include "Exceptions.h"
#include "FrameworkResource.h"
#include "WindowTable.h"

#include <commctrl.h>


namespace {

struct WindowRecord {
  CWnd* object;
  WNDPROC superProc;
};

// Every window with an object, process-wide. A window property would serve
// as well but for its cost (see the table); the property is still set
// (CWnd.cpp) so the association is visible on the window itself.
using WindowTable = CWindowTable<WindowRecord>;

WindowTable& Records() {
  static WindowTable* table = new WindowTable;  // outlives every static window object
  return *table;
}

// The message being handled on this thread, for CWnd::Default.
struct CurrentMessage {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
thread_local CurrentMessage t_current = {};

// The innermost creation under way on this thread; its object waits for
// the window this thread creates next.
thread_local WindowCreation* t_creation = nullptr;

// An exception may not leave a window procedure: it would unwind through the
// system's frames. A refused user action has been reported already; anything
// else is reported once here.
LRESULT ReportWindowProcedureException(UINT message) {
  CaughtExceptionKind kind = ClassifyCaughtException();
  if (kind != CaughtExceptionKind::User) {
    AfxMessageBox(kind == CaughtExceptionKind::Memory ? IDP_FRAMEWORK_NO_MEMORY : IDP_FRAMEWORK_FAILED,
                  MB_OK | MB_ICONEXCLAMATION);
  }
  // A window whose creation failed is not created.
  return message == WM_CREATE || message == WM_NCCREATE ? -1 : 0;
}

}  // namespace

namespace window_map {

void Set(HWND window, CWnd* object, WNDPROC superProc) {
  Records().Set(window, {object, superProc});
}

void Erase(HWND window) { Records().Erase(window); }

bool Find(HWND window, CWnd*& object, WNDPROC& superProc) {
  WindowRecord record;
  if (!Records().Find(window, record)) return false;
  object = record.object;
  superProc = record.superProc;
  return true;
}

}  // namespace window_map

LRESULT CALLBACK FrameworkWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* object = nullptr;
  WNDPROC superProc = nullptr;
  if (!window_map::Find(window, object, superProc)) return ::DefWindowProcA(window, message, wParam, lParam);
  if (!object) {
    LRESULT result = ::CallWindowProcA(superProc, window, message, wParam, lParam);
    if (message == WM_NCDESTROY) window_map::Erase(window);
    return result;
  }
  CurrentMessage saved = t_current;
  t_current = {window, message, wParam, lParam};
  LRESULT result;
  try {
    result = object->WindowProc(message, wParam, lParam);
  } catch (...) {
    result = ReportWindowProcedureException(message);
  }
  t_current = saved;
  if (message == WM_NCDESTROY) object->WindowGone();
  return result;
}

LRESULT CWnd::Default() {
  return DefWindowProc(t_current.message, t_current.wParam, t_current.lParam);
}

WindowCreation::WindowCreation(CWnd* object)
    : m_object(object),
      m_hook(SetWindowsHookExA(WH_CBT, &WindowCreation::Hook, nullptr, GetCurrentThreadId())),
      m_outer(t_creation) {
  t_creation = this;
}

WindowCreation::~WindowCreation() {
  if (m_hook) UnhookWindowsHookEx(m_hook);
  t_creation = m_outer;
}

LRESULT CALLBACK WindowCreation::Hook(int code, WPARAM wParam, LPARAM lParam) {
  // The first window created after the object was set is its window (a
  // dialog's frame is created before its controls); later ones, and the
  // hooks of outer creations still in place, find nothing pending.
  WindowCreation* attached = nullptr;
  if (code == HCBT_CREATEWND && t_creation && t_creation->m_object) {
    attached = t_creation;
    CWnd* object = attached->m_object;
    attached->m_object = nullptr;
    object->AttachSubclassed(reinterpret_cast<HWND>(wParam));
  }
  const LRESULT result = CallNextHookEx(nullptr, code, wParam, lParam);
  // Its work done, the hook goes (after the chain was called on), so the
  // window's controls and everything else until the scope ends run
  // without it.
  if (attached && attached->m_hook && UnhookWindowsHookEx(attached->m_hook)) attached->m_hook = nullptr;
  return result;
}

void EnsureCommonControls() {
  static const bool done = [] {
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    return InitCommonControlsEx(&controls) != FALSE;
  }();
  (void)done;
}

const char* AfxFrameworkWindowClass() {
  static const char kName[] = "FrameworkWindow";
  static const bool registered = [] {
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&AfxFrameworkWindowClass), &module);
    WNDCLASSA wc = {};
    wc.style = CS_DBLCLKS;
    // The class procedure is the system's default: the creation hook
    // subclasses each window with the framework's procedure, which falls
    // back to this one.
    wc.lpfnWndProc = ::DefWindowProcA;
    wc.hInstance = module;
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.hbrBackground = nullptr;
    wc.lpszClassName = kName;
    return RegisterClassA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  (void)registered;
  return kName;
}

namespace {
thread_local const CWnd* t_commandTarget = nullptr;
}  // namespace

CommandDelivery::CommandDelivery(const CWnd* target) : m_previous(t_commandTarget) {
  t_commandTarget = target;
}

CommandDelivery::~CommandDelivery() { t_commandTarget = m_previous; }

const CWnd* CommandDelivery::Target() { return t_commandTarget; }
