// What the easy-mode program's skinned windows (the wizard's pages, the
// progress windows, the completion prompt) share: the applied skin's
// background picture, painted at the client area's origin, and the drag
// by which a window follows the mouse pressed on that background.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "CWnd.h"
#include "Dib.h"

class CSkinItem;
class CSkinManager;

class CSkinSurface {
public:
  // The skin's controls applied to the items, whose radio groups are then
  // linked, and the background of the set (null or "": the default set)
  // copied. False, and no picture, when the skin has no background.
  bool ApplySkin(CSkinManager& manager, const std::vector<CSkinItem*>& items, const char* set);
  // The window's client area takes the background's size; the window stays
  // where it is.
  void FitClientArea(CWnd& window) const;

  const CDib& Background() const { return m_background; }
  bool HasBackground() const { return m_background.IsValid() != FALSE; }
  // Paints the background into the window's invalid part (WM_PAINT).
  void Paint(CWnd& window) const;

  // The mouse pressed on the window (captured) starts a drag; released,
  // it ends.
  void BeginDrag(CWnd& window, CPoint point);
  void EndDrag();
  // Dropped without releasing the capture (the window was hidden).
  void CancelDrag() { m_dragging = 0; }
  bool IsDragging() const { return m_dragging != 0; }
  // During a drag, the moved window (the pressed one, or the top-level
  // window a page lives in) follows the mouse.
  void DragTo(HWND moved, CPoint point) const;

private:
  CDib m_background;
  int32_t m_dragging = 0;
  CPoint m_dragOrigin;
};
