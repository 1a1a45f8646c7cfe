#include "UiDriver.h"

#include "ByteOrder.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

namespace tvx::uitest {

namespace {

// Message boxes label their text with this id and number their buttons
// IDOK (1) to IDCONTINUE (11); their icon is a static of id 1088.
constexpr int kMessageBoxTextId = 0xFFFF;
constexpr int kMessageBoxIconId = 1088;

// Small owners of the drawing handles of a picture.
struct DcReleaser {
  HWND window;
  void operator()(HDC dc) const { ReleaseDC(window, dc); }
};
struct DcDeleter {
  void operator()(HDC dc) const { DeleteDC(dc); }
};
struct ObjectDeleter {
  void operator()(HGDIOBJ object) const { DeleteObject(object); }
};
using WindowDc = std::unique_ptr<std::remove_pointer_t<HDC>, DcReleaser>;
using MemoryDc = std::unique_ptr<std::remove_pointer_t<HDC>, DcDeleter>;
using Bitmap = std::unique_ptr<std::remove_pointer_t<HBITMAP>, ObjectDeleter>;

// Selects an object into a device context for a scope.
class Selection {
public:
  Selection(HDC dc, HGDIOBJ object) : m_dc(dc), m_previous(SelectObject(dc, object)) {}
  Selection(const Selection&) = delete;
  Selection& operator=(const Selection&) = delete;
  ~Selection() { SelectObject(m_dc, m_previous); }

private:
  HDC m_dc;
  HGDIOBJ m_previous;
};

struct FileCloser {
  void operator()(FILE* file) const { fclose(file); }
};

bool OfProcessAndThread(HWND window, DWORD processId, DWORD threadId) {
  DWORD process = 0;
  DWORD thread = GetWindowThreadProcessId(window, &process);
  return process == (processId ? processId : GetCurrentProcessId()) && (threadId == 0 || thread == threadId);
}

// The text as the window stores it, read without a message: the window's
// thread may be busy in a loop of its own.
std::string StoredText(HWND window) {
  wchar_t wide[512] = L"";
  int length = InternalGetWindowText(window, wide, 512);
  if (length <= 0) return std::string();
  int bytes = WideCharToMultiByte(CP_ACP, 0, wide, length, nullptr, 0, nullptr, nullptr);
  std::string text(size_t(bytes > 0 ? bytes : 0), '\0');
  if (bytes > 0) WideCharToMultiByte(CP_ACP, 0, wide, length, &text[0], bytes, nullptr, nullptr);
  return text;
}

struct Search {
  const WindowQuery* query;
  bool (*alsoNeeded)(HWND);  // a further test, or null
  HWND found;
};

BOOL CALLBACK MatchTopWindow(HWND window, LPARAM param) {
  Search* search = reinterpret_cast<Search*>(param);
  const WindowQuery& query = *search->query;
  if (!OfProcessAndThread(window, query.processId, query.threadId)) return TRUE;
  if (query.visibleOnly && !IsWindowVisible(window)) return TRUE;
  if (query.owner && GetWindow(window, GW_OWNER) != *query.owner) return TRUE;
  if (query.className && ClassName(window) != *query.className) return TRUE;
  if (query.caption && StoredText(window) != *query.caption) return TRUE;
  if (query.controlId != 0 && !FindControl(window, query.controlId)) return TRUE;
  if (search->alsoNeeded && !search->alsoNeeded(window)) return TRUE;
  search->found = window;
  return FALSE;
}

HWND FindTop(const WindowQuery& query, bool (*alsoNeeded)(HWND)) {
  Search search = {&query, alsoNeeded, nullptr};
  EnumWindows(&MatchTopWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

struct ControlSearch {
  int id;
  HWND found;
};

BOOL CALLBACK MatchControl(HWND window, LPARAM param) {
  ControlSearch* search = reinterpret_cast<ControlSearch*>(param);
  if (GetDlgCtrlID(window) != search->id) return TRUE;
  search->found = window;
  return FALSE;
}

struct BoxCheck {
  bool hasText = false;
  bool hasButton = false;
  bool foreign = false;
};

BOOL CALLBACK CheckBoxChild(HWND window, LPARAM param) {
  BoxCheck* check = reinterpret_cast<BoxCheck*>(param);
  int id = GetDlgCtrlID(window);
  if (id == kMessageBoxTextId) {
    check->hasText = true;
  } else if (id >= IDOK && id <= IDCONTINUE) {
    check->hasButton = true;
  } else if (id != kMessageBoxIconId) {
    check->foreign = true;
  }
  return TRUE;
}

// A dialog with the text and buttons of a message box and nothing else (a
// dialog with only a static text of no id is none).
bool IsMessageBox(HWND window) {
  BoxCheck check;
  EnumChildWindows(window, &CheckBoxChild, reinterpret_cast<LPARAM>(&check));
  return check.hasText && check.hasButton && !check.foreign;
}

BOOL CALLBACK FindUnpainted(HWND window, LPARAM param) {
  if (IsWindowVisible(window) && GetUpdateRect(window, nullptr, FALSE)) {
    *reinterpret_cast<bool*>(param) = true;
    return FALSE;
  }
  return TRUE;
}

// True while the window or one of its controls waits to be painted.
bool PaintPending(HWND window) {
  if (GetUpdateRect(window, nullptr, FALSE)) return true;
  bool pending = false;
  EnumChildWindows(window, &FindUnpainted, reinterpret_cast<LPARAM>(&pending));
  return pending;
}

bool SendWithTimeout(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD timeoutMs,
                     DWORD_PTR* result = nullptr) {
  DWORD_PTR ignored = 0;
  return SendMessageTimeoutA(window, message, wParam, lParam, SMTO_NORMAL, timeoutMs,
                             result ? result : &ignored) != 0;
}

// The edit part of an editable combo box (plain or extended), or the
// control itself.
HWND EditPart(HWND control) {
  const std::string name = ClassName(control);
  if (name == "ComboBoxEx32") {
    DWORD_PTR edit = 0;
    SendWithTimeout(control, CBEM_GETEDITCONTROL, 0, 0, 2000, &edit);
    return edit ? reinterpret_cast<HWND>(edit) : control;
  }
  if (name != "ComboBox") return control;
  COMBOBOXINFO info = {};
  info.cbSize = sizeof info;
  return GetComboBoxInfo(control, &info) && info.hwndItem ? info.hwndItem : control;
}

// Selects the item, then tells the parent as the control does when the user
// chooses: a drop-down list confirms the choice (CBN_SELENDOK) before it
// reports the change.
bool Choose(HWND control, UINT selectMessage, std::initializer_list<WORD> notifications, int index,
            DWORD timeoutMs) {
  HWND parent = GetParent(control);
  DWORD_PTR result = 0;
  if (!parent || !SendWithTimeout(control, selectMessage, WPARAM(index), 0, timeoutMs, &result)) return false;
  if (LRESULT(result) != index) return false;
  for (WORD notification : notifications) {
    if (!PostMessageA(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), notification),
                      reinterpret_cast<LPARAM>(control))) {
      return false;
    }
  }
  return true;
}

// The controls of the system's file dialogs.
constexpr int kFileNameEdit = 1152;   // edt1
constexpr int kFileNameCombo = 1148;  // cmb13
constexpr int kFileTypeList = 1136;   // cmb1

// The position of the highlighted item of a menu, -1 when none.
int HighlightedItem(HMENU menu) {
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    if (GetMenuState(menu, UINT(i), MF_BYPOSITION) & MF_HILITE) return i;
  }
  return -1;
}

HMENU MenuOfPopup(HWND popup, DWORD timeoutMs) {
  DWORD_PTR menu = 0;
  if (!SendWithTimeout(popup, MN_GETHMENU, 0, 0, timeoutMs, &menu)) return nullptr;
  return reinterpret_cast<HMENU>(menu);
}

}  // namespace

bool WaitFor(const std::function<bool()>& condition, DWORD timeoutMs) {
  // Most conditions search windows, and each search is a round trip to the
  // Wine server for this process and the server alike. A condition that
  // holds soon is seen as soon as before (at once, then 10 ms later); one
  // that takes longer (a window that opens with its program, a worker that
  // finishes) is looked at less often, but never later than kPollCapMs
  // after it holds. The second look stays 10 ms after the first: a look
  // within a few milliseconds of a click lands in the middle of the
  // click's handler more often, where a condition on its first effect holds
  // before the rest of its effects.
  constexpr DWORD kFirstPollMs = 10;
  constexpr DWORD kPollCapMs = 32;
  const DWORD start = GetTickCount();
  DWORD pause = kFirstPollMs;
  for (;;) {
    if (condition()) return true;
    const DWORD elapsed = GetTickCount() - start;
    if (elapsed >= timeoutMs) return false;
    // The last look falls on the time-out itself.
    Sleep(std::min(pause, timeoutMs - elapsed));
    pause = std::min(pause * 2, kPollCapMs);
  }
}

namespace {

// Dispatches what is in this thread's queue; the last look, which finds the
// queue empty, also marks everything in it as seen, so that a wait on the
// queue afterwards returns for new messages only.
void DispatchQueued(const MessageFilter& filter) {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (filter && filter(message)) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

}  // namespace

void ServeMessagesFor(DWORD milliseconds, const MessageFilter& filter) {
  const DWORD start = GetTickCount();
  for (;;) {
    DispatchQueued(filter);
    const DWORD elapsed = GetTickCount() - start;
    if (elapsed >= milliseconds) return;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds - elapsed, QS_ALLINPUT);
  }
}

bool ServeMessagesUntil(const std::function<bool()>& condition, DWORD timeoutMs, const MessageFilter& filter) {
  // As in WaitFor: the first looks come soon after the start, later ones
  // at most kPollCapMs apart; a message wakes the wait at once.
  constexpr DWORD kFirstPollMs = 10;
  constexpr DWORD kPollCapMs = 32;
  const DWORD start = GetTickCount();
  DWORD pause = kFirstPollMs;
  for (;;) {
    DispatchQueued(filter);
    if (condition()) return true;
    const DWORD elapsed = GetTickCount() - start;
    if (elapsed >= timeoutMs) return false;
    if (MsgWaitForMultipleObjects(0, nullptr, FALSE, std::min(pause, timeoutMs - elapsed), QS_ALLINPUT) ==
        WAIT_TIMEOUT)
      pause = std::min(pause * 2, kPollCapMs);
  }
}

std::string ClassName(HWND window) {
  char name[256] = "";
  int length = GetClassNameA(window, name, sizeof name);
  return std::string(name, size_t(length > 0 ? length : 0));
}

std::string WindowText(HWND window) {
  // A control keeps its text itself; ask it, but never wait for long.
  char buffer[1024] = "";
  DWORD_PTR length = 0;
  if (!SendWithTimeout(window, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer), 2000, &length)) {
    return StoredText(window);
  }
  return std::string(buffer, size_t(length));
}

HWND FindTopWindow(const WindowQuery& query) { return FindTop(query, nullptr); }

namespace {

BOOL CALLBACK CollectVisible(HWND window, LPARAM param) {
  if (IsWindowVisible(window)) reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
  return TRUE;
}

}  // namespace

std::vector<HWND> VisibleTopWindowsOf(DWORD threadId) {
  std::vector<HWND> windows;
  EnumThreadWindows(threadId, &CollectVisible, reinterpret_cast<LPARAM>(&windows));
  return windows;
}

HWND WaitForTopWindow(const WindowQuery& query, DWORD timeoutMs) {
  HWND found = nullptr;
  WaitFor([&] { return (found = FindTopWindow(query)) != nullptr; }, timeoutMs);
  return found;
}

bool WaitForWindowGone(HWND window, DWORD timeoutMs) {
  return WaitFor([&] { return !IsWindow(window) || !IsWindowVisible(window); }, timeoutMs);
}

HWND FindControl(HWND window, int id) {
  ControlSearch search = {id, nullptr};
  EnumChildWindows(window, &MatchControl, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND FocusOf(HWND window) {
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)) return nullptr;
  return info.hwndFocus;
}

bool Click(HWND button) {
  if (!button || !IsWindowEnabled(button) || !IsWindowVisible(button)) return false;
  return PostMessageA(button, BM_CLICK, 0, 0) != FALSE;
}

bool ClickAt(HWND window, int x, int y) {
  if (!window || !IsWindowEnabled(window) || !IsWindowVisible(window)) return false;
  LPARAM point = MAKELPARAM(x, y);
  return PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, point) && PostMessageA(window, WM_LBUTTONUP, 0, point);
}

bool DragInClient(HWND window, POINT from, POINT to, int steps) {
  if (!window || !IsWindowEnabled(window) || !IsWindowVisible(window)) return false;
  if (steps < 1) steps = 1;
  bool posted = PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y)) != FALSE;
  for (int i = 1; i <= steps && posted; ++i) {
    const int x = from.x + (to.x - from.x) * i / steps;
    const int y = from.y + (to.y - from.y) * i / steps;
    posted = PostMessageA(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, y)) != FALSE;
  }
  return posted && PostMessageA(window, WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
}

bool SetText(HWND control, const std::string& text, DWORD timeoutMs) {
  DWORD_PTR result = 0;
  return SendWithTimeout(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), timeoutMs, &result) &&
         result != 0;
}

bool TypeText(HWND control, const std::string& text, DWORD timeoutMs) {
  HWND edit = EditPart(control);
  if (!SendWithTimeout(edit, EM_SETSEL, 0, -1, timeoutMs)) return false;
  // Sent one by one, so that each character with its notifications is done
  // before the next; a backspace first clears the selected text.
  if (!SendWithTimeout(edit, WM_CHAR, VK_BACK, 1, timeoutMs)) return false;
  for (char ch : text) {
    if (!SendWithTimeout(edit, WM_CHAR, WPARAM(static_cast<unsigned char>(ch)), 1, timeoutMs)) return false;
  }
  return true;
}

bool ChooseComboItem(HWND combo, int index, DWORD timeoutMs) {
  return Choose(combo, CB_SETCURSEL, {CBN_SELENDOK, CBN_SELCHANGE}, index, timeoutMs);
}

bool ChooseListItem(HWND list, int index, DWORD timeoutMs) {
  return Choose(list, LB_SETCURSEL, {LBN_SELCHANGE}, index, timeoutMs);
}

bool PressKey(HWND window, UINT virtualKey) {
  HWND target = window;
  if (!target) return false;
  LPARAM scan = LPARAM(MapVirtualKeyA(virtualKey, MAPVK_VK_TO_VSC)) << 16;
  LPARAM down = 1 | scan;
  LPARAM up = 1 | scan | (LPARAM(1) << 30) | (LPARAM(1) << 31);
  if (!PostMessageA(target, WM_KEYDOWN, virtualKey, down)) return false;
  // The key may end its window before its release is posted (Enter or
  // Escape in a popup menu, whose loop takes the key-down at once): the
  // press still counts, there is just no window left to release it to.
  return PostMessageA(target, WM_KEYUP, virtualKey, up) || !IsWindow(target);
}

HWND WaitForMessageBox(const MessageBoxQuery& query, DWORD timeoutMs) {
  WindowQuery boxes;
  boxes.caption = query.caption;
  boxes.className = "#32770";
  boxes.owner = query.owner;
  boxes.threadId = query.threadId;
  boxes.processId = query.processId;
  HWND found = nullptr;
  WaitFor([&] { return (found = FindTop(boxes, &IsMessageBox)) != nullptr; }, timeoutMs);
  return found;
}

std::string MessageBoxText(HWND box) {
  HWND text = GetDlgItem(box, kMessageBoxTextId);
  return text ? WindowText(text) : std::string();
}

namespace {
struct ShownWindows {
  DWORD processId;
  std::vector<int> textIds;
  std::string text;
};

// A named window procedure: the 32-bit system calls it with its own calling
// convention, which a lambda's function pointer does not have.
BOOL CALLBACK AddShownWindow(HWND window, LPARAM param) {
  auto* s = reinterpret_cast<ShownWindows*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != s->processId || !IsWindowVisible(window)) return TRUE;
  s->text += "[" + WindowText(window);
  if (!IsWindowEnabled(window)) s->text += ", disabled";
  for (int id : s->textIds)
    if (HWND control = GetDlgItem(window, id)) s->text += ": " + WindowText(control);
  s->text += "] ";
  return TRUE;
}
}  // namespace

std::string ShownWindowsText(DWORD processId, std::vector<int> textIds) {
  ShownWindows shown{processId, std::move(textIds), std::string()};
  EnumWindows(AddShownWindow, reinterpret_cast<LPARAM>(&shown));
  return shown.text;
}

bool AnswerMessageBox(HWND box, int buttonId) { return Click(GetDlgItem(box, buttonId)); }

bool MouseClickAt(HWND window, int x, int y) {
  if (!window || !IsWindow(window)) return false;
  POINT point = {x, y};
  if (!ClientToScreen(window, &point) || !SetCursorPos(point.x, point.y)) return false;
  // The move is given as input too, so that the window under the pointer
  // sees it arrive before the press, as after a user's move.
  const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  if (width <= 1 || height <= 1) return false;
  INPUT inputs[3] = {};
  for (INPUT& input : inputs) input.type = INPUT_MOUSE;
  inputs[0].mi.dx = LONG(MulDiv(point.x, 65535, width - 1));
  inputs[0].mi.dy = LONG(MulDiv(point.y, 65535, height - 1));
  inputs[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  inputs[2].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  if (SendInput(1, &inputs[0], sizeof(INPUT)) != 1) return false;
  Sleep(20);
  if (SendInput(1, &inputs[1], sizeof(INPUT)) != 1) return false;
  Sleep(20);
  return SendInput(1, &inputs[2], sizeof(INPUT)) == 1;
}

bool MouseClick(HWND window) {
  RECT client;
  if (!window || !GetClientRect(window, &client)) return false;
  return MouseClickAt(window, (client.left + client.right) / 2, (client.top + client.bottom) / 2);
}

HWND TopWindowAt(POINT point) {
  HWND window = WindowFromPoint(point);
  return window ? GetAncestor(window, GA_ROOT) : nullptr;
}

bool IsInFrontOf(HWND front, HWND behind) {
  if (!IsWindow(front) || !IsWindow(behind) || front == behind) return false;
  for (HWND next = GetWindow(front, GW_HWNDNEXT); next; next = GetWindow(next, GW_HWNDNEXT))
    if (next == behind) return true;
  return false;
}

namespace {

struct OrderSearch {
  DWORD processId;
  std::vector<HWND> windows;
};

BOOL CALLBACK CollectInOrder(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<OrderSearch*>(param);
  if (IsWindowVisible(window) && OfProcessAndThread(window, search->processId, 0)) search->windows.push_back(window);
  return TRUE;
}

}  // namespace

std::vector<HWND> VisibleTopWindowsInOrder(DWORD processId) {
  // EnumWindows goes through the top-level windows from the front back.
  OrderSearch search = {processId, {}};
  EnumWindows(&CollectInOrder, reinterpret_cast<LPARAM>(&search));
  return search.windows;
}

HWND WaitForPopupMenu(DWORD threadId, DWORD timeoutMs) {
  WindowQuery query;
  query.className = "#32768";
  query.threadId = threadId;
  return WaitForTopWindow(query, timeoutMs);
}

namespace {

// What became of a choice in an open popup menu.
enum class MenuChoice { kChosen, kClosedWithout, kFailed };

// A menu loop hands each message to its thread's message filter hooks
// (MSGF_MENU) before it acts on it. While a choice is made, such a hook
// lets an Enter through only with the chosen item lit, and notes that it
// did: a menu that closes after that has made the choice, and one that
// closes without it has not (it lost the activation or its capture while
// the keys were on their way, which a loaded machine makes likelier), so it
// may be opened again. An Enter with another item lit (the highlight moved
// meanwhile) is held back, and the keys start again from where it is.
struct MenuKeyWatch {
  std::mutex one;  // one choice at a time in this process
  HMENU menu = nullptr;
  int target = -1;
  volatile LONG entered = 0;
  volatile LONG heldBack = 0;
};
MenuKeyWatch g_menuKeys;

LRESULT CALLBACK WatchMenuKeys(int code, WPARAM wParam, LPARAM lParam) {
  const MSG* message = reinterpret_cast<const MSG*>(lParam);
  if (code == MSGF_MENU && message->message == WM_KEYDOWN && message->wParam == VK_RETURN) {
    if (HighlightedItem(g_menuKeys.menu) != g_menuKeys.target) {
      InterlockedExchange(&g_menuKeys.heldBack, 1);
      return 1;  // the loop drops the key
    }
    InterlockedExchange(&g_menuKeys.entered, 1);
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

MenuChoice ChooseInOpenMenu(DWORD threadId, UINT commandId, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  auto remaining = [&] {
    DWORD elapsed = GetTickCount() - start;
    return elapsed >= timeoutMs ? DWORD(0) : timeoutMs - elapsed;
  };
  HWND popup = WaitForPopupMenu(threadId, timeoutMs);
  HMENU menu = popup ? MenuOfPopup(popup, remaining()) : nullptr;
  if (!menu) return MenuChoice::kFailed;
  const int count = GetMenuItemCount(menu);
  int target = -1;
  for (int i = 0; i < count && target < 0; ++i) {
    if (GetMenuItemID(menu, i) == commandId) target = i;
  }
  if (target < 0 || (GetMenuState(menu, UINT(target), MF_BYPOSITION) & (MF_DISABLED | MF_GRAYED)))
    return MenuChoice::kFailed;

  std::lock_guard<std::mutex> one(g_menuKeys.one);
  g_menuKeys.menu = menu;
  g_menuKeys.target = target;
  InterlockedExchange(&g_menuKeys.entered, 0);
  InterlockedExchange(&g_menuKeys.heldBack, 0);
  HHOOK hook = SetWindowsHookExA(WH_MSGFILTER, &WatchMenuKeys, nullptr, threadId);
  if (!hook) return MenuChoice::kFailed;
  const auto gone = [&] { return !IsWindow(popup) || !IsWindowVisible(popup); };
  const auto closed = [&] { return g_menuKeys.entered ? MenuChoice::kChosen : MenuChoice::kClosedWithout; };
  const MenuChoice result = [&] {
    // Each arrow key moves the highlight to the next item that can take
    // it; the menu loop handles one key at a time, so each step is waited
    // for. Moving the highlight takes it off one item before it lands on
    // the next: a step is done when another item is lit.
    int highlighted = HighlightedItem(menu);
    while (remaining() > 0) {
      if (highlighted == target) {
        // Enter chooses the lit item and ends the menu loop. The choice is
        // done when the menu window is gone: what the caller reads or
        // clicks next then follows the loop instead of racing it (a click
        // posted while the menu is open is served inside the loop, under
        // the open menu).
        if (!PressKey(popup, VK_RETURN)) return gone() ? closed() : MenuChoice::kFailed;
        WaitFor([&] { return gone() || g_menuKeys.heldBack; }, std::max<DWORD>(remaining(), 5000));
        if (gone()) return closed();
        if (!g_menuKeys.heldBack) return MenuChoice::kFailed;
        InterlockedExchange(&g_menuKeys.heldBack, 0);
        highlighted = HighlightedItem(menu);
        continue;
      }
      if (!PressKey(popup, VK_DOWN)) return gone() ? closed() : MenuChoice::kFailed;
      const int before = highlighted;
      if (!WaitFor([&] { return gone() || ((highlighted = HighlightedItem(menu)) >= 0 && highlighted != before); },
                   remaining()))
        return MenuChoice::kFailed;
      if (gone()) return closed();
    }
    return MenuChoice::kFailed;
  }();
  UnhookWindowsHookEx(hook);
  return result;
}

}  // namespace

bool ChoosePopupMenuItem(DWORD threadId, UINT commandId, DWORD timeoutMs) {
  return ChooseInOpenMenu(threadId, commandId, timeoutMs) == MenuChoice::kChosen;
}

bool ChoosePopupMenuItem(DWORD threadId, UINT commandId, const std::function<bool()>& reopen, DWORD timeoutMs) {
  constexpr int kAttempts = 3;
  for (int attempt = 1;; ++attempt) {
    const MenuChoice result = ChooseInOpenMenu(threadId, commandId, timeoutMs);
    if (result != MenuChoice::kClosedWithout) return result == MenuChoice::kChosen;
    if (attempt == kAttempts || !reopen()) return false;
  }
}

bool DismissPopupMenu(DWORD threadId, DWORD timeoutMs) {
  HWND popup = WaitForPopupMenu(threadId, timeoutMs);
  return popup && PressKey(popup, VK_ESCAPE) && WaitForWindowGone(popup, timeoutMs);
}

HWND FileDialogNameBox(HWND dialog) {
  auto shown = [](HWND control) { return control && (GetWindowLongPtrA(control, GWL_STYLE) & WS_VISIBLE); };
  HWND edit = GetDlgItem(dialog, kFileNameEdit);
  if (shown(edit)) return edit;
  HWND combo = GetDlgItem(dialog, kFileNameCombo);
  return shown(combo) ? EditPart(combo) : nullptr;
}

HWND FileDialogTypeList(HWND dialog) { return GetDlgItem(dialog, kFileTypeList); }

HWND WaitForFileDialog(DWORD threadId, DWORD timeoutMs) {
  WindowQuery query;
  query.className = "#32770";
  query.threadId = threadId;
  HWND found = nullptr;
  WaitFor([&] { return (found = FindTop(query, [](HWND w) { return FileDialogNameBox(w) != nullptr; })) != nullptr; },
          timeoutMs);
  return found;
}

bool SetFileDialogName(HWND dialog, const std::string& name, DWORD timeoutMs) {
  HWND box = FileDialogNameBox(dialog);
  return box && SetText(box, name, timeoutMs);
}

bool ChooseFileDialogType(HWND dialog, int index, DWORD timeoutMs) {
  HWND list = FileDialogTypeList(dialog);
  return list && ChooseComboItem(list, index, timeoutMs);
}

bool ConfirmFileDialog(HWND dialog) { return Click(GetDlgItem(dialog, IDOK)); }

namespace {

// Drawn around other controls, so they may overlap them.
bool IsFrameControl(HWND window) {
  const std::string kind = ClassName(window);
  const LONG style = GetWindowLongA(window, GWL_STYLE);
  if (kind == "Button") return (style & 0x0F) == BS_GROUPBOX;
  if (kind == "Static") {
    const LONG type = style & SS_TYPEMASK;
    return (type >= SS_BLACKRECT && type <= SS_WHITEFRAME) || (type >= SS_ETCHEDHORZ && type <= SS_ETCHEDFRAME);
  }
  return false;
}

std::string Describe(HWND window) {
  char line[160];
  std::snprintf(line, sizeof line, "%s %d \"%s\"", ClassName(window).c_str(), GetDlgCtrlID(window),
                WindowText(window).c_str());
  return line;
}

std::vector<HWND> VisibleChildren(HWND parent) {
  std::vector<HWND> children;
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    if (IsWindowVisible(child)) children.push_back(child);
  return children;
}

void CheckChildren(HWND parent, const std::vector<int>& allowed, std::vector<std::string>& problems) {
  RECT client;
  GetClientRect(parent, &client);
  const std::vector<HWND> children = VisibleChildren(parent);
  std::vector<RECT> places(children.size());
  for (size_t i = 0; i < children.size(); ++i) {
    GetWindowRect(children[i], &places[i]);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&places[i]), 2);
    const RECT& r = places[i];
    if (r.left < client.left || r.top < client.top || r.right > client.right || r.bottom > client.bottom) {
      char line[160];
      std::snprintf(line, sizeof line, " (%ld,%ld,%ld,%ld) outside the client area (%ld,%ld) of ", r.left, r.top,
                    r.right, r.bottom, client.right, client.bottom);
      problems.push_back(Describe(children[i]) + line + Describe(parent));
    }
  }
  auto exempt = [&](HWND window) {
    if (IsFrameControl(window)) return true;
    const int id = GetDlgCtrlID(window);
    for (int a : allowed)
      if (a == id) return true;
    return false;
  };
  for (size_t i = 0; i < children.size(); ++i) {
    if (exempt(children[i])) continue;
    for (size_t j = i + 1; j < children.size(); ++j) {
      RECT overlap;
      if (exempt(children[j]) || !IntersectRect(&overlap, &places[i], &places[j])) continue;
      problems.push_back(Describe(children[i]) + " overlaps " + Describe(children[j]));
    }
  }
  for (HWND child : children) CheckChildren(child, allowed, problems);
}

}  // namespace

std::vector<std::string> CheckLayout(HWND window, const std::vector<int>& overlapAllowedIds) {
  if (!window || !IsWindow(window)) return {"no window"};
  Picture picture;
  if (!CaptureWindow(window, &picture)) picture = Picture{};
  return CheckLayoutOnPicture(window, picture, overlapAllowedIds);
}

std::vector<std::string> CheckLayoutOnPicture(HWND window, const Picture& picture,
                                              const std::vector<int>& overlapAllowedIds) {
  std::vector<std::string> problems;
  if (!window || !IsWindow(window)) return {"no window"};
  CheckChildren(window, overlapAllowedIds, problems);
  if (picture.pixels.empty()) {
    problems.push_back("no picture of " + Describe(window));
  } else {
    bool oneColour = true;
    for (uint32_t pixel : picture.pixels)
      if (pixel != picture.pixels.front()) {
        oneColour = false;
        break;
      }
    if (oneColour) problems.push_back(Describe(window) + " shows one colour only");
  }
  return problems;
}

namespace {

bool CaptureOnThisThread(HWND window, Picture* picture);

// A picture of a window of this process that another thread owns is taken
// on that thread: reading the screen from a script thread while the
// window's thread talks to the display (loading its first cursor when it
// opens under the pointer) deadlocks both inside the X library. One request
// is out at a time; it lives for the whole program, so a hook that takes it
// late still finds it, and its picture is handed over only once finished.
struct CaptureRequest {
  std::mutex lock;
  HWND window = nullptr;
  UINT message = 0;
  HANDLE done = nullptr;
  volatile LONG taken = 0;
  volatile LONG finished = 0;
  bool ok = false;
  Picture picture;
};
CaptureRequest g_capture;

LRESULT CALLBACK TakeCaptureRequest(int code, WPARAM sentByThisThread, LPARAM param) {
  const CWPSTRUCT* call = reinterpret_cast<const CWPSTRUCT*>(param);
  if (code == HC_ACTION && call->message == g_capture.message && call->hwnd == g_capture.window &&
      InterlockedCompareExchange(&g_capture.taken, 1, 0) == 0) {
    g_capture.ok = CaptureOnThisThread(g_capture.window, &g_capture.picture);
    InterlockedExchange(&g_capture.finished, 1);
    SetEvent(g_capture.done);
  }
  return CallNextHookEx(nullptr, code, sentByThisThread, param);
}

// Bounded: false when the window's thread did not take the request within
// the time (it is then withdrawn) or did not finish it within that time again.
bool CaptureOnWindowThread(HWND window, DWORD thread, Picture* picture) {
  constexpr DWORD kTimeoutMs = 30000;
  std::lock_guard<std::mutex> one(g_capture.lock);
  if (!g_capture.done) {
    g_capture.done = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    g_capture.message = RegisterWindowMessageA("TvxUiTestTakePicture");
  }
  // A request taken late the last time has had its time to finish.
  if (g_capture.taken && !g_capture.finished) return false;
  g_capture.window = window;
  g_capture.ok = false;
  g_capture.picture = Picture{};
  ResetEvent(g_capture.done);
  InterlockedExchange(&g_capture.finished, 0);
  InterlockedExchange(&g_capture.taken, 0);
  // The request is a sent message: the window's thread takes it wherever it
  // serves sent messages, in its message loop or in a wait that serves them.
  HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, &TakeCaptureRequest, nullptr, thread);
  if (!hook) return false;
  DWORD_PTR ignored = 0;
  SendMessageTimeoutA(window, g_capture.message, 0, 0, SMTO_NORMAL, kTimeoutMs, &ignored);
  // Withdrawn when not taken; when taken, finished within the time again.
  if (InterlockedCompareExchange(&g_capture.taken, 1, 0) != 0 && !g_capture.finished)
    WaitForSingleObject(g_capture.done, kTimeoutMs);
  UnhookWindowsHookEx(hook);
  if (!g_capture.finished || !g_capture.ok) return false;
  *picture = std::move(g_capture.picture);
  return true;
}

}  // namespace

bool CaptureWindow(HWND window, Picture* picture) {
  DWORD process = 0;
  const DWORD thread = GetWindowThreadProcessId(window, &process);
  if (thread && process == GetCurrentProcessId() && thread != GetCurrentThreadId())
    return CaptureOnWindowThread(window, thread, picture);
  return CaptureOnThisThread(window, picture);
}

namespace {

bool CaptureOnThisThread(HWND window, Picture* picture) {
  RECT rect;
  if (!GetWindowRect(window, &rect)) return false;
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  if (width <= 0 || height <= 0) return false;

  // The picture is what the screen shows: the system's window printing
  // leaves out the frame and the controls. So the top-level window is
  // raised (without taking the activation) and painted in full first.
  HWND top = GetAncestor(window, GA_ROOT);
  SetWindowPos(top, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  RedrawWindow(top, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
  // A window of another thread paints when its thread gets to it.
  WaitFor([&] { return !PaintPending(top); }, 2000);
  // Wine hands a window's drawing to the display from the owning thread's
  // message waits (at most every 50 ms when idle): for a window of this
  // thread, look at the queue now and then for a little while, without
  // taking messages off it, so the last control painted is on the screen
  // when it is read. A wait on the queue is not used for the pauses: with
  // input in the queue that nobody takes (the paint just done counts) it
  // returns at once, every time, and the pauses would be a busy loop of
  // round trips to the Wine server.
  if (GetWindowThreadProcessId(top, nullptr) == GetCurrentThreadId()) {
    constexpr DWORD kHandOverMs = 120, kLookEveryMs = 20;
    const DWORD start = GetTickCount();
    for (;;) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT);
      const DWORD elapsed = GetTickCount() - start;
      if (elapsed >= kHandOverMs) break;
      Sleep(std::min(kLookEveryMs, kHandOverMs - elapsed));
    }
  }
  WindowDc screen(GetDC(nullptr), DcReleaser{nullptr});
  MemoryDc memory(CreateCompatibleDC(screen.get()));
  Bitmap bitmap(CreateCompatibleBitmap(screen.get(), width, height));
  if (!screen || !memory || !bitmap) return false;
  {
    Selection selection(memory.get(), bitmap.get());
    if (!BitBlt(memory.get(), 0, 0, width, height, screen.get(), rect.left, rect.top, SRCCOPY)) return false;
  }
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  picture->width = width;
  picture->height = height;
  picture->pixels.assign(size_t(width) * size_t(height), 0);
  if (GetDIBits(memory.get(), bitmap.get(), 0, UINT(height), picture->pixels.data(), &info, DIB_RGB_COLORS) !=
      height) {
    return false;
  }
  for (uint32_t& pixel : picture->pixels) pixel &= 0xFFFFFF;
  return true;
}

}  // namespace

bool CaptureWindowAsShown(HWND window, Picture* picture) {
  RECT rect;
  if (!GetWindowRect(window, &rect)) return false;
  picture->width = rect.right - rect.left;
  picture->height = rect.bottom - rect.top;
  if (picture->width <= 0 || picture->height <= 0) return false;
  picture->pixels.assign(size_t(picture->width) * size_t(picture->height), 0);
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = picture->width;
  info.bmiHeader.biHeight = -picture->height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool taken = false;
  if (bitmap && memory) {
    HGDIOBJ previous = SelectObject(memory, bitmap);
    taken = BitBlt(memory, 0, 0, picture->width, picture->height, screen, rect.left, rect.top, SRCCOPY) != FALSE;
    GdiFlush();
    const uint32_t* p = static_cast<const uint32_t*>(bits);
    for (size_t i = 0; taken && i < picture->pixels.size(); ++i) picture->pixels[i] = p[i] & 0xFFFFFF;
    SelectObject(memory, previous);
  }
  if (bitmap) DeleteObject(bitmap);
  if (memory) DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return taken;
}

bool SavePicture(const Picture& picture, const std::string& path) {
  // Rows of 24-bit pixels, bottom row first, each padded to 4 bytes.
  const uint32_t rowBytes = (uint32_t(picture.width) * 3 + 3) & ~3u;
  const uint32_t pixelBytes = rowBytes * uint32_t(picture.height);

  // File header (14 bytes) and information header (40 bytes).
  std::vector<uint8_t> file;
  tvx::ByteWriter out(file);
  out.U8('B');
  out.U8('M');
  out.LE32(14 + 40 + pixelBytes);
  out.LE32(0);
  out.LE32(14 + 40);
  out.LE32(40);
  out.LE32(uint32_t(picture.width));
  out.LE32(uint32_t(picture.height));
  out.LE16(1);
  out.LE16(24);
  out.LE32(BI_RGB);
  out.LE32(pixelBytes);
  out.LE32(2835);  // 72 dpi
  out.LE32(2835);
  out.LE32(0);
  out.LE32(0);
  for (int y = picture.height - 1; y >= 0; --y) {
    uint32_t written = 0;
    for (int x = 0; x < picture.width; ++x, written += 3) {
      const uint32_t pixel = picture.At(x, y);
      out.U8(uint8_t(pixel));
      out.U8(uint8_t(pixel >> 8));
      out.U8(uint8_t(pixel >> 16));
    }
    for (; written < rowBytes; ++written) out.U8(0);
  }

  std::unique_ptr<FILE, FileCloser> stream(fopen(path.c_str(), "wb"));
  return stream && fwrite(file.data(), 1, file.size(), stream.get()) == file.size();
}

bool SaveWindowBitmap(HWND window, const std::string& path) {
  Picture picture;
  return CaptureWindow(window, &picture) && SavePicture(picture, path);
}

std::vector<std::string> SaveWindowBitmapAndCheckLayout(HWND window, const std::string& path, bool* saved,
                                                        const std::vector<int>& overlapAllowedIds) {
  Picture picture;
  if (!CaptureWindow(window, &picture)) picture = Picture{};
  const bool written = !picture.pixels.empty() && SavePicture(picture, path);
  if (saved) *saved = written;
  return CheckLayoutOnPicture(window, picture, overlapAllowedIds);
}

std::string ScreenshotPath(const std::string& group, const std::string& name) {
  char path[MAX_PATH] = "";
  ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path);
  folder = folder.substr(0, folder.find_last_of('\\'));  // the programs' folder
  folder = folder.substr(0, folder.find_last_of('\\'));  // the build folder
  folder += "\\screenshots";
  ::CreateDirectoryA(folder.c_str(), nullptr);
  folder += "\\" + group;
  ::CreateDirectoryA(folder.c_str(), nullptr);
  return folder + "\\" + name + ".bmp";
}

StartedProgram::StartedProgram(const std::string& path, const std::string& arguments) {
  STARTUPINFOA start = {};
  start.cb = sizeof start;
  std::string commandLine = "\"" + path + "\"";
  if (!arguments.empty()) commandLine += " " + arguments;
  // A start refused by a loaded system is tried again (three times at
  // most, half a second apart); the reason is printed for the test's log.
  for (int attempt = 0; attempt < 3 && !m_started; ++attempt) {
    if (attempt) ::Sleep(500);
    m_started = ::CreateProcessA(path.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start,
                                 &m_process) != FALSE;
    if (!m_started) std::fprintf(stderr, "starting %s failed: error %lu\n", path.c_str(), ::GetLastError());
  }
}

StartedProgram::~StartedProgram() {
  if (!m_started) return;
  if (::WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT) {
    ::TerminateProcess(m_process.hProcess, 99);
    ::WaitForSingleObject(m_process.hProcess, 10000);
  }
  ::CloseHandle(m_process.hThread);
  ::CloseHandle(m_process.hProcess);
}

long StartedProgram::WaitForExit(DWORD timeoutMs) const {
  if (!m_started || ::WaitForSingleObject(m_process.hProcess, timeoutMs) != WAIT_OBJECT_0) return -1;
  DWORD code = 0;
  ::GetExitCodeProcess(m_process.hProcess, &code);
  return long(code);
}

}  // namespace tvx::uitest
