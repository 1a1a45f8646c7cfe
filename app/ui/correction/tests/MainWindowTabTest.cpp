// The correction page in the real main window: the main window's page
// factory makes it for the "Image correction" tab, and the tab shows the
// current frame's cached preview.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <string>
#include <thread>

#include "CorrectionPage.h"
#include "Dib.h"
#include "FilmDataTestSupport.h"
#include "FilmHolderTable.h"
#include "FilmSelection.h"
#include "FrameCache.h"
#include "GtestHooks.h"
#include "LeftoverWatch.h"
#include "ModelCapabilities.h"
#include "Preferences.h"
#include "QS_Varo88_2_res.h"
#include "QSDlog.h"
#include "UiDriver.h"

namespace ui = tvx::uitest;

namespace {

class MainWindowTab : public FilmDataTest {};

// A 320 x 240 preview with a colour gradient, as a prescan leaves it.
CDib GradientPreview() {
  const SIZE size{320, 240};
  const size_t stride = size_t((size.cx * 3 + 3) & ~3);
  std::vector<uint8_t> bits(stride * size_t(size.cy));
  for (int y = 0; y < size.cy; ++y)
    for (int x = 0; x < size.cx; ++x) {
      uint8_t* pixel = &bits[size_t(y) * stride + size_t(x) * 3];
      pixel[0] = uint8_t(x * 255 / (size.cx - 1));
      pixel[1] = uint8_t(y * 255 / (size.cy - 1));
      pixel[2] = 128;
    }
  CDib dib;
  dib.Create(size, 24, bits.data(), nullptr, 0);
  return dib;
}

TEST_F(MainWindowTab, TheCorrectionTabIsTheRealPageShowingTheCurrentFrame) {
  GetPreferences().SetDefaults();
  bool pageMade = false, imageShown = false;
  {
  CQSDlog dialog;
  // Once the script has returned, a main window it never found (shown late
  // on a loaded machine) fails the test and is closed, so DoModal returns.
  ui::LeftoverWatch::Rules rules;
  rules.otherwiseMs = 20000;
  ui::LeftoverWatch watch(ui::GtestHooks(), rules);
  std::thread driver([&] {
    ui::WindowQuery query;
    query.caption = "QS_Varo88_2";
    query.controlId = IDC_TABS;
    // The start-up opens the scanner and loads the pages: on a loaded
    // machine that can take a while.
    HWND main = ui::WaitForTopWindow(query, 30000);
    if (main == nullptr) {
      ADD_FAILURE() << "the main window did not appear";
      watch.Run();
      return;
    }
    CQSCorrectPage* page = GetCorrectionPage();
    pageMade = page != nullptr && dialog.Page(kTabCorrection) != nullptr &&
               dialog.Page(kTabCorrection)->Window() == page;
    if (pageMade) {
      {
        FilmHolderLock lock;
        SetCurrentFilmSelection(kFormat35mm, 1, kFilmColourNegative);
        RebuildFrameList(kFormat35mm, 1, kFilmColourNegative, 6);
        SelectCurrentFrame(kFormat35mm, 0);
      }
      // The holder's frame counts as the main window found them at its
      // last check: the page then sees no new film.
      UpdateHolderFrameCounts();
      const CDib preview = GradientPreview();
      SavePrescanToCache(kFormat35mm, GetFrameList(kFormat35mm)->at(0)->GetFrameNumber(), preview);
      HWND tabs = ::GetDlgItem(main, IDC_TABS);
      RECT item;
      ::SendMessageA(tabs, TCM_GETITEMRECT, kTabCorrection, reinterpret_cast<LPARAM>(&item));
      ui::ClickAt(tabs, (item.left + item.right) / 2, (item.top + item.bottom) / 2);
      imageShown = ui::WaitFor([&] { return ::IsWindowVisible(page->m_hWnd) && page->GetBeforeImage() != nullptr; },
                               30000);
      ::Sleep(400);
      EXPECT_TRUE(ui::SaveWindowBitmap(main, ui::ScreenshotPath("app_ui_correction", "main_window_correction_tab")));
    }
    ::PostMessageA(main, WM_CLOSE, 0, 0);
    watch.Run();
  });
  dialog.DoModal();
  watch.TestThreadBack();
  driver.join();
  }
  EXPECT_TRUE(pageMade) << "the main window's correction tab holds the correction page";
  EXPECT_TRUE(imageShown) << "the tab loads the current frame's preview once chosen";
  EXPECT_EQ(nullptr, GetCorrectionPage()) << "the page ends with the main window";
}

}  // namespace
