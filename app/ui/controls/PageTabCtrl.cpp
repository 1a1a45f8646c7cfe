/*
 * Draws the tabs and decides which of them the user may reach. Enabled state lives in a bit mask
 * and the colour in each tab's lParam, so the two are set separately and DrawItem reads only the
 * colour. Mouse and key handlers check the lock and the mask before Default lets the tab control
 * act.
 */
#include "SmallControls.h"

#include "CDC.h"

BEGIN_MESSAGE_MAP(CPageTabCtrl, CTabCtrl)
  ON_WM_ENABLE()
  ON_NOTIFY_REFLECT(TCN_SELCHANGING, OnSelChanging)
  ON_WM_LBUTTONDOWN()
  ON_WM_KEYDOWN()
END_MESSAGE_MAP()

COLORREF CPageTabCtrl::GetTabTextColor(int index) const { return COLORREF(GetItemData(index)); }

void CPageTabCtrl::SetTabTextColor(int index, COLORREF color) {
  // The range tests come first, so the colour is read only for an existing tab; an unchanged
  // colour causes no repaint.
  if (index < 0 || index >= GetItemCount() || GetTabTextColor(index) == color) return;
  SetItemData(index, LPARAM(color));
  CRect rect;
  if (GetItemRect(index, &rect)) InvalidateRect(&rect, FALSE);
}

void CPageTabCtrl::SetLocked(int32_t locked) {
  if (locked == m_locked) return;
  m_locked = locked;
  for (int i = 0; i < GetItemCount(); ++i) SetTabTextColor(i, locked ? kGreyColor : kEnabledColor);
}

void CPageTabCtrl::SetBit(int index, BOOL enable) {
  // The mask has 32 bits, and a shift by 32 or more would be undefined.
  if (index < 0 || index >= 32) return;
  if (enable) {
    m_enabledMask |= 1u << index;
  } else {
    m_enabledMask &= ~(1u << index);
  }
}

void CPageTabCtrl::EnableTab(int index, BOOL enable) {
  SetBit(index, enable);
  SetTabTextColor(index, IsWindowEnabled() && enable ? kEnabledColor : kGreyColor);
}

void CPageTabCtrl::EnableTabWithColor(int index, BOOL enable, COLORREF color) {
  SetBit(index, enable);
  SetTabTextColor(index, color);
}

BOOL CPageTabCtrl::IsTabEnabled(int index) const {
  if (index < 0 || index >= 32) return FALSE;
  return (m_enabledMask >> index) & 1u;
}

void CPageTabCtrl::DrawItem(LPDRAWITEMSTRUCT item) {
  char text[257] = "";
  TCITEMA tab = {};
  tab.mask = TCIF_TEXT | TCIF_PARAM;
  tab.pszText = text;
  tab.cchTextMax = 256;
  if (!GetItem(int(item->itemID), &tab)) return;
  CDC dc(item->hDC);
  CRect rect(item->rcItem);
  // Tabs that are not selected have their text set lower, which makes the selected one stand out.
  if (int(item->itemID) != GetCurSel()) rect.top += 3;
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(COLORREF(tab.lParam));
  dc.DrawText(tab.pszText, -1, &rect, DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER | DT_CENTER);
}

void CPageTabCtrl::OnEnable(BOOL enabled) {
  Default();
  for (int i = 0; i < GetItemCount(); ++i) {
    SetTabTextColor(i, enabled && IsTabEnabled(i) ? kEnabledColor : kGreyColor);
  }
}

// A TRUE result makes the tab control refuse the change.
void CPageTabCtrl::OnSelChanging(NMHDR*, LRESULT* result) { *result = m_locked ? TRUE : FALSE; }

void CPageTabCtrl::OnLButtonDown(UINT, CPoint point) {
  if (m_locked) return;
  TCHITTESTINFO hit = {};
  hit.pt = point;
  int index = HitTest(&hit);
  if (index < 0 || !IsTabEnabled(index)) return;
  Default();
}

void CPageTabCtrl::OnKeyDown(UINT key, UINT, UINT) {
  if (m_locked) return;
  int target;
  switch (key) {
    case VK_END:
      target = GetItemCount() - 1;
      break;
    case VK_HOME:
      target = 0;
      break;
    case VK_LEFT:
      target = GetCurSel() - 1;
      break;
    case VK_RIGHT:
      target = GetCurSel() + 1;
      break;
    default:
      return;
  }
  // The target is worked out ahead of the control: Left on tab 0 gives -1 and is refused. A
  // disabled neighbour stops the key; it is not skipped.
  if (target < 0 || target >= GetItemCount() || !IsTabEnabled(target)) return;
  Default();
}
