/*
 * Keeps a copy of a skin's background picture and lets a window be sized to it, painted with it
 * and dragged by it. ApplySkin dresses the items first and then takes the picture; FitClientArea
 * and Paint work from that copy, without the manager. A drag runs from BeginDrag through DragTo to
 * EndDrag, which share one flag and the point of the press.
 */
#include "SkinSurface.h"

#include "CDC.h"
#include "SkinManager.h"

bool CSkinSurface::ApplySkin(CSkinManager& manager, const std::vector<CSkinItem*>& items, const char* set) {
  for (CSkinItem* item : items) {
    if (const CSkinControl* control = manager.FindControl(item->GetSkinName())) manager.Apply(item, control);
  }
  manager.GroupItems(items);
  m_background.DeleteObject();
  const CDib& background = manager.GetBackground(set);
  const CRect size = manager.GetBackgroundRect(set);
  if (!background.IsValid() || !m_background.CopyFromRect(background, size, size, 0, TRUE)) {
    m_background.DeleteObject();
    return false;
  }
  return true;
}

void CSkinSurface::FitClientArea(CWnd& window) const {
  const SIZE size = m_background.GetSize();
  CRect outer, client;
  window.GetWindowRect(&outer);
  window.GetClientRect(&client);
  // Window size minus client size is the frame: a 640 wide picture in a window 16 wider than its
  // client gives 656.
  window.SetWindowPos(nullptr, 0, 0, size.cx + outer.Width() - client.Width(), size.cy + outer.Height() - client.Height(),
                      SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CSkinSurface::Paint(CWnd& window) const {
  CPaintDC dc(&window);
  if (!m_background.IsValid()) return;
  const SIZE size = m_background.GetSize();
  m_background.DrawAt(dc.m_hDC, {0, 0, size.cx, size.cy}, nullptr, TRUE);
}

void CSkinSurface::BeginDrag(CWnd& window, CPoint point) {
  m_dragging = 1;
  window.SetCapture();
  m_dragOrigin = point;
}

void CSkinSurface::EndDrag() {
  if (!m_dragging) return;
  m_dragging = 0;
  ::ReleaseCapture();
}

void CSkinSurface::DragTo(HWND moved, CPoint point) const {
  if (!m_dragging) return;
  // The offset from the press is added to the current place, so a press at 320 dragged to 350
  // moves the window by 30.
  RECT rect;
  ::GetWindowRect(moved, &rect);
  // A child window moves in its parent's client coordinates.
  if (HWND parent = ::GetParent(moved); parent && (::GetWindowLongA(moved, GWL_STYLE) & WS_CHILD))
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
  ::SetWindowPos(moved, nullptr, rect.left + point.x - m_dragOrigin.x, rect.top + point.y - m_dragOrigin.y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
