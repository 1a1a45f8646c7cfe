// Drives the windows of a program from another thread (or another
// process), through the same messages the user's actions produce: finding
// windows and controls, clicking, typing, choosing list items, pressing
// keys, answering message boxes, and taking pictures of windows. Every
// action is posted (or sent with a time-out) so that the window's own
// thread stays free to run modal loops, and every wait has a time-out.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

namespace tvx::uitest {

// How long the waits below wait unless told otherwise.
constexpr DWORD kDefaultTimeoutMs = 10000;

// Polls the condition every few milliseconds until it holds (true) or the
// time runs out (false).
bool WaitFor(const std::function<bool()>& condition, DWORD timeoutMs = kDefaultTimeoutMs);

// A visible top-level window, chosen by what is given.
struct WindowQuery {
  std::optional<std::string> caption;    // exact window text
  std::optional<std::string> className;  // exact class name ("#32770" for dialogs)
  std::optional<HWND> owner;             // exact owner (null: none)
  DWORD threadId = 0;                    // 0: any thread of the process
  DWORD processId = 0;                   // 0: this process (a driver of another program names it)
  bool visibleOnly = true;
};

HWND FindTopWindow(const WindowQuery& query);
// Waits for such a window to appear; null on time-out.
HWND WaitForTopWindow(const WindowQuery& query, DWORD timeoutMs = kDefaultTimeoutMs);
// Waits for the window to be gone or hidden.
bool WaitForWindowGone(HWND window, DWORD timeoutMs = kDefaultTimeoutMs);
// A control of the window or of its child windows (pages), by id; null when none.
HWND FindControl(HWND window, int id);

std::string WindowText(HWND window);
std::string ClassName(HWND window);
// The window that has the keyboard focus in the thread of the given window.
HWND FocusOf(HWND window);

// Clicks a button (posted BM_CLICK, so the click may start a modal loop).
// False, and nothing is clicked, when the button is disabled or hidden.
bool Click(HWND button);
// A left click at a point of the window's client area (posted button down
// and up), for controls without buttons of their own: tabs, custom controls.
bool ClickAt(HWND window, int x, int y);
// Replaces the text of a control (WM_SETTEXT, sent with a time-out). A
// single-line edit notifies its parent of the change as after typing.
bool SetText(HWND control, const std::string& text, DWORD timeoutMs = kDefaultTimeoutMs);
// Types the characters into an edit or an editable combo box (its edit
// part), replacing its text: each is sent as a WM_CHAR (with a time-out) and
// is done, with the notifications typing makes (EN_UPDATE, EN_CHANGE,
// CBN_EDITUPDATE, ...), before the next.
bool TypeText(HWND control, const std::string& text, DWORD timeoutMs = kDefaultTimeoutMs);
// Selects an item of a combo box or list box and tells the parent as a
// choice by the user does (posted CBN_SELCHANGE or LBN_SELCHANGE).
bool ChooseComboItem(HWND combo, int index, DWORD timeoutMs = kDefaultTimeoutMs);
bool ChooseListItem(HWND list, int index, DWORD timeoutMs = kDefaultTimeoutMs);
// A key press and release for the window (usually FocusOf(dialog)) through
// the queue of its thread (posted WM_KEYDOWN, WM_KEYUP), so it passes the
// thread's message pre-translation as a real key does.
bool PressKey(HWND window, UINT virtualKey);

// A message box (optionally of one owner, thread or caption).
struct MessageBoxQuery {
  std::optional<HWND> owner;
  DWORD threadId = 0;
  DWORD processId = 0;  // 0: this process
  std::optional<std::string> caption;
};
HWND WaitForMessageBox(const MessageBoxQuery& query, DWORD timeoutMs = kDefaultTimeoutMs);
std::string MessageBoxText(HWND box);
// Presses the box's button with that id (IDOK, IDYES, ...); false when the
// box has no such button.
bool AnswerMessageBox(HWND box, int buttonId);

// Writes the window as the screen shows it (frame, client area and
// controls; raised and repainted first) into a 24-bit BMP file.
bool SaveWindowBitmap(HWND window, const std::string& path);

}  // namespace tvx::uitest
