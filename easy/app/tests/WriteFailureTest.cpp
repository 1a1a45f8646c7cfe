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
#include "EasyResource.h"
#include "EasyWizardPages.h"
#include "ImageData.h"
#include "ImageTypes.h"
#include "WizardTestSupport.h"

namespace {

// The wizard with the Save dialog answered by the test and the frame's
// preview taken as there; its final scans run through the batch queue.
class CWriteFailureSheet : public C5521EasySheet {
public:
  bool RunSaveDialog(CString& name, CString&, int32_t&, int32_t& scanAll) override {
    ++dialogs;
    name = chosenPath.c_str();
    scanAll = 0;
    return true;
  }
  BOOL EnsureFramePreview(int) override { return TRUE; }
  int RunCompletionPrompt() override {
    ++prompts;
    return IDOK;
  }
  std::string chosenPath;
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
    return image.Create(CImageData::kHeap, SIZE{24, 16}, kImageBgr8, TRUE, nullptr, nullptr, 300, 300, 100, FALSE)
               ? IDOK
               : IDCANCEL;
  }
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
    easy::RebuildFrameList(kFormat35mm, 1, kFilmColourNegative, 6);
    easy::CEasyWizardContext& context = sheet.GetContext();
    context.m_filmFormat = kFormat35mm;
    context.m_filmType = kFilmColourNegative;
    context.m_outputSize = 12;  // saved as a TIFF file
    for (int i = 0; i < 6; ++i) context.SelectFrame(i, i == 2);
    sheet.chosenPath = c.path;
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
    } else {
      EXPECT_EQ(std::vector<std::string>{"File could not be created."}, texts);
      EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesA(file.c_str()));
      // Nothing was saved: no question what comes next, the output page stays.
      EXPECT_EQ(promptsBefore, sheet.prompts);
      EXPECT_EQ(easy::kOutputPage, sheet.GetCurrentPage());
    }
    EXPECT_TRUE(sheet.IsWindowEnabled());
  }
  sheet.DestroyWindow();
}

}  // namespace
