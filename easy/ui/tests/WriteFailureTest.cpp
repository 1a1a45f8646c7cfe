// The wizard's output run into a place that takes no file: the wizard's
// own final-scan batch and its own export window, the scan itself a
// stand-in. What the user is told, and that nothing counts as saved.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BatchQueue.h"
#include "EasyExportProgressDlg.h"
#include "EasyFilmHolderTable.h"
#include "EasyScan_res.h"
#include "EasyWizardPages.h"
#include "ImageData.h"
#include "ImageTypes.h"
#include "SavedImageCheck.h"
#include "WizardTestSupport.h"

namespace {

// The wizard with the Save dialog answered by the test and the frame's
// preview taken as there; its final scans run through the batch queue.
class CWriteFailureSheet : public C5521EasySheet {
public:
  // Offers the chosen paths in turn; cancelled once they are used up.
  bool RunSaveDialog(CString& name, CString&, int32_t&, int32_t& scanAll) override {
    offered.push_back(name.c_str());
    if (++dialogs > int(chosenPaths.size())) return false;
    name = chosenPaths[dialogs - 1].c_str();
    scanAll = 0;
    return true;
  }
  BOOL EnsureFramePreview(int) override { return TRUE; }
  int RunCompletionPrompt() override {
    ++prompts;
    return IDOK;
  }
  std::vector<std::string> chosenPaths;
  std::vector<std::string> offered;
  int dialogs = 0;
  int prompts = 0;
};

// The batch's windows of the easy-mode program with the scan answered by a
// small picture: the export is the program's own window and plug-ins.
class StandInScan : public easy::CEasyBatchProgressDialogs {
public:
  int RunFinalScan(CBatchEntry& entry, CImageData& image) override {
    ++scans;
    frames.push_back(entry.m_setting.m_frameNumber);
    if (!image.Create(CImageData::kHeap, SIZE{kWidth, kHeight}, kImageBgr8, TRUE, nullptr, nullptr, 300, 300, 100,
                      FALSE))
      return IDCANCEL;
    // A picture no two rows or channels of which are alike.
    for (int y = 0; y < kHeight; ++y) {
      uint8_t* row = image.GetRowAddress(y);
      for (int x = 0; x < kWidth * 3; ++x) row[x] = uint8_t(Sample(x, y));
    }
    return IDOK;
  }
  static int Sample(int x, int y) { return (x * 7 + y * 29 + 3) & 0xFF; }
  static constexpr int kWidth = 24;
  static constexpr int kHeight = 16;
  int scans = 0;
  std::vector<int> frames;
};

class WizardWriteFailure : public testing::Test {
protected:
  WizardWriteFailure() {
    UseProgramRegistryKey();
    scanner = OpenScriptedScanner();
    InstallOutputSizeJobs(home);
    std::error_code error;
    std::filesystem::create_directories(home.Path("Exporter"), error);
    std::filesystem::copy_file(ProgramFolder() + "Exporter\\TIFF.gex", home.Path("Exporter\\TIFF.gex"), error);
    std::ofstream(home.Path("afile")) << "not a folder";
  }
  ~WizardWriteFailure() override { DeleteScannersAndUnloadLibrary(); }

  // A 35 mm colour-negative strip of six frames, the third chosen (and the
  // fifth with `two`), to be saved as TIFF files.
  // The wizard with a strip holder of six frames in from the start.
  bool OpenWizard(CWriteFailureSheet& sheet) {
    InstallSkins(home);
    scanner->status = kHolderStrip;
    if (!sheet.Create(IDD_EASY_SHEET, nullptr)) return false;
    sheet.ShowWindow(SW_SHOWNOACTIVATE);
    return true;
  }
  // NEXT on the output page, the final scans answered by `windows`.
  static void NextOnTheOutputPage(CWriteFailureSheet& sheet, StandInScan& windows) {
    SetBatchProgressDialogs(&windows);
    sheet.SetCurrentPage(easy::kOutputPage);
    sheet.NextPage();
    SetBatchProgressDialogs(nullptr);
  }
  static void ChooseFramesForATiff(CWriteFailureSheet& sheet, bool two = false) {
    easy::RebuildFrameList(kFormat35mm, 1, kFilmColourNegative, 6);
    easy::CEasyWizardContext& context = sheet.GetContext();
    context.m_filmFormat = kFormat35mm;
    context.m_filmType = kFilmColourNegative;
    context.m_outputSize = 12;
    for (int i = 0; i < 6; ++i) context.SelectFrame(i, i == 2 || (two && i == 4));
  }

  EasyGlobals globals;
  TestHome home;
  FakeScannerLibrary fake;
  RecordingMessageSink boxes;
  CScriptedScanner* scanner = nullptr;
};

TEST_F(WizardWriteFailure, AnUnwritablePlaceIsToldAsAFileThatCouldNotBeCreatedAndNothingCountsAsSaved) {
  InstallSkins(home);
  struct Case {
    const char* what;
    std::string path;  // without the extension the wizard adds
    bool writable;
  };
  std::vector<Case> cases = {{"a folder that does not exist", home.Path("missing\\pic"), false},
                             {"a path under a file", home.Path("afile\\pic"), false},
                             {"a writable folder", home.Path("out\\pic"), true}};
  // A folder that exists but takes no file, whoever asks.
  const DWORD attributes = ::GetFileAttributesA("Z:\\proc");
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
    cases.insert(cases.begin(), Case{"a read-only folder", "Z:\\proc\\pic", false});
  else
    ADD_FAILURE() << "no read-only folder at Z:\\proc";

  // A strip holder of six frames is in from the start: the wizard opens on
  // the film type page.
  scanner->status = kHolderStrip;
  CWriteFailureSheet sheet;
  ASSERT_TRUE(sheet.Create(IDD_EASY_SHEET, nullptr));
  sheet.ShowWindow(SW_SHOWNOACTIVATE);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChooseFramesForATiff(sheet);
    // The Save dialog is not taken up again for another place.
    sheet.chosenPaths = {c.path};
    sheet.dialogs = 0;
    sheet.offered.clear();
    boxes.boxes.clear();
    StandInScan windows;
    SetBatchProgressDialogs(&windows);
    // NEXT on the output page.
    const int promptsBefore = sheet.prompts;
    sheet.SetCurrentPage(easy::kOutputPage);
    sheet.NextPage();
    SetBatchProgressDialogs(nullptr);
    EXPECT_EQ(1, windows.scans) << testing::PrintToString(windows.frames);
    const std::string file = c.path + ".TIF";
    std::vector<std::string> texts;
    for (const auto& box : boxes.boxes) texts.push_back(box.text);
    for (const std::string& text : texts) EXPECT_EQ(std::string::npos, text.find("Not enough disk space"));
    if (c.writable) {
      EXPECT_TRUE(texts.empty());
      EXPECT_NE(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesA(file.c_str()));
      // Saved: the question what comes next.
      EXPECT_EQ(promptsBefore + 1, sheet.prompts);
      EXPECT_EQ(1, sheet.dialogs);
    } else {
      EXPECT_EQ(std::vector<std::string>{"File could not be created."}, texts);
      EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesA(file.c_str()));
      // Nothing was saved: no question what comes next, the output page stays.
      EXPECT_EQ(promptsBefore, sheet.prompts);
      EXPECT_EQ(easy::kOutputPage, sheet.GetCurrentPage());
      // The image was offered another place once.
      EXPECT_EQ(2, sheet.dialogs);
    }
    EXPECT_TRUE(sheet.IsWindowEnabled());
  }
  sheet.DestroyWindow();
}

TEST_F(WizardWriteFailure, TheSaveDialogComesBackAndTheHeldScanGoesToTheSecondPlace) {
  CWriteFailureSheet sheet;
  ASSERT_TRUE(OpenWizard(sheet));
  ChooseFramesForATiff(sheet);
  const std::string first = home.Path("missing\\pic");
  const std::string second = home.Path("second\\kept");
  std::filesystem::create_directories(home.Path("second"));
  sheet.chosenPaths = {first, second};
  StandInScan windows;
  NextOnTheOutputPage(sheet, windows);

  std::vector<std::string> texts;
  for (const auto& box : boxes.boxes) texts.push_back(box.text);
  EXPECT_EQ(std::vector<std::string>{"File could not be created."}, texts);
  // The dialog came back starting from the place that failed; no second scan.
  ASSERT_EQ(2, sheet.dialogs);
  EXPECT_EQ(first, sheet.offered[1]);
  EXPECT_EQ(1, windows.scans);
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesA((first + ".TIF").c_str()));
  // The file at the second place holds the scanned picture as it was taken.
  const session::SavedImage saved = session::ReadSavedTiff(second + ".TIF");
  ASSERT_TRUE(saved.error.empty()) << saved.error;
  ASSERT_EQ(StandInScan::kWidth, saved.width);
  ASSERT_EQ(StandInScan::kHeight, saved.height);
  EXPECT_EQ(8, saved.bits);
  int wrong = 0;
  // The file holds red, green, blue from the top row; the scan blue, green, red.
  for (int y = 0; y < saved.height; ++y)
    for (int x = 0; x < saved.width; ++x)
      for (int c = 0; c < 3; ++c)
        if (saved.samples[(size_t(y) * saved.width + x) * 3 + c] != StandInScan::Sample(x * 3 + 2 - c, y)) ++wrong;
  EXPECT_EQ(0, wrong);
  // Saved: the question what comes next, and the next run starts there.
  EXPECT_EQ(1, sheet.prompts);
  EXPECT_EQ(CString(home.Path("second").c_str()), sheet.GetContext().m_saveFolder);
  EXPECT_TRUE(sheet.IsWindowEnabled());
  sheet.DestroyWindow();
}

// Two chosen frames are numbered: the first, refused by its place, takes
// its number under the second place, and the next frame follows it there
// without another question.
TEST_F(WizardWriteFailure, TheFramesAfterTheSecondPlaceFollowItThere) {
  CWriteFailureSheet sheet;
  ASSERT_TRUE(OpenWizard(sheet));
  ChooseFramesForATiff(sheet, true);
  std::filesystem::create_directories(home.Path("second"));
  sheet.chosenPaths = {home.Path("missing\\pic"), home.Path("second\\kept")};
  StandInScan windows;
  NextOnTheOutputPage(sheet, windows);

  EXPECT_EQ(2, sheet.dialogs);
  EXPECT_EQ(2, windows.scans);
  for (const char* name : {"second\\kept0001.TIF", "second\\kept0002.TIF"})
    EXPECT_TRUE(session::ReadSavedTiff(home.Path(name)).error.empty()) << name;
  EXPECT_FALSE(std::filesystem::exists(home.Path("missing")));
  EXPECT_EQ(1, sheet.prompts);
  sheet.DestroyWindow();
}

}  // namespace
