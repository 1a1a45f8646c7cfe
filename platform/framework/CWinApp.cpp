/*
 * Carries a program from its entry point to its exit code. The application object enters itself in
 * g_app when constructed, which must happen before AfxWinMain fills in the start values, calls
 * InitInstance and enters the message loop in Run. Destroying the main window posts the quit
 * message that ends the loop. Message boxes and the wait cursor go through the same object, and
 * the free functions that look it up also cope with there being none.
 */
#include "CWinApp.h"

#include "CWnd.h"
#include "Exceptions.h"
#include "FrameworkResource.h"
#include "MessagePump.h"
#include "WindowMap.h"

namespace {

CWinApp* g_app = nullptr;

// The program file's name without folder and extension.
CString ModuleBaseName() {
  char path[MAX_PATH] = "";
  DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  CString name(path, int(length));
  int slash = name.ReverseFind('\\');
  if (slash >= 0) name = name.Mid(slash + 1);
  int dot = name.ReverseFind('.');
  // A name whose only dot comes first is kept whole, as cutting it would leave nothing.
  if (dot > 0) name = name.Left(dot);
  return name;
}

// The window a box shown now on this thread belongs to.
HWND MessageBoxOwner(const CWinApp* app) {
  CWnd* main = app ? app->m_pMainWnd : nullptr;
  // A box owned by another thread's window would tie the input of both threads together, so the
  // main window serves only on its own thread.
  if (main && main->m_hWnd && ::IsWindow(main->m_hWnd) &&
      GetWindowThreadProcessId(main->m_hWnd, nullptr) == GetCurrentThreadId()) {
    return ::GetLastActivePopup(main->m_hWnd);
  }
  return ::GetActiveWindow();  // a window of this thread, or null
}

int ShowMessageBox(const CWinApp* app, const char* text, const char* caption, UINT type) {
  HWND owner = MessageBoxOwner(app);
  if (!owner) type |= MB_SETFOREGROUND;
  return ::MessageBoxA(owner, text, caption, type);
}

}  // namespace

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

CWinApp::CWinApp(const char* appName) : m_threadId(GetCurrentThreadId()) {
  g_app = this;
  // Set before the title is chosen, because the string resource is loaded from this module.
  m_hInstance = GetModuleHandleA(nullptr);
  if (appName && *appName) {
    m_title = appName;
  } else if (!m_title.LoadString(m_hInstance, AFX_IDS_APP_TITLE) || m_title.IsEmpty()) {
    m_title = ModuleBaseName();
  }
  // Points into m_title, so it must be set again whenever m_title changes.
  m_pszAppName = m_title.c_str();
}

CWinApp::~CWinApp() {
  if (g_app == this) g_app = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() { return m_exitCode; }

int CWinApp::Run() {
  m_running = true;
  MSG msg;
  BOOL got;
  while ((got = ::GetMessageA(&msg, nullptr, 0, 0)) > 0) {
    if (!AfxPreTranslateMessage(&msg)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageA(&msg);
    }
  }
  // GetMessage gives -1 on failure. That ends the loop too, but msg then holds no quit code and
  // m_exitCode stays as it was.
  if (got == 0) m_exitCode = int(msg.wParam);
  m_running = false;
  return ExitInstance();
}

void CWinApp::WindowDestroyed(CWnd* window) {
  if (!window || window != m_pMainWnd) return;
  m_pMainWnd = nullptr;
  // A main window destroyed before Run has started posts no quit message.
  if (m_running) ::PostQuitMessage(0);
}

int CWinApp::DoMessageBox(const char* prompt, UINT type, UINT) {
  return ShowMessageBox(this, prompt, m_pszAppName, type);
}

// A positive code raises the count, a negative one lowers it, and zero shows the cursor again
// while the count is above zero. Two nested waits count 1, 2, 1, 0: the first saves the old cursor
// and the last brings it back.
void CWinApp::DoWaitCursor(int code) {
  HCURSOR wait = ::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_WAIT));
  if (code > 0) {
    HCURSOR previous = ::SetCursor(wait);
    if (m_waitCount++ == 0) m_cursorBeforeWait = previous;
  } else if (code < 0) {
    int count = m_waitCount.load();
    // A failed exchange reloads count, and the loop stops at zero, so an extra release cannot push
    // the counter below it. Afterwards count holds the value before the decrement, so 1 marks the
    // last release.
    while (count > 0 && !m_waitCount.compare_exchange_weak(count, count - 1)) {
    }
    if (count == 1) {
      ::SetCursor(m_cursorBeforeWait ? m_cursorBeforeWait
                                     : ::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW)));
    }
  } else if (m_waitCount.load() > 0) {
    ::SetCursor(wait);
  }
}

void CWinApp::SetRegistryKey(const char* key) {
  m_registryKey = key;
  m_profileName = m_title;
  // Taken after both strings are assigned, since an assignment may move their characters.
  m_pszRegistryKey = m_registryKey.c_str();
  m_pszProfileName = m_profileName.c_str();
}

CWinApp* AfxGetApp() { return g_app; }

CWnd* AfxGetMainWnd() { return g_app ? g_app->m_pMainWnd : nullptr; }

HINSTANCE AfxGetInstanceHandle() {
  return g_app && g_app->m_hInstance ? g_app->m_hInstance : GetModuleHandleA(nullptr);
}

int AfxMessageBox(const char* text, UINT type, UINT helpId) {
  if (g_app) return g_app->DoMessageBox(text, type, helpId);
  return ShowMessageBox(nullptr, text, ModuleBaseName().c_str(), type);
}

int AfxMessageBox(UINT promptId, UINT type, UINT helpId) {
  CString text;
  text.LoadString(promptId);
  // A help id of -1 means the prompt's own id is used.
  return AfxMessageBox(text.c_str(), type, helpId == UINT(-1) ? promptId : helpId);
}

CString AfxFormatPrompt(UINT promptId, const char* first, const char* second) {
  CString format;
  format.LoadString(promptId);
  CString text;
  for (int i = 0; i < format.GetLength(); ++i) {
    char ch = format.GetAt(i);
    // At the last character this is a zero byte, so a closing '%' is copied as it is. The text "%2
    // of %1" with "a" and "b" becomes "b of a", and inserted text is not searched for marks again.
    char next = format.GetAt(i + 1);
    if (ch == '%' && (next == '1' || next == '2')) {
      const char* argument = next == '1' ? first : second;
      text += argument ? argument : "";
      ++i;
    } else {
      text += ch;
    }
  }
  return text;
}

int AfxWinMain(HINSTANCE instance, LPSTR commandLine, int show) {
  CWinApp* app = AfxGetApp();
  if (!app) return -1;
  app->m_hInstance = instance;
  app->m_lpCmdLine = commandLine;
  app->m_nCmdShow = show;
  app->m_threadId = GetCurrentThreadId();
  EnsureCommonControls();
  // Nothing may unwind out of the program's entry point.
  try {
    // A refusal skips the message loop. ExitInstance is still called here, as Run would otherwise
    // have done it.
    if (!app->InitInstance()) return app->ExitInstance();
    return app->Run();
  } catch (...) {
    return ExportErrorCodeForCaughtException();
  }
}

CWaitCursor::CWaitCursor() {
  if (CWinApp* app = AfxGetApp()) app->DoWaitCursor(1);
}

CWaitCursor::~CWaitCursor() {
  if (CWinApp* app = AfxGetApp()) app->DoWaitCursor(-1);
}

void CWaitCursor::Restore() {
  if (CWinApp* app = AfxGetApp()) app->DoWaitCursor(0);
}
