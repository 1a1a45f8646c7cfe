/*
 * Decides which object stands behind each tab and behind the index window. A factory that has been
 * set wins; otherwise the tab's own page or CQSIndexPage is made. The rest are base-class defaults
 * built on the virtual calls that a derived window supplies.
 */
#include "MainPages.h"

#include <array>

#include "CWinApp.h"
#include "CorrectionPageAdapter.h"
#include "CorrectionResources.h"
#include "CropPage.h"
#include "EnhancePanel.h"
#include "ExposurePanel.h"
#include "IndexPage.h"
#include "QS_Varo88_2_res.h"
#include "RestorePanel.h"

namespace {

// The rows must follow the order of MainWindowTab, because the tab number is used as the index.
const MainWindowTabEntry kTabs[kTabCount] = {
    {IDS_TAB_PRESCAN, IDD_CROP_PAGE},
    {IDS_TAB_EXPOSURE, IDD_EXPOSURE_PANEL},
    {IDS_TAB_RESTORATION, IDD_RESTORE_PANEL},
    {IDS_TAB_ENHANCEMENT, IDD_ENHANCE_PANEL},
    {IDS_TAB_CORRECTION, IDD_CORRECTION_PAGE},
};

std::array<PageFactory, kTabCount> g_pageFactories{};
IndexWindowFactory g_indexFactory = nullptr;

}  // namespace

// The tab is not checked here: it must be from 0 to kTabCount - 1.
const MainWindowTabEntry& GetMainWindowTab(int tab) { return kTabs[tab]; }

void SetMainWindowPageFactory(int tab, PageFactory factory) {
  if (tab >= 0 && tab < kTabCount) g_pageFactories[size_t(tab)] = factory;
}

void SetIndexWindowFactory(IndexWindowFactory factory) { g_indexFactory = factory; }

std::unique_ptr<CMainWindowPage> MakeMainWindowPage(int tab) {
  if (tab < 0 || tab >= kTabCount) return nullptr;
  if (PageFactory factory = g_pageFactories[size_t(tab)]) return factory(tab);
  if (tab == kTabCrop) return MakeCropPage(tab);
  if (tab == kTabExposure) return MakeExposurePanelPage(tab);
  if (tab == kTabRestoration) return MakeRestorePanelPage(tab);
  if (tab == kTabEnhancement) return MakeEnhancePanelPage(tab);
  // Only the correction tab can get here, as the range was checked above.
  return MakeCorrectionPage(tab);
}

std::unique_ptr<CIndexWindow> MakeIndexWindow() {
  if (g_indexFactory) return g_indexFactory();
  return MakeQSIndexPage();
}

void CMainWindowPage::EnableForBatch(BOOL enable) {
  // The page may not have a window yet.
  if (CWnd* window = Window(); window && window->m_hWnd) window->EnableWindow(enable);
}

int CIndexWindow::GetSelectedCount() {
  int selected = 0;
  for (int i = 0, n = GetThumbnailCount(); i < n; ++i)
    if (IsThumbnailSelected(i)) ++selected;
  return selected;
}

// Only checks the range and selects nothing: with 10 thumbnails, 9 stays 9 and 10 becomes 0.
int CIndexWindow::SelectFrame(int index) { return index >= 0 && index < GetThumbnailCount() ? index : 0; }
