// The system's Open and Save As dialogs through CFileDialog, with a child
// template of ours, driven from a second thread.
#include "TestSupport.h"
#include "WindowTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace {

// DoModal blocks the test's thread until the dialog closes, so each dialog test first starts a
// Driver whose lambda finds the window by that thread's id, fills in controls and confirms. What
// the dialog returned is checked after DoModal comes back. CTestSaveDialog adds a child panel and
// records what its callbacks saw; the driver reads those records while the dialog is still open.
// The filter tests need no window and check how the piped string below is split and indexed.
const char kSaveFilter[] = "TIFF file (*.TIF)|*.TIF;*.TIFF|JPEG file (*.JPG)|*.JPG;*.JPEG|BMP file (*.BMP)|*.BMP||";

// A dialog that hangs costs five seconds instead of blocking the test for good. The result is
// preset to 0, so a timeout looks the same as a real answer of 0.
DWORD_PTR SendTimed(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  DWORD_PTR result = 0;
  SendMessageTimeoutA(window, message, wParam, lParam, SMTO_NORMAL, 5000, &result);
  return result;
}

TEST(FileFilter, PipesBecomeTheSystemsSeparatorsAndItemsCountFromOne) {
  CFileDialog dialog(FALSE, "tif", nullptr, OFN_HIDEREADONLY, kSaveFilter);
  ASSERT_EQ(3, dialog.GetFilterCount());
  // The list holds embedded nulls, so both strings are built with an explicit length; without it
  // each would end after the first description.
  EXPECT_EQ(std::string("TIFF file (*.TIF)\0*.TIF;*.TIFF\0JPEG file (*.JPG)\0*.JPG;*.JPEG\0BMP file (*.BMP)\0*.BMP\0\0\0", 79),
            std::string(dialog.m_ofn.lpstrFilter, 79));
  EXPECT_EQ(1, dialog.GetFilterIndex());
  struct Case {
    int index;
    const char* description;
    const char* pattern;
  };
  // Indexes 0 and 4 lie just outside the valid range 1 to 3 and must give empty strings, not a
  // neighbouring item.
  const Case cases[] = {
      {0, "", ""},
      {1, "TIFF file (*.TIF)", "*.TIF;*.TIFF"},
      {2, "JPEG file (*.JPG)", "*.JPG;*.JPEG"},
      {3, "BMP file (*.BMP)", "*.BMP"},
      {4, "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CString(c.description), dialog.GetFilterDescription(c.index)) << c.index;
    EXPECT_EQ(CString(c.pattern), dialog.GetFilterPattern(c.index)) << c.index;
  }
  // The selected pattern is looked up from this field at the time of the call, so changing it to 2
  // is enough to make the JPEG item the current one.
  dialog.m_ofn.nFilterIndex = 2;
  EXPECT_EQ(CString("*.JPG;*.JPEG"), dialog.GetSelectedFilterPattern());

  // With no filter given, the system must see a null pointer and not an empty list.
  CFileDialog none(TRUE);
  EXPECT_EQ(0, none.GetFilterCount());
  EXPECT_EQ(nullptr, none.m_ofn.lpstrFilter);
}

class FileFilterDoubleByte : public JapaneseCodePage {};

// Splitting byte by byte would end the description after 0x83 and shift every later part by one.
// In the literal, the space after \x7C also ends the hex escape; a letter such as f directly
// behind it would be read as another digit.
TEST_F(FileFilterDoubleByte, PipeThatIsTheSecondByteOfACharacterStays) {
  // 0x83 0x7C is a katakana letter whose second byte is '|'.
  CFileDialog dialog(FALSE, nullptr, nullptr, 0, "\x83\x7C file|*.x||");
  ASSERT_EQ(1, dialog.GetFilterCount());
  EXPECT_EQ(CString("\x83\x7C file"), dialog.GetFilterDescription(1));
  EXPECT_EQ(CString("*.x"), dialog.GetFilterPattern(1));
}

// A Save As dialog with a panel of ours: a compression radio group enabled
// for JPEG types, a check box and a number.
class CTestSaveDialog : public CFileDialog {
public:
  // The template is set during construction because the panel has to be known before DoModal
  // creates the window.
  explicit CTestSaveDialog(DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT)
      : CFileDialog(FALSE, "tif", "frame", flags, kSaveFilter) {
    SetTemplate(IDD_TEST_SAVE_PANEL);
  }

  // Zero-based position in the radio group that starts at the Low button, so 0 is low and 2 is
  // high.
  int m_quality = 1;  // Medium
  int m_serial = 0;
  int m_number = 7;
  // The callbacks write these counters and ids on the dialog's thread while the driver reads them
  // from its own, hence the atomics.
  std::atomic<int> m_initCount{0};
  std::atomic<int> m_typeChanges{0};
  std::atomic<int> m_lastTypeIndex{0};
  std::atomic<int> m_nameBoxId{0};
  // Not atomic, so the test reads it after DoModal has returned, when no callback can be writing
  // it.
  CString m_lastTypeDescription;

protected:
  // Runs in both directions: it loads the panel from the members and stores it back on
  // confirmation. The range check comes right after the exchange of m_number because it judges the
  // value just read; both ends are allowed, so 9999 passes and 10000 is refused.
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Radio(dx, IDC_TEST_QUALITY_LOW, m_quality);
    DDX_Check(dx, IDC_TEST_SERIAL_NUMBER, m_serial);
    DDX_Text(dx, IDC_TEST_EDIT, m_number);
    DDV_MinMaxInt(dx, m_number, 0, 9999);
  }
  // The base class goes first, before the name box is limited and looked up. EnableCompression is
  // called here too, since the panel must match the initial file type before any type change
  // arrives. An id of 0 records that no name box was found.
  BOOL OnInitDialog() override {
    CFileDialog::OnInitDialog();
    ++m_initCount;
    SetFileNameLimit(56);
    HWND box = GetFileNameBox();
    m_nameBoxId = box ? ::GetDlgCtrlID(box) : 0;
    EnableCompression();
    return TRUE;
  }
  // The counter is raised last on purpose: the driver waits for it and then reads the index and
  // the enabled state, so both must be in place by then.
  void OnTypeChange() override {
    m_lastTypeIndex = GetFilterIndex();
    m_lastTypeDescription = GetFilterDescription(GetFilterIndex());
    EnableCompression();
    ++m_typeChanges;
  }

private:
  // Decides by pattern and not by index, so reordering the filter does no harm. Upper-casing makes
  // the case-sensitive search reliable: "*.JPG;*.JPEG" matches, "*.TIF;*.TIFF" does not.
  void EnableCompression() {
    CString pattern = GetSelectedFilterPattern();
    pattern.MakeUpper();
    const BOOL jpeg = pattern.Find("JPG") >= 0 || pattern.Find("JPE") >= 0;
    for (int id : {IDC_TEST_COMPRESSION_LABEL, IDC_TEST_QUALITY_LOW, IDC_TEST_QUALITY_MEDIUM, IDC_TEST_QUALITY_HIGH}) {
      EnableDlgItem(id, jpeg);
    }
  }
};

TEST(SaveDialog, ChildPanelExchangesItsValuesAndFollowsTheFileType) {
  TempFolder folder;
  CTestSaveDialog dialog;
  const DWORD thread = GetCurrentThreadId();
  Driver driver([&] {
    HWND window = ui::WaitForFileDialog(thread);
    ASSERT_NE(nullptr, window);
    HWND low = ui::FindControl(window, IDC_TEST_QUALITY_LOW);
    ASSERT_NE(nullptr, low);
    EXPECT_EQ(1, dialog.m_initCount.load());
    // Loaded by the exchange; the TIFF type leaves compression disabled.
    EXPECT_EQ(DWORD_PTR(BST_CHECKED), SendTimed(ui::FindControl(window, IDC_TEST_QUALITY_MEDIUM), BM_GETCHECK));
    EXPECT_FALSE(IsWindowEnabled(low));
    // The name box the driver finds is the one the wrapper limited.
    HWND box = ui::FileDialogNameBox(window);
    ASSERT_NE(nullptr, box);
    EXPECT_EQ(GetDlgCtrlID(box), dialog.m_nameBoxId.load());
    // Wine's dialog has no edit 1152: its name box is the edit of the
    // extended combo box 1148.
    EXPECT_EQ(nullptr, GetDlgItem(window, 1152));
    EXPECT_EQ("Edit", ui::ClassName(box));
    EXPECT_TRUE(IsChild(GetDlgItem(window, 1148), box));

    // The list counts from 0 but the filter index from 1, so item 1 here is reported as index 2,
    // the JPEG type. The change is handled on the dialog's thread, which is why the next line
    // waits before anything is checked.
    EXPECT_TRUE(ui::ChooseFileDialogType(window, 1));
    EXPECT_TRUE(ui::WaitFor([&] { return dialog.m_typeChanges.load() >= 1; }));
    EXPECT_EQ(2, dialog.m_lastTypeIndex.load());
    EXPECT_TRUE(IsWindowEnabled(low));
    // The index names the item the list shows.
    char shown[128] = "";
    SendTimed(ui::FileDialogTypeList(window), WM_GETTEXT, sizeof shown, LPARAM(shown));
    EXPECT_STREQ(shown, dialog.GetFilterDescription(2).c_str());

    EXPECT_TRUE(ui::Click(ui::FindControl(window, IDC_TEST_QUALITY_HIGH)));
    EXPECT_TRUE(ui::Click(ui::FindControl(window, IDC_TEST_SERIAL_NUMBER)));
    EXPECT_TRUE(ui::SetText(ui::FindControl(window, IDC_TEST_EDIT), "12"));
    Screenshot(window, "save_dialog_with_panel");
    // A full path keeps the result independent of the folder the dialog happens to open in.
    EXPECT_TRUE(ui::SetFileDialogName(window, folder.File("frame").c_str()));
    EXPECT_TRUE(ui::ConfirmFileDialog(window));
  });
  ASSERT_EQ(IDOK, dialog.DoModal());
  EXPECT_EQ(2, dialog.m_quality);
  EXPECT_EQ(1, dialog.m_serial);
  EXPECT_EQ(12, dialog.m_number);
  EXPECT_EQ(2, dialog.GetFilterIndex());
  EXPECT_EQ(CString("JPEG file (*.JPG)"), dialog.m_lastTypeDescription);
  // Without an extension typed, the chosen type's extension is added.
  EXPECT_EQ(0, dialog.GetPathName().CompareNoCase(folder.File("frame.jpg")));
  EXPECT_EQ(0, dialog.GetFileExt().CompareNoCase("jpg"));
  EXPECT_EQ(0, dialog.GetFileName().CompareNoCase("frame.jpg"));
  EXPECT_EQ(CString("frame"), dialog.GetFileTitle());
}

// The name box holds a typed name to the limit (56 here), not a path typed
// before it: a path typed in full, however long, reaches the dialog's
// result whole. (Each folder's own name is held to the limit while it is
// typed, as the box cannot know yet that a separator will follow.)
TEST(SaveDialog, TheNameLimitCutsATypedNameButNotTheFolderTypedBeforeIt) {
  TempFolder folder;
  // The folder's own name is 50 characters, under the limit of 56, so it survives being typed
  // while the whole path still exceeds the limit.
  const std::string deep = std::string(folder.File("a folder with a name long enough to pass the limit").c_str());
  ASSERT_TRUE(CreateDirectoryA(deep.c_str(), nullptr));
  const std::string longName(60, 'n');
  const std::string path = deep + "\\frame.tif";
  // Guards the premise: with a shorter path the test would prove nothing about the limit.
  ASSERT_GT(path.size(), 56u);
  CTestSaveDialog dialog;
  const DWORD thread = GetCurrentThreadId();
  Driver driver([&] {
    HWND window = ui::WaitForFileDialog(thread);
    ASSERT_NE(nullptr, window);
    HWND box = ui::FileDialogNameBox(window);
    ASSERT_NE(nullptr, box);
    EXPECT_TRUE(ui::TypeText(box, longName));
    EXPECT_EQ(longName.substr(0, 56), ui::WindowText(box));
    // The limit counts from the last separator: the folder stays whole and the 60 letters behind
    // it are cut to 56.
    EXPECT_TRUE(ui::TypeText(box, deep + "\\" + longName));
    EXPECT_EQ(deep + "\\" + longName.substr(0, 56), ui::WindowText(box));
    EXPECT_TRUE(ui::TypeText(box, path));
    EXPECT_EQ(path, ui::WindowText(box));
    EXPECT_TRUE(ui::ConfirmFileDialog(window));
  });
  ASSERT_EQ(IDOK, dialog.DoModal());
  EXPECT_EQ(0, dialog.GetPathName().CompareNoCase(path.c_str()));
  EXPECT_EQ(0, dialog.GetFileExt().CompareNoCase("tif"));
  // The dialog hands back a path without saving anything, so the folder is still empty and can be
  // removed.
  RemoveDirectoryA(deep.c_str());
}

// One above the maximum brings up the range message and must not end the dialog. The driver then
// corrects the number alone; the file name typed before the refusal is still in place for the
// second confirmation.
TEST(SaveDialog, RefusedPanelValueKeepsTheDialogOpen) {
  TempFolder folder;
  CTestSaveDialog dialog;
  const DWORD thread = GetCurrentThreadId();
  Driver driver([&] {
    HWND window = ui::WaitForFileDialog(thread);
    ASSERT_NE(nullptr, window);
    EXPECT_TRUE(ui::SetText(ui::FindControl(window, IDC_TEST_EDIT), "10000"));
    EXPECT_TRUE(ui::SetFileDialogName(window, folder.File("frame.tif").c_str()));
    EXPECT_TRUE(ui::ConfirmFileDialog(window));
    ui::MessageBoxQuery query;
    query.threadId = thread;
    HWND prompt = ui::WaitForMessageBox(query);
    ASSERT_NE(nullptr, prompt);
    EXPECT_EQ("Please enter an integer between 0 and 9999.", ui::MessageBoxText(prompt));
    EXPECT_TRUE(ui::AnswerMessageBox(prompt, IDOK));
    // The message box is modal, so the driver lets it disappear before it works on the dialog
    // again.
    EXPECT_TRUE(ui::WaitForWindowGone(prompt));
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_TRUE(ui::SetText(ui::FindControl(window, IDC_TEST_EDIT), "9999"));
    EXPECT_TRUE(ui::ConfirmFileDialog(window));
  });
  ASSERT_EQ(IDOK, dialog.DoModal());
  EXPECT_EQ(9999, dialog.m_number);
  EXPECT_EQ(0, dialog.GetFileName().CompareNoCase("frame.tif"));
}

TEST(SaveDialog, ExistingFileIsReplacedOnlyWhenTheUserSaysSo) {
  TempFolder folder;
  const CString existing = folder.File("Index.bmp");
  WriteWholeFile(existing.c_str(), "BM");
  struct Case {
    int answer;
    int result;
  };
  // Answering No returns to the open dialog, which the driver then has to cancel, giving IDCANCEL.
  // Answering Yes ends it with IDOK and the existing path.
  for (const Case& c : {Case{IDNO, IDCANCEL}, Case{IDYES, IDOK}}) {
    CFileDialog dialog(FALSE, "IDX", "Index", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_EXPLORER,
                       "BMP file (*.BMP)|*.BMP|JPEG file (*.JPG)|*.JPG||");
    const DWORD thread = GetCurrentThreadId();
    Driver driver([&] {
      HWND window = ui::WaitForFileDialog(thread);
      ASSERT_NE(nullptr, window);
      // The typed name already carries .bmp, so the default extension IDX is not appended and the
      // name meets the existing file.
      EXPECT_TRUE(ui::SetFileDialogName(window, existing.c_str()));
      EXPECT_TRUE(ui::ConfirmFileDialog(window));
      ui::MessageBoxQuery query;
      query.threadId = thread;
      HWND prompt = ui::WaitForMessageBox(query);
      ASSERT_NE(nullptr, prompt);
      if (c.answer == IDNO) Screenshot(prompt, "save_dialog_overwrite_prompt");
      EXPECT_TRUE(ui::AnswerMessageBox(prompt, c.answer));
      if (c.answer == IDNO) {
        EXPECT_TRUE(ui::WaitForWindowGone(prompt));
        EXPECT_TRUE(ui::Click(GetDlgItem(window, IDCANCEL)));
      }
    });
    EXPECT_EQ(c.result, dialog.DoModal()) << c.answer;
    if (c.result == IDOK) {
      EXPECT_EQ(0, dialog.GetPathName().CompareNoCase(existing));
    }
  }
}

TEST(OpenDialog, ReturnsTheChosenFile) {
  TempFolder folder;
  const CString profile = folder.File("monitor.icm");
  WriteWholeFile(profile.c_str(), "profile");
  CFileDialog dialog(TRUE, "ICM", nullptr, OFN_HIDEREADONLY | OFN_EXPLORER,
                     "Color Management Profile (*.ICM)|*.ICM|All Files (*.*)|*.*||");
  const DWORD thread = GetCurrentThreadId();
  Driver driver([&] {
    HWND window = ui::WaitForFileDialog(thread);
    ASSERT_NE(nullptr, window);
    Screenshot(window, "open_dialog");
    EXPECT_TRUE(ui::SetFileDialogName(window, profile.c_str()));
    EXPECT_TRUE(ui::ConfirmFileDialog(window));
  });
  ASSERT_EQ(IDOK, dialog.DoModal());
  // Windows file names ignore case, so the path is compared without it.
  EXPECT_EQ(0, dialog.GetPathName().CompareNoCase(profile));
  EXPECT_EQ(CString("monitor"), dialog.GetFileTitle());
  EXPECT_EQ(0, dialog.GetFileExt().CompareNoCase("icm"));
}

}  // namespace
