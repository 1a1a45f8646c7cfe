// Skinned buttons: owner-drawn from the item's parts by its kind (push
// button, check box, radio button). The item's checked flag is the state
// that is drawn; a check box turns over when the mouse goes down on it, a
// radio button checks itself and clears its peers.
#include "SkinControls.h"

namespace {

// The part's picture stretched into the request's rectangle.
void DrawPartInto(const CDib* part, const DRAWITEMSTRUCT& item) {
  if (!part) return;
  const SIZE size = part->GetSize();
  part->Draw(item.hDC, {0, 0, size.cx, size.cy}, item.rcItem, nullptr, TRUE);
}

bool Pressed(const DRAWITEMSTRUCT& item) { return (item.itemState & ODS_SELECTED) != 0; }

}  // namespace

BEGIN_MESSAGE_MAP(CSkinButton, CButton)
  ON_WM_ERASEBKGND()
  ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

void CSkinButton::PreSubclassWindow() {
  CButton::PreSubclassWindow();
  m_style = int32_t(GetStyle() & 0xFF);
  ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW);
}

void CSkinButton::Redraw() {
  if (IsWindow()) Invalidate(TRUE);
}

BOOL CSkinButton::AcceptsSkinKind(int32_t kind) const {
  return kind == kSkinButton || kind == kSkinCheckBox || kind == kSkinRadio;
}

BOOL CSkinButton::OnEraseBkgnd(CDC*) { return FALSE; }

void CSkinButton::OnLButtonDown(UINT flags, CPoint point) {
  if (m_clickable) {
    Default();
    return;
  }
  CWnd* parent = GetParent();
  if (!parent) return;
  POINT inParent = point;
  ::MapWindowPoints(m_hWnd, parent->m_hWnd, &inParent, 1);
  parent->SendMessage(WM_LBUTTONDOWN, flags, MAKELPARAM(inParent.x, inParent.y));
}

void CSkinButton::DrawItem(LPDRAWITEMSTRUCT item) { DrawPartInto(PartToDraw(*item), *item); }

const CDib* CSkinButton::PartToDraw(const DRAWITEMSTRUCT& item) {
  const bool enabled = IsWindowEnabled() != FALSE;
  const bool entire = item.itemAction == ODA_DRAWENTIRE;
  const bool select = item.itemAction == ODA_SELECT;
  switch (m_kind) {
    case kSkinButton: {
      if (!entire && !select) return nullptr;
      if (enabled) return GetPart(m_clickable && Pressed(item) ? "ON_" : "OFF");
      // A checked push button shows its disabled-on picture. The window's
      // own check state counts, and so does the item's: the system keeps no
      // check state for an owner-drawn button.
      if ((GetCheck() != BST_UNCHECKED || m_checked) && HasPart("OND")) return GetPart("OND");
      return GetPart("DIS");
    }
    case kSkinCheckBox: {
      if (entire) {
        if (enabled) return GetPart(m_checked ? "ON_" : "OFF");
        return GetPart(m_checked ? "OND" : "DIS");
      }
      if (!select) return nullptr;
      if (m_clickable && Pressed(item)) {
        // Pressed: the tracking picture of the state it leaves, and the box
        // turns over at once; without tracking pictures, the new state's.
        const char* part = m_checked ? "TRK-ON" : "TRK-OFF";
        m_checked = m_checked ? 0 : 1;
        if (HasPart(part)) return GetPart(part);
        return GetPart(m_checked ? "ON_" : "OFF");
      }
      return GetPart(m_checked ? "ON_" : "OFF");
    }
    case kSkinRadio: {
      if (entire) {
        if (enabled) return GetPart(m_checked ? "ON_" : "OFF");
        return GetPart("DIS");
      }
      if (!select || !m_clickable || !Pressed(item) || m_peers.empty()) return nullptr;
      for (CSkinItem* peer : m_peers) {
        peer->m_checked = peer == this ? 1 : 0;
        if (peer != this) peer->Redraw();
      }
      m_checked = 1;
      return GetPart("ON_");
    }
    default:
      return nullptr;
  }
}
