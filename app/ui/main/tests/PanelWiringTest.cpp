// The panels as the main window's own tabs: chosen on a frame without a
// preview, a panel has the main window prescan it and shows the preview.
#include <gtest/gtest.h>

#include "EnhancePanel.h"
#include "ExposurePanel.h"
#include "FilmHolderTable.h"
#include "FilmSelection.h"
#include "FrameCache.h"
#include "IndexTestWorld.h"
#include "MainWindowTestSupport.h"
#include "Preferences.h"
#include "QS_Varo88_2_res.h"
#include "QSDlog.h"
#include "RestorePanel.h"

namespace {

constexpr DWORD kScanTimeoutMs = 120000;

using CTestMainWindow = CRunsOnItsThread<CQSDlog>;

class MainWindowPanels : public testing::Test {
protected:
  // The factories and the host are cleared because they are program-wide and an earlier test may
  // have left its own. The cached previews are deleted so that frame 1 starts without one.
  void SetUp() override {
    if (!world.Ready()) GTEST_SKIP() << world.NotReadyReason();
    CPreferences& prefs = GetPreferences();
    prefs.Word(kPrefNegativeExposureManual) = 1;
    for (int word : {kPrefAutoExposureSlides, kPrefAutofocusAtScan, kPrefDefectRemoval, kPrefFadedColour,
                     kPrefGrainReduction, kPrefShadowHighlight, kPrefSampleCount, kPrefColourMatching,
                     kPrefSmallPrescan, kPrefIndexScanAtLoad, kPrefAutoEnhance})
      prefs.Word(word) = 0;
    GetPreferences().Word(WindowRectValidWord(kWindowIndex)) = 0;
    DeletePrescanCacheFiles(kFormat35mm, -1);
    SetIndexWindowFactory(nullptr);
    for (int tab = 0; tab < kTabCount; ++tab) SetMainWindowPageFactory(tab, nullptr);
    SetFramePanelHost(nullptr);
  }

  IndexTestWorld world{6};
};

// DoModal blocks this thread until the window closes, so the steps run in the driver, which first
// waits for the window to be idle. Page and dialog calls go through RunOnWindowThread.
TEST_F(MainWindowPanels, EachPanelTabIsItsPanelAndPrescansAFrameWithoutAPreview) {
  CTestMainWindow dialog;
  // These start false, so a driver that gives up early also fails the checks after DoModal: an
  // ASSERT inside the lambda leaves only the lambda.
  bool kinds[3] = {};
  bool shown = false;
  Driver driver([&] {
    HWND main = WaitForMainWindowIdle(kScanTimeoutMs);
    ASSERT_NE(nullptr, main);
    // Lives until the lambda ends, on a failed ASSERT too; DoModal would not return while the
    // window stays open.
    const CloseAtEnd closer{main};
    CExposurePanel* exposure = nullptr;
    RunOnWindowThread(main, [&] {
      exposure = dynamic_cast<CExposurePanel*>(dialog.Page(kTabExposure)->Window());
      kinds[0] = exposure != nullptr;
      kinds[1] = dynamic_cast<CRestorePanel*>(dialog.Page(kTabRestoration)->Window()) != nullptr;
      kinds[2] = dynamic_cast<CEnhancePanel*>(dialog.Page(kTabEnhancement)->Window()) != nullptr;
      UpdateHolderFrameCounts();
      // Frame 1 is chosen both in the index and as the current frame, before its tab is clicked.
      dialog.SelectFrameInIndex(1);
      SelectCurrentFrame(kFormat35mm, 1);
    }, kScanTimeoutMs);
    ASSERT_NE(nullptr, exposure);
    // The starting condition: without it a preview already in the cache could pass for the result
    // of a prescan.
    EXPECT_FALSE(PrescanCacheExists(kFormat35mm, 1));
    HWND tabs = GetDlgItem(main, IDC_TABS);
    RECT item{};
    SendMessageA(tabs, TCM_GETITEMRECT, kTabExposure, reinterpret_cast<LPARAM>(&item));
    // A real click on the middle of the tab: an item from 60 to 120 is clicked at 90.
    ui::ClickAt(tabs, (item.left + item.right) / 2, (item.top + item.bottom) / 2);
    // The image must reach the panel itself; the cache check below covers the stored copy.
    shown = ui::WaitFor([&] { return exposure->Image().GetImage() != nullptr; }, kScanTimeoutMs);
    EXPECT_TRUE(PrescanCacheExists(kFormat35mm, 1));
    Sleep(300);
    ScreenshotWithLayoutCheck(main, "main_window_exposure_panel_after_its_prescan", {IDC_CORNER});
    // The other two panels on the same frame, as the user sees them (their
    // tabs are disabled while their options are off: chosen here as the
    // tab control's own switch chooses them).
    CRestorePanel* restore = nullptr;
    CEnhancePanel* enhance = nullptr;
    RunOnWindowThread(main, [&] {
      restore = dynamic_cast<CRestorePanel*>(dialog.Page(kTabRestoration)->Window());
      enhance = dynamic_cast<CEnhancePanel*>(dialog.Page(kTabEnhancement)->Window());
      dialog.SelectTab(kTabRestoration);
      dialog.Page(kTabRestoration)->OnChosen();
    }, kScanTimeoutMs);
    ASSERT_NE(nullptr, restore);
    ASSERT_NE(nullptr, enhance);
    // The exposure tab's prescan has put this frame's preview in the cache, so the wait is ten
    // seconds, not the scan's two minutes.
    EXPECT_TRUE(ui::WaitFor([&] { return restore->SampleArea().GetImage() != nullptr; }, 10000));
    Sleep(300);
    ScreenshotWithLayoutCheck(main, "main_window_restoration_panel", {IDC_CORNER});
    RunOnWindowThread(main, [&] {
      dialog.SelectTab(kTabEnhancement);
      dialog.Page(kTabEnhancement)->OnChosen();
    }, kScanTimeoutMs);
    EXPECT_TRUE(ui::WaitFor([&] { return enhance->Image().GetImage() != nullptr; }, 10000));
    Sleep(300);
    ScreenshotWithLayoutCheck(main, "main_window_enhancement_panel", {IDC_CORNER});
  });
  dialog.DoModal();
  EXPECT_TRUE(kinds[0]);
  EXPECT_TRUE(kinds[1]);
  EXPECT_TRUE(kinds[2]);
  EXPECT_TRUE(shown);
}

}  // namespace
