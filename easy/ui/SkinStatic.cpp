// Skinned caption: its "BAS" picture, or in banner mode with a text the
// program's banner bitmap cut to that picture's size, and its own text
// over it in its own font.
#include "SkinControls.h"

#include "Scopes.h"

namespace {

// The text starts this far in from the caption's top-left corner.
constexpr int kTextLeft = 6;
constexpr int kTextTop = 7;

}  // namespace

BEGIN_MESSAGE_MAP(CSkinStatic, CStatic)
  ON_WM_ERASEBKGND()
  ON_WM_PAINT()
END_MESSAGE_MAP()

void CSkinStatic::Redraw() {
  if (IsWindow()) Invalidate(TRUE);
}

void CSkinStatic::SetOwnFont(CFont* font) {
  LOGFONTA description;
  if (!font || !font->m_hObject || !::GetObjectA(font->m_hObject, sizeof description, &description)) return;
  m_ownFont.DeleteObject();
  m_ownFont.CreateFontIndirect(&description);
}

LRESULT CSkinStatic::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SETTEXT) {
    const CString text(reinterpret_cast<const char*>(lParam));
    if (text != m_text) {
      m_text = text;
      Redraw();
    }
    return TRUE;
  }
  return CStatic::WindowProc(message, wParam, lParam);
}

BOOL CSkinStatic::OnEraseBkgnd(CDC*) { return FALSE; }

void CSkinStatic::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  if (const CDib* base = GetPart("BAS")) {
    if (!(m_bannerMode && !m_text.IsEmpty() && base->PaintBannerBitmap(dc.m_hDC))) {
      const SIZE size = base->GetSize();
      base->Draw(dc.m_hDC, {0, 0, size.cx, size.cy}, client, nullptr, TRUE);
    }
  }
  dc.SetBkMode(TRANSPARENT);
  const DWORD style = GetStyle() & SS_TYPEMASK;
  UINT format = DT_WORDBREAK | DT_NOPREFIX;
  if (style == SS_CENTER) format |= DT_CENTER;
  else if (style == SS_RIGHT) format |= DT_RIGHT;
  client.left += kTextLeft;
  client.top += kTextTop;
  HFONT font = m_ownFont.m_hObject ? HFONT(m_ownFont.m_hObject) : GetFont();
  CGdiHandleSelector selected(dc.m_hDC, font);
  dc.DrawText(m_text, &client, format);
}
