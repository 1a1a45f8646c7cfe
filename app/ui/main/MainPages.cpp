#include "MainPages.h"

#include <array>

#include "CWinApp.h"
#include "CorrectionPageAdapter.h"
#include "CropPage.h"
#include "IndexPage.h"
#include "MainWindowResource.h"

namespace {

const MainWindowTabEntry kTabs[kTabCount] = {
    {IDS_TAB_PRESCAN, IDD_CROP_PAGE},
    {IDS_TAB_EXPOSURE, IDD_EXPOSURE_PANEL},
    {IDS_TAB_RESTORATION, IDD_RESTORE_PANEL},
    {IDS_TAB_ENHANCEMENT, IDD_ENHANCE_PANEL},
    {IDS_TAB_CORRECTION, IDD_CORRECTION_PAGE},
};

std::array<PageFactory, kTabCount> g_pageFactories{};
IndexWindowFactory g_indexFactory = nullptr;

// An empty dialog template in memory: no menu, the default class, the
// caption, no font and no controls.
struct EmptyTemplate {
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
    const WORD* end = words + 63;
    for (const char* c = caption; *c && tail < end; ++c) *tail++ = WORD(static_cast<unsigned char>(*c));
    *tail = 0;
  }
  const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(words); }
};

bool HasTemplate(UINT id) {
  return ::FindResourceA(AfxGetInstanceHandle(), MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(5)) != nullptr;
}

}  // namespace

const MainWindowTabEntry& GetMainWindowTab(int tab) { return kTabs[tab]; }

void SetMainWindowPageFactory(int tab, PageFactory factory) {
  if (tab >= 0 && tab < kTabCount) g_pageFactories[size_t(tab)] = factory;
}

void SetIndexWindowFactory(IndexWindowFactory factory) { g_indexFactory = factory; }

std::unique_ptr<CMainWindowPage> MakeMainWindowPage(int tab) {
  if (tab < 0 || tab >= kTabCount) return nullptr;
  if (PageFactory factory = g_pageFactories[size_t(tab)]) return factory(tab);
  if (tab == kTabCrop) return MakeCropPage(tab);
  if (tab == kTabCorrection) return MakeCorrectionPage(tab);
  return std::make_unique<CPlainPage>(kTabs[tab].templateId);
}

std::unique_ptr<CIndexWindow> MakeIndexWindow() {
  if (g_indexFactory) return g_indexFactory();
  return MakeQSIndexPage();
}

void CMainWindowPage::EnableForBatch(BOOL enable) {
  if (CWnd* window = Window(); window && window->m_hWnd) window->EnableWindow(enable);
}

int CIndexWindow::GetSelectedCount() {
  int selected = 0;
  for (int i = 0, n = GetThumbnailCount(); i < n; ++i)
    if (IsThumbnailSelected(i)) ++selected;
  return selected;
}

int CIndexWindow::SelectFrame(int index) { return index >= 0 && index < GetThumbnailCount() ? index : 0; }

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
  m_dialog.ShowWindow(SW_HIDE);
  return true;
}
