// The application object. A program defines exactly one static instance of
// a CWinApp subclass; the framework's WinMain (linked into every program
// with the framework) runs its InitInstance, then its message loop when
// InitInstance returned TRUE, and ExitInstance, whose result is the
// process's exit code. The programs of this suite do their whole work in
// InitInstance (a modal main window) and return FALSE.
#pragma once

#include "CCmdTarget.h"
#include "CString.h"

#include <windows.h>

#include <atomic>

class CWnd;

class CWinApp : public CCmdTarget {
public:
  // appName null: the title is string 57344 of the program's string table
  // when it has one, else the program file's base name.
  explicit CWinApp(const char* appName = nullptr);
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;
  ~CWinApp() override;

  virtual BOOL InitInstance();
  // The exit code of the process; 0 unless a quit message carried another.
  virtual int ExitInstance();
  // The message loop of a program whose InitInstance returned TRUE; it ends
  // when the main window is destroyed or a quit message arrives.
  virtual int Run();

  // Shows a message box captioned with the title, from any thread. It is
  // owned by the window the user works in on the calling thread (on the main
  // window's thread, the main window's last active popup); a thread with no
  // such window gets a box without owner, brought to the foreground.
  virtual int DoMessageBox(const char* prompt, UINT type, UINT helpId);

  // 1 raises the wait-cursor count and shows the wait cursor, -1 lowers it
  // (the previous cursor returns at 0), 0 shows the wait cursor again while
  // the count is above 0 (after a message box). While the count is above 0
  // the framework's windows keep the wait cursor.
  void DoWaitCursor(int code);
  BOOL IsWaitCursorShown() const { return m_waitCount.load() > 0 ? TRUE : FALSE; }

  // Sets the registry key; the profile name becomes the title.
  void SetRegistryKey(const char* key);

  // The thread that constructed the application and runs InitInstance.
  DWORD GetThreadId() const { return m_threadId; }
  // Called by the framework when a window is gone: the main window's going
  // clears m_pMainWnd (and ends the message loop of Run).
  void WindowDestroyed(CWnd* window);

  const char* m_pszAppName = nullptr;      // the title
  const char* m_pszRegistryKey = nullptr;  // null until SetRegistryKey
  const char* m_pszProfileName = nullptr;  // null until SetRegistryKey
  CWnd* m_pMainWnd = nullptr;
  HINSTANCE m_hInstance = nullptr;
  LPSTR m_lpCmdLine = nullptr;
  int m_nCmdShow = SW_SHOWNORMAL;

  DECLARE_MESSAGE_MAP()

private:
  friend int AfxWinMain(HINSTANCE instance, LPSTR commandLine, int show);

  CString m_title;
  CString m_registryKey;
  CString m_profileName;
  std::atomic<int> m_waitCount{0};
  HCURSOR m_cursorBeforeWait = nullptr;
  DWORD m_threadId;
  bool m_running = false;
  int m_exitCode = 0;
};

// The one application object (null before it is constructed), and its main window.
CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
HINSTANCE AfxGetInstanceHandle();

// The application's DoMessageBox (a plain box captioned with the program's
// file name when there is no application object). The id form shows a
// string of the resource module.
int AfxMessageBox(const char* text, UINT type = MB_OK, UINT helpId = 0);
int AfxMessageBox(UINT promptId, UINT type = MB_OK, UINT helpId = UINT(-1));

// A string-table entry with "%1" and "%2" replaced by the arguments.
CString AfxFormatPrompt(UINT promptId, const char* first, const char* second = nullptr);

// Runs the application object (the framework's WinMain calls it).
int AfxWinMain(HINSTANCE instance, LPSTR commandLine, int show);

// Shows the wait cursor for the life of the object.
class CWaitCursor {
public:
  CWaitCursor();
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;
  ~CWaitCursor();
  // Shows the wait cursor again after something changed it.
  void Restore();
};
