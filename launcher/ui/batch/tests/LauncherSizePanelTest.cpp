// The launcher's size panel on the detail page "Scan settings": its
// template and lists, the label from the frame's second name text, the
// "------" mark of a changed value, Job registration proposing "New", and
// the buttons without a frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BatchDetailTestSupport.h"
#include "LauncherScanner.h"
#include "ScanJobStore.h"

namespace batchtest {
namespace {

using launcher::CBatchDetailDlg;

// Control identifiers in the panel's template, looked up on the panel window and not on the
// dialog. kSummary is here so that the first test can check that the launcher's panel has no such
// control.
enum : int {
  kInputResolution = 2096,
  kOutputResolution = 2098,
  kInputWidth = 2157,
  kInputHeight = 2159,
  kOutputWidth = 2224,
  kOutputHeight = 2226,
  kUnit = 2281,
  kRegister = 2277,
  kChoose = 2298,
  kReset = 2261,
  kJobLabel = 2169,
  kSummary = 2657,
};

// Null while the panel has no window, so the first test asserts the handle before it looks at the
// panel's controls.
HWND PanelOf(CBatchDetailDlg& dialog) { return dialog.AutoCropPage().SizePanel().m_hWnd; }
HWND PanelControl(CBatchDetailDlg& dialog, int id) { return ::GetDlgItem(PanelOf(dialog), id); }

// The Job folders are made in the constructor, which GoogleTest runs before SetUp and the test
// body, so they exist before a test saves a Job or opens the registry.
class LauncherSizePanel : public DetailDialogTest {
protected:
  LauncherSizePanel() { launcher::CreateJobFolders(); }
};

TEST_F(LauncherSizePanel, HasTheLaunchersListsNoSummaryAndNoLengthLimit) {
  // The lambda drives the open dialog, and Run returns the command that closed it. An ASSERT that
  // fails in here leaves only the lambda, not the test.
  const int result = Run([&](HWND window, CBatchDetailDlg& dialog) {
    ASSERT_TRUE(ClickTab(window, CBatchDetailDlg::kTabScanSettings));
    ASSERT_NE(PanelOf(dialog), nullptr);
    EXPECT_EQ(PanelControl(dialog, kSummary), nullptr);
    // The model's input resolutions, refilled when the panel starts.
    EXPECT_EQ(ComboItems(PanelControl(dialog, kInputResolution)),
              (std::vector<std::string>{"5400", "2700", "1800", "1350", "900", "675", "540"}));
    EXPECT_EQ(ComboItems(PanelControl(dialog, kOutputResolution)),
              (std::vector<std::string>{"4000", "2400", "1440", "1200", "800", "720", "600", "400", "360", "350",
                                        "300", "240", "200", "180", "150", "96", "72", "36"}));
    // Windows lets an edit control hold tens of thousands of characters unless told otherwise, so
    // a limit above 1000 shows that none of the four fields was given a short one.
    for (int id : {kInputWidth, kInputHeight, kOutputWidth, kOutputHeight})
      EXPECT_GT(::SendMessageA(PanelControl(dialog, id), EM_GETLIMITTEXT, 0, 0), 1000) << id;
    EXPECT_TRUE(ui::SaveWindowBitmap(window, Screenshot("size_panel")));
    ui::Click(::GetDlgItem(window, IDCANCEL));
  });
  EXPECT_EQ(result, IDCANCEL);
}

TEST_F(LauncherSizePanel, TheLabelShowsTheSecondNameTextElseTheJobsName) {
  struct Case {
    const char* second;
    const char* label;
  } const cases[] = {{"", "MaxSize"}, {"Roll", "Roll"}, {"------", "------"}};
  // An empty text falls back to the frame's name "MaxSize", "Roll" is shown instead of the name,
  // and the mark "------" is shown as it stands, like any other text.
  for (const Case& c : cases) {
    // Set before Run, because the dialog takes its frame from the working setting when it opens.
    working.SetSecondName(c.second);
    Run([&](HWND window, CBatchDetailDlg& dialog) {
      // Read without choosing the "Scan settings" tab first: the label must be filled as soon as
      // the dialog is up.
      EXPECT_EQ(ui::WindowText(PanelControl(dialog, kJobLabel)), c.label) << c.second;
      ui::Click(::GetDlgItem(window, IDCANCEL));
    });
  }
}

TEST_F(LauncherSizePanel, ChangingTheOutputWidthMarksTheSecondNameTextAndKeepingAUnitDoesNot) {
  working.SetSecondName("");
  const int result = Run([&](HWND window, CBatchDetailDlg& dialog) {
    ASSERT_TRUE(ClickTab(window, CBatchDetailDlg::kTabScanSettings));
    HWND label = PanelControl(dialog, kJobLabel);
    HWND unit = PanelControl(dialog, kUnit);
    EXPECT_EQ(ui::WindowText(label), "MaxSize");
    // The unit chosen again: the seven texts stay, and so does the label.
    const int current = ComboSelection(unit);
    // CB_ERR is -1, so this also catches a unit list with nothing chosen, where choosing the same
    // entry again would prove nothing.
    ASSERT_GE(current, 0);
    // Chosen again, and the choice's notification handled before going on.
    ::SendMessageA(unit, CB_SETCURSEL, WPARAM(current), 0);
    // Windows sends no CBN_SELCHANGE for a CB_SETCURSEL made by the program, so without this call
    // the panel would not hear of the choice.
    Notify(unit, CBN_SELCHANGE);
    EXPECT_EQ(ui::WindowText(label), "MaxSize");
    // The dialog's own edited frame is read here, since the dialog is still open; the working
    // setting is checked after OK.
    EXPECT_EQ(dialog.EditedFrame()->GetSecondName(), "");

    HWND width = PanelControl(dialog, kOutputWidth);
    const std::string before = ui::WindowText(width);
    // The new text must differ from the old one, or there would be no change to mark: a width of
    // "500" becomes "400", and any other width becomes "500".
    ASSERT_TRUE(ui::SetText(width, before == "500" ? "400" : "500"));
    Notify(width, EN_KILLFOCUS);
    EXPECT_TRUE(ui::WaitFor([&] { return ui::WindowText(label) == "------"; }));
    ui::Click(::GetDlgItem(window, IDOK));
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(working.GetSecondName(), "------");
  // The mark goes into the second name text alone; the frame keeps the name of the Job it started
  // from.
  EXPECT_EQ(working.GetName(), "MaxSize");
}

TEST_F(LauncherSizePanel, RegisteringAJobProposesNewAndThenShowsItsName) {
  // Declared outside the lambda so that the proposed name can be compared after the dialogs have
  // closed.
  std::string proposed;
  const int result = Run([&](HWND window, CBatchDetailDlg& dialog) {
    ASSERT_TRUE(ClickTab(window, CBatchDetailDlg::kTabScanSettings));
    ASSERT_TRUE(ui::Click(PanelControl(dialog, kRegister)));
    ui::WindowQuery query;
    query.caption = "Job registry";
    // The registry is a top-level window of its own, so it is waited for by its caption and not
    // looked up inside the dialog.
    HWND registry = ui::WaitForTopWindow(query, 20000);
    ASSERT_NE(registry, nullptr);
    HWND name = ui::FindControl(registry, 2285);
    // The proposal has to be read before SetText replaces it.
    proposed = ui::WindowText(name);
    EXPECT_TRUE(ui::SaveWindowBitmap(registry, Screenshot("size_panel_job_registry")));
    ASSERT_TRUE(ui::SetText(name, "Roll35"));
    ASSERT_TRUE(ui::Click(ui::FindControl(registry, IDOK)));
    EXPECT_TRUE(ui::WaitForWindowGone(registry, 20000));
    EXPECT_TRUE(ui::WaitFor([&] { return ui::WindowText(PanelControl(dialog, kJobLabel)) == "Roll35"; }));
    ui::Click(::GetDlgItem(window, IDOK));
  });
  EXPECT_EQ(proposed, "New");
  EXPECT_EQ(result, IDOK);
  // The registered name goes into both name texts, so the label shows "Roll35" whichever of the
  // two it takes.
  EXPECT_EQ(working.GetName(), "Roll35");
  EXPECT_EQ(working.GetSecondName(), "Roll35");
}

TEST_F(LauncherSizePanel, ResetGoesBackToTheJobUnturnedAndClearsTheSecondNameText) {
  working.SetSecondName("------");
  working.SetOrientation(90, 1, 0);
  const int result = Run([&](HWND window, CBatchDetailDlg& dialog) {
    ASSERT_TRUE(ClickTab(window, CBatchDetailDlg::kTabScanSettings));
    HWND label = PanelControl(dialog, kJobLabel);
    EXPECT_EQ(ui::WindowText(label), "------");
    ASSERT_TRUE(ui::Click(PanelControl(dialog, kReset)));
    // With the second name text cleared, the label falls back to the Job's name, which the reset
    // leaves alone.
    EXPECT_TRUE(ui::WaitFor([&] { return ui::WindowText(label) == "MaxSize"; }));
    ui::Click(::GetDlgItem(window, IDOK));
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(working.GetSecondName(), "");
  EXPECT_EQ(working.GetName(), "MaxSize");
}

TEST_F(LauncherSizePanel, AChosenJobBecomesBothNamesOfTheFrame) {
  // A Job of the "Custom" category for the film, with its own output size.
  CFrameSetting setting(kFormat35mm, 1, kFilmColourNegative, 1);
  // SaveScanJob returns non-zero on success; without the stored Job the selection dialog would
  // have nothing to offer below.
  ASSERT_NE(SaveScanJob(kFormat35mm, "Custom", "Album", setting.m_area, 0), 0);
  working.SetSecondName("------");
  const int result = Run([&](HWND window, CBatchDetailDlg& dialog) {
    ASSERT_TRUE(ClickTab(window, CBatchDetailDlg::kTabScanSettings));
    ASSERT_TRUE(ui::Click(PanelControl(dialog, kChoose)));
    ui::WindowQuery query;
    query.caption = "Job selection";
    HWND selection = ui::WaitForTopWindow(query, 20000);
    ASSERT_NE(selection, nullptr);
    ASSERT_TRUE(ui::ChooseComboItem(ui::FindControl(selection, 2178), 0));
    HWND list = ui::FindControl(selection, 2284);
    // The list is filled for the chosen category. Waiting for exactly one entry makes sure that
    // entry 0 is the Job saved above.
    ASSERT_TRUE(ui::WaitFor([&] { return ::SendMessageA(list, LB_GETCOUNT, 0, 0) == 1; }));
    ASSERT_TRUE(ui::ChooseListItem(list, 0));
    HWND ok = ui::FindControl(selection, IDOK);
    // OK is clicked only once it is enabled, because a disabled button would ignore the click and
    // the dialog would stay open.
    ASSERT_TRUE(ui::WaitFor([&] { return Enabled(ok); }));
    ui::Click(ok);
    EXPECT_TRUE(ui::WaitForWindowGone(selection, 20000));
    EXPECT_TRUE(ui::WaitFor([&] { return ui::WindowText(PanelControl(dialog, kJobLabel)) == "Album"; }));
    ui::Click(::GetDlgItem(window, IDOK));
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(working.GetName(), "Album");
  EXPECT_EQ(working.GetSecondName(), "Album");
  EXPECT_EQ(working.GetNameFlag(), 0);
}

// Round 0 moves the registry and closes it; round 1 opens it again from a new detail dialog and
// only reads where it appears.
TEST_F(LauncherSizePanel, TheJobRegistryDialogKeepsItsPlaceInTheLaunchersPreferences) {
  // Only left and top are used: SWP_NOSIZE below makes SetWindowPos ignore the size. The later
  // checks compare with the position read back from the window, not with these numbers.
  const RECT place{60, 70, 0, 0};
  RECT first{}, second{};
  for (int round = 0; round < 2; ++round) {
    Run([&](HWND window, CBatchDetailDlg& dialog) {
      ASSERT_TRUE(ClickTab(window, CBatchDetailDlg::kTabScanSettings));
      ASSERT_TRUE(ui::Click(PanelControl(dialog, kRegister)));
      ui::WindowQuery query;
      query.caption = "Job registry";
      HWND registry = ui::WaitForTopWindow(query, 20000);
      ASSERT_NE(registry, nullptr);
      if (round == 0) {
        ::SetWindowPos(registry, nullptr, place.left, place.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        ::GetWindowRect(registry, &first);
      } else {
        ::GetWindowRect(registry, &second);
      }
      // Closed with Cancel, so the place must be stored even when no Job is registered.
      ui::Click(ui::FindControl(registry, IDCANCEL));
      EXPECT_TRUE(ui::WaitForWindowGone(registry, 20000));
      ui::Click(::GetDlgItem(window, IDCANCEL));
    });
    if (round == 0) {
      // Checked between the rounds, when both dialogs of round 0 have closed and the place must
      // already be in the preferences.
      EXPECT_EQ(Prefs().Word(launcher::WindowPlacementValidWord(launcher::kSlotJobRegistryDialog)), 1);
      const RECT stored = launcher::GetWindowPlacement(Prefs(), launcher::kSlotJobRegistryDialog);
      EXPECT_EQ(stored.left, first.left);
      EXPECT_EQ(stored.top, first.top);
    }
  }
  EXPECT_EQ(second.left, first.left);
  EXPECT_EQ(second.top, first.top);
}

// The null pointer handed to Run as its last argument is the missing frame. The label then shows
// "Untitled", and the dialog can still be closed with OK.
TEST_F(LauncherSizePanel, TheButtonsDoNothingWithoutAFrame) {
  const int result = Run(
      [&](HWND window, CBatchDetailDlg& dialog) {
        ASSERT_TRUE(ClickTab(window, CBatchDetailDlg::kTabScanSettings));
        for (int id : {kRegister, kChoose, kReset}) {
          HWND button = PanelControl(dialog, id);
          // A disabled button takes no mouse clicks, so the command is also sent directly to reach
          // the panel's handler.
          EXPECT_FALSE(Enabled(button)) << id;
          // The command itself, as if the button had been pressed.
          Notify(button, BN_CLICKED);
        }
        // No Job dialog opened: the dialog is the thread's only window.
        ui::WindowQuery registry;
        registry.caption = "Job registry";
        ui::WindowQuery selection;
        selection.caption = "Job selection";
        EXPECT_EQ(ui::FindTopWindow(registry), nullptr);
        EXPECT_EQ(ui::FindTopWindow(selection), nullptr);
        EXPECT_EQ(ui::WindowText(PanelControl(dialog, kJobLabel)), "Untitled");
        ui::Click(::GetDlgItem(window, IDOK));
      },
      nullptr);
  EXPECT_EQ(result, IDOK);
}

}  // namespace
}  // namespace batchtest
