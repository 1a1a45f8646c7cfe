// Internal: the record of which object each window has, and the creation of
// windows whose messages reach their object from the first one on.
#pragma once

#include "CWnd.h"

#include <windows.h>

// The window procedure of every window that has an object.
LRESULT CALLBACK FrameworkWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

namespace window_map {

// Records (or, with a null object, forgets) the object of a window. A
// window whose object was detached while another procedure had subclassed
// it after ours keeps a record without object and with its previous
// procedure, so its messages still reach that procedure.
void Set(HWND window, CWnd* object, WNDPROC superProc);
void Erase(HWND window);
// False when the window has no record.
bool Find(HWND window, CWnd*& object, WNDPROC& superProc);

}  // namespace window_map

// While alive, the next window this thread creates becomes the object's:
// it is subclassed at its creation hook, before its first message. The hook
// goes as soon as it has done that: every further event on the thread
// (the dialog's controls being made, focus and activation changes) would
// otherwise walk the hook chain, a few round trips to the window server
// each under Wine.
class WindowCreation {
public:
  explicit WindowCreation(CWnd* object);
  WindowCreation(const WindowCreation&) = delete;
  WindowCreation& operator=(const WindowCreation&) = delete;
  ~WindowCreation();

private:
  static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam);

  CWnd* m_object;  // null once its window is attached
  HHOOK m_hook;    // null once removed
  WindowCreation* m_outer;
};

// Makes sure the common controls' window classes exist (tab, trackbar,
// spin, progress, list and tree views), once per process.
void EnsureCommonControls();

// While alive, marks the window a WM_COMMAND was delivered to on this
// thread: only that window's dialog routes the command on to its owner and
// the application, and only once (it routes under a delivery to nobody), so
// a window that hands a command to another (a main window offering it to
// its visible pages or its popups) never has it routed back.
class CommandDelivery {
public:
  explicit CommandDelivery(const CWnd* target);
  CommandDelivery(const CommandDelivery&) = delete;
  CommandDelivery& operator=(const CommandDelivery&) = delete;
  ~CommandDelivery();

  static const CWnd* Target();

private:
  const CWnd* m_previous;
};
