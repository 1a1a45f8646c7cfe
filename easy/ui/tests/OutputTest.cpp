// The easy-mode output pieces: file types of the output sizes, the
// numbered names, the start folder, the overwrite question, the print
// bitmaps and the Save dialog with its JPEG panel.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "CFile.h"
#include "EasyJpegOutDialog.h"
#include "EasyOutput.h"
#include "ImageData.h"
#include "ImageTypes.h"
#include "ScannerTestSupport.h"
#include "TestHome.h"
#include "UiTestSupport.h"

namespace {

using easy::CJpegOutDialog;

// Any attribute value counts as present, so a folder passes as well as a file. A path whose folder
// is missing reads as absent.
bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
// The temporary stream is destroyed at the end of the statement, so the one-byte file is closed
// before the caller goes on. An existing file of that name is truncated.
void Touch(const std::string& path) { std::ofstream(path) << "x"; }
bool Checked(HWND control) { return SendMessageA(control, BM_GETCHECK, 0, 0) == BST_CHECKED; }

TEST(OutputSizes, FileSizes18And19AreJpegAndOnlyTheFirstTenPrint) {
  // The range crosses both limits: 9 prints and 10 does not, 17 is still TIF and 18 is JPG.
  for (int size = 0; size < 20; ++size) {
    SCOPED_TRACE(size);
    EXPECT_STREQ(size >= 18 ? "JPG" : "TIF", easy::GetOutputFileType(size));
    EXPECT_EQ(size < 10, easy::IsPrintOutputSize(size));
  }
  // -1 is below 10 too, so an upper limit alone would let it through.
  EXPECT_FALSE(easy::IsPrintOutputSize(-1));
}

TEST(OutputNames, NumberedNamesSkipExistingFilesAndNeverReuseANumber) {
  TestHome home;
  const std::string base = home.Path("roll");
  Touch(base + "0001.tif");
  Touch(base + "0003.tif");
  Touch(base + "0002.jpg");  // another type does not take the number
  CStringArray names;
  // For tif, 0001 and 0003 are taken, so the four names are 0002, 0004, 0005 and 0006. No file is
  // created between the names, so the builder has to move its number on by itself instead of
  // finding 0002 free again.
  easy::BuildNumberedOutputNames(base.c_str(), "tif", 4, names);
  // The loop below indexes four entries, so a shorter list has to end the test here.
  ASSERT_EQ(4, names.GetSize());
  const char* expected[] = {"0002", "0004", "0005", "0006"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(base + expected[i], std::string(names[i].c_str())) << i;
}

TEST(OutputNames, AMissingFolderStartsInThePictureFolderWithScanImage) {
  TestHome home;
  EXPECT_EQ(home.Path("film"), std::string(easy::GetStartSavePath(home.Folder().c_str(), "film").c_str()));
  const CString pictures = easy::GetPictureFolder();
  // With an empty picture folder the expected path would shrink to "\ScanImage" and the
  // comparisons below would mean little.
  ASSERT_FALSE(pictures.IsEmpty());
  const std::string expected = std::string(pictures.c_str()) + "\\ScanImage";
  EXPECT_EQ(expected, std::string(easy::GetStartSavePath(home.Path("gone").c_str(), "film").c_str()));
  // An empty folder is handled like a missing one, and the given name "film" gives way to
  // ScanImage in both cases.
  EXPECT_EQ(expected, std::string(easy::GetStartSavePath("", "film").c_str()));
}

// The question names the file the queue writes: a 16-bit scan is written
// as ".tif" whatever type the dialog chose.
TEST(OutputNames, OverwriteIsAskedForTheFileTheQueueWrites) {
  TestHome home;
  RecordingMessageSink boxes;
  const std::string name = home.Path("frame");
  // With just frame.tif on disk, an 8-bit JPG meets no existing file and raises no question, while
  // a 16-bit JPG is written as .tif and does.
  Touch(name + ".tif");
  struct Case {
    const char* type;
    bool sixteen;
    bool asks;
  };
  for (const Case c : {Case{"JPG", false, false}, Case{"JPG", true, true}, Case{"tif", false, true}}) {
    SCOPED_TRACE(std::string(c.type) + (c.sixteen ? " 16" : " 8"));
    boxes.boxes.clear();
    // Cancel makes the function return false whenever it asks, so its result must be the opposite
    // of asks. The answer is set again on each pass because a case without a question does not use
    // it.
    boxes.answers = {IDCANCEL};
    EXPECT_EQ(!c.asks, easy::ConfirmOverwrite(nullptr, name.c_str(), c.type, c.sixteen));
    // This stops the test before boxes[0] is read from an empty list.
    ASSERT_EQ(c.asks ? 1u : 0u, boxes.boxes.size());
    if (c.asks) {
      EXPECT_EQ("\"" + name + ".tif\" File with the same name already exists. Replace?", boxes.boxes[0].text);
      // The low four bits of the flags hold the button set; the mask drops icon and default-button
      // bits.
      EXPECT_EQ(UINT(MB_OKCANCEL), boxes.boxes[0].flags & 0xF);
    }
  }
  boxes.answers = {IDOK};
  EXPECT_TRUE(easy::ConfirmOverwrite(nullptr, name.c_str(), "tif", false));
}

TEST(PrintBitmaps, PreviewFactorIsTheLongerSideOver400AndAtLeastOne) {
  struct Case {
    int width, height, factor;
  };
  // The division drops the fraction: 1800 / 400 is 4.5 and gives 4, 801 / 400 gives 2. For 399 or
  // 0 the quotient is 0 and is raised to 1, so the factor can be used as a divisor.
  for (const Case c : {Case{300, 200, 1}, Case{200, 399, 1}, Case{400, 10, 1}, Case{1200, 1800, 4},
                       Case{801, 300, 2}, Case{0, 0, 1}}) {
    EXPECT_EQ(c.factor, easy::GetPreviewReductionFactor(c.width, c.height)) << c.width << " x " << c.height;
  }
}

bool MakeImage(CImageData& image, int width, int height) {
  return image.Create(CImageData::kHeap, {width, height}, kImageBgr8, TRUE, nullptr, nullptr, 300, 300, 100,
                      FALSE) != FALSE;
}

TEST(PrintBitmaps, ASmallPictureGetsAPreviewOfItsOwnSize) {
  CImageData image, preview;
  ASSERT_TRUE(MakeImage(image, 300, 200));
  ASSERT_TRUE(easy::MakePreviewImage(image, easy::GetPreviewReductionFactor(300, 200), preview));
  EXPECT_EQ(300, preview.GetWidth());
  EXPECT_EQ(200, preview.GetHeight());
  CImageData large, reduced;
  ASSERT_TRUE(MakeImage(large, 1000, 600));
  // Both sides are divided by the factor, 1000 / 2 = 500 and 600 / 2 = 300, which keeps the
  // proportions.
  ASSERT_TRUE(easy::MakePreviewImage(large, 2, reduced));
  EXPECT_EQ(500, reduced.GetWidth());
  EXPECT_EQ(300, reduced.GetHeight());
}

// Stands in for the real bitmap writer. It puts two bytes into the file before reporting failure,
// so WriteBitmapFile has a partial file to remove.
BOOL FailingWriter(CImageData&, CFile& file) {
  const char part[] = "BM";
  file.Write(part, 2);
  return FALSE;
}

// A full disk ends the write at once: no wait for a file that will never
// come, and no half-written bitmap left behind.
TEST(PrintBitmaps, AFailedWriteIsReportedAtOnceAndLeavesNoFile) {
  TestHome home;
  CImageData image;
  ASSERT_TRUE(MakeImage(image, 64, 48));
  const std::string good = home.Path("PRN_00.bmp");
  // The normal writer runs first, which shows that the image itself can be written and that the
  // later failure comes from FailingWriter.
  EXPECT_EQ(easy::BitmapWrite::kWritten, easy::WriteBitmapFile(image, good.c_str()));
  EXPECT_TRUE(Exists(good));

  easy::SetBitmapWriter(&FailingWriter);
  const std::string bad = home.Path("PRN_01.bmp");
  // The steady clock does not jump when the system time is changed, so the measured span can be
  // relied on.
  const auto start = std::chrono::steady_clock::now();
  const easy::BitmapWrite result = easy::WriteBitmapFile(image, bad.c_str());
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // The replaced writer outlives the call it was set for, so it is taken out again before the next
  // write.
  easy::SetBitmapWriter(nullptr);
  EXPECT_EQ(easy::BitmapWrite::kWriteFailed, result);
  EXPECT_FALSE(Exists(bad));
  EXPECT_LT(elapsed, std::chrono::seconds(5)) << "no wait after a failed write";

  // The folder "none" does not exist, so the file cannot even be opened. That has its own result,
  // distinct from a write that began and failed.
  EXPECT_EQ(easy::BitmapWrite::kNotCreated, easy::WriteBitmapFile(image, home.Path("none\\PRN_02.bmp").c_str()));
}

TEST(PrintBitmaps, EveryPrintBitmapIsDeletedWhateverItsNumber) {
  TestHome home;
  const std::string folder = home.Folder();
  // The numbers mix one and two digits and leave gaps, so a deletion that counts up to a fixed
  // limit or stops at the first missing number would leave files behind.
  for (int n : {0, 5, 6, 11}) {
    Touch(easy::GetPrintBitmapPath(folder.c_str(), n).c_str());
    Touch(easy::GetPreviewBitmapPath(folder.c_str(), n).c_str());
  }
  // Same folder and same extension but another prefix: deleting by "*.bmp" would take this one as
  // well.
  Touch(home.Path("PRE_S_01_135.bmp"));
  easy::DeleteAllPrintBitmaps(folder.c_str());
  EXPECT_FALSE(Exists(home.Path("PRN_11.bmp")));
  EXPECT_FALSE(Exists(home.Path("TMP_06.bmp")));
  EXPECT_FALSE(Exists(home.Path("PRN_00.bmp")));
  EXPECT_TRUE(Exists(home.Path("PRE_S_01_135.bmp"))) << "other cache bitmaps stay";
}

constexpr char kTiffAndJpeg[] =
    "TIFF (*.TIF;*.TIFF)|*.TIF;*.TIFF|JPEG (*.JPG;*.JPEG;*.JPE)|*.JPG;*.JPEG;*.JPE||";

TEST(SaveDialogTypes, TheDefaultExtensionChoosesTheFileType) {
  struct Case {
    const char* filter;
    const char* extension;
    int index;
  };
  // The index counts description and pattern pairs from 1, and 0 means no match. "jpeg" matches
  // the second pattern of pair 2, whatever its case; "tif" is found behind *.TIFF in the last
  // pair. An empty extension and an empty or null filter give 0.
  for (const Case c : {Case{kTiffAndJpeg, "TIF", 1}, Case{kTiffAndJpeg, "jpeg", 2}, Case{kTiffAndJpeg, "BMP", 0},
                       Case{"BMP (*.BMP)|*.BMP|TIFF (*.TIF)|*.TIFF;*.TIF||", "tif", 2},
                       Case{kTiffAndJpeg, "", 0}, Case{nullptr, "TIF", 0}, Case{"", "TIF", 0}}) {
    // A null filter is replaced by text because streaming a null char pointer is undefined.
    EXPECT_EQ(c.index, FindFilterIndexForExtension(c.filter, c.extension))
        << (c.filter ? c.filter : "(null)") << " " << c.extension;
  }
}

// Each test gets its own TestHome and may call Run several times. The values a test passes are
// shared with the dialog, so what one run leaves in them is what the next one starts from.
class EasySaveDialog : public testing::Test {
protected:
  // Opens the dialog on this thread; the script looks at it (the file
  // dialog and our panel) and ends it unless it did.
  int Run(int32_t& quality, int32_t& scanAll, const char* extension,
          const std::function<void(HWND dialog, HWND ours)>& script, const char* shot = nullptr) {
    // The id is taken here because the driver's code runs while this thread is held in DoModal,
    // and it has to look for the dialog that belongs to this thread.
    const DWORD thread = GetCurrentThreadId();
    // The dialog gets pointers to the caller's variables and writes through them, so the tests can
    // see changes even when it ends with Cancel.
    CJpegOutDialog dialog(&quality, &scanAll, extension, home.Path("Image").c_str(), OFN_EXPLORER | OFN_HIDEREADONLY,
                          kTiffAndJpeg, nullptr, CJpegOutDialog::kNameLengthLimit);
    // The driver must exist before DoModal, which does not return until the dialog is closed.
    Driver driver([&] {
      HWND files = ui::WaitForFileDialog(thread);
      ASSERT_NE(nullptr, files);
      // The panel is reached through one of its own controls: the parent of the scan-all box is
      // the window that holds the radio buttons too.
      HWND ours = GetParent(ui::FindControl(files, CJpegOutDialog::kScanAll));
      ASSERT_NE(nullptr, ours);
      if (shot) {
        EXPECT_TRUE(ui::SaveWindowBitmap(files, ui::ScreenshotPath("easy_output", shot)));
      }
      script(files, ours);
      // The message is posted, not sent, so the driver does not wait inside the dialog's closing.
      if (IsWindow(files)) PostMessageA(files, WM_COMMAND, IDCANCEL, 0);
    });
    return dialog.DoModal();
  }
  TestHome home;
};

TEST_F(EasySaveDialog, AStoredQualityOf95OpensOnMediumAndStays) {
  int32_t quality = 95, scanAll = 0;
  Run(quality, scanAll, "JPG", [](HWND, HWND ours) {
    EXPECT_TRUE(Checked(GetDlgItem(ours, CJpegOutDialog::kRadioMedium)));
    EXPECT_FALSE(Checked(GetDlgItem(ours, CJpegOutDialog::kRadioHigh)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(ours, CJpegOutDialog::kRadioMedium))) << "a JPEG type is chosen";
  }, "easy_save_dialog_jpeg");
  // Showing 95 as Medium does not round it; the stored value survives an opening without a click.
  EXPECT_EQ(95, quality);
  Run(quality, scanAll, "JPG", [](HWND, HWND ours) {
    ui::Click(GetDlgItem(ours, CJpegOutDialog::kRadioMedium));
    ui::WaitFor([&] { return Checked(GetDlgItem(ours, CJpegOutDialog::kRadioMedium)); });
  });
  // Clicking Medium stores that button's own value, 92, although it was already selected.
  EXPECT_EQ(92, quality);
}

TEST_F(EasySaveDialog, HighThenCancelKeeps88) {
  int32_t quality = 92, scanAll = 0;
  EXPECT_EQ(IDCANCEL, Run(quality, scanAll, "JPG", [](HWND, HWND ours) {
              ui::Click(GetDlgItem(ours, CJpegOutDialog::kRadioHigh));
              ui::WaitFor([&] { return Checked(GetDlgItem(ours, CJpegOutDialog::kRadioHigh)); });
            }));
  // The click writes 88 at once, so Cancel does not bring back 92.
  EXPECT_EQ(88, quality);
}

TEST_F(EasySaveDialog, ScanAllIsOffAtEveryOpening) {
  // Starting from 1 makes it visible that opening the dialog clears the flag.
  int32_t quality = 92, scanAll = 1;
  Run(quality, scanAll, "TIF", [&](HWND, HWND ours) {
    HWND box = GetDlgItem(ours, CJpegOutDialog::kScanAll);
    EXPECT_FALSE(Checked(box));
    EXPECT_EQ(0, scanAll) << "cleared when the dialog is made";
    ui::Click(box);
    // The wait is on the caller's variable, not on the check mark, because the variable is what
    // the test compares after the run.
    ui::WaitFor([&] { return scanAll == 1; });
  });
  EXPECT_EQ(1, scanAll) << "a click sets the caller's flag";
  // The flag is still 1 from the first run, so this opening has to clear it again.
  Run(quality, scanAll, "TIF", [&](HWND, HWND ours) {
    EXPECT_FALSE(Checked(GetDlgItem(ours, CJpegOutDialog::kScanAll)));
  });
  EXPECT_EQ(0, scanAll);
}

TEST_F(EasySaveDialog, ATiffTypeDisablesTheCompressionAndTheNameBoxIsLimited) {
  int32_t quality = 92, scanAll = 0;
  Run(quality, scanAll, "TIF", [](HWND files, HWND ours) {
    for (int id : {CJpegOutDialog::kCompressionLabel, CJpegOutDialog::kRadioLow, CJpegOutDialog::kRadioMedium,
                   CJpegOutDialog::kRadioHigh})
      EXPECT_FALSE(IsWindowEnabled(GetDlgItem(ours, id))) << id;
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(ours, CJpegOutDialog::kScanAll)));
    // The classic edit 1152, or the edit of Wine's extended combo box 1148.
    HWND nameBox = GetDlgItem(files, 1152);
    // Control 1152 may exist but be hidden, so visibility decides which edit is used.
    if (!nameBox || !IsWindowVisible(nameBox))
      nameBox = reinterpret_cast<HWND>(SendMessageA(GetDlgItem(files, 1148), CBEM_GETEDITCONTROL, 0, 0));
    ASSERT_NE(nullptr, nameBox);
    // A name typed past 56 characters stops there.
    EXPECT_TRUE(ui::TypeText(nameBox, std::string(60, 'n')));
    EXPECT_EQ(std::string(56, 'n'), ui::WindowText(nameBox));
    // The position counts from zero here: 1 is the JPEG entry, which has filter index 2.
    ui::ChooseFileDialogType(files, 1);
    // The panel follows the type change through messages, so its state is awaited, not read at
    // once.
    EXPECT_TRUE(ui::WaitFor([&] { return IsWindowEnabled(GetDlgItem(ours, CJpegOutDialog::kRadioHigh)) != FALSE; }));
  }, "easy_save_dialog_tiff");
}

}  // namespace

namespace {

// The whole save flow with the build's export plug-ins: an empty name
// proposes "Image"; the chosen file comes back as the path without its
// extension and the extension.
TEST(EasySaveFlow, TheChosenFileComesBackAsPathAndExtension) {
  TestHome home;
  std::error_code error;
  std::filesystem::copy(ProgramFolder() + "Exporter", home.Path("Exporter"), std::filesystem::copy_options::recursive,
                        error);
  ASSERT_FALSE(error) << error.message();
  // The folder must be there before "a\b.tif" is entered, since a save dialog may refuse a path
  // that does not exist.
  CreateDirectoryA(home.Path("a").c_str(), nullptr);
  // Without a folder in the name the dialog starts in the current one.
  char previous[MAX_PATH] = "";
  // The current folder belongs to the whole process, so the old one is kept to be put back after
  // the dialog.
  GetCurrentDirectoryA(sizeof previous, previous);
  SetCurrentDirectoryA(home.Folder().c_str());
  const DWORD thread = GetCurrentThreadId();
  std::string proposed;
  // The empty name leads to the proposed "Image". Both strings are also outputs and are
  // overwritten with the chosen file.
  CString name, fileType = "TIF";
  int32_t quality = 92, scanAll = 1;
  bool chosen = false;
  {
    Driver driver([&] {
      HWND files = ui::WaitForFileDialog(thread);
      ASSERT_NE(nullptr, files);
      HWND nameBox = GetDlgItem(files, 1152);
      if (!nameBox || !IsWindowVisible(nameBox))
        nameBox = reinterpret_cast<HWND>(SendMessageA(GetDlgItem(files, 1148), CBEM_GETEDITCONTROL, 0, 0));
      char text[MAX_PATH] = "";
      // The proposal has to be read before SetFileDialogName replaces it.
      GetWindowTextA(nameBox, text, sizeof text);
      proposed = text;
      ui::SetFileDialogName(files, home.Path("a\\b.tif"));
      ui::ConfirmFileDialog(files);
      // If the dialog is still open when the wait runs out, it is cancelled so that RunSaveDialog
      // returns and the test fails instead of hanging.
      if (!ui::WaitFor([&] { return !IsWindow(files); })) PostMessageA(files, WM_COMMAND, IDCANCEL, 0);
    });
    chosen = easy::RunSaveDialog(nullptr, name, fileType, quality, scanAll);
  }
  // The folder is restored before the ASSERT below, which could leave the test early.
  SetCurrentDirectoryA(previous);
  EXPECT_EQ("Image", proposed);
  ASSERT_TRUE(chosen);
  // "a\b.tif" is split at the extension: the name keeps the full path up to "a\b" and fileType
  // receives "tif", compared without regard to case.
  EXPECT_EQ(home.Path("a\\b"), std::string(name.c_str()));
  EXPECT_STRCASEEQ("tif", fileType.c_str());
  EXPECT_EQ(0, scanAll);
  EXPECT_EQ(92, quality);
}

}  // namespace
