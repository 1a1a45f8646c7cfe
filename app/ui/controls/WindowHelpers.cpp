/*
 * Collects helpers for placing dialog controls, starting other programs and finding windows. The
 * placement functions read a control's rectangle with ChildRect, in the parent's client
 * coordinates, and move it with MoveChild; the rectangle they hand back is the starting point for
 * the next control in a row. OpenHtmlHelp finds the viewer for a help file and passes it to
 * LaunchProgram, which reports its own failures. CChildHandles caches control handles for the
 * thread that owns the window.
 */
#include "WindowHelpers.h"

#include <algorithm>

#include <shellapi.h>

#include <string>

#include "CWinApp.h"
#include "ControlResources.h"

namespace {

constexpr int kFrameButtonSide = 36;
// FindExecutable's answers below 33 that the help opener tells apart.
constexpr INT_PTR kFileNotFound = 2;
constexpr INT_PTR kNoAssociation = 31;

BOOL CALLBACK EnableChild(HWND child, LPARAM enable) {
  CWnd::EnableIfChanged(child, BOOL(enable));
  // TRUE keeps the enumeration going to the next child.
  return TRUE;
}

bool StartProcess(const std::string& commandLine) {
  std::string line = commandLine;  // the call may write into it
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  // With no application name given, Windows takes the program from the first part of the command
  // line and searches for it if it has no directory. The second attempt in LaunchProgram relies on
  // this. Closing the two handles afterwards does not end the started process.
  if (!::CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return false;
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return true;
}

void ShowPathMessage(UINT id, const char* path) {
  CString format;
  format.LoadString(id);
  // A text with a placeholder takes the path there; the program's own texts
  // have none, and the path then follows on a line of its own, so that the
  // user learns which file or program was looked for.
  CString text;
  if (format.Find('%') >= 0) {
    text.Format(format.c_str(), path);
  } else {
    text.Format("%s\n%s", format.c_str(), path);
  }
  AfxMessageBox(text);
}

void MoveChild(CWnd* window, UINT id, const RECT& rect) {
  HWND control = window->GetDlgItemHandle(int(id));
  // A control the dialog does not have is passed over, so callers need not check for it.
  if (control) ::MoveWindow(control, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
}

RECT ChildRect(CWnd* window, UINT id) {
  RECT rect = {0, 0, 0, 0};
  HWND control = window->GetDlgItemHandle(int(id));
  // A missing control yields an all-zero rectangle, which callers cannot tell from an empty one at
  // the origin.
  if (!control) return rect;
  ::GetWindowRect(control, &rect);
  window->ScreenToClient(&rect);
  return rect;
}

}  // namespace

SIZE GetScreenSize() { return SIZE{::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)}; }

void GetChildRectInParent(CWnd* parent, CWnd* child, RECT* rect) {
  child->GetWindowRect(rect);
  parent->ScreenToClient(rect);
}

void DrawDottedFrame(CDC* dc, const RECT& rect) {
  static const BYTE kChecker[8] = {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};
  CBrush checker;
  if (!checker.CreatePatternBrush(kChecker)) return;
  const COLORREF text = dc->GetTextColor(), background = dc->GetBkColor();
  HGDIOBJ previous = dc->SelectObject(checker.m_hObject);
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  // First the pattern's dark pixels are cleared to black...
  dc->SetTextColor(RGB(0, 0, 0));
  dc->SetBkColor(RGB(255, 255, 255));
  // A monochrome pattern brush paints its 0 bits in the text colour and its 1 bits in the
  // background colour. Under AND, the white background leaves the other pixels as they were.
  dc->PatBlt(rect.left, rect.top, width, height, 0x00A000C9);  // pattern AND destination
  // ...then the highlight colour is ORed into exactly those.
  dc->SetTextColor(::GetSysColor(COLOR_HIGHLIGHT));
  // Under OR a black background changes nothing, so only the pixels blackened before take the
  // highlight colour. Both passes cover the whole rectangle, not just its edge.
  dc->SetBkColor(RGB(0, 0, 0));
  dc->PatBlt(rect.left, rect.top, width, height, 0x00FA0089);  // pattern OR destination
  dc->SelectObject(previous);
  dc->SetTextColor(text);
  dc->SetBkColor(background);
}

void EnableAllChildWindows(CWnd* window, BOOL enable) {
  ::EnumChildWindows(window->m_hWnd, &EnableChild, LPARAM(enable));
}

BOOL LaunchProgram(const char* programPath, const char* argument, BOOL* failed) {
  // Quoted, so a blank in a path or argument does not split it.
  std::string line = std::string("\"") + programPath + "\"";
  if (argument) line += std::string(" \"") + argument + "\"";
  if (StartProcess(line)) return TRUE;
  std::string path(programPath);
  // The second attempt uses the bare file name, so "C:\Tools\view.exe" is retried as "view.exe"
  // wherever Windows finds it.
  std::string name = path.substr(path.find_last_of('\\') == std::string::npos ? 0 : path.find_last_of('\\') + 1);
  line = std::string("\"") + name + "\"";
  if (argument) line += std::string(" \"") + argument + "\"";
  if (StartProcess(line)) return TRUE;
  ShowPathMessage(IDS_LAUNCH_FAILED, programPath);
  // The flag is written only on failure, so the caller has to clear it beforehand.
  if (failed) *failed = TRUE;
  return FALSE;
}

BOOL OpenHtmlHelp(const char* path, BOOL* noViewer) {
  if (!path || !path[0]) return FALSE;
  if (::GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) {
    ShowPathMessage(IDS_HELP_NOT_FOUND, path);
    return FALSE;
  }
  char viewer[MAX_PATH] = "";
  const INT_PTR result = INT_PTR(::FindExecutableA(path, nullptr, viewer));
  // FindExecutable reports success with a value above 32.
  if (result > 32) return LaunchProgram(viewer, path, nullptr);
  if (result == kFileNotFound) {
    ShowPathMessage(IDS_HELP_NOT_FOUND, path);
  } else if (result == kNoAssociation) {
    // No message appears in this case; the flag leaves it to the caller to tell the user. It too
    // is only ever set to TRUE here.
    if (noViewer) *noViewer = TRUE;
  } else {
    ShowPathMessage(IDS_HELP_FAILED, path);
  }
  return FALSE;
}

void PlaceFrameButton(CWnd* dialog, RECT* rect, UINT id) {
  RECT place = ChildRect(dialog, id);
  *rect = {place.left, place.top, place.left + kFrameButtonSide, place.top + kFrameButtonSide};
  MoveChild(dialog, id, *rect);
}

void PlaceFrameButtonAfter(CWnd* dialog, RECT* rect, int gap, UINT id) {
  // The side serves only as the width; the height comes from the rectangle passed in.
  PlaceControlAfter(dialog, rect, gap, id, kFrameButtonSide);
}

void PlaceFrameNavigationButtons(CWnd* dialog, CBitmapButton& previous, CBitmapButton& next, UINT nameId,
                                 UINT headerId) {
  enum : UINT { kPreviousId = 2248, kNextId = 2216 };
  enum : UINT { kPreviousUp = 2462, kPreviousDown = 2459, kNextUp = 2460, kNextDown = 2461 };
  // Subclassing happens only once per button, so the function can run again for the same dialog.
  if (!previous.m_hWnd) previous.SubclassDlgItem(kPreviousId, dialog);
  if (!next.m_hWnd) next.SubclassDlgItem(kNextId, dialog);
  previous.LoadBitmaps(kPreviousUp, kPreviousDown);
  next.LoadBitmaps(kNextUp, kNextDown);
  previous.SizeToContent();
  next.SizeToContent();
  // The buttons are measured only now because SizeToContent has just changed their sizes.
  const RECT header = ChildRect(dialog, headerId);
  const RECT before = ChildRect(dialog, kPreviousId), after = ChildRect(dialog, kNextId);
  const int previousWidth = before.right - before.left, nextWidth = after.right - after.left;
  const int height = std::max(before.bottom - before.top, after.bottom - after.top);
  const int top = header.bottom + 1;
  MoveChild(dialog, kPreviousId, RECT{header.left, top, header.left + previousWidth, top + height});
  MoveChild(dialog, kNextId, RECT{header.right - nextWidth, top, header.right, top + height});
  // The name fills the space between the buttons, one pixel clear of each. With a header from 10
  // to 210 and buttons 20 wide, it runs from 31 to 189.
  MoveChild(dialog, nameId, RECT{header.left + previousWidth + 1, top, header.right - nextWidth - 1, top + height});
}

void PlaceControl(CWnd* window, RECT* rect, UINT id, int width, int height) {
  RECT place = ChildRect(window, id);
  *rect = {place.left, place.top, place.left + width, place.top + height};
  MoveChild(window, id, *rect);
}

void PlaceControlAfter(CWnd* window, RECT* rect, int gap, UINT id, int width) {
  // The next control shares the top and bottom of the last one: after 0..36 with a gap of 4 and a
  // width of 36 it takes 40..76. Writing this back to rect lets calls be chained along a row.
  RECT next = {rect->right + gap, rect->top, rect->right + gap + width, rect->bottom};
  MoveChild(window, id, next);
  *rect = next;
}

bool BelongsToMainWindow(HWND window) {
  CWnd* main = AfxGetMainWnd();
  if (!main || !main->m_hWnd) return false;
  // GetParent returns the owner of an owned popup, so dialogs owned by the main window count as
  // well.
  for (HWND w = window; w; w = ::GetParent(w)) {
    if (w == main->m_hWnd) return true;
  }
  return false;
}

HWND CChildHandles::Get(UINT id) {
  const HWND parent = m_window->m_hWnd;
  if (parent == nullptr) return nullptr;
  // Other threads bypass the cache, so m_children is touched here only by the window's own thread.
  if (::GetWindowThreadProcessId(parent, nullptr) != ::GetCurrentThreadId()) return ::GetDlgItem(parent, int(id));
  HWND& child = m_children[id];
  // A cached handle may be stale after its control was destroyed, and Windows can reuse the number
  // for another window, hence the parent test. A control not found stays null and is looked up
  // again next time.
  if (child == nullptr || !::IsWindow(child) || ::GetParent(child) != parent) child = ::GetDlgItem(parent, int(id));
  return child;
}
