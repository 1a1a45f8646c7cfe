#include "PlaceholderWindows.h"

#include "CWinApp.h"
#include "QS_Varo88_2_res.h"

namespace {

// An empty dialog template in memory: no menu, the default class, the
// caption, no font and no controls.
struct EmptyTemplate {
  // Windows needs a dialog template aligned to four bytes.
  alignas(4) WORD words[64] = {};

  EmptyTemplate(DWORD style, short cx, short cy, const char* caption) {
    auto* header = reinterpret_cast<DLGTEMPLATE*>(words);
    header->style = style;
    header->dwExtendedStyle = 0;
    header->cdit = 0;
    header->x = 0;
    header->y = 0;
    header->cx = cx;
    header->cy = cy;
    WORD* tail = reinterpret_cast<WORD*>(header + 1);
    *tail++ = 0;  // menu
    *tail++ = 0;  // class
    // The last word is kept for the terminator. The header takes 9 words, menu and class 2, so a
    // caption is cut after 52 characters.
    const WORD* end = words + 63;
    // The cast keeps bytes from 0x80 up from being sign-extended: 0xE9 becomes 0x00E9, not 0xFFE9.
    for (const char* c = caption; *c && tail < end; ++c) *tail++ = WORD(static_cast<unsigned char>(*c));
    *tail = 0;
  }
  const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(words); }
};

bool HasTemplate(UINT id) {
  return ::FindResourceA(AfxGetInstanceHandle(), MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(5)) != nullptr;
}

}  // namespace

bool CPlaceholderDialog::CreateOnTemplate(UINT templateId, CWnd* parent, bool child, const char* caption) {
  m_child = child;
  if (HasTemplate(templateId)) return Create(templateId, parent) != FALSE;
  const EmptyTemplate empty =
      child ? EmptyTemplate(WS_CHILD | DS_CONTROL | WS_CLIPCHILDREN, 100, 100, "")
            : EmptyTemplate(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CLIPCHILDREN, 258, 101, caption);
  return CreateIndirect(empty.Get(), parent) != FALSE;
}

void CPlaceholderDialog::OnCancel() {
  // A popup closed from its system menu only hides; a page never ends.
  if (!m_child) ShowWindow(SW_HIDE);
}

bool CPlainPage::CreatePage(CWnd* tabControl, const RECT& rect) {
  if (!m_dialog.CreateOnTemplate(m_templateId, tabControl, true, "")) return false;
  m_dialog.MoveWindow(rect);
  return true;
}

bool CPlainIndexWindow::CreateWindowFor(CWnd* owner) {
  if (!m_dialog.CreateOnTemplate(IDD_INDEX_WINDOW, owner, false, "Index")) return false;
  // A template resource may carry the visible style, so the window is hidden explicitly.
  m_dialog.ShowWindow(SW_HIDE);
  return true;
}

void UsePlainPagesOnHiddenTabs() {
  // The crop tab's factory is left as it was, not reset.
  for (int tab = 0; tab < kTabCount; ++tab)
    if (tab != kTabCrop)
      SetMainWindowPageFactory(tab, [](int) -> std::unique_ptr<CMainWindowPage> { return std::make_unique<CPlainPage>(0); });
}

void UseRealPages() {
  for (int tab = 0; tab < kTabCount; ++tab) SetMainWindowPageFactory(tab, nullptr);
}
