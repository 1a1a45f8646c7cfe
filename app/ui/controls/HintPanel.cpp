#include "SmallControls.h"

#include "CDC.h"
#include "CWinApp.h"
#include "Scopes.h"
#include "WindowHelpers.h"

namespace {

constexpr COLORREF kHintBackground = 0xFAFAFA;
// Ids up to this one are the system's and the framework's: no hint text.
constexpr UINT kLastIdWithoutHint = 999;

}  // namespace

CHintPanel::CHintPanel(CWnd* target) : m_target(target) { CreatePanelFont(m_font); }

void CHintPanel::SetOverride(UINT id, const char* text) {
  m_overrideIds.InsertAt(0, DWORD(id));
  m_overrideTexts.InsertAt(0, CString(text));
}

void CHintPanel::RemoveOverride(UINT id) {
  for (INT_PTR i = m_overrideIds.GetSize() - 1; i >= 0; --i) {
    if (m_overrideIds[i] == id) {
      m_overrideIds.RemoveAt(i);
      m_overrideTexts.RemoveAt(i);
    }
  }
}

void CHintPanel::AddWindowTextId(UINT id) { m_windowTextIds.Add(DWORD(id)); }

CString CHintPanel::HintFor(HWND window) const {
  if (!window) return CString();
  UINT id = UINT(::GetDlgCtrlID(window));
  for (INT_PTR i = 0; i < m_windowTextIds.GetSize(); ++i) {
    if (m_windowTextIds[i] == id) return AfxGetWindowText(window);
  }
  for (INT_PTR i = 0; i < m_overrideIds.GetSize(); ++i) {
    if (m_overrideIds[i] == id) return m_overrideTexts[i];
  }
  CString text;
  if (id > kLastIdWithoutHint) text.LoadString(id);
  return text;
}

void CHintPanel::Update() {
  if (!m_target || !m_target->IsWindow()) return;
  POINT cursor;
  ::GetCursorPos(&cursor);
  CString hint;
  HWND under = ::WindowFromPoint(cursor);
  if (under && BelongsToMainWindow(under)) {
    POINT local = cursor;
    ::ScreenToClient(under, &local);
    HWND child = ::ChildWindowFromPointEx(under, local, CWP_SKIPTRANSPARENT | CWP_SKIPINVISIBLE);
    hint = HintFor(child ? child : under);
  }
  Paint(hint);
}

void CHintPanel::Paint(const CString& hint) {
  if (!hint.IsEmpty() && hint == m_lastText) return;
  CClientDC dc(m_target);
  CRect area;
  m_target->GetClientRect(&area);
  dc.FillSolidRect(&area, hint.IsEmpty() ? ::GetSysColor(COLOR_BTNFACE) : kHintBackground);
  if (!hint.IsEmpty()) {
    area.DeflateRect(3, 3);
    CGdiObjectSelector font(&dc, &m_font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(0);
    dc.DrawText(hint, &area, DT_WORDBREAK);
  }
  m_lastText = hint;
}
