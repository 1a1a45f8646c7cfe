// Window helpers the pages, panels and dialogs share: screen and child
// geometry, the dotted selection frame, enabling a window's children,
// starting programs and help files, and the placing of frame buttons and
// controls in a row.
#pragma once

#include <windows.h>

#include <map>

#include "CDC.h"
#include "CString.h"
#include "CWnd.h"
#include "Controls.h"

// The screen's width and height in pixels.
SIZE GetScreenSize();

// The window is the program's main window or has it among its parents and owners.
bool BelongsToMainWindow(HWND window);
// The child's window rectangle in the parent's client coordinates.
void GetChildRectInParent(CWnd* parent, CWnd* child, RECT* rect);
// A 50 % checker of the highlight colour over the rectangle; the other
// pixels keep what they show. Colours and brush are put back.
void DrawDottedFrame(CDC* dc, const RECT& rect);
// Enables or disables every child window, at every depth.
void EnableAllChildWindows(CWnd* window, BOOL enable);

// Starts the program (its path quoted, then the argument quoted when
// there is one); when that fails, once more by its file name alone, left to
// the system's search. Non-zero on success; otherwise the user is told and
// the failed flag set.
BOOL LaunchProgram(const char* programPath, const char* argument, BOOL* failed);
// Opens a help file with the program associated with it. Non-zero when a
// viewer was started; a file without an associated program sets the flag
// and shows nothing, other failures are shown.
BOOL OpenHtmlHelp(const char* path, BOOL* noViewer);

// Frame buttons are 36 x 36 squares; controls in a row follow each other.
void PlaceFrameButton(CWnd* dialog, RECT* rect, UINT id);
void PlaceFrameButtonAfter(CWnd* dialog, RECT* rect, int gap, UINT id);
void PlaceControl(CWnd* window, RECT* rect, UINT id, int width, int height);
void PlaceControlAfter(CWnd* window, RECT* rect, int gap, UINT id, int width);
// The frame navigation of a page or panel: attaches the previous (2248)
// and next (2216) frame buttons of the dialog with their up and pressed
// bitmaps, sizes them to their bitmaps and places them one pixel below the
// header control, the previous button at its left end and the next one
// ending at its right end, with the name control between them one pixel
// from each; all three are of the buttons' height.
void PlaceFrameNavigationButtons(CWnd* dialog, CBitmapButton& previous, CBitmapButton& next, UINT nameId,
                                 UINT headerId);

// A window's own children by id, each found once: a window that sets its
// controls' states on every timer tick would otherwise ask the system for
// each child again, a round trip to the window server under Wine. A child
// that is gone, or an id not found, is looked up again; from a thread other
// than the window's it asks the system every time.
class CChildHandles {
public:
  explicit CChildHandles(const CWnd* window) : m_window(window) {}
  HWND Get(UINT id);
  // The window was made again: nothing kept is its child any more.
  void Forget() { m_children.clear(); }

private:
  const CWnd* m_window;
  std::map<UINT, HWND> m_children;
};
