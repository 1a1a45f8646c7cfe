// The Master Setup delete and save-as dialogs in this process, on a data
// folder of the test's with the fake scanner library's scanner open (the
// save-as dialog leaves the chosen folder in it).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "BatchTestSupport.h"
#include "CString.h"
#include "LauncherMasterSetupDlgs.h"
#include "QS_Varo88_2_Launcher_res.h"
#include "ScannerBase.h"
#include "ScannerDiscovery.h"

namespace master_setup_dlgs_test {
namespace {

using launcher::CMasterSetupDeleteDlg;
using launcher::CMasterSetupSaveDlg;
using Strings = std::vector<std::string>;

// Reads a message from the string resources, so an expected text follows the resource and is not
// written out twice.
std::string Loaded(UINT id) {
  CString text;
  text.LoadString(id);
  return text.c_str();
}

// Each test gets a fixture, and so a world and data folder, of its own; settings made in one test
// do not show up in another.
class MasterSetupDialogs : public testing::Test {
protected:
  // A failed assertion here keeps the test body from running without an open scanner.
  void SetUp() override { ASSERT_TRUE(world.Ready()); }

  // Hands the script to the driver before DoModal, which holds this thread until the dialog ends.
  // The script therefore has to close the dialog itself, and the result is the id it ended with. A
  // failed ASSERT inside the script leaves just the script, not the test.
  template <typename Dialog>
  int Run(Dialog& dialog, int controlId, const std::function<void(HWND)>& script) {
    DialogScript<Dialog> driver(dialog, [&] {
      HWND window = WaitForDialog("Master Setup", controlId);
      ASSERT_NE(window, nullptr);
      script(window);
    });
    return dialog.DoModal();
  }
  std::string Setting(const std::string& name) const { return world.Users() + "\\" + name; }

  BatchWorld world;
};

TEST_F(MasterSetupDialogs, TheDeleteListIsSortedAndTheDeleteKeyRemovesTheSelectedSetting) {
  // Made out of order, so a list in order of creation would fail the comparison.
  for (const char* name : {"b", "a", "c"}) world.MakeSetting(name);
  CMasterSetupDeleteDlg dialog;
  Run(dialog, IDC_MASTER_SETUP_LIST, [&](HWND window) {
    HWND list = ui::FindControl(window, IDC_MASTER_SETUP_LIST);
    EXPECT_EQ(ListItems(list), (Strings{"a", "b", "c"}));
    EXPECT_EQ(::SendMessageA(list, LB_GETCURSEL, 0, 0), 0);
    EXPECT_FALSE(::IsWindowVisible(ui::FindControl(window, IDOK)));
    EXPECT_TRUE(ui::SaveWindowBitmap(window, BatchScreenshot("master_setup_delete")));
    ui::PressKey(list, VK_DELETE);
    EXPECT_TRUE(ui::WaitFor([&] { return ListItems(list) == Strings{"b", "c"}; }));
    // Index 0 was "a" and is now "b": the selection moves on to the next setting instead of being
    // lost.
    EXPECT_EQ(::SendMessageA(list, LB_GETCURSEL, 0, 0), 0);
    ui::Click(ui::FindControl(window, IDCANCEL));
  });
  EXPECT_FALSE(Exists(Setting("a")));
  EXPECT_TRUE(Exists(Setting("b") + "\\preference.dat"));
}

// Deleting takes the preference file and the scan info cache but leaves a file it does not know.
// The folder is then not empty and remains, and so does its entry in the list.
TEST_F(MasterSetupDialogs, ASettingWhoseFolderHoldsAnotherFileStaysListedAfterDeleting) {
  world.MakeSetting("keep");
  world.MakeSetting("plain");
  TouchFile(Setting("keep") + "\\ScanInfo135.cache");
  TouchFile(Setting("keep") + "\\notes.txt");
  CMasterSetupDeleteDlg dialog;
  Run(dialog, IDC_MASTER_SETUP_LIST, [&](HWND window) {
    HWND list = ui::FindControl(window, IDC_MASTER_SETUP_LIST);
    ASSERT_EQ(ListItems(list), (Strings{"keep", "plain"}));
    // The first entry, "keep", is the selected one when the dialog opens, so the button acts on
    // it.
    ui::Click(ui::FindControl(window, IDC_MASTER_SETUP_DELETE));
    // The refill lists the folder again.
    ::Sleep(500);
    // The list looks the same before and after, so the missing preference file is the proof that
    // the deletion ran.
    EXPECT_TRUE(ui::WaitFor([&] { return !Exists(Setting("keep") + "\\preference.dat"); }));
    EXPECT_EQ(ListItems(list), (Strings{"keep", "plain"}));
    ui::Click(ui::FindControl(window, IDCANCEL));
  });
  EXPECT_FALSE(Exists(Setting("keep") + "\\ScanInfo135.cache"));
  EXPECT_TRUE(Exists(Setting("keep") + "\\notes.txt"));
}

TEST_F(MasterSetupDialogs, WithoutSettingsTheListIsEmptyAndDeleteDoesNothing) {
  world.MakeUsersFolder();
  // A plain file among the setting folders: it must be neither listed nor deleted.
  TouchFile(world.home.Path("prefs\\batch\\users\\not a setting"));
  CMasterSetupDeleteDlg dialog;
  const int result = Run(dialog, IDC_MASTER_SETUP_LIST, [&](HWND window) {
    HWND list = ui::FindControl(window, IDC_MASTER_SETUP_LIST);
    EXPECT_TRUE(ListItems(list).empty());
    // Both ways of deleting are tried with nothing selected; the dialog has to stay open after
    // them.
    ui::Click(ui::FindControl(window, IDC_MASTER_SETUP_DELETE));
    ui::PressKey(list, VK_DELETE);
    ::Sleep(300);
    EXPECT_TRUE(::IsWindowVisible(window));
    ui::Click(ui::FindControl(window, IDCANCEL));
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_TRUE(Exists(world.home.Path("prefs\\batch\\users\\not a setting")));
}

TEST_F(MasterSetupDialogs, TheSaveAsDialogProposesNewSelectedAndTakesAtMost28Characters) {
  CScannerBase* scanner = GetCurrentScanner();
  ASSERT_NE(scanner, nullptr);
  // A known folder set beforehand shows that cancelling leaves the scanner's save folder as it
  // was.
  scanner->SetSaveFolder("C:\\before");
  CMasterSetupSaveDlg dialog;
  const int result = Run(dialog, IDC_MASTER_SETUP_NAME, [&](HWND window) {
    HWND edit = ui::FindControl(window, IDC_MASTER_SETUP_NAME);
    EXPECT_EQ(ui::WindowText(edit), "New");
    DWORD first = 0, last = 0;
    ::SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&first), reinterpret_cast<LPARAM>(&last));
    // The selection from 0 to 3 covers the whole of "New", so the first typed character replaces
    // it.
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(last, 3u);
    EXPECT_EQ(ui::FocusOf(window), edit);
    EXPECT_TRUE(ui::SaveWindowBitmap(window, BatchScreenshot("master_setup_save")));
    // The 29 characters replace the selected "New" and the last one is dropped, which leaves 28.
    ui::TypeText(edit, std::string(29, 'x'));
    EXPECT_EQ(ui::WindowText(edit), std::string(28, 'x'));
    ui::Click(ui::FindControl(window, IDCANCEL));
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(scanner->GetSaveFolder(), "C:\\before");
}

TEST_F(MasterSetupDialogs, NamesTheStoreCannotKeepAreRefusedAndAFullStopIsAccepted) {
  const std::string refusal = Loaded(IDS_LAUNCHER_INVALID_NAME);
  // An empty or one-line text would fail here, so the comparisons below cannot pass merely because
  // the resource did not load.
  ASSERT_NE(refusal.find("\n"), std::string::npos);
  CMasterSetupSaveDlg dialog;
  const int result = Run(dialog, IDC_MASTER_SETUP_NAME, [&](HWND window) {
    HWND edit = ui::FindControl(window, IDC_MASTER_SETUP_NAME);
    // The semicolon is refused here although the rule for base names allows it. "." and ".." would
    // mean the users folder itself and its parent, and the last two hold no visible character.
    for (const char* name : {"a;b", "a:b", "a/b", ".", "..", "", "  "}) {
      ui::SetText(edit, name);
      ui::Click(ui::FindControl(window, IDOK));
      EXPECT_EQ(AnswerBox(), refusal) << "[" << name << "]";
      EXPECT_TRUE(::IsWindowVisible(window)) << name;
    }
    // No setting has this name, so OK closes the dialog without a question; a box here would keep
    // DoModal from returning.
    ui::SetText(edit, "a.b");
    ui::Click(ui::FindControl(window, IDOK));
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(std::string(dialog.ChosenFolder()), Setting("a.b"));
  // OK leaves the path in two places, the dialog and the scanner, and both must name the same
  // folder.
  EXPECT_EQ(std::string(GetCurrentScanner()->GetSaveFolder()), Setting("a.b"));
}

TEST_F(MasterSetupDialogs, SavingOverASettingAsksAndCancelKeepsTheDialog) {
  world.MakeSetting("old");
  CMasterSetupSaveDlg dialog;
  const int result = Run(dialog, IDC_MASTER_SETUP_NAME, [&](HWND window) {
    HWND edit = ui::FindControl(window, IDC_MASTER_SETUP_NAME);
    ui::SetText(edit, "old");
    ui::Click(ui::FindControl(window, IDOK));
    // Cancel answers the question, not the dialog: the dialog stays open with the typed name, so
    // the user can change it or try again.
    EXPECT_EQ(AnswerBox(IDCANCEL), "Exposure Control with the same name already exists. Replace?");
    EXPECT_TRUE(::IsWindowVisible(window));
    EXPECT_EQ(ui::WindowText(edit), "old");
    // The unchanged name brings the same question a second time; the earlier Cancel is not
    // remembered, and OK now ends the dialog.
    ui::Click(ui::FindControl(window, IDOK));
    EXPECT_EQ(AnswerBox(IDOK), "Exposure Control with the same name already exists. Replace?");
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(std::string(dialog.ChosenFolder()), Setting("old"));
}

TEST_F(MasterSetupDialogs, AFileOfTheNameIsNotASettingAndIsRefused) {
  world.MakeUsersFolder();
  TouchFile(world.home.Path("prefs\\batch\\users\\notes"), Bytes{'k', 'e', 'e', 'p'});
  CMasterSetupSaveDlg dialog;
  const int result = Run(dialog, IDC_MASTER_SETUP_NAME, [&](HWND window) {
    ui::SetText(ui::FindControl(window, IDC_MASTER_SETUP_NAME), "notes");
    ui::Click(ui::FindControl(window, IDOK));
    // A file in the way gets a message of its own instead of the offer to replace, and the dialog
    // stays open for another name.
    EXPECT_EQ(AnswerBox(), Loaded(IDS_MASTER_SETUP_FILE_IN_THE_WAY));
    EXPECT_TRUE(::IsWindowVisible(window));
    ui::Click(ui::FindControl(window, IDCANCEL));
  });
  EXPECT_EQ(result, IDCANCEL);
  // Comparing the bytes, not just the file's existence, also catches a file that was emptied or
  // overwritten.
  EXPECT_EQ(ReadFileBytes(world.home.Path("prefs\\batch\\users\\notes")), (Bytes{'k', 'e', 'e', 'p'}));
}

}  // namespace
}  // namespace master_setup_dlgs_test
