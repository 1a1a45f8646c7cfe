// The scan-Job dialogs on the program's templates, run modally on the test
// thread while a driver thread works them, against Job files in a data
// folder of the test's.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "FilmHolderTable.h"
#include "IndexTestWorld.h"
#include "JobDialogs.h"
#include "MainWindowTestSupport.h"
#include "ScanArea.h"
#include "ScanJobStore.h"

namespace job_dialogs_test {

// Control ids in two dialogs: kCategory and kName are looked up in the registry dialog, kList and
// kByDate in the selection dialog.
enum : int { kCategory = 2278, kName = 2285, kSelCategory = 2178, kList = 2284, kByName = 2323, kByDate = 2322 };

// Finds a top-level window by its caption. The scripts check the result against null before they
// use it.
HWND WaitForDialog(const char* caption) {
  ui::WindowQuery query;
  query.caption = caption;
  return ui::WaitForTopWindow(query);
}

bool Checked(HWND button) { return SendMessageA(button, BM_GETCHECK, 0, 0) == BST_CHECKED; }

// LB_GETTEXT is given no buffer length, so an item must stay shorter than 256 characters. For an
// index outside the list nothing is copied, and the empty start value comes back.
std::string ListText(HWND list, int index) {
  char text[256] = "";
  SendMessageA(list, LB_GETTEXT, WPARAM(index), reinterpret_cast<LPARAM>(text));
  return text;
}

// RunRegistry and RunSelection share one pattern: the dialog blocks the test thread in DoModal,
// while the script works its controls from the driver's thread. The scripts therefore store what
// they see in variables of the test, which checks them after the dialog has ended.
class JobDialogs : public testing::Test {
protected:
  void SetUp() override {
    // The category lists outlive a single test. Display names and folder names are emptied
    // together, before the folders are made in this test's own data folder.
    GetJobCategoryLists().displayNames.RemoveAll();
    GetJobCategoryLists().folderNames.RemoveAll();
    CreateJobFolders();
    // The order is remembered outside the dialog object, so a test that switched to date order
    // would otherwise pass it on. 0 is the order by name.
    CJobSelectionDlg::SetRememberedOrder(0);
  }
  void TearDown() override {
    GetJobCategoryLists().displayNames.RemoveAll();
    GetJobCategoryLists().folderNames.RemoveAll();
  }

  // A Job of the 35 mm format in the first category ("Custom"), its area
  // with this output resolution; written a second apart so that the date
  // order differs from the name order.
  void SaveJob(const char* name, uint16_t outputResolution) {
    CScanArea area(kFormat35mm, 1, kFilmColourNegative);
    // The resolution is what tells two Jobs apart in the selection dialog's details, such as 300
    // from 600.
    area.Geometry().outputResolution = outputResolution;
    ASSERT_EQ(1, SaveScanJob(kFormat35mm, "Custom", name, area, 0));
  }

  int RunRegistry(CString& category, CString& name, std::function<void(HWND)> script) {
    Driver driver([script] {
      HWND dialog = WaitForDialog("Job registry");
      ASSERT_NE(nullptr, dialog);
      script(dialog);
      // A script may leave the dialog open. It is then cancelled here so that DoModal returns, and
      // the result is IDCANCEL; a dialog that has already gone gets nothing.
      if (IsWindow(dialog)) PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    CJobRegistryDlg dialog(nullptr, category, kFormat35mm, name);
    return dialog.DoModal();
  }

  int RunSelection(CString& chosen, std::function<void(HWND)> script) {
    Driver driver([script] {
      HWND dialog = WaitForDialog("Job selection");
      ASSERT_NE(nullptr, dialog);
      script(dialog);
      if (IsWindow(dialog)) PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    CJobSelectionDlg dialog(nullptr, kFormat35mm, 1, kFilmColourNegative, 0, chosen, 0);
    const int result = dialog.DoModal();
    // The caller's string changes only on OK, so after a cancelled run it still names the Job that
    // was asked for.
    if (result == IDOK) chosen = dialog.JobName();
    return result;
  }

  TestHome home;
};

TEST_F(JobDialogs, TheNameMustBeUsableAsAFileName) {
  CString category = "Custom", name = "Default";
  std::string refusal;
  bool stillOpen = false, emptyDisablesOk = false;
  size_t longest = 0;
  const int result = RunRegistry(category, name, [&](HWND dialog) {
    HWND edit = GetDlgItem(dialog, kName), ok = GetDlgItem(dialog, IDOK);
    bool saved = false;
    for (const std::string& problem : ui::SaveWindowBitmapAndCheckLayout(dialog, ScreenshotPath("job_registry"), &saved))
      ADD_FAILURE() << problem;
    EXPECT_TRUE(saved);
    ui::TypeText(edit, "");
    emptyDisablesOk = !IsWindowEnabled(ok);
    // One character more than the field takes, so 27 of the 28 are expected to remain.
    ui::TypeText(edit, std::string(28, 'n'));
    longest = ui::WindowText(edit).size();
    // Windows allows no colon in a file name, so OK must bring up the refusal and not end the
    // dialog.
    ui::TypeText(edit, "a:b");
    ui::Click(ok);
    HWND box = ui::WaitForMessageBox({});
    ASSERT_NE(nullptr, box);
    refusal = ui::MessageBoxText(box);
    ui::AnswerMessageBox(box, IDOK);
    // The dialog is looked at once the box has gone, so that it is the state after the refusal
    // that is noted.
    ui::WaitForWindowGone(box);
    stillOpen = IsWindowVisible(dialog) != FALSE;
  });
  // This comes from the cancel in RunRegistry, as the script leaves the dialog open.
  EXPECT_EQ(IDCANCEL, result);
  EXPECT_TRUE(emptyDisablesOk);
  EXPECT_EQ(27u, longest);
  EXPECT_EQ(LoadedText(9003), refusal);
  EXPECT_TRUE(stillOpen);
  EXPECT_STREQ("Default", name.c_str()) << "a cancelled dialog leaves the caller's name";
}

TEST_F(JobDialogs, AnExistingNameAsksBeforeItIsReplaced) {
  SaveJob("Portrait", 300);
  // The name offered is already taken by the saved Job, so pressing OK at once raises the
  // question.
  CString category = "Custom", name = "Portrait";
  std::string question;
  bool stillOpen = false;
  std::string kept;
  RunRegistry(category, name, [&](HWND dialog) {
    ui::Click(GetDlgItem(dialog, IDOK));
    HWND box = ui::WaitForMessageBox({});
    ASSERT_NE(nullptr, box);
    question = ui::MessageBoxText(box);
    ui::AnswerMessageBox(box, IDCANCEL);
    ui::WaitForWindowGone(box);
    stillOpen = IsWindowVisible(dialog) != FALSE;
    kept = ui::WindowText(GetDlgItem(dialog, kName));
  });
  EXPECT_EQ(LoadedText(9111), question);
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ("Portrait", kept);
  // Answered with OK the dialog ends and hands the name back.
  const int result = RunRegistry(category, name, [&](HWND dialog) {
    ui::Click(GetDlgItem(dialog, IDOK));
    HWND box = ui::WaitForMessageBox({});
    ASSERT_NE(nullptr, box);
    ui::AnswerMessageBox(box, IDOK);
    // Waits for the dialog to end by itself. Returning earlier could let RunRegistry post its
    // cancel to a dialog that is still closing.
    ui::WaitForWindowGone(dialog);
  });
  EXPECT_EQ(IDOK, result);
  EXPECT_STREQ("Portrait", name.c_str());
}

TEST_F(JobDialogs, TheCategoryComesBackAsItsFolderName) {
  CString category = "Custom", name = "Default";
  const int result = RunRegistry(category, name, [&](HWND dialog) {
    // Item 9 is the tenth entry of the list. The user picks a display name, but the caller gets
    // the matching folder name, here "DigitalCamera".
    ui::ChooseComboItem(GetDlgItem(dialog, kCategory), 9);
    ui::TypeText(GetDlgItem(dialog, kName), "Scan for camera");
    ui::Click(GetDlgItem(dialog, IDOK));
    ui::WaitForWindowGone(dialog);
  });
  EXPECT_EQ(IDOK, result);
  EXPECT_STREQ("DigitalCamera", category.c_str());
  EXPECT_STREQ("Scan for camera", name.c_str());
}

TEST_F(JobDialogs, TheOrderIsKeptAndTheSelectionFollowsIt) {
  SaveJob("Alpha", 300);
  // A little over a second, so that the two files' times differ even when they are compared in
  // whole seconds.
  Sleep(1100);
  SaveJob("Beta", 600);
  CString chosen = "Alpha";
  std::string firstByName, firstByDate, selectedAfter;
  RunSelection(chosen, [&](HWND dialog) {
    HWND list = GetDlgItem(dialog, kList);
    ui::WaitFor([&] { return SendMessageA(list, LB_GETCOUNT, 0, 0) == 2; });
    firstByName = ListText(list, 0);
    ui::Click(GetDlgItem(dialog, kByDate));
    // The first entry changing from "Alpha" is the sign that the list has been sorted again;
    // reading it right after the click could still give the old order.
    ui::WaitFor([&] { return ListText(list, 0) != firstByName; });
    firstByDate = ListText(list, 0);
    // Read as text and not as an index, because the selected Job moves from place 0 to place 1
    // when the order changes.
    selectedAfter = ListText(list, int(SendMessageA(list, LB_GETCURSEL, 0, 0)));
  });
  EXPECT_EQ("Alpha", firstByName);
  EXPECT_EQ("Beta", firstByDate) << "the newest Job first";
  EXPECT_EQ("Alpha", selectedAfter) << "the selected Job stays selected";
  bool dateChecked = false;
  // A new dialog object, so the checked button shows that the order was kept outside the first
  // one.
  RunSelection(chosen, [&](HWND dialog) { dateChecked = Checked(GetDlgItem(dialog, kByDate)); });
  EXPECT_TRUE(dateChecked) << "the order is kept for the next opening";
}

TEST_F(JobDialogs, DeleteRemovesTheJobAndCancelThenReadsClose) {
  SaveJob("Alpha", 300);
  SaveJob("Beta", 600);
  CString chosen = "Beta";
  std::string details, cancelText, detailsAfter;
  // Start values that the checks below would refuse, so a script that never ran cannot pass.
  int countAfter = -1;
  bool okAfter = true;
  RunSelection(chosen, [&](HWND dialog) {
    HWND list = GetDlgItem(dialog, kList);
    // LB_GETCURSEL gives -1 while nothing is selected, so this waits until the dialog has selected
    // "Beta".
    ui::WaitFor([&] { return SendMessageA(list, LB_GETCURSEL, 0, 0) >= 0; });
    details = ui::WindowText(GetDlgItem(dialog, 2100));
    // Delete works on the selected Job in the list, and the script has no question to answer
    // before the count drops from 2 to 1.
    ui::PressKey(list, VK_DELETE);
    ui::WaitFor([&] { return SendMessageA(list, LB_GETCOUNT, 0, 0) == 1; });
    countAfter = int(SendMessageA(list, LB_GETCOUNT, 0, 0));
    cancelText = ui::WindowText(GetDlgItem(dialog, IDCANCEL));
    okAfter = IsWindowEnabled(GetDlgItem(dialog, IDOK)) != FALSE;
    detailsAfter = ui::WindowText(GetDlgItem(dialog, 2100));
  });
  EXPECT_EQ("600", details);
  EXPECT_EQ(1, countAfter);
  // Asks the Job store and not the list, so that the Job is known to be gone itself and its
  // neighbour "Alpha" to be still there.
  EXPECT_EQ(0, FindJobByName(kFormat35mm, "Custom", "Beta"));
  EXPECT_EQ(1, FindJobByName(kFormat35mm, "Custom", "Alpha"));
  EXPECT_EQ(LoadedText(9010), cancelText);
  // After the deletion no other Job is selected in its place, so OK is disabled and the details
  // are empty.
  EXPECT_FALSE(okAfter);
  EXPECT_EQ("", detailsAfter);
}

}  // namespace job_dialogs_test
