// Small helpers the palettes share: icons of the program's resources, child
// rectangles, and drawing a bitmap framed in black.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <vector>

#include "CWnd.h"
#include "Controls.h"
#include "Geometry.h"

class CDib;

// An icon of the resource module at its own size (shared, not freed).
HICON LoadProgramIcon(UINT id, int size = 32);
// A dialog item's rectangle in the dialog's client coordinates.
CRect DlgItemRect(CWnd* dialog, UINT id);
// The bitmap stretched one pixel inside the rectangle, framed in black.
void DrawFramedBitmap(HDC dc, const CDib& bitmap, const RECT& frame);
// Shows message 9803 (several thumbnails selected) over the window.
void ShowTooManySelected(CWnd* owner);

// A static whose picture the page draws (the colour readout, the frame
// counter): its own paint calls the drawing, so a repaint of the static
// never leaves it blank.
class CDrawnStatic : public CStatic {
public:
  void SetPainter(std::function<void()> painter) { m_painter = std::move(painter); }

protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
  std::function<void()> m_painter;
};

// The icons a window's buttons show at the size asked (the icons are kept
// for the process, LoadKeptIcon; their greyed faces go with the holder),
// one per button: a button given another icon shows the new one.
class CButtonIcons {
public:
  CButtonIcons() = default;
  CButtonIcons(const CButtonIcons&) = delete;
  CButtonIcons& operator=(const CButtonIcons&) = delete;
  ~CButtonIcons();
  void Set(CWnd* dialog, UINT id, UINT iconId, int size = 32);
  // Draws an owner-drawn push button with its icon: raised, pushed, or
  // greyed when disabled (the system draws a disabled icon button blank).
  // False for a button without an icon here.
  bool DrawButton(const DRAWITEMSTRUCT& item) const;

private:
  struct Entry {
    UINT id;
    HICON icon;
    std::unique_ptr<CDib> greyed;  // the icon on the button face, washed out
    int size;
  };
  const Entry* Find(UINT id) const;
  static void DrawFace(HDC dc, RECT rect, const Entry& entry, bool pushed, bool disabled);
  // Icon buttons the system draws itself (the toggles) are painted here
  // while disabled, where the system would leave them blank.
  static LRESULT CALLBACK DisabledToggleProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  std::vector<Entry> m_entries;
};
