// The hidden palettes made from the launcher program's own resources: the
// three templates with the levels panels and the pictures they load.
#include <gtest/gtest.h>

#include <windows.h>

#include "CorrectionResources.h"
#include "FilmSelection.h"
#include "LauncherFilmFrame.h"
#include "LauncherPalettes.h"
#include "LauncherTestSupport.h"
#include "TestHome.h"

namespace launcher_resources_test {
namespace {

TEST(LauncherResources, TheThreePalettesAreMadeHiddenFromTheLaunchersTemplates) {
  LauncherGlobals globals;
  TestHome home;
  launcher::CreateDefaultFilmFrame();
  CWnd owner;
  ASSERT_TRUE(owner.CreateEx(0, nullptr, "QS_Varo88_2_Launcher", WS_POPUP | WS_CAPTION, 20, 20, 200, 120, nullptr,
                             nullptr));
  {
    launcher::CHiddenPalettes palettes;
    ASSERT_TRUE(palettes.Create(&owner));
    for (CCorrectionPalette* palette : {static_cast<CCorrectionPalette*>(&palettes.ToneCurve()),
                                        static_cast<CCorrectionPalette*>(&palettes.HueSat()),
                                        static_cast<CCorrectionPalette*>(&palettes.BrightnessContrast())}) {
      EXPECT_TRUE(::IsWindow(palette->m_hWnd)) << palette->Code();
      EXPECT_FALSE(palette->IsWindowVisible()) << palette->Code();
    }
    // The tone curve's four levels panels (templates 3009 and 3010).
    for (UINT id : {IDC_PANEL_MAIN, IDC_PANEL_RED, IDC_PANEL_GREEN, IDC_PANEL_BLUE})
      EXPECT_NE(::GetDlgItem(palettes.ToneCurve().m_hWnd, int(id)), nullptr) << id;
    EXPECT_TRUE(palettes.HueSat().PlainSpectrum().IsValid());
    EXPECT_TRUE(palettes.BrightnessContrast().CorrectedStrip().IsValid());
    palettes.Destroy();
  }
  owner.DestroyWindow();
  launcher::ReleaseFilmHolderTable();
}

}  // namespace
}  // namespace launcher_resources_test
