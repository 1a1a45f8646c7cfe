// The batch settings dialog in this process, against the fake scanner
// library's model-13 scanner and a data folder of the test's: the
// processing boxes' rules, the base name check, the scan Job list, the
// destination browser, the information panel and its state, the Master
// Setup menu; and the dialog opened from the launcher window against the
// simulated scanner.
#include <gtest/gtest.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "BatchDetailTestSupport.h"
#include "BatchSettingsDlg.h"
#include "BatchTestSupport.h"
#include "CorrectionSettings.h"
#include "FilmHolderTable.h"
#include "FilmSelection.h"
#include "LauncherDlg.h"
#include "LauncherFilmFrame.h"
#include "LauncherPreferences.h"
#include "QS_Varo88_2_Launcher_res.h"
#include "ScanJobStore.h"
#include "ScannerBase.h"
#include "ScannerDiscovery.h"
#include "ScannerLibrary.h"

namespace batch_settings_dlg_test {
namespace {

using launcher::CBatchSettingsDlg;
using Strings = std::vector<std::string>;

constexpr char kCaption[] = "Batch scan settings";
constexpr int kProcessingBoxes[] = {IDC_BATCH_DEFECT_REMOVAL, IDC_BATCH_FADED_COLOUR, IDC_BATCH_GRAIN,
                                    IDC_BATCH_SHADOW_HIGHLIGHT, IDC_BATCH_CLARIVET};
constexpr int kProcessingWords[] = {launcher::kVexSwitch, launcher::kKapSwitch, launcher::kPyxSwitch,
                                    launcher::kZelSwitch, launcher::kClarivetSwitch};

std::string Text(HWND window, int id) { return ui::WindowText(ui::FindControl(window, id)); }

int WindowHeight(HWND window) {
  RECT rect;
  ::GetWindowRect(window, &rect);
  return rect.bottom - rect.top;
}

// The items of the thread's open popup menu: text ("" for a separator)
// and check mark.
struct MenuItem {
  std::string text;
  bool checked;
  bool operator==(const MenuItem& other) const { return text == other.text && checked == other.checked; }
};
std::vector<MenuItem> OpenMenuItems(DWORD thread, DWORD timeoutMs = ui::kDefaultTimeoutMs) {
  std::vector<MenuItem> items;
  HWND popup = ui::WaitForPopupMenu(thread, timeoutMs);
  if (!popup) return items;
  DWORD_PTR result = 0;
  ::SendMessageTimeoutA(popup, MN_GETHMENU, 0, 0, SMTO_ABORTIFHUNG, 5000, &result);
  HMENU menu = reinterpret_cast<HMENU>(result);
  for (int i = 0; menu && i < ::GetMenuItemCount(menu); ++i) {
    char text[128] = {};
    ::GetMenuStringA(menu, UINT(i), text, sizeof text, MF_BYPOSITION);
    items.push_back({text, (::GetMenuState(menu, UINT(i), MF_BYPOSITION) & MF_CHECKED) != 0});
  }
  return items;
}

// Closes the thread's open popup menu, and one that a click still on its
// way opens late; true when none is open afterwards.
bool CloseMenus(DWORD thread) {
  for (int round = 0; round < 5; ++round) {
    if (!ui::WaitForPopupMenu(thread, round == 0 ? 0 : 2000)) return true;
    ui::DismissPopupMenu(thread, 20000);
  }
  return ui::WaitForPopupMenu(thread, 0) == nullptr;
}

// Opens the Master Setup menu with its button, chooses the item and waits,
// generously, for what the choice does (done). A choice can come to
// nothing: the driver gives up without choosing when the menu does not take
// its keys in time (a loaded machine), and a menu closes without a choice
// when its window loses the activation while the keys are on their way.
// The item is then chosen again, but only once nothing of the first choice
// has shown, no menu is open and the dialog takes clicks (no window the
// choice opened is over it): a slow choice is never made twice, and the
// click never lands in an open menu, whose loop would serve it there.
bool ChooseMasterSetupItem(HWND window, UINT command, const std::function<bool()>& done) {
  const DWORD thread = ::GetWindowThreadProcessId(window, nullptr);
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (!CloseMenus(thread)) return false;
    if (attempt > 0 && done()) return true;
    if (!ui::WaitFor([&] { return ::IsWindowEnabled(window) != FALSE; }, 30000)) return done();
    ui::WaitFor([&] { return ::GetForegroundWindow() == window; }, 5000);
    if (!ui::Click(ui::FindControl(window, IDC_BATCH_MASTER_SETUP))) return false;
    const bool chosen = ui::ChoosePopupMenuItem(thread, command, 20000);
    if (ui::WaitFor(done, chosen ? 30000 : 5000)) return true;
  }
  return false;
}

// Opens the Master Setup menu with its button and returns its items, the
// menu left open. A menu that closes at once (its window lost the
// activation) or never shows on a loaded machine is opened again, once
// no menu is open.
std::vector<MenuItem> OpenMasterSetupMenu(HWND window) {
  const DWORD thread = ::GetWindowThreadProcessId(window, nullptr);
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (!CloseMenus(thread)) break;
    if (!ui::WaitFor([&] { return ::IsWindowEnabled(window) != FALSE; }, 30000)) break;
    ui::WaitFor([&] { return ::GetForegroundWindow() == window; }, 5000);
    if (!ui::Click(ui::FindControl(window, IDC_BATCH_MASTER_SETUP))) break;
    std::vector<MenuItem> items = OpenMenuItems(thread, 20000);
    if (!items.empty()) return items;
  }
  return {};
}

// A window the Master Setup "Save..." choice opens: its save-as dialog or
// its message box.
bool SaveChoiceShows() {
  ui::WindowQuery query;
  query.caption = "Master Setup";
  query.controlId = IDC_MASTER_SETUP_NAME;
  return ui::FindTopWindow(query) || ui::WaitForMessageBox({}, 0);
}

BOOL CALLBACK TakeTreeView(HWND child, LPARAM result) {
  if (ui::ClassName(child) != "SysTreeView32") return TRUE;
  *reinterpret_cast<HWND*>(result) = child;
  return FALSE;
}

// The tree of the folder browser, at any depth.
HWND FindTree(HWND browser) {
  HWND found = nullptr;
  ::EnumChildWindows(browser, TakeTreeView, reinterpret_cast<LPARAM>(&found));
  return found;
}

struct TextSearch {
  const std::string* text;
  bool found;
};

BOOL CALLBACK MatchText(HWND child, LPARAM data) {
  auto* search = reinterpret_cast<TextSearch*>(data);
  if (ui::WindowText(child) != *search->text) return TRUE;
  search->found = true;
  return FALSE;
}

// Whether a child of the window, at any depth, shows the text.
bool HasChildWithText(HWND window, const std::string& text) {
  TextSearch search{&text, false};
  ::EnumChildWindows(window, MatchText, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

class BatchSettings : public testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(world.Ready()); }

  CPreferences& Prefs() { return launcher::GetPreferences(); }
  launcher::CFilmFrame& Frame0() { return *launcher::GetFilmFrame(kFormat35mm, 0); }

  // Runs the dialog on this thread while the script works it from another;
  // the dialog's result.
  int Run(const std::function<void(HWND)>& script) {
    CBatchSettingsDlg dialog;
    DialogScript<CBatchSettingsDlg> driver(dialog, [&] {
      HWND window = WaitForDialog(kCaption, IDC_BATCH_FILM_TYPE);
      ASSERT_NE(window, nullptr);
      script(window);
    });
    return dialog.DoModal();
  }

  BatchWorld world;
};

TEST_F(BatchSettings, MonochromeFilmClearsAndDisablesTheBoxesAndColourFilmEnablesThemUnchecked) {
  for (int word : kProcessingWords) Prefs().Word(word) = 1;
  const int result = Run([&](HWND window) {
    HWND combo = ui::FindControl(window, IDC_BATCH_FILM_TYPE);
    EXPECT_EQ(ComboItems(combo), (Strings{"Color negative", "Color positive", "B&W negative", "B&W positive"}));
    EXPECT_EQ(::SendMessageA(combo, CB_GETCURSEL, 0, 0), 0);
    for (int id : kProcessingBoxes) {
      EXPECT_TRUE(IsEnabled(window, id)) << id;
      EXPECT_TRUE(IsChecked(window, id)) << id;
    }
    EXPECT_FALSE(IsEnabled(window, IDC_BATCH_SORVANE));
    EXPECT_TRUE(ui::SaveWindowBitmap(window, BatchScreenshot("batch_settings")));

    ASSERT_TRUE(ui::ChooseComboItem(combo, 2));  // "B&W negative"
    EXPECT_TRUE(ui::WaitFor([&] { return !IsEnabled(window, IDC_BATCH_DEFECT_REMOVAL); }));
    for (int id : kProcessingBoxes) {
      EXPECT_FALSE(IsEnabled(window, id)) << id;
      EXPECT_FALSE(IsChecked(window, id)) << id;
    }
    EXPECT_EQ(GetCurrentFilmType(), kFilmMonoNegative);

    ASSERT_TRUE(ui::ChooseComboItem(combo, 1));  // "Color positive"
    EXPECT_TRUE(ui::WaitFor([&] { return IsEnabled(window, IDC_BATCH_DEFECT_REMOVAL); }));
    for (int id : kProcessingBoxes) {
      EXPECT_TRUE(IsEnabled(window, id)) << id;
      EXPECT_FALSE(IsChecked(window, id)) << id;
    }
    ui::Click(ui::FindControl(window, IDOK));
  });
  EXPECT_EQ(result, IDOK);
  for (int word : kProcessingWords) EXPECT_EQ(Prefs().Word(word), 0) << word;
  EXPECT_EQ(Prefs().Word(launcher::kFilmTypeBySlot), 1);
  EXPECT_EQ(Frame0().GetFilmType(), kFilmColourPositive);
  EXPECT_EQ(GetCurrentFilmType(), kFilmColourPositive);
}

TEST_F(BatchSettings, TheIconButtonsShowTheirIconsAndTipsAndTheJobButtonOpensTheJobSelection) {
  Frame0().SetNameAndFlag(3, "Portrait");
  const int result = Run([&](HWND window) {
    for (int id : {IDC_BATCH_DEFECT_REMOVAL, IDC_BATCH_FADED_COLOUR, IDC_BATCH_GRAIN, IDC_BATCH_SHADOW_HIGHLIGHT,
                   IDC_BATCH_CLARIVET, IDC_BATCH_JOB_SELECTION, IDC_BATCH_SORVANE})
      EXPECT_NE(::SendMessageA(ui::FindControl(window, id), BM_GETIMAGE, IMAGE_ICON, 0), 0) << id;
    // The tooltip control of the dialog and the texts of its six tools.
    ui::WindowQuery query;
    query.owner = window;
    query.className = TOOLTIPS_CLASSA;
    query.visibleOnly = false;
    HWND tips = ui::FindTopWindow(query);
    ASSERT_NE(tips, nullptr);
    Strings texts;
    const int count = int(::SendMessageA(tips, TTM_GETTOOLCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      char text[128] = {};
      TTTOOLINFOA tool = {};
      tool.cbSize = TTTOOLINFOA_V1_SIZE;
      tool.lpszText = text;
      ::SendMessageA(tips, TTM_ENUMTOOLSA, WPARAM(i), reinterpret_cast<LPARAM>(&tool));
      texts.push_back(text);
    }
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (Strings{"Clarivet", "Correct Highlight/Shadow", "Job selection", "Reduce dust and scratches",
                              "Reduce grain", "Restore faded color"}));

    ASSERT_TRUE(ui::Click(ui::FindControl(window, IDC_BATCH_JOB_SELECTION)));
    ui::WindowQuery jobs;
    jobs.caption = "Job selection";
    HWND selection = ui::WaitForTopWindow(jobs, 20000);
    ASSERT_NE(selection, nullptr);
    EXPECT_TRUE(ui::SaveWindowBitmap(selection, BatchScreenshot("batch_job_selection")));
    ui::Click(ui::FindControl(selection, IDCANCEL));
    ASSERT_TRUE(ui::WaitForWindowGone(selection));
    EXPECT_EQ(Text(window, IDC_BATCH_JOB_NAME), "Portrait");
    ui::Click(ui::FindControl(window, IDOK));
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_STREQ(Frame0().GetName(), "Portrait");
  EXPECT_EQ(Frame0().GetNameFlag(), 3);
}

TEST_F(BatchSettings, SixteenBitDepthsKeepOnlyTheBoxesTheirImagesAllow) {
  const struct {
    int depth;
    const char* shown;
    bool restoration, shadowAndClarivet;
  } cases[] = {{0, "8bit", true, true}, {1, "16bit", true, false}, {2, "16bit linear", false, false}};
  for (const auto& c : cases) {
    for (int word : kProcessingWords) Prefs().Word(word) = 1;
    Prefs().Word(launcher::kColorDepth) = c.depth;
    Run([&](HWND window) {
      EXPECT_TRUE(IsEnabled(window, IDC_BATCH_DEFECT_REMOVAL)) << c.depth;
      EXPECT_TRUE(IsEnabled(window, IDC_BATCH_GRAIN)) << c.depth;
      EXPECT_EQ(IsEnabled(window, IDC_BATCH_FADED_COLOUR), c.restoration) << c.depth;
      EXPECT_EQ(IsChecked(window, IDC_BATCH_FADED_COLOUR), c.restoration) << c.depth;
      for (int id : {IDC_BATCH_SHADOW_HIGHLIGHT, IDC_BATCH_CLARIVET}) {
        EXPECT_EQ(IsEnabled(window, id), c.shadowAndClarivet) << c.depth << " " << id;
        EXPECT_EQ(IsChecked(window, id), c.shadowAndClarivet) << c.depth << " " << id;
      }
      EXPECT_EQ(Text(window, IDC_BATCH_INFO_COLOR_DEPTH), c.shown);
      ui::Click(ui::FindControl(window, IDOK));
    });
    EXPECT_EQ(Prefs().Word(launcher::kKapSwitch), c.restoration ? 1 : 0) << c.depth;
    EXPECT_EQ(Prefs().Word(launcher::kZelSwitch), c.shadowAndClarivet ? 1 : 0) << c.depth;
    EXPECT_EQ(Prefs().Word(launcher::kVexSwitch), 1) << c.depth;
  }
}

TEST_F(BatchSettings, CheckingClarivetSetsEightBitsAtOnceAndCancelKeepsThat) {
  Prefs().Word(launcher::kColorDepth) = 1;
  const int result = Run([&](HWND window) {
    HWND box = ui::FindControl(window, IDC_BATCH_CLARIVET);
    EXPECT_FALSE(::IsWindowEnabled(box));
    // The rules keep the box off at 16 bits; enabled by hand it shows that
    // checking it switches the depth, whatever the depth was.
    ::EnableWindow(box, TRUE);
    ASSERT_TRUE(ui::Click(box));
    EXPECT_TRUE(ui::WaitFor([&] { return Prefs().Word(launcher::kColorDepth) == 0; }));
    EXPECT_TRUE(ui::WaitFor([&] { return Text(window, IDC_BATCH_INFO_CLARIVET) == "Auto"; }));
    ui::Click(ui::FindControl(window, IDCANCEL));
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(Prefs().Word(launcher::kColorDepth), 0);
  EXPECT_EQ(Prefs().Word(launcher::kClarivetSwitch), 0);
}

TEST_F(BatchSettings, ABaseNameWithASemicolonIsTakenAndOneWithAColonIsRefusedWhateverTheNaming) {
  Prefs().Word(launcher::kNamingMode) = 0;
  Prefs().SetText(launcher::kBaseName, "x/y");
  const int result = Run([&](HWND window) {
    HWND edit = ui::FindControl(window, IDC_BATCH_BASE_NAME);
    EXPECT_TRUE(IsChecked(window, IDC_BATCH_NAME_AUTOMATIC));
    EXPECT_FALSE(::IsWindowEnabled(edit));
    // Refused also while the names are made automatically.
    ui::Click(ui::FindControl(window, IDOK));
    EXPECT_EQ(AnswerBox(), "x/y\nThe above file name is invalid.");
    ASSERT_TRUE(ui::Click(ui::FindControl(window, IDC_BATCH_NAME_MANUAL)));
    EXPECT_TRUE(ui::WaitFor([&] { return ::IsWindowEnabled(edit) != FALSE; }));
    ui::SetText(edit, "a:b");
    ui::Click(ui::FindControl(window, IDOK));
    EXPECT_EQ(AnswerBox(), "a:b\nThe above file name is invalid.");
    EXPECT_TRUE(::IsWindowVisible(window));
    ui::SetText(edit, "a;b");
    ui::Click(ui::FindControl(window, IDOK));
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_STREQ(Prefs().Text(launcher::kBaseName), "a;b");
  EXPECT_EQ(Prefs().Word(launcher::kNamingMode), 1);
}

TEST_F(BatchSettings, TheInformationPanelShowsTheDetailSettings) {
  const struct {
    int matching, space;
    const char* matchingText;
  } cases[] = {{1, 5, "AdobeRGB"}, {1, 9, "OFF"}, {0, 0, "OFF"}};
  for (const auto& c : cases) {
    Prefs().Word(launcher::kInfoPanelHidden) = 0;
    Prefs().Word(launcher::kNegativeExposureMode) = 1;
    Prefs().Word(launcher::kAutoExposeSlides) = 0;
    Prefs().Word(launcher::kColorDepth) = 0;
    Prefs().Word(launcher::kMultiSample) = 3;
    Prefs().Word(launcher::kColorMatching) = c.matching;
    Prefs().Word(launcher::kOutputColorSpace) = c.space;
    Prefs().Word(launcher::kClarivetSwitch) = 1;
    Prefs().Word(launcher::kCorrectionMode) = 1;
    Prefs().Word(launcher::kFileType) = 2;
    Frame0().GetEnhancement().m_flags = EncodeEnhanceFlags(1, 0, -1, -1);
    Frame0().GetFrameSetting().m_exposure.m_blue = 0.5;
    Frame0().GetFrameSetting().m_autoCropMode = 1;
    const int resolution = Frame0().GetFrameSetting().m_area.Geometry().inputResolution;
    Run([&](HWND window) {
      const struct {
        int id;
        std::string text;
      } shown[] = {
          {IDC_BATCH_INFO_NEGATIVE_EXPOSURE, "Manual"},
          {IDC_BATCH_INFO_SLIDE_EXPOSURE, "OFF"},
          {IDC_BATCH_INFO_AUTOFOCUS, "ON"},
          {IDC_BATCH_INFO_COLOR_DEPTH, "8bit"},
          {IDC_BATCH_INFO_MULTI_SAMPLE, "8X"},
          {IDC_BATCH_INFO_COLOR_MATCHING, c.matchingText},
          {IDC_BATCH_INFO_CLARIVET, "Custom"},
          {IDC_BATCH_INFO_INPUT_RESOLUTION, std::to_string(resolution) + "dpi"},
          {IDC_BATCH_INFO_AUTO_CROP, "Outside edge crop"},
          {IDC_BATCH_INFO_CORRECTION, "Image-correction Job"},
          {IDC_BATCH_INFO_EXPOSURE, "ON"},
          {IDC_BATCH_INFO_FILE_TYPE, "JPEG"},
      };
      for (const auto& s : shown) EXPECT_EQ(Text(window, s.id), s.text) << s.id << " " << c.space;
      if (c.space == 5) {
        EXPECT_TRUE(ui::SaveWindowBitmap(window, BatchScreenshot("batch_settings_information")));
      }
      // Clarivet off reads "OFF" whatever the frame's choice.
      ui::Click(ui::FindControl(window, IDC_BATCH_CLARIVET));
      EXPECT_TRUE(ui::WaitFor([&] { return Text(window, IDC_BATCH_INFO_CLARIVET) == "OFF"; }));
      ui::Click(ui::FindControl(window, IDCANCEL));
    });
  }
}

TEST_F(BatchSettings, TheInformationPanelHiddenOnceOpensCollapsedNextTime) {
  Prefs().Word(launcher::kInfoPanelHidden) = 0;
  int fullHeight = 0;
  int collapsedHeight = 0;
  Run([&](HWND window) {
    RECT top;
    ::GetWindowRect(ui::FindControl(window, IDC_BATCH_TOP_PART), &top);
    collapsedHeight = top.bottom - top.top + 24;
    fullHeight = WindowHeight(window);
    EXPECT_EQ(Text(window, IDC_BATCH_INFO_LABEL), "Hide Information");
    EXPECT_TRUE(::IsWindowVisible(ui::FindControl(window, IDC_BATCH_INFO_TOGGLE)));
    ASSERT_TRUE(ui::ClickAt(ui::FindControl(window, IDC_BATCH_INFO_TOGGLE), 4, 4));
    EXPECT_TRUE(ui::WaitFor([&] { return Text(window, IDC_BATCH_INFO_LABEL) == "Show Information"; }));
    EXPECT_EQ(WindowHeight(window), collapsedHeight);
    EXPECT_TRUE(ui::SaveWindowBitmap(window, BatchScreenshot("batch_settings_collapsed")));
    ui::Click(ui::FindControl(window, IDOK));
  });
  EXPECT_GT(fullHeight, collapsedHeight);
  EXPECT_EQ(Prefs().Word(launcher::kInfoPanelHidden), 1);
  Run([&](HWND window) {
    EXPECT_EQ(Text(window, IDC_BATCH_INFO_LABEL), "Show Information");
    EXPECT_EQ(WindowHeight(window), collapsedHeight);
    // Shown again, the window has its whole height.
    ASSERT_TRUE(ui::ClickAt(ui::FindControl(window, IDC_BATCH_INFO_TOGGLE), 4, 4));
    EXPECT_TRUE(ui::WaitFor([&] { return WindowHeight(window) == fullHeight; }));
    EXPECT_EQ(Text(window, IDC_BATCH_INFO_LABEL), "Hide Information");
    ui::Click(ui::FindControl(window, IDCANCEL));
  });
  // Cancel keeps the stored state.
  EXPECT_EQ(Prefs().Word(launcher::kInfoPanelHidden), 1);
}

TEST_F(BatchSettings, AJobFromTheListBecomesTheFramesJobAndOKStoresItInFrameZero) {
  const std::string folder = world.home.Path("Job\\EasyScan");
  ::CreateDirectoryA(world.home.Path("Job").c_str(), nullptr);
  ::CreateDirectoryA(folder.c_str(), nullptr);
  for (const char* name : {"Postcard", "Wallet"})
    ASSERT_NE(SaveScanJob(kFormat35mm, "EasyScan", name, Frame0().GetFrameSetting().m_area, 0), 0) << name;
  Frame0().SetNameAndFlag(3, "Portrait");
  Frame0().SetSecondName("------");
  const int result = Run([&](HWND window) {
    HWND combo = ui::FindControl(window, IDC_BATCH_JOB_LIST);
    // The second name stands first while it is set.
    Strings items = ComboItems(combo);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0], "------");
    // The Jobs follow in the list's order (newest first: two saved within
    // one tick of the file clock may come either way).
    Strings jobs(items.begin() + 1, items.end());
    std::sort(jobs.begin(), jobs.end());
    EXPECT_EQ(jobs, (Strings{"Postcard", "Wallet"}));
    EXPECT_EQ(Text(window, IDC_BATCH_JOB_NAME), "Portrait");
    const int postcard = int(std::find(items.begin(), items.end(), "Postcard") - items.begin());
    ASSERT_TRUE(ui::ChooseComboItem(combo, postcard));
    EXPECT_TRUE(ui::WaitFor([&] { return ComboItems(combo).front() == "Postcard"; }));
    // The chosen Job first, then the others, and the frame's own sizes.
    EXPECT_EQ(ComboItems(combo), (Strings{"Postcard", "Wallet", "------"}));
    EXPECT_EQ(::SendMessageA(combo, CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(Text(window, IDC_BATCH_JOB_NAME), "Postcard");
    ui::Click(ui::FindControl(window, IDOK));
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_STREQ(Frame0().GetName(), "Postcard");
  EXPECT_STREQ(Frame0().GetSecondName(), "");
  EXPECT_EQ(Frame0().GetNameFlag(), 11);
}

// A Job can be set back to none, "------": one chosen here over sizes set
// without a Job gives those sizes back; one the frame had before the dialog
// opened (as after a restart, with the Job's fixed resolution and pixel
// size locked) gives the frame the sizes of a new frame, unlocked, and the
// information panel shows their resolution. A frame without a Job is
// offered no "------".
TEST_F(BatchSettings, AJobChosenHereOrBeforeCanBeSetBackToNone) {
  ::CreateDirectoryA(world.home.Path("Job").c_str(), nullptr);
  ::CreateDirectoryA(world.home.Path("Job\\EasyScan").c_str(), nullptr);
  ASSERT_NE(SaveScanJob(kFormat35mm, "EasyScan", "Postcard", Frame0().GetFrameSetting().m_area, 0), 0);
  Frame0().SetNameAndFlag(3, "");
  Run([&](HWND window) {
    EXPECT_EQ(ComboItems(ui::FindControl(window, IDC_BATCH_JOB_LIST)), (Strings{"", "Postcard"}));
    ui::Click(ui::FindControl(window, IDCANCEL));
  });
  for (const bool chosenHere : {true, false}) {
    SCOPED_TRACE(chosenHere ? "chosen here" : "chosen before");
    Frame0().SetNameAndFlag(chosenHere ? 3 : 11, chosenHere ? "Portrait" : "Postcard");
    Frame0().SetSecondName(chosenHere ? "------" : "");
    GeometryRequest& stored = Frame0().GetFrameSetting().m_area.Geometry();
    stored.outputSize[0] = 777;
    if (!chosenHere) {
      // What a fixed-size Job leaves in the frame's record.
      stored.inputLock = stored.outputLock = 1;
      stored.inputResolution = 487;
      stored.pixelWidth = 480;
      stored.pixelHeight = 640;
    }
    std::string shownResolution;
    const int result = Run([&](HWND window) {
      HWND combo = ui::FindControl(window, IDC_BATCH_JOB_LIST);
      if (chosenHere) {
        ASSERT_EQ(ComboItems(combo), (Strings{"------", "Postcard"}));
        ASSERT_TRUE(ui::ChooseComboItem(combo, 1));
        EXPECT_TRUE(ui::WaitFor([&] { return ComboItems(combo).front() == "Postcard"; }));
      }
      ASSERT_EQ(ComboItems(combo), (Strings{"Postcard", "------"}));
      ASSERT_TRUE(ui::ChooseComboItem(combo, 1));
      EXPECT_TRUE(ui::WaitFor([&] { return ComboItems(combo).front() == "------"; }));
      EXPECT_EQ(ComboItems(combo), (Strings{"------", "Postcard"}));
      shownResolution = Text(window, IDC_BATCH_INFO_INPUT_RESOLUTION);
      ui::Click(ui::FindControl(window, IDOK));
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_STREQ(Frame0().GetSecondName(), "------");
    const GeometryRequest& kept = Frame0().GetFrameSetting().m_area.Geometry();
    if (chosenHere) {
      EXPECT_EQ(kept.outputSize[0], 777);
      continue;
    }
    const launcher::CFilmFrame fresh(0, kFormat35mm, 1, Frame0().GetFilmType());
    const GeometryRequest& defaults = fresh.GetFrameSetting().m_area.Geometry();
    EXPECT_EQ(kept.inputLock, 0);
    EXPECT_EQ(kept.outputLock, 0);
    EXPECT_NE(kept.inputResolution, 487);
    EXPECT_EQ(kept.inputResolution, defaults.inputResolution);
    EXPECT_EQ(kept.pixelWidth, defaults.pixelWidth);
    EXPECT_EQ(kept.pixelHeight, defaults.pixelHeight);
    EXPECT_EQ(kept.outputSize[0], defaults.outputSize[0]);
    EXPECT_EQ(shownResolution, std::to_string(defaults.inputResolution) + "dpi");
  }
}

// A Job chosen from the list over the frame's own sizes, then the detail
// setup's size panel reset: the frame has its own sizes again ("------"),
// not the Job it was reset from, in the panel, in the list and stored.
TEST_F(BatchSettings, TheDetailPagesResetTakesAChosenJobBackToTheFramesOwnSizes) {
  constexpr int kResetToJob = 2261, kJobLabel = 2169, kScanSettingsTab = 1;
  ::CreateDirectoryA(world.home.Path("Job").c_str(), nullptr);
  ::CreateDirectoryA(world.home.Path("Job\\EasyScan").c_str(), nullptr);
  ASSERT_NE(SaveScanJob(kFormat35mm, "EasyScan", "Postcard", Frame0().GetFrameSetting().m_area, 0), 0);
  Frame0().SetNameAndFlag(3, "Portrait");
  Frame0().SetSecondName("------");
  Frame0().GetFrameSetting().m_area.Geometry().outputSize[0] = 777;
  std::string labelAfterReset;
  const int result = Run([&](HWND window) {
    HWND combo = ui::FindControl(window, IDC_BATCH_JOB_LIST);
    ASSERT_TRUE(ui::ChooseComboItem(combo, 1));
    ASSERT_TRUE(ui::WaitFor([&] { return ComboItems(combo).front() == "Postcard"; }));
    ASSERT_TRUE(ui::Click(ui::FindControl(window, IDC_BATCH_DETAIL_SETUP)));
    ui::WindowQuery query;
    query.caption = "Detail settings";
    HWND detail = ui::WaitForTopWindow(query, 20000);
    ASSERT_NE(detail, nullptr);
    HWND tabs = ui::FindControl(detail, IDC_DETAIL_TABS);
    RECT item{};
    ::SendMessageA(tabs, TCM_GETITEMRECT, WPARAM(kScanSettingsTab), reinterpret_cast<LPARAM>(&item));
    ASSERT_TRUE(ui::ClickAt(tabs, (item.left + item.right) / 2, (item.top + item.bottom) / 2));
    HWND label = ui::FindControl(detail, kJobLabel);
    ASSERT_TRUE(ui::WaitFor([&] { return ui::WindowText(label) == "Postcard"; })) << ui::WindowText(label);
    // The page's button takes a click once the tab has shown its page.
    ASSERT_TRUE(ui::WaitFor([&] { return ui::Click(ui::FindControl(detail, kResetToJob)); }));
    ui::WaitFor([&] { return ui::WindowText(label) != "Postcard"; });
    labelAfterReset = ui::WindowText(label);
    ASSERT_TRUE(ui::Click(::GetDlgItem(detail, IDOK)));
    ASSERT_TRUE(ui::WaitForWindowGone(detail, 20000));
    EXPECT_TRUE(ui::WaitFor([&] { return ComboItems(combo).front() == "------"; }));
    EXPECT_EQ(ComboItems(combo), (Strings{"------", "Postcard"}));
    ui::Click(ui::FindControl(window, IDOK));
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(labelAfterReset, "------");
  EXPECT_STREQ(Frame0().GetSecondName(), "------");
  EXPECT_EQ(Frame0().GetFrameSetting().m_area.Geometry().outputSize[0], 777);
}

// Cancel leaves the batch settings as they were stored, also after "Batch
// Scan Setup" has handed the edits made so far to the detail settings, be
// those cancelled or taken with OK; OK keeps the edits.
TEST_F(BatchSettings, CancelDropsTheEditsAlsoAfterBatchScanSetupAndOKKeepsThem) {
  Prefs().Word(launcher::kNamingMode) = 1;
  Frame0().SetNameAndFlag(3, "Portrait");
  const std::string folder = world.home.Path("Job\\EasyScan");
  ::CreateDirectoryA(world.home.Path("Job").c_str(), nullptr);
  ::CreateDirectoryA(folder.c_str(), nullptr);
  ASSERT_NE(SaveScanJob(kFormat35mm, "EasyScan", "Postcard", Frame0().GetFrameSetting().m_area, 0), 0);
  // The Job, the base name and the grain box, then the detail settings
  // with JPEG chosen, left with the button given.
  const auto edit = [&](HWND window, int detailButton) {
    ASSERT_TRUE(ui::ChooseComboItem(ui::FindControl(window, IDC_BATCH_JOB_LIST), 1));
    ASSERT_TRUE(ui::WaitFor([&] { return Text(window, IDC_BATCH_JOB_NAME) == "Postcard"; }));
    ASSERT_TRUE(ui::SetText(ui::FindControl(window, IDC_BATCH_BASE_NAME), "Roll"));
    ASSERT_TRUE(ui::Click(ui::FindControl(window, IDC_BATCH_GRAIN)));
    ASSERT_TRUE(ui::WaitFor([&] { return IsChecked(window, IDC_BATCH_GRAIN); }));
    ASSERT_TRUE(ui::Click(ui::FindControl(window, IDC_BATCH_DETAIL_SETUP)));
    HWND detail = batchtest::WaitForDetailDialog();
    ASSERT_NE(detail, nullptr);
    ASSERT_TRUE(ui::ChooseComboItem(ui::FindControl(detail, IDC_FILE_TYPE), 2));
    ASSERT_TRUE(ui::Click(::GetDlgItem(detail, detailButton)));
    ASSERT_TRUE(ui::WaitForWindowGone(detail));
    const char* fileType = detailButton == IDOK ? "JPEG" : "TIFF";
    EXPECT_TRUE(ui::WaitFor([&] { return Text(window, IDC_BATCH_INFO_FILE_TYPE) == fileType; }));
  };
  for (const int detailButton : {IDCANCEL, IDOK}) {
    SCOPED_TRACE(detailButton);
    const int result = Run([&](HWND window) {
      edit(window, detailButton);
      ui::Click(ui::FindControl(window, IDCANCEL));
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_STREQ(Prefs().Text(launcher::kBaseName), "ScanImage");
    EXPECT_EQ(Prefs().Word(launcher::kPyxSwitch), 0);
    EXPECT_EQ(Prefs().Word(launcher::kFileType), 0);
    EXPECT_STREQ(Frame0().GetName(), "Portrait");
    // Opened again, the dialog shows the settings as stored.
    Run([&](HWND window) {
      EXPECT_EQ(Text(window, IDC_BATCH_BASE_NAME), "ScanImage");
      EXPECT_FALSE(IsChecked(window, IDC_BATCH_GRAIN));
      EXPECT_EQ(ComboItems(ui::FindControl(window, IDC_BATCH_JOB_LIST)).front(), "Portrait");
      EXPECT_EQ(Text(window, IDC_BATCH_INFO_FILE_TYPE), "TIFF");
      ui::Click(ui::FindControl(window, IDCANCEL));
    });
  }
  // OK after the detail settings were cancelled keeps the edits made here.
  const int result = Run([&](HWND window) {
    edit(window, IDCANCEL);
    ui::Click(ui::FindControl(window, IDOK));
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_STREQ(Prefs().Text(launcher::kBaseName), "Roll");
  EXPECT_EQ(Prefs().Word(launcher::kPyxSwitch), 1);
  EXPECT_EQ(Prefs().Word(launcher::kFileType), 0);
  EXPECT_STREQ(Frame0().GetName(), "Postcard");
}

// The three image-correction modes of the detail settings are one choice:
// a click on one clears the others, "Auto setting" too, and the batch
// settings' information panel shows the mode OK stored.
TEST_F(BatchSettings, EachImageCorrectionModeClearsTheOthersAndTheInformationShowsIt) {
  // The Job mode is stored only with an existing Job file.
  for (const char* level : {"Prefs", "Prefs\\Standard"}) ::CreateDirectoryA(world.home.Path(level).c_str(), nullptr);
  ::CreateDirectoryA(world.home.Path("Prefs\\Standard\\ImageCorrectJob").c_str(), nullptr);
  TouchFile(world.home.Path("Prefs\\Standard\\ImageCorrectJob\\Warm.icj"));
  Prefs().SetText(launcher::kCorrectionJobName, "Warm");
  Prefs().Word(launcher::kInfoPanelHidden) = 0;
  constexpr int kModeRadios[] = {IDC_CORRECTION_NONE, IDC_CORRECTION_JOB, IDC_CORRECTION_AUTO};
  const struct {
    int stored;  // the mode the dialogs open with
    int mode;    // the mode clicked
    const char* shown;
  } cases[] = {
      {2, 0, "No image correction"},
      {2, 1, "Image-correction Job"},
      {0, 2, "Auto setting"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    Prefs().Word(launcher::kCorrectionMode) = c.stored;
    const int result = Run([&](HWND window) {
      ASSERT_TRUE(ui::Click(ui::FindControl(window, IDC_BATCH_DETAIL_SETUP)));
      HWND detail = batchtest::WaitForDetailDialog();
      ASSERT_NE(detail, nullptr);
      ASSERT_TRUE(batchtest::ClickTab(detail, launcher::CBatchDetailDlg::kTabCorrection));
      HWND page = ::GetParent(ui::FindControl(detail, IDC_CORRECTION_NONE));
      const auto checked = [&] {
        std::vector<bool> on;
        for (int id : kModeRadios) on.push_back(IsChecked(page, id));
        return on;
      };
      std::vector<bool> expected(3, false);
      expected[size_t(c.stored)] = true;
      EXPECT_TRUE(ui::WaitFor([&] { return ::IsWindowVisible(page) && checked() == expected; }));
      ASSERT_TRUE(ui::Click(::GetDlgItem(page, kModeRadios[c.mode])));
      expected.assign(3, false);
      expected[size_t(c.mode)] = true;
      EXPECT_TRUE(ui::WaitFor([&] { return checked() == expected; }));
      EXPECT_EQ(checked(), expected);
      if (c.mode == 0) {
        EXPECT_TRUE(ui::SaveWindowBitmap(detail, BatchScreenshot("batch_detail_correction_none")));
      }
      ASSERT_TRUE(ui::Click(::GetDlgItem(detail, IDOK)));
      ASSERT_TRUE(ui::WaitForWindowGone(detail));
      EXPECT_TRUE(ui::WaitFor([&] { return Text(window, IDC_BATCH_INFO_CORRECTION) == c.shown; }));
      EXPECT_EQ(Text(window, IDC_BATCH_INFO_CORRECTION), c.shown);
      if (c.mode == 0) {
        EXPECT_TRUE(ui::SaveWindowBitmap(window, BatchScreenshot("batch_settings_correction_none")));
      }
      ui::Click(ui::FindControl(window, IDOK));
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(Prefs().Word(launcher::kCorrectionMode), c.mode);
  }
}

// Cancel after a Master Setup reset or load leaves the settings as they
// were stored before, as it does after any other edit.
TEST_F(BatchSettings, CancelAfterAResetOrALoadKeepsTheStoredSettings) {
  world.MakeSetting("Other set");
  for (const UINT command : {UINT(ID_MASTER_SETUP_RESET), UINT(ID_MASTER_SETUP_FIRST_SETTING)}) {
    SCOPED_TRACE(command);
    Prefs().Word(launcher::kNamingMode) = 1;
    Prefs().SetText(launcher::kBaseName, "Roll");
    Prefs().Word(launcher::kPyxSwitch) = 1;
    Frame0().SetNameAndFlag(3, "Portrait");
    const int result = Run([&](HWND window) {
      EXPECT_EQ(Text(window, IDC_BATCH_BASE_NAME), "Roll");
      EXPECT_TRUE(ChooseMasterSetupItem(window, command,
                                        [&] { return Text(window, IDC_BATCH_BASE_NAME) != "Roll"; }));
      ui::Click(ui::FindControl(window, IDCANCEL));
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_STREQ(Prefs().Text(launcher::kBaseName), "Roll");
    EXPECT_EQ(Prefs().Word(launcher::kNamingMode), 1);
    EXPECT_EQ(Prefs().Word(launcher::kPyxSwitch), 1);
    EXPECT_STREQ(Frame0().GetName(), "Portrait");
    // Opened again, the dialog shows them.
    Run([&](HWND window) {
      EXPECT_EQ(Text(window, IDC_BATCH_BASE_NAME), "Roll");
      EXPECT_TRUE(IsChecked(window, IDC_BATCH_GRAIN));
      ui::Click(ui::FindControl(window, IDCANCEL));
    });
  }
}

TEST_F(BatchSettings, CancelPutsBackTheStoredFilmTypeForTheNextBatch) {
  ASSERT_EQ(GetCurrentFilmType(), kFilmColourNegative);
  const int result = Run([&](HWND window) {
    ASSERT_TRUE(ui::ChooseComboItem(ui::FindControl(window, IDC_BATCH_FILM_TYPE), 2));  // "B&W negative"
    EXPECT_TRUE(ui::WaitFor([&] { return GetCurrentFilmType() == kFilmMonoNegative; }));
    ui::Click(ui::FindControl(window, IDCANCEL));
  });
  EXPECT_EQ(result, IDCANCEL);
  // The batch scans the film as stored, the type its frames keep.
  EXPECT_EQ(GetCurrentFilmType(), kFilmColourNegative);
  EXPECT_EQ(Frame0().GetFilmType(), kFilmColourNegative);
  EXPECT_EQ(Prefs().Word(launcher::kFilmTypeBySlot), 0);
  // Opened again, the dialog shows colour negative film with its boxes.
  Run([&](HWND window) {
    EXPECT_EQ(::SendMessageA(ui::FindControl(window, IDC_BATCH_FILM_TYPE), CB_GETCURSEL, 0, 0), 0);
    EXPECT_TRUE(IsEnabled(window, IDC_BATCH_DEFECT_REMOVAL));
    EXPECT_TRUE(ui::SaveWindowBitmap(window, BatchScreenshot("batch_settings_after_cancel")));
    ui::Click(ui::FindControl(window, IDCANCEL));
  });
}

TEST_F(BatchSettings, ViewOpensTheShellsFolderBrowserAndItsCancelChangesNothing) {
  const std::string start = world.home.Path("start");
  ::CreateDirectoryA(start.c_str(), nullptr);
  Prefs().SetText(launcher::kDestinationFolder, start.c_str());
  const int result = Run([&](HWND window) {
    HWND destination = ui::FindControl(window, IDC_BATCH_DESTINATION);
    EXPECT_EQ(ui::WindowText(destination), start);
    ASSERT_TRUE(ui::Click(ui::FindControl(window, IDC_BATCH_VIEW_FOLDER)));
    ui::WindowQuery query;
    query.owner = window;
    query.className = "#32770";
    HWND browser = ui::WaitForTopWindow(query, 30000);
    ASSERT_NE(browser, nullptr);
    EXPECT_NE(FindTree(browser), nullptr);
    EXPECT_TRUE(ui::WaitFor([&] { return HasChildWithText(browser, "File destination"); }));
    ui::Click(ui::FindControl(browser, IDCANCEL));
    ASSERT_TRUE(ui::WaitForWindowGone(browser, 20000));
    EXPECT_EQ(ui::WindowText(destination), start);
    ui::Click(ui::FindControl(window, IDOK));
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(std::string(Prefs().Text(launcher::kDestinationFolder)), start);
}

TEST_F(BatchSettings, TenStoredSettingsRefuseASaveAndNineOpenTheSaveAsDialog) {
  for (int i = 0; i < 9; ++i) world.MakeSetting("Setting " + std::to_string(i));
  Run([&](HWND window) {
    ASSERT_TRUE(ChooseMasterSetupItem(window, ID_MASTER_SETUP_SAVE, SaveChoiceShows));
    HWND save = WaitForDialog("Master Setup", IDC_MASTER_SETUP_NAME);
    ASSERT_NE(save, nullptr);
    ui::Click(ui::FindControl(save, IDCANCEL));
    ASSERT_TRUE(ui::WaitForWindowGone(save));

    ::CreateDirectoryA((world.Users() + "\\Setting 9").c_str(), nullptr);
    ASSERT_TRUE(ChooseMasterSetupItem(window, ID_MASTER_SETUP_SAVE, SaveChoiceShows));
    EXPECT_EQ(AnswerBox(), "Master setup limited to ten custom settings.");
    ui::Click(ui::FindControl(window, IDCANCEL));
  });
  EXPECT_EQ(::GetFileAttributesA((world.Users() + "\\New").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(BatchSettings, ASavedSettingIsListedWithItsMarkAndLoadsAndResetGoesBackToTheDefaults) {
  Prefs().Word(launcher::kNamingMode) = 1;
  Prefs().SetText(launcher::kBaseName, "Roll");
  Run([&](HWND window) {
    const DWORD thread = ::GetWindowThreadProcessId(window, nullptr);
    EXPECT_EQ(OpenMasterSetupMenu(window),
              (std::vector<MenuItem>{{"Reset", false}, {"", false}, {"Save...", false}, {"Delete...", false}}));
    ui::DismissPopupMenu(thread);
    ASSERT_TRUE(ChooseMasterSetupItem(window, ID_MASTER_SETUP_SAVE, SaveChoiceShows));
    HWND save = WaitForDialog("Master Setup", IDC_MASTER_SETUP_NAME);
    ASSERT_NE(save, nullptr);
    ui::SetText(ui::FindControl(save, IDC_MASTER_SETUP_NAME), "Roll set");
    ui::Click(ui::FindControl(save, IDOK));
    ASSERT_TRUE(ui::WaitForWindowGone(save));

    // Changed after the save, then the setting loaded again.
    ui::Click(ui::FindControl(window, IDC_BATCH_GRAIN));
    EXPECT_TRUE(ui::WaitFor([&] { return IsChecked(window, IDC_BATCH_GRAIN); }));
    ui::SetText(ui::FindControl(window, IDC_BATCH_BASE_NAME), "Other");
    EXPECT_EQ(OpenMasterSetupMenu(window), (std::vector<MenuItem>{{"Reset", false},
                                                            {"", false},
                                                            {"Roll set", true},
                                                            {"", false},
                                                            {"Save...", false},
                                                            {"Delete...", false}}));
    ui::DismissPopupMenu(thread);
    EXPECT_TRUE(ChooseMasterSetupItem(window, ID_MASTER_SETUP_FIRST_SETTING, [&] {
      return !IsChecked(window, IDC_BATCH_GRAIN) && Text(window, IDC_BATCH_BASE_NAME) == "Roll";
    }));
    EXPECT_FALSE(IsChecked(window, IDC_BATCH_GRAIN));
    EXPECT_EQ(Text(window, IDC_BATCH_BASE_NAME), "Roll");

    // Reset: the defaults, and no setting marked.
    EXPECT_TRUE(ChooseMasterSetupItem(window, ID_MASTER_SETUP_RESET,
                                      [&] { return Text(window, IDC_BATCH_BASE_NAME) == "ScanImage"; }));
    EXPECT_EQ(Text(window, IDC_BATCH_BASE_NAME), "ScanImage");
    EXPECT_TRUE(IsChecked(window, IDC_BATCH_NAME_AUTOMATIC));
    const std::vector<MenuItem> items = OpenMasterSetupMenu(window);
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items[2], (MenuItem{"Roll set", false}));
    ui::DismissPopupMenu(thread);
    ui::Click(ui::FindControl(window, IDCANCEL));
  });
  const std::string setting = world.Users() + "\\Roll set";
  EXPECT_TRUE(Exists(setting + "\\preference.dat"));
  EXPECT_TRUE(Exists(setting + "\\ScanInfo135.cache"));
  EXPECT_EQ(GetCurrentScanner()->GetSaveFolder(), setting.c_str());
}

// "Delete..." from the dialog's own menu: the delete dialog takes a
// setting's preference file and the current format's cache (35 mm here); a
// setting saved under APS keeps its cache and folder and stays in the menu.
TEST_F(BatchSettings, DeleteTakesTheCurrentFormatsSettingAndKeepsOneOfAnotherFormat) {
  world.MakeSetting("Strip");
  world.MakeSetting("Cartridge");
  TouchFile(world.Users() + "\\Strip\\ScanInfo135.cache");
  TouchFile(world.Users() + "\\Cartridge\\ScanInfoAPS.cache");
  Strings listed;
  std::vector<MenuItem> menuAfter;
  Run([&](HWND window) {
    const DWORD thread = ::GetWindowThreadProcessId(window, nullptr);
    ASSERT_TRUE(ChooseMasterSetupItem(window, ID_MASTER_SETUP_DELETE, [] {
      return WaitForDialog("Master Setup", IDC_MASTER_SETUP_LIST, 0) != nullptr;
    }));
    HWND remove = WaitForDialog("Master Setup", IDC_MASTER_SETUP_LIST);
    ASSERT_NE(remove, nullptr);
    HWND list = ui::FindControl(remove, IDC_MASTER_SETUP_LIST);
    for (const char* name : {"Cartridge", "Strip"}) {
      ui::ChooseListItem(list, int(::SendMessageA(list, LB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(name))));
      ui::Click(ui::FindControl(remove, IDC_MASTER_SETUP_DELETE));
      ::Sleep(300);
    }
    ui::WaitFor([&] { return !Exists(world.Users() + "\\Strip"); });
    listed = ListItems(list);
    ui::Click(ui::FindControl(remove, IDCANCEL));
    ASSERT_TRUE(ui::WaitForWindowGone(remove));
    menuAfter = OpenMasterSetupMenu(window);
    ui::DismissPopupMenu(thread);
    ui::Click(ui::FindControl(window, IDCANCEL));
  });
  EXPECT_EQ(listed, Strings{"Cartridge"});
  EXPECT_EQ(menuAfter, (std::vector<MenuItem>{{"Reset", false},
                                              {"", false},
                                              {"Cartridge", false},
                                              {"", false},
                                              {"Save...", false},
                                              {"Delete...", false}}));
  EXPECT_FALSE(Exists(world.Users() + "\\Strip"));
  EXPECT_FALSE(Exists(world.Users() + "\\Cartridge\\preference.dat"));
  EXPECT_TRUE(Exists(world.Users() + "\\Cartridge\\ScanInfoAPS.cache"));
}

// A click on the Master Setup button that reaches the dialog while its menu
// is open (sent to the button, as the test driver and other programs send
// clicks, so the menu's loop serves it) leaves that menu open, and the
// choice made in it counts.
TEST_F(BatchSettings, AClickServedWhileTheMenuIsOpenLeavesThatMenuAndItsChoiceCounts) {
  Prefs().Word(launcher::kNamingMode) = 1;
  Prefs().SetText(launcher::kBaseName, "Roll");
  world.MakeSetting("Roll set");
  Prefs().SetText(launcher::kBaseName, "Other");
  Run([&](HWND window) {
    const DWORD thread = ::GetWindowThreadProcessId(window, nullptr);
    HWND button = ui::FindControl(window, IDC_BATCH_MASTER_SETUP);
    ASSERT_TRUE(ui::Click(button));
    HWND menu = ui::WaitForPopupMenu(thread, 30000);
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(ui::Click(button));
    // Served in order after the click: once the box shows it, the click
    // has been served too.
    HWND grain = ui::FindControl(window, IDC_BATCH_GRAIN);
    ::PostMessageA(grain, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_TRUE(ui::WaitFor([&] { return IsChecked(window, IDC_BATCH_GRAIN); }, 30000));
    EXPECT_TRUE(::IsWindow(menu) && ::IsWindowVisible(menu));
    EXPECT_EQ(ui::WaitForPopupMenu(thread, 0), menu);
    EXPECT_TRUE(ui::ChoosePopupMenuItem(thread, ID_MASTER_SETUP_FIRST_SETTING, 30000));
    EXPECT_TRUE(ui::WaitFor([&] { return Text(window, IDC_BATCH_BASE_NAME) == "Roll"; }, 30000));
    EXPECT_EQ(ui::WaitForPopupMenu(thread, 1000), nullptr);
    CloseMenus(thread);
    ui::Click(ui::FindControl(window, IDCANCEL));
  });
}

// The launcher window's batch settings button against the simulated
// scanner: the scanner set-up, then the dialog. How long that takes is
// printed, not judged: the machine may be busy.
TEST(BatchSettingsFromTheLauncher, TheButtonOpensTheDialogAfterTheScannerSetUp) {
  TestHome home;
  LauncherGlobals globals;
  if (::GetFileAttributesA((ProgramFolder() + "TVXLib6813.dll").c_str()) == INVALID_FILE_ATTRIBUTES)
    GTEST_SKIP() << "the scanner library is not built";
  ::SetEnvironmentVariableA("QS_SIMULATED_SCANNER", "1");
  ::SetEnvironmentVariableA("QS_SIMULATED_HOLDER", "strip");
  ::SetEnvironmentVariableA("QS_SIMULATED_DOWNLOAD", "0");
  ClearScannerLibraryBusy();
  CLauncherDlg window;
  double seconds = -1;
  DialogScript<CLauncherDlg> driver(window, [&] {
    ui::WindowQuery query;
    query.caption = "QS_Varo88_2_Launcher";
    query.controlId = IDC_LAUNCHER_DEFAULT_APP;
    HWND launcherWindow = ui::WaitForTopWindow(query, 30000);
    ASSERT_NE(launcherWindow, nullptr);
    const ULONGLONG start = ::GetTickCount64();
    ASSERT_TRUE(ui::Click(ui::FindControl(launcherWindow, IDC_LAUNCHER_BATCH_SETTINGS)));
    HWND settings = WaitForDialog(kCaption, IDC_BATCH_FILM_TYPE, 120000);
    ASSERT_NE(settings, nullptr);
    seconds = double(::GetTickCount64() - start) / 1000.0;
    EXPECT_EQ(ComboItems(ui::FindControl(settings, IDC_BATCH_FILM_TYPE)).size(), 4u);
    ui::Click(ui::FindControl(settings, IDCANCEL));
    EXPECT_TRUE(ui::WaitForWindowGone(settings));
    EXPECT_TRUE(ui::WaitFor([&] { return !window.IsBusy(); }, 60000));
    CloseLauncherWindow(launcherWindow);
  });
  window.DoModal();
  std::printf("batch settings open %.2f s after the button (scanner set-up included)\n", seconds);
  EXPECT_GT(seconds, 0);
  EXPECT_EQ(GetCurrentScanner(), nullptr);
  for (const char* name : {"QS_SIMULATED_SCANNER", "QS_SIMULATED_HOLDER", "QS_SIMULATED_DOWNLOAD"})
    ::SetEnvironmentVariableA(name, nullptr);
}

}  // namespace
}  // namespace batch_settings_dlg_test
