// Finding and working the windows of another process, as a user would, for
// the scripted session: every action a message, every wait bounded.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "UiDriver.h"

namespace session {

namespace ui = tvx::uitest;

// A visible top-level window of the process with this caption (and, when
// not 0, holding a control of this id); null when none.
HWND FindWindowOf(DWORD processId, const std::string& caption, int controlId = 0);
// Every visible top-level window of the process.
std::vector<HWND> WindowsOf(DWORD processId);
// A visible file dialog (Open or Save As) of the process; null when none.
HWND FindFileDialogOf(DWORD processId);
// A file dialog: a dialog with a file-name box.
bool IsFileDialog(HWND window);
// A visible message box of the process; null when none.
HWND FindMessageBoxOf(DWORD processId);
bool IsMessageBox(HWND window);

// A left click at a point of a window's client area with key flags (MK_CONTROL,
// MK_SHIFT) held, posted.
bool ClickWithKeys(HWND window, int x, int y, WPARAM keys);
// A click in the middle of a control.
bool ClickMiddle(HWND control);

// The text of a control (asked with a time-out).
std::string TextOf(HWND control);

// A click at a point of the tab row (8 pixels down), done when it returns.
void ClickTab(HWND tabs, int x);
// The tab control's pages, one by one: the one shown first, then clicks
// along the tab row until each tab became the selected one; calls back with
// each tab's index once. Returns the number of tabs visited.
int VisitTabs(HWND tabs, const std::function<void(int index)>& onTab);

// The thumbnail gallery of the index window: its cells and which of them
// hold an item, read from the screen (the gallery draws each item's cell
// with a light top-left and a dark bottom-right edge, filled with the
// highlight colour when selected).
struct GalleryCell {
  RECT rect;
  bool item;
  bool selected;
  bool picture;  // the thumbnail area shows a picture (not one colour)
  std::vector<uint32_t> samples;  // colours of a grid over the thumbnail area
};
std::vector<GalleryCell> ReadGallery(HWND gallery);

}  // namespace session
