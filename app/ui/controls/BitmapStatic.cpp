/*
 * Shows one of four bitmaps, picked by a pressed flag and a second-look flag, and repaints
 * whenever either is set. SetBitmaps loads the set and measures the first picture, whose size then
 * rules both the window and the area OnPaint copies.
 */
#include "SmallControls.h"

#include "CDC.h"
#include "Scopes.h"

BEGIN_MESSAGE_MAP(CBitmapStatic, CStatic)
  ON_WM_PAINT()
END_MESSAGE_MAP()

void CBitmapStatic::SetBitmaps(CWnd* parent, UINT id1, UINT id2, UINT id3, UINT id4) {
  const UINT ids[4] = {id1, id2, id3, id4};
  for (int i = 0; i < 4; ++i) {
    m_ids[i] = ids[i];
    m_bitmaps[i].DeleteObject();
    // The first two slots are loaded whatever their id, the last two only when one is given.
    if (i < 2 || ids[i] != 0) m_bitmaps[i].LoadBitmap(ids[i]);
  }
  CSize size = m_bitmaps[0].m_hObject ? m_bitmaps[0].GetBitmapSize() : CSize(0, 0);
  m_bitmapRect = CRect(0, 0, size.cx, size.cy);
  if (m_hWnd && parent) {
    CRect place;
    GetWindowRect(&place);
    parent->ScreenToClient(&place);
    // SetWindowPos wants a child's place in the parent's client coordinates, hence the conversion
    // above. Only the size changes.
    SetWindowPos(nullptr, place.left, place.top, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (m_hWnd) Invalidate(FALSE);
}

void CBitmapStatic::SetPressed(int32_t state) {
  m_pressed = state;
  if (m_hWnd) Invalidate(FALSE);
}

int32_t CBitmapStatic::TogglePressed() {
  SetPressed(m_pressed == 1 ? 0 : 1);
  return m_pressed;
}

void CBitmapStatic::SetHighlight(int32_t secondLook) {
  m_secondLook = secondLook;
  if (m_hWnd) Invalidate(FALSE);
}

void CBitmapStatic::OnPaint() {
  CPaintDC dc(this);
  // Second look adds 2 and pressed adds 1, so both together pick slot 3. A slot without a bitmap
  // falls back to slot 0.
  int index = (m_secondLook ? 2 : 0) + (m_pressed == 1 ? 1 : 0);
  CBitmap& bitmap = m_bitmaps[index].m_hObject ? m_bitmaps[index] : m_bitmaps[0];
  if (!bitmap.m_hObject) return;
  CCreatedDC memory;
  if (!memory.CreateCompatibleDC(&dc)) return;
  CBitmapSelector select(&memory, bitmap);
  dc.BitBlt(0, 0, m_bitmapRect.Width(), m_bitmapRect.Height(), &memory, 0, 0, SRCCOPY);
}
