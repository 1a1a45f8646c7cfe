/*
 * Tells the parent when a held button starts and stops counting as pressed, including when the
 * mouse slides off it and back on while the button stays down.
 */
#include "SmallControls.h"

BEGIN_MESSAGE_MAP(CHoldButton, CButton)
  ON_WM_LBUTTONDOWN()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

void CHoldButton::OnLButtonDown(UINT, CPoint) {
  m_buttonDown = 1;
  m_heldInside = 1;
  SendHeaderNotifyToParent(this, kNotifyHoldDown);
  Default();
}

void CHoldButton::OnMouseMove(UINT, CPoint point) {
  if (m_buttonDown) {
    CRect client;
    GetClientRect(&client);
    bool inside = client.PtInRect(point);
    if (inside && !m_heldInside) {
      m_heldInside = 1;
      SendHeaderNotifyToParent(this, kNotifyHoldDown);
    } else if (!inside && m_heldInside) {
      m_heldInside = 0;
      SendHeaderNotifyToParent(this, kNotifyHoldUp);
    }
  }
  Default();
}

void CHoldButton::OnLButtonUp(UINT, CPoint) {
  // A release outside sends nothing, as leaving the button already reported the end.
  if (m_heldInside) SendHeaderNotifyToParent(this, kNotifyHoldUp);
  m_heldInside = 0;
  m_buttonDown = 0;
  Default();
}
