// The launcher's three correction palettes: made hidden at their remembered
// places, their state stored when they go, their automatic settings equal
// to the main program's shown palettes for the same preview, only the
// launcher's current frame changed, and their refresh threads running while
// hidden and ended when the palettes close.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "CacheFolder.h"
#include "Correction.h"
#include "CorrectionEngine.h"
#include "CorrectionPage.h"
#include "CorrectionResources.h"
#include "CorrectionWorld.h"
#include "FilmDataTestSupport.h"
#include "FilmHolderTable.h"
#include "FilmSelection.h"
#include "FrameCache.h"
#include "LauncherFilmFrame.h"
#include "LauncherPalettes.h"
#include "LauncherPreferences.h"
#include "LauncherTestSupport.h"
#include "PixelBuffer.h"
#include "TestResources.h"
#include "UiDriver.h"

namespace launcher_palettes_test {
namespace {

constexpr int kFrame = 2;
constexpr SIZE kPreviewSize{160, 120};

// A frame's preview as both programs load it here: a dull picture with a
// warm cast and little saturation, so that every automatic setting has
// something to do; with the correction flag the frame's correction is
// applied, as the cache's loader does.
int FixturePreview(CDib& dib, int flags, const CCorrection& correction, uint8_t pivot) {
  if (!dib.Create(kPreviewSize, 24, nullptr, nullptr, 0xFFFFFF)) return 0;
  const PixelBuffer view = dib.TopDownView();
  for (int y = 0; y < kPreviewSize.cy; ++y) {
    uint8_t* pixel = view.Row(y);
    for (int x = 0; x < kPreviewSize.cx; ++x, pixel += 3) {
      pixel[0] = uint8_t(70 + x * 60 / (kPreviewSize.cx - 1));
      pixel[1] = uint8_t(80 + y * 50 / (kPreviewSize.cy - 1));
      pixel[2] = uint8_t(100 + (x * 7 + y * 3) % 40);
    }
  }
  if (flags & kPreviewCorrect) {
    const CDib plain(dib);
    ApplyCorrectionToDib(TRUE, plain, dib, pivot, correction);
  }
  return 1;
}

uint8_t FixtureLuminance() {
  CDib dib;
  FixturePreview(dib, 0, CCorrection(), 0);
  return uint8_t(AverageLuminance(dib));
}

int LauncherPreview(CDib& dib, int flags) {
  const launcher::CFilmFrame* frame = launcher::GetCurrentFilmFrame();
  return FixturePreview(dib, flags, frame->GetCorrection(), frame->GetMeanLuminance());
}

// The main program's window with the same previews.
class CFixtureHost : public CTestMainWindow {
public:
  int LoadFramePreview(FilmFormatCode format, int index, CDib& dib, int flags) override {
    return FixturePreview(dib, flags, GetFrameCorrection(format, index), GetFrameAverageLuminance(format, index));
  }
};

void Click(CWnd& window, UINT id) {
  window.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(::GetDlgItem(window.m_hWnd, int(id))));
}

bool Settle(CCorrectionPalette& palette) {
  return PumpUntil([&] { return !palette.HasPendingChange(); }, 15000);
}

CRect WindowRect(CWnd& window) {
  CRect rect;
  window.GetWindowRect(&rect);
  return rect;
}

void ShootPalette(HWND window, const char* name) {
  ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  Pump(300);
  EXPECT_TRUE(tvx::uitest::SaveWindowBitmap(window, tvx::uitest::ScreenshotPath("launcher_palettes", name))) << name;
}

class HiddenPalettes : public FilmDataTest {
protected:
  void SetUp() override {
    FilmDataTest::SetUp();
    // The launcher's six colour negatives, the third current.
    launcher::CreateDefaultFilmFrame();
    launcher::RebuildFrameList(kFormat35mm, 1, kFilmColourNegative, 6);
    launcher::SelectCurrentFrame(kFormat35mm, kFrame);
    launcher::GetCurrentFilmFrame()->SetMeanLuminance(FixtureLuminance());
    SetCurrentFilmSelection(kFormat35mm, 1, kFilmColourNegative);
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "QS_Varo88_2_Launcher", WS_POPUP | WS_CAPTION, 20, 20, 200, 120, nullptr,
                               nullptr));
  }
  void TearDown() override {
    palettes.reset();
    if (owner.m_hWnd != nullptr) owner.DestroyWindow();
    launcher::ReleaseFilmHolderTable();
    FilmDataTest::TearDown();
  }

  std::vector<CCorrection> LauncherCorrections() const {
    std::vector<CCorrection> records;
    for (int i = 0; i < launcher::GetFrameCount(kFormat35mm); ++i)
      records.push_back(launcher::GetFilmFrame(kFormat35mm, i)->GetCorrection());
    return records;
  }

  // What the main program's shown palettes make of frame kFrame: the
  // user presses Auto in the brightness/contrast, tone-curve and
  // hue/saturation palettes in turn, as the batch run calls them.
  CCorrection MainProgramAutomaticSettings() {
    CFixtureHost host;
    host.uiThread = ::GetCurrentThreadId();
    host.selected = {kFrame};
    EXPECT_TRUE(host.Create(IDD_TEST_MAIN_WINDOW, nullptr));
    ReleaseFilmHolderTable();
    CreateDefaultFilmFrame(&host);
    Strip(6);
    SelectCurrentFrame(kFormat35mm, kFrame);
    ::GetFilmFrame(kFormat35mm, kFrame)->SetMeanLuminance(FixtureLuminance());
    CCorrection result;
    {
      CQSCorrectPage page(host);
      host.page = &page;
      CRect client;
      host.GetClientRect(&client);
      EXPECT_TRUE(page.CreateInRect(&host, client));
      page.ShowWindow(SW_SHOW);
      page.LoadCurrentFrame(FALSE);
      page.UpdateControlStates();
      for (UINT toggle : {IDC_PAGE_BRIGHTNESS, IDC_PAGE_TONE_CURVE, IDC_PAGE_HUE_SAT}) {
        page.CheckDlgButton(int(toggle), 1);
        page.SendMessage(WM_COMMAND, MAKEWPARAM(toggle, BN_CLICKED), LPARAM(::GetDlgItem(page.m_hWnd, int(toggle))));
      }
      Pump(50);
      Click(page.BrightnessContrast(), IDC_AUTO_SETTING);
      EXPECT_TRUE(Settle(page.BrightnessContrast()));
      // The page tells its shown palettes of the change once its preview
      // round is done; here at once.
      page.ToneCurve().SendMessage(WM_COMMAND, kCommandReloadWhenVisible, 0);
      Click(page.ToneCurve(), IDC_AUTO_SETTING);
      EXPECT_TRUE(Settle(page.ToneCurve()));
      Click(page.HueSat(), IDC_AUTO_SETTING);
      EXPECT_TRUE(Settle(page.HueSat()));
      result = ::GetFilmFrame(kFormat35mm, kFrame)->GetCorrection();
      page.PrepareClose();
      page.DestroyWindow();
      host.page = nullptr;
    }
    host.DestroyWindow();
    return result;
  }

  LauncherGlobals globals;
  CWnd owner;
  std::unique_ptr<launcher::CHiddenPalettes> palettes = std::make_unique<launcher::CHiddenPalettes>();
};

TEST_F(HiddenPalettes, AreMadeHiddenAtTheirSlotsAndStoreTheirPlacesWhenDestroyed) {
  CPreferences& prefs = launcher::GetPreferences();
  struct Slot {
    int slot;
    RECT rect;
  } const slots[] = {{launcher::kSlotHueSaturationPalette, {30, 40, 330, 300}},
                     {launcher::kSlotToneCurvePalette, {120, 90, 820, 560}},
                     {launcher::kSlotBrightnessContrastPalette, {400, 60, 740, 480}}};
  for (const Slot& s : slots) launcher::SetWindowPlacement(prefs, s.slot, s.rect);
  // Slots of windows the launcher does not open keep what they hold.
  const RECT other{1, 2, 3, 4};
  launcher::SetWindowPlacement(prefs, launcher::kSlotSelectiveColourPalette, other);
  prefs.Word(launcher::kToneCurvePaletteExpanded) = 1;

  ASSERT_TRUE(palettes->Create(&owner));
  CCorrectionPalette* const made[] = {&palettes->HueSat(), &palettes->ToneCurve(), &palettes->BrightnessContrast()};
  for (int i = 0; i < 3; ++i) {
    CCorrectionPalette& palette = *made[i];
    ASSERT_TRUE(::IsWindow(palette.m_hWnd)) << i;
    EXPECT_FALSE(palette.IsWindowVisible()) << i;
    EXPECT_EQ(::GetWindow(palette.m_hWnd, GW_OWNER), owner.m_hWnd) << i;
    EXPECT_TRUE(palette.RefreshThreadRunning()) << i;
    const CRect rect = WindowRect(palette);
    EXPECT_EQ(rect.TopLeft(), CRect(slots[i].rect).TopLeft()) << i;
  }
  // The tone curve keeps its height and widens itself to its four panels.
  EXPECT_TRUE(palettes->ToneCurve().IsExpanded());
  EXPECT_EQ(WindowRect(palettes->HueSat()), CRect(slots[0].rect));
  EXPECT_EQ(WindowRect(palettes->BrightnessContrast()), CRect(slots[2].rect));

  // Each stores where it is when it goes, although never shown.
  palettes->HueSat().MoveWindow(60, 70, 300, 260);
  const CRect places[] = {WindowRect(palettes->HueSat()), WindowRect(palettes->ToneCurve()),
                          WindowRect(palettes->BrightnessContrast())};
  prefs.Word(launcher::kToneCurvePaletteExpanded) = 7;
  palettes->Destroy();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(CRect(launcher::GetWindowPlacement(prefs, slots[i].slot)), places[i]) << i;
    EXPECT_TRUE(launcher::IsWindowPlacementValid(prefs, slots[i].slot)) << i;
    EXPECT_FALSE(made[i]->RefreshThreadRunning()) << i;
  }
  EXPECT_EQ(prefs.Word(launcher::kToneCurvePaletteExpanded), 1);
  EXPECT_EQ(CRect(launcher::GetWindowPlacement(prefs, launcher::kSlotSelectiveColourPalette)), CRect(other));
}

TEST_F(HiddenPalettes, TheToneCurveOpensAsTheExpandedPreferenceSaysAndStoresIt) {
  CPreferences& prefs = launcher::GetPreferences();
  int widths[2] = {};
  for (int expanded : {0, 1}) {
    prefs.Word(launcher::kToneCurvePaletteExpanded) = expanded;
    palettes = std::make_unique<launcher::CHiddenPalettes>();
    ASSERT_TRUE(palettes->Create(&owner));
    EXPECT_EQ(palettes->ToneCurve().IsExpanded(), expanded ? TRUE : FALSE);
    EXPECT_FALSE(palettes->ToneCurve().IsWindowVisible());
    widths[expanded] = WindowRect(palettes->ToneCurve()).Width();
    prefs.Word(launcher::kToneCurvePaletteExpanded) = 5;
    palettes->Destroy();
    EXPECT_EQ(prefs.Word(launcher::kToneCurvePaletteExpanded), expanded);
  }
  EXPECT_GT(widths[1], widths[0]);
}

TEST_F(HiddenPalettes, AutomaticSettingsEqualThoseOfTheMainProgramsShownPalettes) {
  const CCorrection main = MainProgramAutomaticSettings();
  // The fixture gives every automatic setting something to do.
  EXPECT_TRUE(main.m_contrast != 0 || main.m_brightness != 0);
  EXPECT_NE(main.m_saturation, 0);
  EXPECT_NE(main.m_levels.channel[kToneRed].inputBlack, 0);

  const std::vector<CCorrection> before = LauncherCorrections();
  const size_t history = launcher::GetCurrentFilmFrame()->GetHistorySize();
  ASSERT_TRUE(palettes->Create(&owner));
  ASSERT_TRUE(palettes->PrepareCorrectionImages(LauncherPreview));
  palettes->RunAutomaticCorrections({true, true, true});
  // Complete when the call returns, without waiting for the threads.
  const std::vector<CCorrection> after = LauncherCorrections();
  const CCorrection& mine = after[kFrame];
  EXPECT_EQ(mine.m_contrast, main.m_contrast);
  EXPECT_EQ(mine.m_brightness, main.m_brightness);
  EXPECT_EQ(mine.m_saturation, main.m_saturation);
  EXPECT_EQ(mine.m_hue, main.m_hue);
  EXPECT_EQ(mine.m_lightness, main.m_lightness);
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(mine.m_levels.channel[c].inputBlack, main.m_levels.channel[c].inputBlack) << c;
    EXPECT_EQ(mine.m_levels.channel[c].inputWhite, main.m_levels.channel[c].inputWhite) << c;
    EXPECT_EQ(mine.m_levels.channel[c].gamma, main.m_levels.channel[c].gamma) << c;
  }
  EXPECT_TRUE(mine == main);
  EXPECT_GT(launcher::GetCurrentFilmFrame()->GetHistorySize(), history);
  // Only the current frame changed.
  for (size_t i = 0; i < after.size(); ++i) {
    if (int(i) != kFrame) {
      EXPECT_TRUE(after[i] == before[i]) << i;
    }
  }

  // Each palette shown once for the record, with the frame's values.
  const std::pair<CCorrectionPalette*, const char*> shown[] = {
      {&palettes->ToneCurve(), "tone_curve"},
      {&palettes->HueSat(), "hue_saturation"},
      {&palettes->BrightnessContrast(), "brightness_contrast"}};
  for (const auto& [palette, name] : shown) {
    palette->ShowWindow(SW_SHOWNOACTIVATE);
    ShootPalette(palette->m_hWnd, name);
    palette->ShowWindow(SW_HIDE);
  }
  EXPECT_TRUE(launcher::GetCurrentFilmFrame()->GetCorrection() == mine);
}

TEST_F(HiddenPalettes, MonochromeFilmGetsNoHueSaturationAndNoSourceNoSettings) {
  SetCurrentFilmSelection(kFormat35mm, 1, kFilmMonoNegative);
  ASSERT_TRUE(palettes->Create(&owner));
  // Without images nothing is computed.
  const std::vector<CCorrection> before = LauncherCorrections();
  palettes->RunAutomaticCorrections({true, true, true});
  EXPECT_TRUE(LauncherCorrections()[kFrame] == before[kFrame]);
  // A preview that does not load leaves no images.
  EXPECT_FALSE(palettes->PrepareCorrectionImages([](CDib&, int flags) { return flags == launcher::CHiddenPalettes::kBeforeFlags; }));
  EXPECT_EQ(palettes->Before(), nullptr);
  EXPECT_EQ(palettes->After(), nullptr);

  ASSERT_TRUE(palettes->PrepareCorrectionImages(LauncherPreview));
  palettes->RunAutomaticCorrections({false, false, true});
  EXPECT_EQ(launcher::GetCurrentFilmFrame()->GetCorrection().m_saturation, 0);
  palettes->RunAutomaticCorrections({true, false, false});
  EXPECT_TRUE(launcher::GetCurrentFilmFrame()->GetCorrection().m_contrast != 0 ||
              launcher::GetCurrentFilmFrame()->GetCorrection().m_brightness != 0);
}

TEST_F(HiddenPalettes, ThePreviewsComeFromTheCurrentFramesPrescanCacheBitmap) {
  ASSERT_TRUE(palettes->Create(&owner));
  launcher::CFilmFrame& frame = *launcher::GetCurrentFilmFrame();
  // Without automatic enhancement the "before" image is the bitmap itself.
  frame.GetEnhancement().m_flags = 0;
  // No cache bitmap yet: no images.
  EXPECT_FALSE(palettes->PrepareCorrectionImages());
  CDib prescan;
  ASSERT_TRUE(FixturePreview(prescan, 0, CCorrection(), 0));
  for (bool small : {false, true}) {
    launcher::GetPreferences().Word(launcher::kSmallPrescan) = small ? 1 : 0;
    const CString path = GetCacheBitmapName(FrameCacheBitmap::Prescan, kFormat35mm, frame.GetFrameNumber(), small);
    CFile file;
    ASSERT_TRUE(file.Open(path, CFile::modeCreate | CFile::modeWrite)) << static_cast<const char*>(path);
    ASSERT_TRUE(prescan.WriteBmp(file, 300.0f));
    file.Close();
    ASSERT_TRUE(palettes->PrepareCorrectionImages()) << small;
    ASSERT_NE(palettes->Before(), nullptr);
    EXPECT_EQ(palettes->Before()->GetSize().cx, kPreviewSize.cx);
    EXPECT_EQ(palettes->Before()->GetPixelColor(10, 20), prescan.GetPixelColor(10, 20));
    ::DeleteFileA(path);
  }
}

TEST_F(HiddenPalettes, RefreshThreadsCarryAChangeWhileHiddenAndEndWhenTheyClose) {
  ASSERT_TRUE(palettes->Create(&owner));
  ASSERT_TRUE(palettes->PrepareCorrectionImages(LauncherPreview));
  launcher::CFilmFrame& frame = *launcher::GetCurrentFilmFrame();
  const size_t history = frame.GetHistorySize();
  // An automatic setting leaves its change waiting; the hidden palette's
  // refresh thread carries it into the frame (a new history entry).
  palettes->BrightnessContrast().AutoSetting();
  EXPECT_TRUE(palettes->BrightnessContrast().HasPendingChange());
  ASSERT_TRUE(Settle(palettes->BrightnessContrast()));
  EXPECT_EQ(frame.GetHistorySize(), history + 1);
  EXPECT_EQ(frame.GetPaletteCode(), int32_t(IDD_BRIGHTNESS_PALETTE));

  // Closing stops and joins all three threads before the windows go.
  CCorrectionPalette* const made[] = {&palettes->HueSat(), &palettes->ToneCurve(), &palettes->BrightnessContrast()};
  palettes->Destroy();
  for (CCorrectionPalette* palette : made) {
    EXPECT_FALSE(palette->RefreshThreadRunning());
    EXPECT_EQ(palette->m_hWnd, nullptr);
  }
}

}  // namespace
}  // namespace launcher_palettes_test
