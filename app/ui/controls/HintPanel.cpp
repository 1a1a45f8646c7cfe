#include "SmallControls.h"

#include "CDC.h"
#include "CWinApp.h"
#include "Scopes.h"
#include "WindowHelpers.h"

namespace {

constexpr COLORREF kHintBackground = 0xFAFAFA;
// Between the target's edge and the text.
constexpr int kInset = 3;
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
  CClientDC dc(m_target);
  // The line is drawn over its window, not in its paint: a repaint (a
  // window closed over it, the main window raised) wipes it, which its
  // background corner shows. Then the same hint is drawn again.
  if (!hint.IsEmpty() && hint == m_lastText && dc.GetPixel(0, 0) == kHintBackground) return;
  CRect area;
  m_target->GetClientRect(&area);
  dc.FillSolidRect(&area, hint.IsEmpty() ? ::GetSysColor(COLOR_BTNFACE) : kHintBackground);
  if (!hint.IsEmpty()) {
    area.DeflateRect(kInset, kInset);
    CGdiObjectSelector font(&dc, &m_font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(0);
    dc.DrawText(hint, &area, DT_WORDBREAK);
  }
  m_lastText = hint;
}

int CHintPanel::TargetHeightFor(int lines) const {
  if (!m_target || !m_target->IsWindow()) return 0;
  CClientDC dc(m_target);
  CGdiObjectSelector font(&dc, const_cast<CFont*>(&m_font));
  TEXTMETRICA metrics = {};
  ::GetTextMetricsA(dc.m_hDC, &metrics);
  return lines * metrics.tmHeight + 2 * kInset;
}

int CHintPanel::DrawnHeightOf(const CString& hint) const {
  if (!m_target || !m_target->IsWindow() || hint.IsEmpty()) return 0;
  CClientDC dc(m_target);
  CRect area;
  m_target->GetClientRect(&area);
  area.DeflateRect(kInset, kInset);
  CGdiObjectSelector font(&dc, const_cast<CFont*>(&m_font));
  dc.DrawText(hint, &area, DT_WORDBREAK | DT_CALCRECT);
  return area.Height() + 2 * kInset;
}
