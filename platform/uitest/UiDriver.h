// Drives the windows of a program from another thread (or another
// process), through the same messages the user's actions produce: finding
// windows and controls, clicking, typing, choosing list items, pressing
// keys, answering message boxes, and taking pictures of windows. Every
// action is posted (or sent with a time-out) so that the window's own
// thread stays free to run modal loops, and every wait has a time-out.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tvx::uitest {

// How long the waits below wait unless told otherwise: long enough for a
// window to come on a loaded machine (the window tests run several at a
// time on two processors, beside other tests). A wait ends as soon as its
// condition holds, so only a failing test waits it out.
constexpr DWORD kDefaultTimeoutMs = 30000;

// Polls the condition until it holds (true) or the time runs out (false):
// at once, then after pauses that grow from 10 ms to at most 32 ms, so a
// condition that holds is seen within 32 ms and a long wait costs little.
bool WaitFor(const std::function<bool()>& condition, DWORD timeoutMs = kDefaultTimeoutMs);

// What a test's message loop does with a message before it dispatches it:
// true when it has handled the message itself (a dialog's keys, say).
using MessageFilter = std::function<bool(MSG&)>;
// Serves this thread's messages for the time, as a message loop does: each
// message is dispatched as soon as it is in the queue, and in between the
// thread waits on its queue instead of looking again and again.
void ServeMessagesFor(DWORD milliseconds, const MessageFilter& filter = {});
// Serves this thread's messages until the condition holds (true) or the
// time runs out (false). The condition is looked at once at the start,
// after each round of messages, and, while no message comes, after pauses
// that grow as WaitFor's do (a condition another thread makes hold is seen
// within 32 ms).
bool ServeMessagesUntil(const std::function<bool()>& condition, DWORD timeoutMs,
                        const MessageFilter& filter = {});

// A visible top-level window, chosen by what is given.
struct WindowQuery {
  std::optional<std::string> caption;    // exact window text
  std::optional<std::string> className;  // exact class name ("#32770" for dialogs)
  std::optional<HWND> owner;             // exact owner (null: none)
  DWORD threadId = 0;                    // 0: any thread of the process
  DWORD processId = 0;                   // 0: this process (a driver of another program names it)
  bool visibleOnly = true;
  // Non-zero: the window must hold a control of this id (at any depth), which
  // tells apart windows that share a caption (a program's main window and
  // its message boxes).
  int controlId = 0;
};

HWND FindTopWindow(const WindowQuery& query);
// The visible top-level windows of a thread of this process.
std::vector<HWND> VisibleTopWindowsOf(DWORD threadId);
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
// A drag with the left button held, from one point of the window's client
// area to another (posted button down, moves in a few steps, button up).
bool DragInClient(HWND window, POINT from, POINT to, int steps = 4);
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
// What a process shows, for a test's failure message or log: each visible
// top-level window as "[caption(, disabled)(: text)...] ", the texts those
// of its controls with the given ids (a message box's text by default).
std::string ShownWindowsText(DWORD processId, std::vector<int> textIds = {0xFFFF});
// Presses the box's button with that id (IDOK, IDYES, ...); false when the
// box has no such button.
bool AnswerMessageBox(HWND box, int buttonId);

// ---- The system's mouse and the order of windows on the screen ----

// A left click with the system's mouse at a point of the window's client
// area: the pointer is moved there and the button pressed and released as
// hardware input (SendInput), so the click goes where a user's would, to
// the window the screen shows at that point, or to the window that holds
// the mouse capture. False when the input could not be given.
bool MouseClickAt(HWND window, int x, int y);
// The same at the middle of the window (a button of a message box).
bool MouseClick(HWND window);
// The top-level window the screen shows at a point (screen coordinates).
HWND TopWindowAt(POINT point);
// True when the first top-level window stands in front of the second in the
// screen's order (false when either is not a window).
bool IsInFrontOf(HWND front, HWND behind);
// The visible top-level windows of a process (0: this one), front first.
std::vector<HWND> VisibleTopWindowsInOrder(DWORD processId = 0);

// ---- Popup menus ----

// The visible popup menu window of a thread (a menu tracked by
// TrackPopupMenu there), waited for; null on time-out.
HWND WaitForPopupMenu(DWORD threadId, DWORD timeoutMs = kDefaultTimeoutMs);
// Chooses the item with the command id in the thread's open popup menu as
// a user does with the keyboard: the arrow keys move the highlight to it
// and Enter chooses it. While the keys are on their way a message filter
// hook watches the thread's menu loop, which lets an Enter through only
// with that item lit. True once the menu has closed after taking it. False
// when the menu has no such enabled item or does not answer in time (the
// menu then stays open), and when it closed without the choice: a menu
// whose window loses the activation or its capture (more likely on a
// loaded machine) ends without a choice, and the item was not chosen.
bool ChoosePopupMenuItem(DWORD threadId, UINT commandId, DWORD timeoutMs = kDefaultTimeoutMs);
// The same, and a menu that closed without the choice is opened again by
// `reopen` (which opens it, as the click that opened it first does, and
// says whether it did) and the choice is made again, three times at most;
// the time-out holds for each time.
bool ChoosePopupMenuItem(DWORD threadId, UINT commandId, const std::function<bool()>& reopen,
                         DWORD timeoutMs = kDefaultTimeoutMs);
// Closes the thread's open popup menu without a choice (Escape).
bool DismissPopupMenu(DWORD threadId, DWORD timeoutMs = kDefaultTimeoutMs);

// ---- File dialogs (the system's Open and Save As dialogs) ----

// A visible file dialog of the thread (0: any thread of this process),
// waited for; null on time-out.
HWND WaitForFileDialog(DWORD threadId, DWORD timeoutMs = kDefaultTimeoutMs);
// The box the user types the file name into, whatever its id (an edit of
// its own or the edit part of a combo box); null when the window has none.
HWND FileDialogNameBox(HWND dialog);
// The list of file types.
HWND FileDialogTypeList(HWND dialog);
// Replaces the typed file name (a name, or a full path).
bool SetFileDialogName(HWND dialog, const std::string& name, DWORD timeoutMs = kDefaultTimeoutMs);
// Chooses a file type (0 = the first) as a user does in the list.
bool ChooseFileDialogType(HWND dialog, int index, DWORD timeoutMs = kDefaultTimeoutMs);
// Presses the dialog's Open or Save button.
bool ConfirmFileDialog(HWND dialog);

// ---- Layout ----

// What is wrong with the layout of a window, one line each (empty: nothing):
// every visible child lies inside its parent's client area and no two
// visible siblings overlap, at every depth; group boxes and frame statics,
// which are drawn around others, and the controls of the ids given are left
// out of the overlap test. The window must show more than one colour.
std::vector<std::string> CheckLayout(HWND window, const std::vector<int>& overlapAllowedIds = {});
struct Picture;
// The same check on a picture of the window taken already (the one a test
// has just saved): a picture costs the window and every control a repaint.
std::vector<std::string> CheckLayoutOnPicture(HWND window, const Picture& picture,
                                              const std::vector<int>& overlapAllowedIds = {});

// ---- Pictures of windows ----

// What the screen shows of a window: pixels as 0x00RRGGBB, rows from the
// top, (0, 0) the window's top-left corner.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// Takes the picture of a window (a top-level window or a control) as the
// screen shows it, frame and children included; its top-level window is
// raised and painted in full first. A window of another thread of this
// process is taken on its own thread (bounded: false when that thread does
// not get to it within 30 s).
bool CaptureWindow(HWND window, Picture* picture);
// The picture of a window as the screen shows it now, without raising or
// painting it first: what drawing outside its paint (a line drawn over a
// control) left on the screen stays in it.
bool CaptureWindowAsShown(HWND window, Picture* picture);
// Writes a picture into a 24-bit BMP file.
bool SavePicture(const Picture& picture, const std::string& path);
// Both at once.
bool SaveWindowBitmap(HWND window, const std::string& path);
// Takes the picture and writes it (false when either fails), then checks the
// window's layout on that picture: what CheckLayout finds, and a line when
// there is no picture.
std::vector<std::string> SaveWindowBitmapAndCheckLayout(HWND window, const std::string& path, bool* saved,
                                                        const std::vector<int>& overlapAllowedIds = {});
// Where a test program keeps its screenshots: <build>/screenshots/<group>/
// <name>.bmp, the build folder being the one above the program's own; the
// folders are made when missing.
std::string ScreenshotPath(const std::string& group, const std::string& name);

// A program a test starts in a process of its own (its path quoted as the
// first word of the command line, then the arguments). A program still
// running when the object ends is terminated, so that a failed test leaves
// nothing behind.
class StartedProgram {
public:
  explicit StartedProgram(const std::string& path, const std::string& arguments = std::string());
  ~StartedProgram();
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

  bool Started() const { return m_started; }
  DWORD Id() const { return m_process.dwProcessId; }
  HANDLE Process() const { return m_process.hProcess; }
  // The exit code once the program ended within the time; -1 otherwise.
  long WaitForExit(DWORD timeoutMs) const;

private:
  PROCESS_INFORMATION m_process = {};
  bool m_started = false;
};

}  // namespace tvx::uitest
