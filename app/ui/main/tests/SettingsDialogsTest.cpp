// The Preferences dialog, the Master Setup dialogs and the point value
// dialog, each run modally on the test thread and worked by the driver as a
// user does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FilmCodes.h"
#include "FilmSelection.h"
#include "MainWindowTestSupport.h"
#include "MasterSetupDlgs.h"
#include "ModelCapabilities.h"
#include "PointValueDlg.h"
#include "Preferences.h"
#include "PreferencesDlg.h"
#include "ProfileFixture.h"
#include "TestHome.h"

// Named: the window tests compile in batches.
namespace settings_dialogs_test {

// Used where no further box is expected: a passing test waits this time out in full at each such
// place, so it is kept short.
constexpr DWORD kShortWaitMs = 700;

// A controlId of 0 leaves the search to the caption. The Master Setup dialogs share one caption,
// so their callers add the id of a control that tells them apart.
ui::WindowQuery Query(const char* caption, int controlId = 0) {
  ui::WindowQuery query;
  query.caption = caption;
  query.controlId = controlId;
  return query;
}

// Compares with BST_CHECKED, so a button in the third, indeterminate state does not count as
// checked.
bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
// An id the dialog does not have gives a null handle, for which IsWindowEnabled returns FALSE: a
// missing control reads as disabled, not as an error.
bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }
// IsWindowVisible also looks at the parents, so this is true only while the dialog itself is
// shown. Read it before the script closes the dialog.
bool Visible(HWND dialog, int id) { return IsWindowVisible(GetDlgItem(dialog, id)) != FALSE; }
std::string Text(HWND dialog, int id) { return ui::WindowText(GetDlgItem(dialog, id)); }

// Answers the next message box of this process with OK; its text ("" when
// none came).
std::string AnswerBox(DWORD timeoutMs = ui::kDefaultTimeoutMs) {
  HWND box = ui::WaitForMessageBox({}, timeoutMs);
  if (!box) return "";
  // The text must be read before the answer, because answering closes the box and takes its text
  // with it.
  const std::string text = ui::MessageBoxText(box);
  ui::AnswerMessageBox(box, IDOK);
  // Without this wait, a caller that asks for the next box at once could find the box just
  // answered and count it twice.
  ui::WaitForWindowGone(box);
  return text;
}

// Moves the keyboard focus to a control of the dialog, as a click or Tab
// does (through the dialog's own queue).
void FocusControl(HWND dialog, int id) {
  HWND control = GetDlgItem(dialog, id);
  // TRUE says that the first parameter is a window handle and not a direction. The dialog manager
  // then moves the focus and keeps the default button in step, which a bare SetFocus would not do.
  PostMessageA(dialog, WM_NEXTDLGCTL, WPARAM(control), TRUE);
  // The message is only posted, so the focus moves later. After three seconds the function returns
  // whether or not the control got it; callers see a failure in their own checks.
  ui::WaitFor([&] { return ui::FocusOf(dialog) == control; }, 3000);
}

// ---- Preferences ----------------------------------------------------------------------

class PreferencesDialog : public testing::Test {
protected:
  // The preferences are one global block shared by the tests. The defaults go in first because the
  // capabilities are set up from the same block, and 13 is the scanner type a test gets unless it
  // chooses another.
  void SetUp() override {
    GetPreferences().SetDefaults();
    SetUpModelCapabilities(13, GetPreferences());
  }
  // Puts back what a test changed, including the scanner type, so that tests run later in the same
  // process do not depend on this one.
  void TearDown() override {
    GetPreferences().SetDefaults();
    SetUpModelCapabilities(13, GetPreferences());
  }
  static HWND WaitForDialog() { return ui::WaitForTopWindow(Query("Preferences")); }

  // As a member it is made before SetUp and goes after TearDown, so the test's home is in place
  // for the whole of both.
  TestHome m_home;
};

// The word says "small": the large radio stores 0 and the small one 1. Each case is checked in
// both directions, first from click to word, then from word to the radio of a new dialog.
TEST_F(PreferencesDialog, PrescanSizeRadioStoresWord92InvertedAndReopensWithTheStoredChoice) {
  struct Case {
    int radio;
    int32_t stored;
  };
  for (const Case& c : {Case{CPreferencesDlg::kPrescanLarge, 0}, Case{CPreferencesDlg::kPrescanSmall, 1}}) {
    SCOPED_TRACE(c.radio);
    // Starts from the opposite choice, for example 1 when 0 is expected, so the final value can
    // only come from the click and the OK.
    GetPreferences().Word(kPrefSmallPrescan) = 1 - c.stored;
    {
      // The inner block ends the first dialog and its driver before the second pair is made. Both
      // dialogs have the same caption, so the scripts must not overlap.
      CPreferencesDlg dialog(nullptr);
      // The driver has to be given its script before DoModal, which does not return until the
      // dialog closes. The same order holds in every test here.
      Driver driver([&] {
        HWND window = WaitForDialog();
        // A failed ASSERT inside the script returns from the script alone; the test body goes on
        // after DoModal to its own expectations.
        ASSERT_NE(nullptr, window);
        ui::Click(GetDlgItem(window, c.radio));
        // Waits until the radio shows the choice, so that OK does not come before the click has
        // taken effect.
        ui::WaitFor([&] { return Checked(window, c.radio); }, 3000);
        ui::Click(GetDlgItem(window, CPreferencesDlg::kOk));
      });
      EXPECT_EQ(IDOK, dialog.DoModal());
    }
    EXPECT_EQ(c.stored, GetPreferences().Word(kPrefSmallPrescan));
    CPreferencesDlg again(nullptr);
    bool shown = false;
    Driver driver([&] {
      HWND window = WaitForDialog();
      ASSERT_NE(nullptr, window);
      // Looks at both radios of the pair: the stored one must be on and the other one off.
      shown = Checked(window, c.radio) && !Checked(window, c.radio == CPreferencesDlg::kPrescanSmall
                                                               ? CPreferencesDlg::kPrescanLarge
                                                               : CPreferencesDlg::kPrescanSmall);
      ui::Click(GetDlgItem(window, CPreferencesDlg::kCancel));
    });
    again.DoModal();
    EXPECT_TRUE(shown);
  }
}

// Which controls the scanner type allows; with the dial checked on types 11
// and 13 the autofocus at scan goes off and cannot be turned on.
TEST_F(PreferencesDialog, ScannerTypeDecidesTheDialSampleAveragingAndPrescanSizeLabel) {
  // The three flags are what must be enabled for the type: the manual focus dial, the sample count
  // with its label, and the label of the prescan size.
  struct Case {
    uint32_t type;
    bool dial, sampling, sizeLabel;
  };
  const Case cases[] = {
      {13, true, true, true}, {11, true, true, true}, {12, false, true, true},
      {8, false, true, true}, {7, false, false, false}, {9, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // The OK of the pass before has written the dialog's words back, so each type starts again
    // from the defaults.
    GetPreferences().SetDefaults();
    SetUpModelCapabilities(c.type, GetPreferences());
    // Both words are switched on to create the conflict. The dialog has to settle it on the types
    // with a dial and leave it alone on the others.
    GetPreferences().Word(kPrefManualFocusDial) = 1;
    GetPreferences().Word(kPrefAutofocusAtScan) = 1;
    CPreferencesDlg dialog(nullptr);
    bool dial = false, sampling = false, sizeLabel = false, autofocusChecked = false, autofocusEnabled = false;
    Driver driver([&] {
      HWND window = WaitForDialog();
      ASSERT_NE(nullptr, window);
      dial = Enabled(window, CPreferencesDlg::kManualFocusDial);
      // The count and its label must agree: if just one of them is enabled, this is false and the
      // case fails where true is expected.
      sampling = Enabled(window, CPreferencesDlg::kSampleCount) && Enabled(window, CPreferencesDlg::kSampleCountLabel);
      sizeLabel = Enabled(window, CPreferencesDlg::kPrescanSizeLabel);
      autofocusChecked = Checked(window, CPreferencesDlg::kAutofocusAtScan);
      autofocusEnabled = Enabled(window, CPreferencesDlg::kAutofocusAtScan);
      if (c.type == 13) ScreenshotWithLayoutCheck(window, "preferences_type13_dial");
      ui::Click(GetDlgItem(window, CPreferencesDlg::kOk));
    });
    EXPECT_EQ(IDOK, dialog.DoModal());
    EXPECT_EQ(c.dial, dial);
    EXPECT_EQ(c.sampling, sampling);
    EXPECT_EQ(c.sizeLabel, sizeLabel);
    // The radio buttons of the prescan size stay usable on every type.
    EXPECT_EQ(!c.dial, autofocusChecked);
    EXPECT_EQ(!c.dial, autofocusEnabled);
    // Type 13 has the dial, so OK stores 0 for the autofocus. Type 12 has none, so the autofocus
    // keeps its 1 although the dial's word is 1 as well.
    EXPECT_EQ(c.dial ? 0 : 1, GetPreferences().Word(kPrefAutofocusAtScan));
  }
}

TEST_F(PreferencesDialog, ProfileRequiredButMissingShows9119AndWritesNothing) {
  CPreferences& p = GetPreferences();
  // Three conditions together bring the message on OK: colour matching on, a profile file in use,
  // and no path stored for it.
  p.Word(kPrefColourMatching) = 1;
  p.Word(kPrefUseProfileFile) = 1;
  p.SetText(kPrefProfilePath, "");
  CPreferencesDlg dialog(nullptr);
  std::string box;
  bool stayed = false, loadEnabled = false;
  Driver driver([&] {
    HWND window = WaitForDialog();
    ASSERT_NE(nullptr, window);
    loadEnabled = Enabled(window, CPreferencesDlg::kLoadProfile);
    // This box is a marker. It is ticked in the dialog while its word is still 0, so a refused OK
    // that had written anything would show up as a 1 at the end.
    ui::Click(GetDlgItem(window, CPreferencesDlg::kCloseAfterScanning));
    ui::WaitFor([&] { return Checked(window, CPreferencesDlg::kCloseAfterScanning); }, 3000);
    ui::Click(GetDlgItem(window, CPreferencesDlg::kOk));
    box = AnswerBox();
    // That a window stays open cannot be polled for. The pause gives the dialog time to close, if
    // it were going to, before its visibility is read.
    Sleep(200);
    stayed = IsWindowVisible(window) != FALSE;
    ScreenshotWithLayoutCheck(window, "preferences_profile_missing");
    ui::Click(GetDlgItem(window, CPreferencesDlg::kCancel));
  });
  EXPECT_EQ(IDCANCEL, dialog.DoModal());
  EXPECT_TRUE(loadEnabled);
  EXPECT_EQ("ICC profile has not been loaded.", box);
  EXPECT_TRUE(stayed);
  EXPECT_EQ(0, p.Word(kPrefCloseAfterScanning));
}

TEST_F(PreferencesDialog, ColourMatchingOffDisablesTheColourSpaceAndProfileControls) {
  // Matching is on and no profile file is used, so the starting state is mixed: colour space and
  // monitor profile box enabled, the load button disabled.
  GetPreferences().Word(kPrefColourMatching) = 1;
  GetPreferences().Word(kPrefUseProfileFile) = 0;
  CPreferencesDlg dialog(nullptr);
  bool before[3] = {}, after[3] = {};
  Driver driver([&] {
    HWND window = WaitForDialog();
    ASSERT_NE(nullptr, window);
    const int ids[3] = {CPreferencesDlg::kColourSpace, CPreferencesDlg::kUseMonitorProfile,
                        CPreferencesDlg::kLoadProfile};
    for (int i = 0; i < 3; ++i) before[i] = Enabled(window, ids[i]);
    // The word was 1, so the box opens ticked and this click clears it.
    ui::Click(GetDlgItem(window, CPreferencesDlg::kColourMatching));
    // The controls are switched off by the dialog while it handles the click, so all three are
    // polled before the final state is recorded.
    ui::WaitFor([&] {
      return !Enabled(window, ids[0]) && !Enabled(window, ids[1]) && !Enabled(window, ids[2]);
    }, 3000);
    for (int i = 0; i < 3; ++i) after[i] = Enabled(window, ids[i]);
    ui::Click(GetDlgItem(window, CPreferencesDlg::kCancel));
  });
  dialog.DoModal();
  EXPECT_TRUE(before[0]);
  EXPECT_TRUE(before[1]);
  EXPECT_FALSE(before[2]) << "no monitor profile in use";
  for (bool enabled : after) EXPECT_FALSE(enabled);
}

// Reset writes the defaults into the global block at once: Cancel does not
// take them back. Words outside the dialog stay.
TEST_F(PreferencesDialog, ResetThenCancelKeepsTheDefaults) {
  // A reference to the global block, not a copy: the expectations after DoModal read what the
  // dialog itself has written.
  CPreferences& p = GetPreferences();
  const int changed[] = {kPrefAutoExposureSlides, kPrefNegativeExposureManual, kPrefCloseAfterScanning,
                         kPrefEjectAtExit,        kPrefColourDepth,            kPrefSampleCount,
                         kPrefUseProfileFile,     kPrefOutputColourSpace,      kPrefScanPriority,
                         kPrefRewindOnEject,      kPrefRotateApsFrames,        kPrefManualFocusDial,
                         kPrefPrescanAfterPointFocus, kPrefPrescanAfterManualFocus};
  // Each word is moved away from its default first: those that default to 0 are set to 1 here, and
  // those that default to 1 are set to 0 below. A word that Reset missed would keep the wrong
  // value and be named in the failure.
  for (int word : changed) p.Word(word) = 1;
  for (int word : {kPrefAutofocusAtScan, kPrefColourMatching, kPrefSmallPrescan, kPrefIndexScanAtLoad})
    p.Word(word) = 0;
  p.SetText(kPrefProfilePath, "C:\\Profiles\\Screen.icm");
  // Stands for the words the dialog has no business with; Reset must leave the 77.
  p.Word(kPrefJpegQuality) = 77;
  CPreferencesDlg dialog(nullptr);
  bool smallShown = false;
  Driver driver([&] {
    HWND window = WaitForDialog();
    ASSERT_NE(nullptr, window);
    ui::Click(GetDlgItem(window, CPreferencesDlg::kReset));
    // The small prescan word was set to 0, so the large radio was on at first. Seeing the small
    // one checked proves that Reset has been handled before Cancel is clicked.
    smallShown = ui::WaitFor([&] { return Checked(window, CPreferencesDlg::kPrescanSmall); }, 3000);
    ui::Click(GetDlgItem(window, CPreferencesDlg::kCancel));
  });
  EXPECT_EQ(IDCANCEL, dialog.DoModal());
  EXPECT_TRUE(smallShown) << "the dialog shows the defaults";
  for (int word : changed) EXPECT_EQ(0, p.Word(word)) << word;
  for (int word : {kPrefAutofocusAtScan, kPrefColourMatching, kPrefSmallPrescan, kPrefIndexScanAtLoad})
    EXPECT_EQ(1, p.Word(word)) << word;
  EXPECT_STREQ("", p.Text(kPrefProfilePath));
  EXPECT_EQ(77, p.Word(kPrefJpegQuality));
}

// The hidden controls' words go back as they came, also values no control
// can show (word 6 of 2, word 14 beyond the slider's range).
TEST_F(PreferencesDialog, HiddenWordsSurviveOk) {
  CPreferences& p = GetPreferences();
  struct Word {
    int word;
    int32_t value;
  };
  const Word hidden[] = {{kPrefDefectRemoval, 2}, {kPrefRetouchingLevel, 5}, {kPrefEjectAtExit, 1},
                         {kPrefScanPriority, 1},  {kPrefRewindOnEject, 1},   {kPrefRotateApsFrames, 1}};
  for (const Word& w : hidden) p.Word(w.word) = w.value;
  // No file is written at this path. The dialog is expected to show the name it takes from the
  // text alone, without folder and extension: "Screen".
  p.SetText(kPrefProfilePath, "C:\\Profiles\\Screen.icm");
  CPreferencesDlg dialog(nullptr);
  std::string profileName;
  bool hiddenShown = false;
  Driver driver([&] {
    HWND window = WaitForDialog();
    ASSERT_NE(nullptr, window);
    profileName = Text(window, CPreferencesDlg::kProfileName);
    // The results are joined with "or", so a single visible control of the list is enough to fail
    // the test.
    for (int id : {CPreferencesDlg::kScanPrioritySpeed, CPreferencesDlg::kDefectRemovalCombo,
                   CPreferencesDlg::kRotateAps, CPreferencesDlg::kRewindOnEject, CPreferencesDlg::kEjectAtExit,
                   CPreferencesDlg::kRetouchingSlider, CPreferencesDlg::kHiddenSizeCombo})
      hiddenShown = hiddenShown || Visible(window, id);
    ScreenshotWithLayoutCheck(window, "preferences");
    ui::Click(GetDlgItem(window, CPreferencesDlg::kOk));
  });
  EXPECT_EQ(IDOK, dialog.DoModal());
  EXPECT_FALSE(hiddenShown);
  EXPECT_EQ("Screen", profileName);
  for (const Word& w : hidden) EXPECT_EQ(w.value, p.Word(w.word)) << w.word;
  EXPECT_STREQ("C:\\Profiles\\Screen.icm", p.Text(kPrefProfilePath));
}

TEST_F(PreferencesDialog, ReopensWhereItWasClosed) {
  RECT moved = {};
  {
    CPreferencesDlg dialog(nullptr);
    Driver driver([&] {
      HWND window = WaitForDialog();
      ASSERT_NE(nullptr, window);
      // SWP_NOSIZE makes Windows ignore the two zeros for width and height; only the position
      // changes.
      SetWindowPos(window, nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      // Reads back where the window really is, so the comparison does not rely on Windows having
      // taken 40 and 30 exactly.
      GetWindowRect(window, &moved);
      ui::Click(GetDlgItem(window, CPreferencesDlg::kCancel));
    });
    dialog.DoModal();
  }
  // A new object after the first has been destroyed, so the position must have been kept outside
  // the dialog object. The first one was closed with Cancel, which must be enough to keep it.
  CPreferencesDlg dialog(nullptr);
  RECT again = {};
  Driver driver([&] {
    HWND window = WaitForDialog();
    ASSERT_NE(nullptr, window);
    GetWindowRect(window, &again);
    ui::Click(GetDlgItem(window, CPreferencesDlg::kCancel));
  });
  dialog.DoModal();
  EXPECT_EQ(moved.left, again.left);
  EXPECT_EQ(moved.top, again.top);
}

// "Load..." checks the chosen file: a profile of another device is refused
// with the check's message and the file dialog comes again; a monitor
// profile becomes the dialog's profile, written on OK.
TEST_F(PreferencesDialog, LoadAcceptsOnlyAMonitorProfile) {
  // Both words are needed for the load button to be enabled when the dialog opens.
  GetPreferences().Word(kPrefColourMatching) = 1;
  GetPreferences().Word(kPrefUseProfileFile) = 1;
  const std::string scanner = m_home.Path("Scanner.icm"), monitor = m_home.Path("Screen.icm");
  // The two files differ in the device class given to them, "scnr" for a scanner and "mntr" for a
  // monitor; the dialog must look at that and not at the file name.
  WriteProfile(scanner, "scnr");
  WriteProfile(monitor, "mntr");
  CPreferencesDlg dialog(nullptr);
  std::string refusal, shownName;
  bool askedAgain = false;
  Driver driver([&] {
    HWND window = WaitForDialog();
    ASSERT_NE(nullptr, window);
    ui::Click(GetDlgItem(window, CPreferencesDlg::kLoadProfile));
    HWND files = ui::WaitForFileDialog(0);
    ASSERT_NE(nullptr, files);
    ui::SetFileDialogName(files, scanner);
    ui::ConfirmFileDialog(files);
    refusal = AnswerBox();
    // The refused file dialog must be gone first, or the next wait could return the same window
    // and pass it off as the second one.
    ui::WaitForWindowGone(files, 3000);
    files = ui::WaitForFileDialog(0);
    askedAgain = files != nullptr;
    // If no second file dialog comes, the script still goes on to close the Preferences dialog,
    // and askedAgain reports the failure.
    if (files) {
      ui::SetFileDialogName(files, monitor);
      ui::ConfirmFileDialog(files);
      ui::WaitForWindowGone(files);
    }
    ui::WaitFor([&] { return !Text(window, CPreferencesDlg::kProfileName).empty(); }, 3000);
    shownName = Text(window, CPreferencesDlg::kProfileName);
    ui::Click(GetDlgItem(window, CPreferencesDlg::kOk));
    // A way out for the failing case: if OK left the dialog open, its message is answered and
    // Cancel is posted, so that DoModal returns and the expectations fail instead of the run
    // standing still.
    if (IsWindowVisible(window)) {
      AnswerBox(kShortWaitMs);
      PostMessageA(window, WM_COMMAND, CPreferencesDlg::kCancel, 0);
    }
  });
  EXPECT_EQ(IDOK, dialog.DoModal());
  EXPECT_NE(std::string::npos, refusal.find("This is not a monitor profile.")) << refusal;
  EXPECT_TRUE(askedAgain);
  EXPECT_EQ("Screen", shownName);
  // Compared without regard to case, since the path has been through the file dialog and Windows
  // file names do not differ by case.
  EXPECT_STRCASEEQ(monitor.c_str(), GetPreferences().Text(kPrefProfilePath));
}

// ---- Master Setup -----------------------------------------------------------------------

class MasterSetupDialogs : public testing::Test {
protected:
  // The film selection is global like the preferences. What "Delete" removes depends on its
  // format, so each test starts on 35 mm.
  void SetUp() override {
    GetPreferences().SetDefaults();
    SetUpModelCapabilities(13, GetPreferences());
    SetCurrentFilmSelection(kFormat35mm, 1, kFilmColourPositive);
  }
  std::string Users() { return m_home.Path("prefs\\standard\\users"); }
  // A saved setting: its folder with the files named.
  void MakeSetting(const std::string& name, const std::vector<std::string>& files) {
    CStringArray names;
    ListUserSettings(names);  // makes the users folder
    const std::string folder = Users() + "\\" + name;
    // CreateDirectoryA makes just the last folder of a path, so the users folder has to exist by
    // now. With an empty list of files the setting is an empty folder.
    CreateDirectoryA(folder.c_str(), nullptr);
    for (const std::string& file : files) WriteFileBytes(folder + "\\" + file, Bytes{1, 2, 3});
  }
  static std::vector<std::string> ListItems(HWND list) {
    std::vector<std::string> items;
    // On failure the list box returns LB_ERR, which is -1; the loop then does not run and the
    // result is empty.
    const int count = int(SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      char text[260] = {};
      SendMessageA(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
      items.push_back(text);
    }
    return items;
  }

  // Runs the save-as dialog while the script works its window; the
  // dialog's result.
  static INT_PTR RunSave(CMasterSetupSaveDlg& dialog, const std::function<void(HWND)>& script) {
    Driver driver([&] {
      HWND window = ui::WaitForTopWindow(Query("Master Setup", CMasterSetupSaveDlg::kNameEdit));
      ASSERT_NE(nullptr, window);
      script(window);
    });
    return dialog.DoModal();
  }
  // Types the name into the save-as dialog and clicks OK.
  static void Offer(HWND window, const char* name) {
    ui::SetText(GetDlgItem(window, CMasterSetupSaveDlg::kNameEdit), name);
    ui::Click(GetDlgItem(window, IDOK));
  }

  TestHome m_home;
};

// Names the file system would not keep as typed are refused like names
// with a forbidden character; the dialog stays for another try.
TEST_F(MasterSetupDialogs, SaveRefusesNamesThatCannotNameTheirOwnFolder) {
  // "." and ".." already name folders, Windows drops a dot or space at the end so that "a." would
  // become "a", and the last two contain forbidden characters.
  const char* refused[] = {"..", ".", "", "a.", "a ", "Studio;2", "x/y"};
  CMasterSetupSaveDlg dialog;
  std::vector<std::string> boxes;
  std::string initial;
  bool initialSelected = false;
  const INT_PTR result = RunSave(dialog, [&](HWND window) {
    HWND edit = GetDlgItem(window, CMasterSetupSaveDlg::kNameEdit);
    initial = ui::WindowText(edit);
    DWORD start = 0, end = 0;
    SendMessageA(edit, EM_GETSEL, WPARAM(&start), LPARAM(&end));
    // The proposed name must be ready to type over: focus in the edit and the selection from 0 to
    // its length, 3 for "New".
    initialSelected = ui::FocusOf(window) == edit && start == 0 && end == initial.size();
    ScreenshotWithLayoutCheck(window, "master_setup_save");
    for (const char* name : refused) {
      // One box is collected for each name, in the order of the list, so the texts can be matched
      // by index later.
      Offer(window, name);
      boxes.push_back(AnswerBox());
    }
    // A usable name after the seven refusals shows that the dialog still works; it is also what
    // ends the modal run.
    Offer(window, "Studio");
  });
  EXPECT_EQ(IDOK, result);
  EXPECT_EQ("New", initial);
  EXPECT_TRUE(initialSelected);
  // Must stop the test on a mismatch, because the loop below uses the same index for both lists.
  ASSERT_EQ(std::size(refused), boxes.size());
  for (size_t i = 0; i < boxes.size(); ++i)
    EXPECT_EQ("The following characters cannot be used for file name: \\ /  : , ; * ? \"\" < > |", boxes[i])
        << "'" << refused[i] << "'";
  EXPECT_EQ(Users() + "\\Studio", std::string(dialog.ChosenFolder()));
  CStringArray names;
  ListUserSettings(names);
  EXPECT_EQ(0, names.GetSize()) << "the dialog only chooses the folder";
}

TEST_F(MasterSetupDialogs, ExistingNameAsksOnceAndCancelReturnsToTheDialog) {
  MakeSetting("Studio", {"preference.dat"});
  CMasterSetupSaveDlg dialog;
  std::string question;
  bool stayed = false;
  const INT_PTR result = RunSave(dialog, [&](HWND window) {
    Offer(window, "Studio");
    // AnswerBox always presses OK, so the first question is handled by hand here to answer it with
    // Cancel.
    HWND box = ui::WaitForMessageBox({});
    ASSERT_NE(nullptr, box);
    question = ui::MessageBoxText(box);
    ui::AnswerMessageBox(box, IDCANCEL);
    ui::WaitForWindowGone(box);
    Sleep(200);
    stayed = IsWindowVisible(window) != FALSE;
    // The name is still in the edit, so clicking OK again brings the question a second time; this
    // time it is confirmed.
    ui::Click(GetDlgItem(window, IDOK));
    box = ui::WaitForMessageBox({});
    ASSERT_NE(nullptr, box);
    ui::AnswerMessageBox(box, IDOK);
  });
  EXPECT_EQ(IDOK, result);
  EXPECT_EQ("Exposure Control with the same name already exists. Replace?", question);
  EXPECT_TRUE(stayed);
  EXPECT_EQ(Users() + "\\Studio", std::string(dialog.ChosenFolder()));
}

// Only a folder is a setting: a file of the typed name is refused with a
// message of its own and left as it is, and the name is not chosen.
TEST_F(MasterSetupDialogs, AFileOfTheNameIsRefusedAndKeptAsItIs) {
  // Called for its side effect: it makes the users folder, in which the plain file is then
  // written.
  MakeSetting("Studio", {});
  const std::string file = Users() + "\\notes";
  WriteFileBytes(file, Bytes{'k', 'e', 'e', 'p'});
  CMasterSetupSaveDlg dialog;
  std::string refusal;
  bool stayed = false;
  const INT_PTR result = RunSave(dialog, [&](HWND window) {
    Offer(window, "notes");
    refusal = AnswerBox();
    Sleep(200);
    stayed = IsWindowVisible(window) != FALSE &&
             ui::FocusOf(window) == GetDlgItem(window, CMasterSetupSaveDlg::kNameEdit);
    ui::Click(GetDlgItem(window, IDCANCEL));
  });
  EXPECT_EQ(IDCANCEL, result);
  EXPECT_EQ("A file of this name is in the settings folder. Please choose another name.", refusal);
  EXPECT_TRUE(stayed);
  EXPECT_TRUE(dialog.ChosenFolder().IsEmpty());
  EXPECT_EQ((Bytes{'k', 'e', 'e', 'p'}), ReadFileBytes(file));
}

// "Delete" takes a setting's preference file and the current film format's
// cache. A setting saved while another format was current keeps that
// format's cache and its folder, and stays listed until it is deleted with
// its own format chosen; a folder with a file of the user's stays, without
// its preference file.
TEST_F(MasterSetupDialogs, DeleteTakesTheCurrentFormatsCacheAndKeepsWhatElseTheFolderHolds) {
  // One setting for each outcome: a cache of another format, nothing but what "Delete" takes, and
  // an extra file of the user's.
  MakeSetting("Aps", {"preference.dat", "ScanInfoAPS.cache"});
  MakeSetting("Both", {"preference.dat", "ScanInfo135.cache"});
  MakeSetting("Notes", {"preference.dat", "ScanInfo135.cache", "notes.txt"});
  CMasterSetupDeleteDlg dialog;
  std::vector<std::string> before, afterAps, afterKey, afterNotes, afterApsFormat;
  bool apsCacheKept = false;
  Driver driver([&] {
    HWND window = ui::WaitForTopWindow(Query("Master Setup", CMasterSetupDeleteDlg::kList));
    ASSERT_NE(nullptr, window);
    HWND list = GetDlgItem(window, CMasterSetupDeleteDlg::kList);
    before = ListItems(list);
    ScreenshotWithLayoutCheck(window, "master_setup_delete");
    // Waits up to three seconds for a file to disappear. The callers ignore the result; it only
    // keeps the script in step, and the expectations at the end check the files.
    auto gone = [&](const std::string& file) {
      return ui::WaitFor([&] { return GetFileAttributesA((Users() + "\\" + file).c_str()) ==
                                      INVALID_FILE_ATTRIBUTES; },
                         3000);
    };
    ui::ChooseListItem(list, 0);  // "Aps", the list is sorted; 35 mm is current
    ui::Click(GetDlgItem(window, CMasterSetupDeleteDlg::kDelete));
    gone("Aps\\preference.dat");
    // The list is expected to stay the same, so there is no change to wait for; the pause gives
    // the dialog time to refill it after the file has gone.
    Sleep(100);
    afterAps = ListItems(list);
    apsCacheKept = GetFileAttributesA((Users() + "\\Aps\\ScanInfoAPS.cache").c_str()) != INVALID_FILE_ATTRIBUTES;
    // The Delete key, on the list, removes the selection without a question.
    ui::ChooseListItem(list, 1);  // "Both"
    // Choosing an item does not have to move the focus, and the key is meant to reach the dialog
    // as if typed on the list.
    FocusControl(window, CMasterSetupDeleteDlg::kList);
    ui::PressKey(list, VK_DELETE);
    // Here the entry does go, so the shorter list, three down to two, can be polled for.
    ui::WaitFor([&] { return ListItems(list).size() == 2; }, 3000);
    Sleep(100);
    afterKey = ListItems(list);
    // Index 1 is now "Notes", because "Both" has left the list and "Aps" is still at 0.
    ui::ChooseListItem(list, 1);  // "Notes": a file of the user's keeps the folder
    ui::Click(GetDlgItem(window, CMasterSetupDeleteDlg::kDelete));
    gone("Notes\\preference.dat");
    Sleep(100);
    afterNotes = ListItems(list);
    // With its own format chosen, the APS setting goes.
    SetCurrentFilmSelection(kFormatAps, 1, kFilmColourPositive);
    // The format was changed while the dialog was open, so "Delete" must look it up at the click.
    // The preference file went the first time; with the cache gone too, the folder is empty and
    // can be removed.
    ui::ChooseListItem(list, 0);
    ui::Click(GetDlgItem(window, CMasterSetupDeleteDlg::kDelete));
    ui::WaitFor([&] { return ListItems(list).size() == 1; }, 3000);
    afterApsFormat = ListItems(list);
    ui::Click(GetDlgItem(window, IDCANCEL));
  });
  dialog.DoModal();
  EXPECT_EQ((std::vector<std::string>{"Aps", "Both", "Notes"}), before);
  // "Aps" is still listed although its preference file has been deleted: a setting is listed by
  // its folder.
  EXPECT_EQ((std::vector<std::string>{"Aps", "Both", "Notes"}), afterAps);
  EXPECT_TRUE(apsCacheKept);
  EXPECT_EQ((std::vector<std::string>{"Aps", "Notes"}), afterKey);
  EXPECT_EQ((std::vector<std::string>{"Aps", "Notes"}), afterNotes);
  EXPECT_EQ((std::vector<std::string>{"Notes"}), afterApsFormat);
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((Users() + "\\Aps").c_str()));
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((Users() + "\\Both").c_str()));
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((Users() + "\\Notes\\preference.dat").c_str()));
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((Users() + "\\Notes\\ScanInfo135.cache").c_str()));
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((Users() + "\\Notes\\notes.txt").c_str()));
}

TEST(SettingNames, UsableNames) {
  struct Case {
    const char* name;
    bool usable;
  };
  // A dot inside a name and a space in front are allowed; the same characters at the end are not,
  // and "..." fails by the same rule.
  const Case cases[] = {{"Studio", true}, {"a.b", true}, {" lead", true}, {"...", false}, {"x.", false},
                        {"x ", false},    {"", false},    {"a|b", false},  {"a:b", false}};
  for (const Case& c : cases) EXPECT_EQ(c.usable, IsUsableSettingName(c.name)) << "'" << c.name << "'";
}

// ---- Point values ------------------------------------------------------------------------

class PointValueDialog : public testing::Test {
protected:
  void SetUp() override {
    GetPreferences().SetDefaults();
    SetUpModelCapabilities(13, GetPreferences());
    // The film decides whether the dialog offers three channels or one grey level, so colour film
    // is set before each test.
    SetCurrentFilmSelection(kFormat35mm, 1, kFilmColourPositive);
  }
  // The monochrome test changes the global film selection; this puts colour film back for whatever
  // runs next.
  void TearDown() override { SetCurrentFilmSelection(kFormat35mm, 1, kFilmColourPositive); }
  static HWND WaitForDialog() { return ui::WaitForTopWindow(Query("Point value setting")); }

  TestHome m_home;
};

// Leaving a black edit raises white to two above it; leaving a white edit
// lowers black instead.
TEST_F(PointValueDialog, LeavingAnEditKeepsWhiteTwoAboveBlack) {
  struct Case {
    int left;
    int blackRed, whiteRed;
  };
  // Black 100 and white 101 are only one apart. Leaving white keeps it and lowers black to 101 - 2
  // = 99; leaving black keeps it and raises white to 100 + 2 = 102.
  const Case cases[] = {{CPointValueDlg::kWhiteRed, 99, 101}, {CPointValueDlg::kBlackRed, 100, 102}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.left);
    // Each word packs one level per byte with red lowest and blue highest: in 0xC8C865 red is
    // 0x65, which is 101, and green and blue are 0xC8, which is 200.
    uint32_t values[2] = {0x646464, 0xC8C865};  // black 100, 100, 100; white 101, 200, 200
    CPointValueDlg dialog(nullptr, values);
    std::string blackRed, whiteRed, blackGreen, whiteGreen;
    Driver driver([&] {
      HWND window = WaitForDialog();
      ASSERT_NE(nullptr, window);
      // From an edit of another channel, with the red levels as given.
      FocusControl(window, CPointValueDlg::kBlackGreen);
      // Moving to the green edit may have left a red one and adjusted the pair already, so both
      // red levels are typed in again while neither has the focus.
      ui::SetText(GetDlgItem(window, CPointValueDlg::kBlackRed), "100");
      ui::SetText(GetDlgItem(window, CPointValueDlg::kWhiteRed), "101");
      // The correction belongs to leaving an edit, so the focus first goes into the one under test
      // and then out to another channel.
      FocusControl(window, c.left);
      FocusControl(window, CPointValueDlg::kWhiteGreen);
      // Either red edit may be the one that changes, depending on the case, so the wait ends as
      // soon as one differs from its starting text.
      ui::WaitFor([&] { return Text(window, CPointValueDlg::kBlackRed) != "100" ||
                               Text(window, CPointValueDlg::kWhiteRed) != "101"; },
                  3000);
      blackRed = Text(window, CPointValueDlg::kBlackRed);
      whiteRed = Text(window, CPointValueDlg::kWhiteRed);
      blackGreen = Text(window, CPointValueDlg::kBlackGreen);
      whiteGreen = Text(window, CPointValueDlg::kWhiteGreen);
      ui::Click(GetDlgItem(window, IDOK));
    });
    EXPECT_EQ(IDOK, dialog.DoModal());
    EXPECT_EQ(std::to_string(c.blackRed), blackRed);
    EXPECT_EQ(std::to_string(c.whiteRed), whiteRed);
    EXPECT_EQ("100", blackGreen) << "other channels keep their values";
    EXPECT_EQ("200", whiteGreen);
    // Green and blue stay 0x64 and only the low byte changes: 99 is 0x63, giving 0x646463 in the
    // first case.
    EXPECT_EQ(uint32_t(0x646400 | c.blackRed), values[0]);
    EXPECT_EQ(uint32_t(0xC8C800 | c.whiteRed), values[1]);
  }
}

TEST_F(PointValueDialog, OutOfRangeLevelIsRefusedWithItsRangeAndTheWordsStay) {
  struct Case {
    int edit;
    const char* typed;
    const char* prompt;
  };
  // The limits leave room for the gap of two: black may reach 253 and white starts at 2. The typed
  // 254 and 1 are each one step outside, and an empty edit gets the prompt without a range.
  const Case cases[] = {
      {CPointValueDlg::kBlackBlue, "254", "Please enter an integer between 0 and 253."},
      {CPointValueDlg::kWhiteGreen, "1", "Please enter an integer between 2 and 255."},
      {CPointValueDlg::kBlackRed, "", "Please enter an integer."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edit);
    uint32_t values[2] = {0x000000, 0xFFFFFF};
    CPointValueDlg dialog(nullptr, values);
    std::vector<std::string> boxes;
    HWND focusAfter = nullptr, refusedEdit = nullptr;
    // Starts as "none" so that an empty string afterwards proves the wait was run and found no
    // box.
    std::string cancelBox = "none";
    int result = 0;
    {
      Driver driver([&] {
        HWND window = WaitForDialog();
        ASSERT_NE(nullptr, window);
        refusedEdit = GetDlgItem(window, c.edit);
        FocusControl(window, c.edit);
        ui::SetText(refusedEdit, c.typed);
        ui::Click(GetDlgItem(window, IDOK));
        // Keeps answering until a short wait brings nothing. A second prompt for the same refusal
        // would therefore be counted, not left on the screen.
        for (std::string box = AnswerBox(); !box.empty(); box = AnswerBox(kShortWaitMs)) boxes.push_back(box);
        // The refused edit must get the focus back, so that the user can correct the value at
        // once.
        ui::WaitFor([&] { return ui::FocusOf(window) == refusedEdit; }, 3000);
        focusAfter = ui::FocusOf(window);
        if (c.edit == CPointValueDlg::kBlackBlue) ScreenshotWithLayoutCheck(window, "point_value_refused");
        ui::Click(GetDlgItem(window, IDCANCEL));
        cancelBox = AnswerBox(kShortWaitMs);
      });
      result = dialog.DoModal();
    }  // the driver has ended
    EXPECT_EQ(IDCANCEL, result);
    ASSERT_EQ(1u, boxes.size()) << "one prompt per refusal";
    EXPECT_EQ(c.prompt, boxes[0]);
    EXPECT_EQ(refusedEdit, focusAfter);
    EXPECT_EQ("", cancelBox) << "Cancel closes without a check";
    EXPECT_EQ(0x000000u, values[0]);
    EXPECT_EQ(0xFFFFFFu, values[1]);
  }
}

TEST_F(PointValueDialog, CancelWithAnInvalidValueTypedClosesSilently) {
  // The bytes all differ, so a mix-up of channels would show: 0x030201 has to appear as red 1,
  // green 2 and blue 3.
  uint32_t values[2] = {0x030201, 0xF0E0D0};
  CPointValueDlg dialog(nullptr, values);
  std::string box = "none";
  std::string shown[3];
  int result = 0;
  {
    Driver driver([&] {
      HWND window = WaitForDialog();
      ASSERT_NE(nullptr, window);
      // The stored levels come back in the edits.
      shown[0] = Text(window, CPointValueDlg::kBlackRed);
      shown[1] = Text(window, CPointValueDlg::kBlackGreen);
      shown[2] = Text(window, CPointValueDlg::kBlackBlue);
      ScreenshotWithLayoutCheck(window, "point_value");
      FocusControl(window, CPointValueDlg::kBlackRed);
      // 999 is beyond the range of any level, so OK would refuse it; Cancel has to close without
      // looking at it.
      ui::SetText(GetDlgItem(window, CPointValueDlg::kBlackRed), "999");
      ui::Click(GetDlgItem(window, IDCANCEL));
      box = AnswerBox(kShortWaitMs);
      // If the dialog is still open, Cancel is posted again so that DoModal can return and the
      // test can report its result.
      if (IsWindowVisible(window)) PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
    });
    result = dialog.DoModal();
  }  // the driver has ended
  EXPECT_EQ(IDCANCEL, result);
  EXPECT_EQ("", box);
  EXPECT_EQ("1", shown[0]);
  EXPECT_EQ("2", shown[1]);
  EXPECT_EQ("3", shown[2]);
  EXPECT_EQ(0x030201u, values[0]);
  EXPECT_EQ(0xF0E0D0u, values[1]);
}

// Film that is not colour film: one grey level per point, written into all
// three bytes.
TEST_F(PointValueDialog, MonochromeFilmOffersOneGreyLevelPerPoint) {
  SetCurrentFilmSelection(kFormat35mm, 1, kFilmMonoNegative);
  // The three bytes of each word differ on purpose: equal bytes afterwards can only come from the
  // single level being written to all three.
  uint32_t values[2] = {0x0A0B0C, 0xFAFBFC};
  CPointValueDlg dialog(nullptr, values);
  std::vector<int> visible;
  Driver driver([&] {
    HWND window = WaitForDialog();
    ASSERT_NE(nullptr, window);
    // The ids are collected in rising order, edits before labels, so the expected list is
    // complete: the two green edits and no label.
    for (int id = 2104; id <= 2109; ++id)
      if (Visible(window, id)) visible.push_back(id);
    for (int id = CPointValueDlg::kFirstLabel; id <= CPointValueDlg::kLastLabel; ++id)
      if (Visible(window, id)) visible.push_back(id);
    ScreenshotWithLayoutCheck(window, "point_value_monochrome");
    ui::SetText(GetDlgItem(window, CPointValueDlg::kBlackGreen), "20");
    ui::SetText(GetDlgItem(window, CPointValueDlg::kWhiteGreen), "240");
    ui::Click(GetDlgItem(window, IDOK));
  });
  EXPECT_EQ(IDOK, dialog.DoModal());
  EXPECT_EQ((std::vector<int>{CPointValueDlg::kBlackGreen, CPointValueDlg::kWhiteGreen}), visible);
  // 20 is 0x14 and 240 is 0xF0, each repeated in all three bytes.
  EXPECT_EQ(0x141414u, values[0]);
  EXPECT_EQ(0xF0F0F0u, values[1]);
}

// The correction page's way to the dialog: OK rewrites both words, Cancel
// leaves them.
TEST_F(PointValueDialog, RunnerChangesTheCallersWordsOnlyOnOk) {
  // The same typing is done in both passes, so the button alone accounts for the difference in the
  // words.
  for (bool ok : {false, true}) {
    SCOPED_TRACE(ok);
    uint32_t black = 0x000000, white = 0xFFFFFF;
    CPointValueDialogRunner runner;
    // -1 is neither TRUE nor FALSE, so the comparison cannot pass unless the runner returned a
    // proper answer.
    BOOL result = -1;
    Driver driver([&] {
      HWND window = WaitForDialog();
      ASSERT_NE(nullptr, window);
      ui::SetText(GetDlgItem(window, CPointValueDlg::kBlackRed), "10");
      ui::SetText(GetDlgItem(window, CPointValueDlg::kWhiteBlue), "250");
      ui::Click(GetDlgItem(window, ok ? IDOK : IDCANCEL));
    });
    result = runner.Run(black, white);
    EXPECT_EQ(ok ? TRUE : FALSE, result);
    // Red is the low byte and blue the high one: black red 10 gives 0x00000A, and white blue 250
    // gives 0xFAFFFF. The channels not typed in keep their levels.
    EXPECT_EQ(ok ? 0x00000Au : 0u, black);
    EXPECT_EQ(ok ? 0xFAFFFFu : 0xFFFFFFu, white);
  }
}

}  // namespace settings_dialogs_test
