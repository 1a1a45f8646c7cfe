#include "UiDriver.h"

#include "ByteOrder.h"

#include <cstdio>
#include <memory>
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
  bool foreign = false;
};

BOOL CALLBACK CheckBoxChild(HWND window, LPARAM param) {
  BoxCheck* check = reinterpret_cast<BoxCheck*>(param);
  int id = GetDlgCtrlID(window);
  if (id == kMessageBoxTextId) {
    check->hasText = true;
  } else if (id != kMessageBoxIconId && (id < IDOK || id > IDCONTINUE)) {
    check->foreign = true;
  }
  return TRUE;
}

// A dialog with the text and buttons of a message box and nothing else.
bool IsMessageBox(HWND window) {
  BoxCheck check;
  EnumChildWindows(window, &CheckBoxChild, reinterpret_cast<LPARAM>(&check));
  return check.hasText && !check.foreign;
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

// The edit part of an editable combo box, or the control itself.
HWND EditPart(HWND control) {
  if (ClassName(control) != "ComboBox") return control;
  COMBOBOXINFO info = {};
  info.cbSize = sizeof info;
  return GetComboBoxInfo(control, &info) && info.hwndItem ? info.hwndItem : control;
}

bool Choose(HWND control, UINT selectMessage, WORD notification, int index, DWORD timeoutMs) {
  HWND parent = GetParent(control);
  DWORD_PTR result = 0;
  if (!parent || !SendWithTimeout(control, selectMessage, WPARAM(index), 0, timeoutMs, &result)) return false;
  if (LRESULT(result) != index) return false;
  return PostMessageA(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), notification),
                      reinterpret_cast<LPARAM>(control)) != FALSE;
}

}  // namespace

bool WaitFor(const std::function<bool()>& condition, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    if (condition()) return true;
    if (GetTickCount() - start >= timeoutMs) return false;
    Sleep(10);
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
  return Choose(combo, CB_SETCURSEL, CBN_SELCHANGE, index, timeoutMs);
}

bool ChooseListItem(HWND list, int index, DWORD timeoutMs) {
  return Choose(list, LB_SETCURSEL, LBN_SELCHANGE, index, timeoutMs);
}

bool PressKey(HWND window, UINT virtualKey) {
  HWND target = window;
  if (!target) return false;
  LPARAM scan = LPARAM(MapVirtualKeyA(virtualKey, MAPVK_VK_TO_VSC)) << 16;
  LPARAM down = 1 | scan;
  LPARAM up = 1 | scan | (LPARAM(1) << 30) | (LPARAM(1) << 31);
  return PostMessageA(target, WM_KEYDOWN, virtualKey, down) && PostMessageA(target, WM_KEYUP, virtualKey, up);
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

bool AnswerMessageBox(HWND box, int buttonId) { return Click(GetDlgItem(box, buttonId)); }

bool SaveWindowBitmap(HWND window, const std::string& path) {
  RECT rect;
  if (!GetWindowRect(window, &rect)) return false;
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  if (width <= 0 || height <= 0) return false;

  // The picture is what the screen shows: the system's window printing
  // leaves out the frame and the controls. So the window is raised (without
  // taking the activation) and painted in full first.
  SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
  // A window of another thread paints when its thread gets to it.
  WaitFor([&] { return !PaintPending(window); }, 2000);
  WindowDc screen(GetDC(nullptr), DcReleaser{nullptr});
  MemoryDc memory(CreateCompatibleDC(screen.get()));
  Bitmap bitmap(CreateCompatibleBitmap(screen.get(), width, height));
  if (!screen || !memory || !bitmap) return false;
  {
    Selection selection(memory.get(), bitmap.get());
    if (!BitBlt(memory.get(), 0, 0, width, height, screen.get(), rect.left, rect.top, SRCCOPY)) return false;
  }

  // Rows of 24-bit pixels, bottom row first, each padded to 4 bytes.
  const uint32_t rowBytes = (uint32_t(width) * 3 + 3) & ~3u;
  const uint32_t pixelBytes = rowBytes * uint32_t(height);
  std::vector<uint8_t> pixels(pixelBytes);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  if (GetDIBits(memory.get(), bitmap.get(), 0, UINT(height), pixels.data(), &info, DIB_RGB_COLORS) != height) {
    return false;
  }

  // File header (14 bytes) and information header (40 bytes).
  std::vector<uint8_t> file;
  tvx::ByteWriter out(file);
  out.U8('B');
  out.U8('M');
  out.LE32(14 + 40 + pixelBytes);
  out.LE32(0);
  out.LE32(14 + 40);
  out.LE32(40);
  out.LE32(uint32_t(width));
  out.LE32(uint32_t(height));
  out.LE16(1);
  out.LE16(24);
  out.LE32(BI_RGB);
  out.LE32(pixelBytes);
  out.LE32(2835);  // 72 dpi
  out.LE32(2835);
  out.LE32(0);
  out.LE32(0);
  out.Bytes(pixels.data(), pixels.size());

  std::unique_ptr<FILE, FileCloser> stream(fopen(path.c_str(), "wb"));
  return stream && fwrite(file.data(), 1, file.size(), stream.get()) == file.size();
}

}  // namespace tvx::uitest
