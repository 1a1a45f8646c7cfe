/*
 * Draws 256 counts as bars, or as a line, inside a one-pixel frame and writes the level under the
 * mouse into a label. The counts stay in the caller's array: the control stores the pointer and
 * reads through it at each paint. The setters ask for no repaint, so new values show at the next
 * one.
 */
#include "SmallControls.h"

#include "CDC.h"
#include "Scopes.h"

BEGIN_MESSAGE_MAP(CHistogramCtrl, CCustomControl)
  ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

BOOL CHistogramCtrl::Create(const RECT& rect, CWnd* parent, UINT id) {
  return CreateControlWindow(this, WS_CHILD | WS_VISIBLE, rect, parent, id);
}

// The array needs 256 entries that stay alive while it is set; null means no data.
void CHistogramCtrl::SetCounts(const uint32_t* counts) {
  if (!OnOwnThread()) {
    RunOnOwnThread([this, counts] { SetCounts(counts); });
    return;
  }
  m_counts = counts;
}
void CHistogramCtrl::SetColor(COLORREF color) { m_color = color; }
void CHistogramCtrl::SetValueLabel(CWnd* label) { m_valueLabel = label; }
void CHistogramCtrl::SetFixedScale(int32_t fixed) { m_fixedScale = fixed; }
void CHistogramCtrl::SetDivisor(int32_t divisor) { m_divisor = divisor; }

void CHistogramCtrl::PaintContent(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
  if (m_color == face) {
    // The disabled look.
    dc->FillSolidRect(&client, face);
    CBrush frame(::GetSysColor(COLOR_GRAYTEXT));
    dc->FrameRect(&client, &frame);
    return;
  }
  CRect inner = client;
  inner.DeflateRect(1, 1);
  if (!m_counts) dc->FillSolidRect(&inner, face);
  Draw(dc, 1);
  CBrush black(RGB(0, 0, 0));
  // The frame goes last because a bar of full height starts at client row 0 and would cover it.
  dc->FrameRect(&client, &black);
}

void CHistogramCtrl::Draw(CDC* dc, int32_t bars) {
  if (!m_counts) return;
  CRect client;
  GetClientRect(&client);
  CRect area = client;
  area.DeflateRect(1, 1);
  const int width = area.Width();
  const int height = area.Height();
  int64_t sum = 0;
  for (int b = 0; b < 256; ++b) sum += m_counts[b];
  int64_t scale = sum / 128;
  // The floor keeps an empty or nearly empty histogram from dividing by zero.
  if (scale < 3) scale = 3;
  const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
  if (!bars) dc->FillSolidRect(&area, face);
  CPen pen(PS_SOLID, 1, m_color);
  CPenSelector select(dc, &pen);
  for (int b = 0; b < 256; ++b) {
    int x0 = area.left + b * width / 255;
    int x1 = area.left + width * (b + 1) / 255;
    int64_t h;
    if (m_fixedScale) {
      h = m_divisor ? m_counts[b] / uint32_t(m_divisor > 0 ? m_divisor : 1) : 0;
      if (h > height) h = height;
    } else {
      // Not capped: a level past 1/128 of all counts runs off the top and the
      // window cuts it.
      h = int64_t(height) * m_counts[b] / scale;
    }
    // The height counted from the area's top edge as a client row, so a bar
    // covers h + 1 rows.
    int top = int(int64_t(height) - h);
    if (bars) {
      // In a narrow window several levels share a column, and the last one drawn wins.
      if (x1 <= x0) x1 = x0 + 1;
      dc->FillSolidRect(CRect(x0, top, x1, area.bottom), m_color);
      if (top > area.top) dc->FillSolidRect(CRect(x0, area.top, x1, top), face);
    } else if (b == 0) {
      dc->MoveTo(x0, top);
    } else {
      dc->LineTo(x0, top);
    }
  }
}

void CHistogramCtrl::OnMouseMove(UINT, CPoint point) {
  if (!m_valueLabel) {
    Default();
    return;
  }
  // With the capture, moves outside the window still arrive here, so the label can be cleared.
  SetCapture();
  CRect inner;
  GetClientRect(&inner);
  inner.DeflateRect(1, 1);
  POINT screen = point;
  ClientToScreen(&screen);
  if (::WindowFromPoint(screen) != m_hWnd || !inner.PtInRect(point)) {
    ::ReleaseCapture();
    m_valueLabel->SetWindowText("");
    return;
  }
  // With an inner width of 256, offset 128 gives 129 * 255 / 256 = 128 and the last column gives
  // 255.
  int level = point.x == inner.left ? 0 : (point.x - inner.left + 1) * 255 / (inner.right - inner.left);
  CString text;
  text.Format("%d", level);
  m_valueLabel->SetWindowText(text);
}
