// The batch detail settings: the five pages on their tabs, what each page
// shows of the preferences and the working frame, what OK stores and the
// two refusals that show their page, driven by messages from a script.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>

#include "BatchDetailTestSupport.h"
#include "CacheFolder.h"
#include "CorrectionJobDialogs.h"
#include "CorrectionSettings.h"
#include "Dib.h"
#include "ExposureSettings.h"
#include "LauncherFilmFrame.h"
#include "ProfileFixture.h"

namespace batchtest {
namespace {

using launcher::CBatchDetailDlg;

// Adds nothing to the shared fixture but the suite name. The tests fill Prefs() and the frame
// `working` before Run opens the dialog on them, and compare both again after Run returns.
class BatchDetailDialog : public DetailDialogTest {};

TEST_F(BatchDetailDialog, ShowsFivePagesOnTheirTabsAndOneAtATime) {
  // Run returns the dialog's modal result, so a script ends by clicking OK or Cancel. An ASSERT
  // that fails inside the lambda returns from the lambda alone: it skips the closing click, while
  // the checks after Run still follow.
  const int result = Run([&](HWND window, CBatchDetailDlg& dialog) {
    HWND tabs = ui::FindControl(window, IDC_DETAIL_TABS);
    const char* const titles[] = {"Preferences", "Scan settings", "Exposure control", "Auto Processing",
                                  "Image correction"};
    ASSERT_EQ(::SendMessageA(tabs, TCM_GETITEMCOUNT, 0, 0), 5);
    for (int tab = 0; tab < 5; ++tab) {
      char text[64] = {};
      TCITEMA item{};
      item.mask = TCIF_TEXT;
      item.pszText = text;
      // Bounds the tab control's copy to the 64 bytes of `text`.
      item.cchTextMax = sizeof text;
      ::SendMessageA(tabs, TCM_GETITEMA, WPARAM(tab), reinterpret_cast<LPARAM>(&item));
      EXPECT_STREQ(text, titles[tab]);
    }
    // The first page must be up before a tab has been clicked.
    EXPECT_EQ(ShownPage(dialog), 0);
    // Page names in tab order, used both for the screenshots and to tell in a layout failure which
    // page it came from.
    const char* const names[] = {"detail_preferences", "detail_scan_settings", "detail_exposure",
                                 "detail_auto_processing", "detail_image_correction"};
    // Starts with tab 0, which is already shown, so clicking the current tab must leave its page
    // in place.
    for (int tab = 0; tab < 5; ++tab) {
      ASSERT_TRUE(ClickTab(window, tab)) << tab;
      EXPECT_TRUE(ui::WaitFor([&] { return ShownPage(dialog) == tab; })) << tab;
      // Each problem becomes a failure of its own, and ADD_FAILURE does not stop the script, so
      // one run reports the layout of the later pages too.
      for (const std::string& problem : ui::CheckLayout(dialog.Page(tab).m_hWnd))
        ADD_FAILURE() << names[tab] << ": " << problem;
      EXPECT_TRUE(ui::SaveWindowBitmap(window, Screenshot(names[tab])));
    }
    ui::Click(::GetDlgItem(window, IDCANCEL));
  });
  EXPECT_EQ(result, IDCANCEL);
}

TEST_F(BatchDetailDialog, AnExposureValueLeavingItsEditIsHeldWithinTwoAndTruncatedToTenths) {
  // The slider stands at ten times the value, and tenths are cut towards zero, not rounded:
  // "-0.55" becomes -0.5 with the slider at -5, where rounding could give -0.6. "7" is held to 2,
  // slider 20, and a whole number is shown without a decimal part.
  struct Case {
    const char* typed;
    const char* shown;
    int slider;
  } const cases[] = {
      {"2.37", "2", 20}, {"-0.55", "-0.5", -5}, {"0.19", "0.1", 1}, {"7", "2", 20}, {"-3.25", "-2", -20},
      {"1.5", "1.5", 15},
  };
  const int result = Run([&](HWND, CBatchDetailDlg& dialog) {
    HWND edit = PageControl(dialog, CBatchDetailDlg::kTabExposure, IDC_EV_RED_EDIT);
    HWND slider = PageControl(dialog, CBatchDetailDlg::kTabExposure, IDC_EV_RED_SLIDER);
    for (const Case& c : cases) {
      ASSERT_TRUE(ui::SetText(edit, c.typed));
      // The rule runs when the edit loses the focus. Setting the text from the script moves no
      // focus, so the notification is sent by hand.
      Notify(edit, EN_KILLFOCUS);
      EXPECT_EQ(ui::WindowText(edit), c.shown) << c.typed;
      EXPECT_EQ(int(::SendMessageA(slider, TBM_GETPOS, 0, 0)), c.slider) << c.typed;
    }
    // The master edit takes the same rule.
    HWND master = PageControl(dialog, CBatchDetailDlg::kTabExposure, IDC_EV_MASTER_EDIT);
    ASSERT_TRUE(ui::SetText(master, "-0.55"));
    Notify(master, EN_KILLFOCUS);
    EXPECT_EQ(ui::WindowText(master), "-0.5");
    // This script leaves its window parameter unnamed; the edit sits on a page inside the dialog,
    // so its root window is the one that owns the OK button.
    ui::Click(::GetDlgItem(::GetAncestor(edit, GA_ROOT), IDOK));
  });
  EXPECT_EQ(result, IDOK);
  CExposureAdjust stored;
  working.GetExposureAdjust(stored);
  // Each case replaced the one before it in the red edit, so the last one, 1.5, is what OK stores.
  // Green was not touched and stays 0.
  EXPECT_DOUBLE_EQ(stored.m_red, 1.5);
  EXPECT_NEAR(stored.m_master, -0.5, 1e-9);
  EXPECT_DOUBLE_EQ(stored.m_green, 0.0);
}

// The setting has to lie where the page's Load looks for it, so its folders are made first, one
// level at a time, because CreateDirectoryA makes only the last part of a path.
TEST_F(BatchDetailDialog, LoadTakesASavedExposureSettingAndResetClearsAll) {
  ::CreateDirectoryA(home.Path("Prefs").c_str(), nullptr);
  ::CreateDirectoryA(home.Path("Prefs\\Standard").c_str(), nullptr);
  ::CreateDirectoryA(home.Path("Prefs\\Standard\\EVSetting").c_str(), nullptr);
  // Four different values, two of them negative, so that a mixed-up channel or a lost sign shows
  // in the edits. Blue's 2.0 is the upper limit and comes back as "2".
  CExposureAdjust saved;
  saved.m_red = 0.3;
  saved.m_green = -1.2;
  saved.m_blue = 2.0;
  saved.m_master = -0.7;
  ASSERT_TRUE(WriteExposureSettingFile(GetExposureSettingPath("Tungsten").c_str(), saved));
  // Filled inside the scripts and compared after Run, when the dialog has closed.
  std::string afterLoad[4], afterReset;
  const int result = Run([&](HWND window, CBatchDetailDlg& dialog) {
    ASSERT_TRUE(ClickTab(window, CBatchDetailDlg::kTabExposure));
    ASSERT_TRUE(ui::Click(PageControl(dialog, CBatchDetailDlg::kTabExposure, IDC_EV_LOAD)));
    ui::WindowQuery query;
    query.caption = "Load Settings";
    HWND load = ui::WaitForTopWindow(query, 20000);
    ASSERT_NE(load, nullptr);
    EXPECT_TRUE(ui::SaveWindowBitmap(load, Screenshot("detail_exposure_load_settings")));
    // Entry 0 is "Tungsten", the one setting this test has written.
    ASSERT_TRUE(ui::ChooseListItem(ui::FindControl(load, 2600), 0));
    ui::Click(ui::FindControl(load, IDOK));
    EXPECT_TRUE(ui::WaitForWindowGone(load, 20000));
    const int edits[4] = {IDC_EV_RED_EDIT, IDC_EV_GREEN_EDIT, IDC_EV_BLUE_EDIT, IDC_EV_MASTER_EDIT};
    // The edits change some time after the load dialog has gone. Red is the sign that they did,
    // which works because its saved value, 0.3, is not 0; with a saved red of 0 this wait would
    // run to its limit.
    ui::WaitFor([&] { return ui::WindowText(PageControl(dialog, CBatchDetailDlg::kTabExposure, edits[0])) != "0"; });
    for (int i = 0; i < 4; ++i)
      afterLoad[i] = ui::WindowText(PageControl(dialog, CBatchDetailDlg::kTabExposure, edits[i]));
    ui::Click(::GetDlgItem(window, IDOK));
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(afterLoad[0], "0.3");
  EXPECT_EQ(afterLoad[1], "-1.2");
  EXPECT_EQ(afterLoad[2], "2");
  EXPECT_EQ(afterLoad[3], "-0.7");
  CExposureAdjust stored;
  working.GetExposureAdjust(stored);
  EXPECT_DOUBLE_EQ(stored.m_green, -1.2);
  EXPECT_DOUBLE_EQ(stored.m_master, -0.7);

  // A second dialog on the same frame: it opens with the values the first one stored, so the reset
  // has something to clear (master goes from -0.7 to 0).
  Run([&](HWND window, CBatchDetailDlg& dialog) {
    ASSERT_TRUE(ClickTab(window, CBatchDetailDlg::kTabExposure));
    ASSERT_TRUE(ui::Click(PageControl(dialog, CBatchDetailDlg::kTabExposure, IDC_EV_RESET)));
    HWND master = PageControl(dialog, CBatchDetailDlg::kTabExposure, IDC_EV_MASTER_EDIT);
    ui::WaitFor([&] { return ui::WindowText(master) == "0"; });
    afterReset = ui::WindowText(master);
    ui::Click(::GetDlgItem(window, IDOK));
  });
  EXPECT_EQ(afterReset, "0");
  // OK has to carry the reset into the frame as well; the zeros in the edits alone would not prove
  // it.
  working.GetExposureAdjust(stored);
  EXPECT_DOUBLE_EQ(stored.m_red, 0.0);
  EXPECT_DOUBLE_EQ(stored.m_master, 0.0);
}

TEST_F(BatchDetailDialog, SixteenBitDepthsOfferOnlyTiffWithoutCompression) {
  // The stored numbers are positions in the page's lists, as the next test shows them: depth 0 is
  // 8bit, 1 is 16bit and 2 is 16bit linear; file type 0 is TIFF, 1 is BMP and 2 is JPEG.
  Prefs().Word(launcher::kColorDepth) = 1;
  // A stored JPEG with a 16-bit depth: the list offers TIFF alone, and TIFF
  // is what OK stores.
  Prefs().Word(launcher::kFileType) = 2;
  const int result = Run([&](HWND window, CBatchDetailDlg& dialog) {
    HWND types = PageControl(dialog, CBatchDetailDlg::kTabPreferences, IDC_FILE_TYPE);
    EXPECT_EQ(ComboItems(types), std::vector<std::string>{"TIFF(*.TIF)"});
    EXPECT_EQ(ComboSelection(types), 0);
    for (int id : {IDC_COMPRESSION_LOW, IDC_COMPRESSION_MEDIUM, IDC_COMPRESSION_HIGH})
      EXPECT_FALSE(Enabled(PageControl(dialog, CBatchDetailDlg::kTabPreferences, id))) << id;
    // No control was touched, so the change of the file type from 2 to 0 comes from opening the
    // page and storing it.
    ui::Click(::GetDlgItem(window, IDOK));
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(Prefs().Word(launcher::kFileType), 0);
  EXPECT_EQ(Prefs().Word(launcher::kColorDepth), 1);
}

TEST_F(BatchDetailDialog, GoingToSixteenBitsSelectsTiffAndComingBackKeepsIt) {
  // Opens with 8 bits and JPEG, the combination in which the three file types are offered and the
  // compression buttons are enabled.
  Prefs().Word(launcher::kColorDepth) = 0;
  Prefs().Word(launcher::kFileType) = 2;
  const int result = Run([&](HWND window, CBatchDetailDlg& dialog) {
    HWND depth = PageControl(dialog, CBatchDetailDlg::kTabPreferences, IDC_COLOR_DEPTH);
    HWND types = PageControl(dialog, CBatchDetailDlg::kTabPreferences, IDC_FILE_TYPE);
    HWND high = PageControl(dialog, CBatchDetailDlg::kTabPreferences, IDC_COMPRESSION_HIGH);
    EXPECT_EQ(ComboItems(depth), (std::vector<std::string>{"8bit", "16bit", "16bit linear"}));
    EXPECT_EQ(ComboItems(types), (std::vector<std::string>{"TIFF(*.TIF)", "BMP(*.BMP)", "JPEG(*.JPG)"}));
    EXPECT_EQ(ComboSelection(types), 2);
    EXPECT_TRUE(Enabled(high));

    ASSERT_TRUE(ui::ChooseComboItem(depth, 2));
    // The shorter list is the sign that the depth change has been handled; the selection and the
    // buttons are read after that.
    ASSERT_TRUE(ui::WaitFor([&] { return ComboItems(types).size() == 1; }));
    EXPECT_EQ(ComboSelection(types), 0);
    EXPECT_FALSE(Enabled(high));

    ASSERT_TRUE(ui::ChooseComboItem(depth, 0));
    ASSERT_TRUE(ui::WaitFor([&] { return ComboItems(types).size() == 3; }));
    // The list has three entries again, but the JPEG choice from before the change is not brought
    // back: TIFF stays selected, and the compression buttons therefore stay disabled.
    EXPECT_EQ(ComboSelection(types), 0);
    EXPECT_FALSE(Enabled(high));
    // JPEG again brings the compression back.
    ASSERT_TRUE(ui::ChooseComboItem(types, 2));
    EXPECT_TRUE(ui::WaitFor([&] { return Enabled(high); }));
    ASSERT_TRUE(ui::ChooseComboItem(types, 0));
    EXPECT_TRUE(ui::WaitFor([&] { return !Enabled(high); }));
    ui::Click(::GetDlgItem(window, IDOK));
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(Prefs().Word(launcher::kFileType), 0);
  EXPECT_EQ(Prefs().Word(launcher::kColorDepth), 0);
}

TEST_F(BatchDetailDialog, ClickingTheChosenPresetAgainClearsTheChoice) {
  // Opens with brightness entry 0 ("Backlit"), colour entry 1 and scene entry 3 chosen, so that
  // clearing one list can be told from clearing the others.
  working.GetEnhancement().m_flags = EncodeEnhanceFlags(1, 1, 0, 3);
  const int result = Run([&](HWND window, CBatchDetailDlg& dialog) {
    ASSERT_TRUE(ClickTab(window, CBatchDetailDlg::kTabProcessing));
    HWND list = PageControl(dialog, CBatchDetailDlg::kTabProcessing, IDC_CLARIVET_BRIGHTNESS);
    char text[64] = {};
    ::SendMessageA(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "Backlit");
    EXPECT_EQ(ListSelection(list), 0);
    EXPECT_TRUE(Enabled(list));
    ASSERT_TRUE(ui::ChooseListItem(list, 0));
    // -1 means no choice, while 0 is a real entry. A click on the selected line of a plain
    // single-selection list box leaves it selected, so the page has to clear it itself.
    EXPECT_TRUE(ui::WaitFor([&] { return ListSelection(list) == -1; }));
    ui::Click(::GetDlgItem(window, IDOK));
  });
  EXPECT_EQ(result, IDOK);
  const EnhanceChoices choices = DecodeEnhanceFlags(working.GetEnhancement().m_flags);
  EXPECT_EQ(choices.custom, 1);
  // Only the clicked list has gone to -1; the custom mode, the colour and the scene are stored as
  // they were.
  EXPECT_EQ(choices.brightnessContrast, -1);
  EXPECT_EQ(choices.color, 1);
  EXPECT_EQ(choices.scene, 3);
}

TEST_F(BatchDetailDialog, AutoClearsAndDisablesThePresetLists) {
  // Starts from chosen presets, so that Auto has something to clear.
  working.GetEnhancement().m_flags = EncodeEnhanceFlags(1, 0, 2, -1);
  const int result = Run([&](HWND window, CBatchDetailDlg& dialog) {
    ASSERT_TRUE(ClickTab(window, CBatchDetailDlg::kTabProcessing));
    HWND automatic = PageControl(dialog, CBatchDetailDlg::kTabProcessing, IDC_CLARIVET_AUTO);
    HWND list = PageControl(dialog, CBatchDetailDlg::kTabProcessing, IDC_CLARIVET_BRIGHTNESS);
    ASSERT_TRUE(ui::Click(automatic));
    EXPECT_TRUE(ui::WaitFor([&] { return !Enabled(list); }));
    EXPECT_EQ(ListSelection(list), -1);
    ui::Click(::GetDlgItem(window, IDOK));
  });
  EXPECT_EQ(result, IDOK);
  // Compares the whole flag word and not single choices, so a leftover bit of the earlier presets
  // would fail here.
  EXPECT_EQ(working.GetEnhancement().m_flags, kEnhanceAutomatic);
}

TEST_F(BatchDetailDialog, AMonitorProfileSwitchedOnWithoutAFileIsRefusedOnThePreferencesTab) {
  // Colour matching on, monitor profile on and an empty path together bring the refusal. The
  // sample count of 0 and the exposure kept in `before` are the values that must survive it.
  Prefs().Word(launcher::kColorMatching) = 1;
  Prefs().Word(launcher::kUseMonitorProfile) = 1;
  Prefs().SetText(launcher::kMonitorProfilePath, "");
  Prefs().Word(launcher::kMultiSample) = 0;
  CExposureAdjust before;
  working.GetExposureAdjust(before);
  std::string message;
  const int result = Run([&](HWND window, CBatchDetailDlg& dialog) {
    // Edits on two pages before OK: the sample count would go to the preferences and the exposure
    // to the frame, so storing either of them before the refusal would show.
    ui::ChooseComboItem(PageControl(dialog, CBatchDetailDlg::kTabPreferences, IDC_MULTI_SAMPLE), 2);
    ASSERT_TRUE(ClickTab(window, CBatchDetailDlg::kTabExposure));
    HWND red = PageControl(dialog, CBatchDetailDlg::kTabExposure, IDC_EV_RED_EDIT);
    ui::SetText(red, "1");
    Notify(red, EN_KILLFOCUS);
    ui::Click(::GetDlgItem(window, IDOK));
    message = AnswerMessageBox();
    // OK was clicked on the exposure tab. After the message the dialog must stay open and turn
    // back to tab 0, where the profile is set, so the script leaves by Cancel.
    EXPECT_TRUE(ui::WaitFor([&] { return SelectedTab(window) == 0 && ShownPage(dialog) == 0; }));
    EXPECT_TRUE(::IsWindow(window));
    ui::Click(::GetDlgItem(window, IDCANCEL));
  });
  EXPECT_EQ(message, "ICC profile has not been loaded.");
  EXPECT_EQ(result, IDCANCEL);
  // This refusal comes before any of the edits is stored: the count is still 0, unlike with a
  // missing correction Job below, where it has already become 2.
  EXPECT_EQ(Prefs().Word(launcher::kMultiSample), 0);
  CExposureAdjust after;
  working.GetExposureAdjust(after);
  EXPECT_DOUBLE_EQ(after.m_red, before.m_red);
}

TEST_F(BatchDetailDialog, LoadTakesOnlyAMonitorProfileAndAsksAgainAfterARefusal) {
  Prefs().Word(launcher::kColorMatching) = 1;
  Prefs().Word(launcher::kUseMonitorProfile) = 1;
  const std::string scanner = home.Path("Scanner.icm"), monitor = home.Path("Screen.icm");
  // "scnr" and "mntr" are the ICC class signatures of an input device and a display. The calls
  // differ in path and class alone, so the class is what decides between refusal and acceptance.
  WriteProfile(scanner, "scnr");
  WriteProfile(monitor, "mntr");
  std::string refusal, shown;
  bool askedAgain = false;
  const int result = Run([&](HWND window, CBatchDetailDlg& dialog) {
    HWND load = PageControl(dialog, CBatchDetailDlg::kTabPreferences, IDC_LOAD_MONITOR_PROFILE);
    ASSERT_TRUE(Enabled(load));
    ASSERT_TRUE(ui::Click(load));
    HWND files = ui::WaitForFileDialog(0, 20000);
    ASSERT_NE(files, nullptr);
    ui::SetFileDialogName(files, scanner);
    ui::ConfirmFileDialog(files);
    refusal = AnswerMessageBox();
    // The first file dialog has to be gone before the next wait, which could otherwise find the
    // same window again.
    ui::WaitForWindowGone(files, 20000);
    files = ui::WaitForFileDialog(0, 20000);
    // Recorded instead of asserted, so that without a second dialog the script still goes on to
    // its closing OK.
    askedAgain = files != nullptr;
    if (files) {
      ui::SetFileDialogName(files, monitor);
      ui::ConfirmFileDialog(files);
      ui::WaitForWindowGone(files, 20000);
    }
    HWND name = PageControl(dialog, CBatchDetailDlg::kTabPreferences, IDC_MONITOR_PROFILE_NAME);
    // The name is empty until the profile is taken, so any text ends the wait.
    ui::WaitFor([&] { return !ui::WindowText(name).empty(); }, 20000);
    shown = ui::WindowText(name);
    ui::Click(::GetDlgItem(window, IDOK));
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_NE(refusal.find("This is not a monitor profile."), std::string::npos) << refusal;
  EXPECT_TRUE(askedAgain);
  // The page shows the file's name without folder and extension, while the preference keeps the
  // full path. That path is compared without regard to case, as Windows treats file names.
  EXPECT_EQ(shown, "Screen");
  EXPECT_STRCASEEQ(Prefs().Text(launcher::kMonitorProfilePath), monitor.c_str());
}

TEST_F(BatchDetailDialog, AMissingCorrectionJobIsRefusedOnItsTabAfterTheOtherPagesStored) {
  Prefs().Word(launcher::kCorrectionMode) = 1;
  // A name is stored, but no file for it exists yet under the home folder; the page shows the name
  // all the same, and the refusal comes with OK.
  Prefs().SetText(launcher::kCorrectionJobName, "Warm");
  Prefs().Word(launcher::kMultiSample) = 0;
  std::string message;
  const int result = Run([&](HWND window, CBatchDetailDlg& dialog) {
    HWND name = PageControl(dialog, CBatchDetailDlg::kTabCorrection, IDC_CORRECTION_JOB_NAME);
    EXPECT_EQ(ui::WindowText(name), "Warm");
    ui::ChooseComboItem(PageControl(dialog, CBatchDetailDlg::kTabPreferences, IDC_MULTI_SAMPLE), 2);
    HWND red = PageControl(dialog, CBatchDetailDlg::kTabExposure, IDC_EV_RED_EDIT);
    ui::SetText(red, "1");
    Notify(red, EN_KILLFOCUS);
    ui::Click(::GetDlgItem(window, IDOK));
    message = AnswerMessageBox();
    // The correction page is the fifth tab, number 4. It is checked after the other pages have
    // stored their values, hence the mixed state checked next.
    EXPECT_TRUE(ui::WaitFor([&] { return SelectedTab(window) == 4 && ShownPage(dialog) == 4; }));
    // What the first four pages held is stored; the frame is not yet.
    EXPECT_EQ(Prefs().Word(launcher::kMultiSample), 2);
    CExposureAdjust meanwhile;
    working.GetExposureAdjust(meanwhile);
    EXPECT_DOUBLE_EQ(meanwhile.m_red, 0.0);
    // With the Job's file in place OK goes through.
    ::CreateDirectoryA(home.Path("Prefs").c_str(), nullptr);
    ::CreateDirectoryA(home.Path("Prefs\\Standard").c_str(), nullptr);
    ::CreateDirectoryA(home.Path("Prefs\\Standard\\ImageCorrectJob").c_str(), nullptr);
    TouchFile(home.Path("Prefs\\Standard\\ImageCorrectJob\\Warm.icj"));
    // The second OK comes from the same dialog: the "1" typed for red before the refusal is still
    // in its edit, and the frame receives it only now.
    ui::Click(::GetDlgItem(window, IDOK));
  });
  EXPECT_EQ(message, "Image-correction Job is not selected.");
  EXPECT_EQ(result, IDOK);
  EXPECT_STREQ(Prefs().Text(launcher::kCorrectionJobName), "Warm");
  CExposureAdjust stored;
  working.GetExposureAdjust(stored);
  EXPECT_DOUBLE_EQ(stored.m_red, 1.0);
}

TEST_F(BatchDetailDialog, LoadJobOpensTheCorrectionJobChoiceOnTheGreyRampWithoutAPreview) {
  // Mode 1 is the one in which Load Job can be clicked; with mode 2, in a later test, the button
  // is disabled.
  Prefs().Word(launcher::kCorrectionMode) = 1;
  Prefs().SetText(launcher::kCorrectionJobName, "");
  std::string name;
  const int result = Run([&](HWND window, CBatchDetailDlg& dialog) {
    ASSERT_TRUE(ClickTab(window, CBatchDetailDlg::kTabCorrection));
    ASSERT_TRUE(ui::Click(PageControl(dialog, CBatchDetailDlg::kTabCorrection, IDC_CORRECTION_LOAD_JOB)));
    ui::WindowQuery query;
    query.caption = "Select image-correction Job";
    HWND choice = ui::WaitForTopWindow(query, 20000);
    ASSERT_NE(choice, nullptr);
    EXPECT_TRUE(ui::SaveWindowBitmap(choice, Screenshot("detail_select_correction_job")));
    ui::Click(ui::FindControl(choice, IDCANCEL));
    EXPECT_TRUE(ui::WaitForWindowGone(choice, 20000));
    // Read after the choice was cancelled: no Job was taken, so the empty stored name still shows
    // as "Not specified".
    name = ui::WindowText(PageControl(dialog, CBatchDetailDlg::kTabCorrection, IDC_CORRECTION_JOB_NAME));
    ui::Click(::GetDlgItem(window, IDCANCEL));
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(name, "Not specified");
}

TEST_F(BatchDetailDialog, LoadJobShowsTheBatchTemplatesCachedPreview) {
  // The batch format's frames; frame 0 (the template, number 1) was
  // prescanned: its cache bitmaps are a plain red picture.
  launcher::CreateDefaultFilmFrame();
  launcher::RebuildFrameList(kFormat35mm, 1, kFilmColourNegative, -1);
  CDib prescan;
  // One plain colour over the whole picture, so that scaling it to the dialog's picture does not
  // change the colour at the point that is checked.
  ASSERT_TRUE(prescan.Create(SIZE{333, 495}, 24, nullptr, nullptr, RGB(200, 30, 30)));
  // The same picture goes under the large and the small cache name, so the result does not depend
  // on which of the two the dialog loads.
  for (bool small : {false, true}) {
    const CString path = GetCacheBitmapName(FrameCacheBitmap::Prescan, kFormat35mm, 1, small);
    CFile file;
    ASSERT_TRUE(file.Open(path, CFile::modeCreate | CFile::modeWrite)) << static_cast<const char*>(path);
    ASSERT_TRUE(prescan.WriteBmp(file, 300.0f));
  }
  Prefs().Word(launcher::kCorrectionMode) = 1;
  // -1 is no RGB value, since those have a zero top byte. A script that stops early therefore
  // cannot pass the comparison at the end.
  int32_t centre = -1;
  Run([&](HWND window, CBatchDetailDlg& dialog) {
    ASSERT_TRUE(ClickTab(window, CBatchDetailDlg::kTabCorrection));
    ASSERT_TRUE(ui::Click(PageControl(dialog, CBatchDetailDlg::kTabCorrection, IDC_CORRECTION_LOAD_JOB)));
    ui::WindowQuery query;
    query.caption = "Select image-correction Job";
    HWND choice = ui::WaitForTopWindow(query, 20000);
    ASSERT_NE(choice, nullptr);
    ::Sleep(500);
    EXPECT_TRUE(ui::SaveWindowBitmap(choice, Screenshot("detail_select_correction_job_preview")));
    // The original's picture, as drawn on the screen.
    const std::string shot = Screenshot("detail_correction_job_original");
    HWND picture = ui::FindControl(choice, CSelectCorrectionJobDlg::kPictureId);
    ASSERT_NE(picture, nullptr);
    ASSERT_TRUE(ui::SaveWindowBitmap(picture, shot));
    // The control's screenshot is read back as a bitmap, and its middle pixel lies well away from
    // any border.
    CDib drawn;
    ASSERT_TRUE(drawn.LoadFromFile(shot.c_str(), TRUE));
    centre = drawn.GetPixelColor(drawn.GetSize().cx / 2, drawn.GetSize().cy / 2);
    ui::Click(ui::FindControl(choice, IDCANCEL));
    EXPECT_TRUE(ui::WaitForWindowGone(choice, 20000));
    ui::Click(::GetDlgItem(window, IDCANCEL));
  });
  launcher::ReleaseFilmHolderTable();
  // An exact match: RGB(200, 30, 30) is 1973960, and the cached colour has to reach the screen
  // without any correction applied.
  EXPECT_EQ(centre, int32_t(RGB(200, 30, 30)));
}

TEST_F(BatchDetailDialog, WithoutAJobTheCorrectionPageShowsNotSpecifiedAndStoresIt) {
  Prefs().Word(launcher::kCorrectionMode) = 2;
  Prefs().SetText(launcher::kCorrectionJobName, "");
  // A monochrome film with mode 2: the tone curves remain available, while hue and saturation are
  // disabled by the film and Load Job by the mode.
  working.SetFormatGlassAndFilmType(kFormat35mm, 1, kFilmMonoNegative);
  const int result = Run([&](HWND window, CBatchDetailDlg& dialog) {
    EXPECT_EQ(ui::WindowText(PageControl(dialog, CBatchDetailDlg::kTabCorrection, IDC_CORRECTION_JOB_NAME)),
              "Not specified");
    EXPECT_FALSE(Enabled(PageControl(dialog, CBatchDetailDlg::kTabCorrection, IDC_CORRECTION_LOAD_JOB)));
    EXPECT_TRUE(Enabled(PageControl(dialog, CBatchDetailDlg::kTabCorrection, IDC_AUTO_TONE_CURVES)));
    // Hue and saturation need a colour film.
    EXPECT_FALSE(Enabled(PageControl(dialog, CBatchDetailDlg::kTabCorrection, IDC_AUTO_HUE_SATURATION)));
    ui::Click(::GetDlgItem(window, IDOK));
  });
  EXPECT_EQ(result, IDOK);
  // The shown text itself is stored, so the preference goes from an empty string to "Not
  // specified".
  EXPECT_STREQ(Prefs().Text(launcher::kCorrectionJobName), "Not specified");
  // The box is disabled, yet OK leaves the switch at 1: disabling it for a monochrome film does
  // not store it as off.
  EXPECT_EQ(Prefs().Word(launcher::kAutoHueSaturation), 1);
}

TEST_F(BatchDetailDialog, ClarivetGoesOffOnOpeningForMonochromeOrSixteenBitsEvenWhenCancelled) {
  // Clarivet survives only in the first case, a colour film at 8 bits. Either 16-bit depth (1 or
  // 2) switches it off, and so does a monochrome film even at 8 bits.
  struct Case {
    FilmTypeCode film;
    int depth;
    int clarivetAfter;
  } const cases[] = {
      {kFilmColourNegative, 0, 1},
      {kFilmColourNegative, 1, 0},
      {kFilmColourPositive, 2, 0},
      {kFilmMonoNegative, 0, 0},
  };
  for (const Case& c : cases) {
    // Set again in each round, because the opening of an earlier round may have cleared it.
    Prefs().Word(launcher::kClarivetSwitch) = 1;
    Prefs().Word(launcher::kColorDepth) = c.depth;
    working.SetFormatGlassAndFilmType(kFormat35mm, 1, c.film);
    const int result = Run([&](HWND window, CBatchDetailDlg& dialog) {
      // With Clarivet on the depth stays 8 bits.
      EXPECT_EQ(Enabled(PageControl(dialog, CBatchDetailDlg::kTabPreferences, IDC_COLOR_DEPTH)),
                c.clarivetAfter == 0);
      ui::Click(::GetDlgItem(window, IDCANCEL));
    });
    EXPECT_EQ(result, IDCANCEL);
    // The script clicked Cancel, so a 0 here was written on opening and is not taken back by this
    // dialog.
    EXPECT_EQ(Prefs().Word(launcher::kClarivetSwitch), c.clarivetAfter) << c.depth;
  }
}

TEST_F(BatchDetailDialog, TheLevelsFollowTheirSlidersAndARefusedValueGoesBackToItsSlider) {
  // Both levels start inside their range, so the edits must show them unchanged, and 3 differs
  // from the 4 and the 9 entered later.
  Prefs().Word(launcher::kKapLevel) = 3;
  Prefs().Word(launcher::kZelThreshold) = 200;
  std::string message;
  const int result = Run([&](HWND window, CBatchDetailDlg& dialog) {
    ASSERT_TRUE(ClickTab(window, CBatchDetailDlg::kTabProcessing));
    HWND kap = PageControl(dialog, CBatchDetailDlg::kTabProcessing, IDC_KAP_EDIT);
    HWND kapSlider = PageControl(dialog, CBatchDetailDlg::kTabProcessing, IDC_KAP_SLIDER);
    HWND threshold = PageControl(dialog, CBatchDetailDlg::kTabProcessing, IDC_ZEL_THRESHOLD_EDIT);
    EXPECT_EQ(ui::WindowText(kap), "3");
    EXPECT_EQ(::SendMessageA(kapSlider, TBM_GETRANGEMAX, 0, 0), 5);
    EXPECT_EQ(ui::WindowText(threshold), "200");
    ui::SetText(kap, "4");
    Notify(kap, EN_KILLFOCUS);
    // An accepted value moves the slider, and that position is what a refused value falls back to.
    EXPECT_EQ(::SendMessageA(kapSlider, TBM_GETPOS, 0, 0), 4);
    // Out of range: the framework's prompt, then the slider's value again.
    ui::SetText(kap, "9");
    // The notification does not return while the prompt is open, so a second thread has to answer
    // it. It is started before the notification and joined before `message` is read.
    std::thread answer([&] { message = AnswerMessageBox(); });
    Notify(kap, EN_KILLFOCUS);
    answer.join();
    // Back to 4, the last accepted value, and not to the 3 the dialog opened with.
    EXPECT_EQ(ui::WindowText(kap), "4");
    ui::Click(::GetDlgItem(window, IDOK));
  });
  // The limits in the prompt agree with the slider, whose upper end is 5.
  EXPECT_EQ(message, "Please enter an integer between 0 and 5.");
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(Prefs().Word(launcher::kKapLevel), 4);
  EXPECT_EQ(Prefs().Word(launcher::kZelThreshold), 200);
}

TEST_F(BatchDetailDialog, TheAutomaticCropModeRoundTrips) {
  struct Case {
    uint8_t mode;
    bool checked;
    int radio;  // id checked
  } const cases[] = {{0, true, IDC_AUTO_CROP_INSIDE}, {1, true, IDC_AUTO_CROP_OUTSIDE}, {2, false, IDC_AUTO_CROP_INSIDE}};
  for (const Case& c : cases) {
    working.GetFrameSetting().m_autoCropMode = c.mode;
    const int result = Run([&](HWND window, CBatchDetailDlg& dialog) {
      HWND check = PageControl(dialog, CBatchDetailDlg::kTabScanSettings, IDC_AUTO_CROP);
      HWND radio = PageControl(dialog, CBatchDetailDlg::kTabScanSettings, c.radio);
      EXPECT_EQ(::SendMessageA(check, BM_GETCHECK, 0, 0) == BST_CHECKED, c.checked) << int(c.mode);
      EXPECT_EQ(::SendMessageA(radio, BM_GETCHECK, 0, 0), BST_CHECKED) << int(c.mode);
      EXPECT_EQ(Enabled(radio), c.checked) << int(c.mode);
      ui::Click(::GetDlgItem(window, IDOK));
    });
    EXPECT_EQ(result, IDOK);
    // OK without a change must write back the mode it read, so merely opening the dialog does not
    // alter the frame.
    EXPECT_EQ(working.GetFrameSetting().m_autoCropMode, c.mode);
  }
  // Switched off, and the outside edge chosen before: mode 2.
  working.GetFrameSetting().m_autoCropMode = 1;
  Run([&](HWND window, CBatchDetailDlg& dialog) {
    ASSERT_TRUE(ClickTab(window, CBatchDetailDlg::kTabScanSettings));
    ui::Click(PageControl(dialog, CBatchDetailDlg::kTabScanSettings, IDC_AUTO_CROP));
    // The disabled button shows that the click on the check box has been handled, so that OK
    // stores the new state.
    ui::WaitFor([&] {
      return !Enabled(PageControl(dialog, CBatchDetailDlg::kTabScanSettings, IDC_AUTO_CROP_OUTSIDE));
    });
    ui::Click(::GetDlgItem(window, IDOK));
  });
  // Mode 2 has no room for the edge: the outside choice is lost, and by the third case above the
  // next opening marks the inside button.
  EXPECT_EQ(working.GetFrameSetting().m_autoCropMode, 2);
}

}  // namespace
}  // namespace batchtest
