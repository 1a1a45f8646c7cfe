// What every custom control of the main program shares: the record sent
// with WM_NOTIFY and its sender, window creation, the base class that keeps
// a control's changes on its own thread, the scroll-bar and font helpers,
// remembered window rectangles and the accelerator holder.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "CDC.h"
#include "CGdiObject.h"
#include "CString.h"
#include "CWnd.h"
#include "Rotation.h"

// Sent with every WM_NOTIFY of a custom control: the standard header, then
// one pointer-sized value whose meaning depends on the control and code.
struct CtrlNotifyRecord {
  NMHDR hdr;
  LPARAM data;
};
static_assert(sizeof(CtrlNotifyRecord) == sizeof(NMHDR) + sizeof(void*),
              "the value follows the header directly");
#if defined(_WIN64)
static_assert(sizeof(CtrlNotifyRecord) == 32, "x64 layout");
#else
static_assert(sizeof(CtrlNotifyRecord) == 16, "32-bit layout");
#endif

// Fills the record with the control's handle and id, the code and the value
// and sends (never posts) WM_NOTIFY to the control's parent; wParam is the
// control's window handle. Nothing happens without a parent. Returns the
// parent's answer.
LRESULT SendNotifyToParent(CWnd* control, UINT code, LPARAM data);
// The hold button's form: the header alone.
LRESULT SendHeaderNotifyToParent(CWnd* control, UINT code);

// A child window of the framework's class, without title; the extended style
// WS_EX_CLIENTEDGE exactly when WS_BORDER is asked for.
BOOL CreateControlWindow(CWnd* control, DWORD style, const RECT& rect, CWnd* parent, UINT id);

// A custom control whose state other threads (a scan's callbacks, a
// palette's refresh thread) must not touch: RunOnOwnThread runs the change
// at once on the window's thread and otherwise queues it and posts a wake-up,
// so it runs there in order. Queued changes die with the control.
class CCustomControl : public CWnd {
public:
  void RunOnOwnThread(std::function<void()> change);
  bool OnOwnThread() const;

protected:
  // Draws the whole client area. WM_PAINT and WM_PRINTCLIENT (a memory
  // device context given by the caller) both come here.
  virtual void PaintContent(CDC* dc);
  void OnPaint();
  BOOL OnEraseBkgnd(CDC* dc);
  LRESULT OnPrintClient(WPARAM wParam, LPARAM lParam);
  LRESULT OnRunQueued(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

private:
  std::mutex m_queueLock;
  std::vector<std::function<void()>> m_queue;
};

// An icon of the program's resources (AfxGetResourceHandle) at a size (0:
// the resource's own), loaded once per process and kept until it ends, for
// any thread: windows made again and again (pages, palettes, sliders) share
// it instead of loading and destroying their own, each a dozen round trips
// to the window server under Wine. Never destroy it; nullptr when missing.
HICON LoadKeptIcon(UINT id, int size);

// Scroll information of a window's bar (SB_HORZ, SB_VERT): range and page, or
// position.
void SetScrollRangeAndPage(CWnd* control, int bar, int minimum, int maximum, BOOL redraw, UINT page);
void SetScrollPosition(CWnd* control, int bar, int position, BOOL redraw);

// The face of the application main window's font, or the system's Japanese
// Gothic face when there is no main window or it has no font.
CString MainWindowFontFace();
// A 9-point font in that face (captions, hints, edits of the controls).
BOOL CreatePanelFont(CFont& font);
// Height in pixels of "123" in the font, measured in the main window's (or
// the screen's) device context.
int MeasureFontSampleHeight(const CFont& font);

// ScaleRectToFit, and a result with some extent one way but none the other
// gets the thickness there (0: left as it is).
IntRect ScaleRectToFitAtLeast(IntRect target, IntRect source, int thickness);

// ScaleRectToFitAtLeast into the area, kept clear of a box in one of its
// corners (a label drawn over the picture's place): a picture that would
// cover the box is fitted into the part of the area below it or the part
// beside it, whichever gives the larger picture. An empty box changes
// nothing.
IntRect FitClearOfCorner(IntRect area, IntRect source, int thickness, IntRect corner);

// Non-empty and overlapping the primary display; the rectangle becomes the
// overlap (callers pass a copy).
bool IsRectOnDisplay(RECT* rect);

// A window's screen rectangle, remembered in preference words with a
// validity flag.
void GetWindowPlacementRect(CWnd* window, RECT* rect, int32_t* valid);
// Moves the window there only when the flag is exactly 1 and the rectangle
// lies on the display; 1 when moved.
int RestoreWindowPlacement(CWnd* window, const RECT& rect, int32_t valid);

// Whether the window is an edit control (a combo box's edit part as well).
bool IsEditWindow(HWND window);

// Per-window holder of the program's accelerator table, asked first in the
// window's message pre-translation. A key an edit control acts on itself
// (Delete, Ctrl+A) typed into one stays with the edit.
class CAcceleratorHolder {
public:
  static constexpr UINT kProgramTable = 5000;

  CAcceleratorHolder() = default;
  CAcceleratorHolder(const CAcceleratorHolder&) = delete;
  CAcceleratorHolder& operator=(const CAcceleratorHolder&) = delete;
  virtual ~CAcceleratorHolder() = default;

  // Remembers the owner and loads the table (the program's, unless a test
  // names its own) from the program's resources.
  HACCEL Load(CWnd* owner, UINT tableId = kProgramTable);
  // TranslateAccelerator's result for the owner, 0 until loaded and for
  // an edit's own key.
  int Translate(MSG* message);

private:
  CWnd* m_owner = nullptr;
  HACCEL m_table = nullptr;  // a module resource: nothing to free
};
