// Skinned slider: "BAS" as the track, "THM" as the thumb, moved by the
// mouse; the parent hears of the new position when a drag ends.
#include "SkinControls.h"

BEGIN_MESSAGE_MAP(CSkinSliderCtrl, CSliderCtrl)
  ON_WM_ERASEBKGND()
  ON_WM_PAINT()
  ON_WM_LBUTTONDOWN()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONUP()
  ON_WM_CAPTURECHANGED()
  ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, OnCustomDraw)
END_MESSAGE_MAP()

void CSkinSliderCtrl::EnsureThumbSize() {
  if (!m_thumbRect.IsRectEmpty()) return;
  if (const CDib* thumb = GetPart("THM")) {
    const SIZE size = thumb->GetSize();
    m_thumbRect = CRect(0, 0, size.cx, size.cy);
  }
}

CRect CSkinSliderCtrl::GetChannel() {
  EnsureThumbSize();
  CRect channel;
  GetClientRect(&channel);
  channel.left += m_thumbRect.Width();
  channel.right -= m_thumbRect.Width();
  return channel;
}

CRect CSkinSliderCtrl::GetThumbPlace() {
  const CRect channel = GetChannel();
  const int minimum = GetRangeMin(), maximum = GetRangeMax();
  // An empty range has nowhere to go: the thumb stays at the channel's left.
  int left = channel.left;
  if (maximum != minimum) {
    left += int(int64_t(channel.Width() - m_thumbRect.Width()) * (GetPos() - minimum) / (maximum - minimum));
  }
  CRect place = m_thumbRect;
  place.OffsetRect(left - place.left, 0);
  return place;
}

int CSkinSliderCtrl::PositionAt(int x) {
  const CRect channel = GetChannel();
  const int minimum = GetRangeMin(), maximum = GetRangeMax();
  if (channel.Width() <= 0) return minimum;
  int position = minimum + int(int64_t(x - channel.left) * (maximum - minimum) / channel.Width());
  if (position < minimum) position = minimum;
  if (position > maximum) position = maximum;
  return position;
}

BOOL CSkinSliderCtrl::OnEraseBkgnd(CDC*) { return FALSE; }

void CSkinSliderCtrl::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  if (const CDib* base = GetPart("BAS")) {
    const SIZE size = base->GetSize();
    base->Draw(dc.m_hDC, {0, 0, size.cx, size.cy}, client, nullptr, TRUE);
  }
  DrawThumb(&dc);
}

void CSkinSliderCtrl::EraseThumb(CDC* dc) {
  const CDib* base = GetPart("BAS");
  if (!base) return;
  // The track picture has the control's size: the same rectangle of it lies
  // under the thumb.
  const CRect place = GetThumbPlace();
  base->Draw(dc->m_hDC, place, place, nullptr, TRUE);
}

void CSkinSliderCtrl::DrawThumb(CDC* dc) {
  const CDib* thumb = GetPart("THM");
  if (!thumb) return;
  const SIZE size = thumb->GetSize();
  thumb->Draw(dc->m_hDC, {0, 0, size.cx, size.cy}, GetThumbPlace(), nullptr, TRUE);
}

void CSkinSliderCtrl::MoveThumbTo(int position) {
  CClientDC dc(this);
  EraseThumb(&dc);
  SendMessage(TBM_SETPOS, TRUE, position);
  DrawThumb(&dc);
}

void CSkinSliderCtrl::OnLButtonDown(UINT flags, CPoint point) {
  if (m_tracking) return;
  if (GetThumbPlace().PtInRect(point)) {
    m_tracking = 1;
    SetCapture();
  }
  // A click beside the thumb moves it there once, without a drag.
  OnMouseMove(flags | MK_LBUTTON, point);
  if (!m_tracking) MoveThumbTo(PositionAt(point.x));
}

void CSkinSliderCtrl::OnMouseMove(UINT, CPoint point) {
  if (m_tracking) MoveThumbTo(PositionAt(point.x));
}

void CSkinSliderCtrl::OnLButtonUp(UINT, CPoint point) {
  if (!m_tracking) return;
  const CRect channel = GetChannel();
  const int middle = (channel.left + channel.right) / 2;
  if (point.x - middle <= kSnapDistance && middle - point.x <= kSnapDistance) MoveThumbTo(0);
  if (CWnd* parent = GetParent()) {
    parent->SendMessage(WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, GetPos()), reinterpret_cast<LPARAM>(m_hWnd));
  }
  m_tracking = 0;
  ::ReleaseCapture();
}

void CSkinSliderCtrl::OnCaptureChanged(HWND newCapture) {
  // The system trackbar would report the end of a drag of its own here;
  // this slider reports its drags itself.
  if (newCapture != m_hWnd) m_tracking = 0;
}

void CSkinSliderCtrl::OnCustomDraw(NMHDR*, LRESULT* result) { *result = CDRF_DODEFAULT; }
