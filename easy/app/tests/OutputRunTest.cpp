// The wizard window's output run with the save dialog, the scans and
// printing scripted: what the save dialog is offered, how the files are
// named, and the print bitmaps handed to printing.
#include <gtest/gtest.h>

#include <tiffio.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BatchQueue.h"
#include "EasyFilmHolderTable.h"
#include "EasyFolders.h"
#include "EasyOutput.h"
#include "EasyPreferences.h"
#include "EasyProgramResource.h"
#include "EasyResource.h"
#include "ExporterHost.h"
#include "ImageData.h"
#include "ImageTypes.h"
#include "ModelCapabilities.h"
#include "ScanArea.h"
#include "ScannerDiscovery.h"
#include "WizardTestSupport.h"

namespace {

// Reports failure for every image. A test installs it with SetBitmapWriter, and the fixture's
// destructor takes it out again, so it cannot leak into the next test.
BOOL FailingWriter(CImageData&, CFile&) { return FALSE; }

// Replaces the steps of the run that need a user, a scanner or a printer with scripted answers and
// records what each was given. RunFinalScansAndOutput itself is not overridden, so the tests drive
// the real sequence.
class COutputRunSheet : public C5521EasySheet {
public:
  bool RunSaveDialog(CString& name, CString& fileType, int32_t&, int32_t& scanAll) override {
    ++dialogs;
    // The offer is recorded before name is overwritten with the scripted choice below. fileType is
    // left as offered, so it also becomes the extension of the saved files.
    offeredName = name.c_str();
    offeredType = fileType.c_str();
    if (chosenPath.empty()) return false;
    name = chosenPath.c_str();
    scanAll = chooseScanAll;
    return true;
  }
  BOOL EnsureFramePreview(int) override { return TRUE; }
  BOOL RunFrameFinalScan(int index, const CString& fileType, BOOL saveMode) override {
    scannedFrames.push_back(index);
    // m_savePath is expected without an extension: "...\out\roll0001" and "TIF" give
    // "...\out\roll0001.TIF".
    savedAs.push_back(std::string(m_savePath.c_str()) + "." + fileType.c_str());
    saveModes.push_back(saveMode);
    // A real file is made, so a test that runs several cases in one folder has to remove the files
    // of the case before.
    std::ofstream(savedAs.back()) << "scan";
    CImageData& image = GetBatchOutputImage();
    // With the default size of 0 x 0 the batch's output image is left alone; the print tests set a
    // size.
    if (imageSize.cx > 0)
      image.Create(CImageData::kHeap, imageSize, kImageBgr8, TRUE, nullptr, nullptr, 300, 300, 100, FALSE);
    return TRUE;
  }
  bool RunPrint(const easy::EasyPrintRequest& request) override {
    ++prints;
    printRequest.printBitmaps.RemoveAll();
    for (int i = 0; i < request.printBitmaps.GetSize(); ++i) {
      printRequest.printBitmaps.Add(request.printBitmaps[i]);
      // Whether the file exists has to be noted during this call, because the bitmaps are expected
      // to be gone once the run has returned.
      printedExisted.push_back(GetFileAttributesA(request.printBitmaps[i].c_str()) != INVALID_FILE_ATTRIBUTES);
    }
    printRequest.previewScale = request.previewScale;
    printRequest.orientation = request.orientation;
    printRequest.outputSize = request.outputSize;
    return true;
  }

  // Empty stands for Cancel in the save dialog.
  std::string chosenPath;
  int32_t chooseScanAll = 0;
  SIZE imageSize{0, 0};
  int dialogs = 0;
  std::string offeredName, offeredType;
  std::vector<int> scannedFrames;
  std::vector<std::string> savedAs;
  std::vector<BOOL> saveModes;
  int prints = 0;
  easy::EasyPrintRequest printRequest;
  std::vector<bool> printedExisted;
};

// The batch's scans answered with an image of the pixel counts the queued
// frame asks for, and its exports written through the build's plug-ins.
class PixelCountScans : public CBatchProgressDialogs {
public:
  int RunFinalScan(CBatchEntry& entry, CImageData& image) override {
    const GeometryRequest& g = entry.m_setting.m_area.Geometry();
    scanned.push_back(g);
    const SIZE size{LONG(g.pixelWidth), LONG(g.pixelHeight)};
    // An image that cannot be created is answered like a cancelled scan.
    return image.Create(CImageData::kHeap, size, kImageBgr8, TRUE, nullptr, nullptr, 300, 300, 100, FALSE) ? IDOK
                                                                                                           : IDCANCEL;
  }
  int RunExport(const CString& path, CImageData& image) override {
    CExporterHost host;
    // The plug-ins come from the program's own folder, not from the test's home folder.
    host.SetSearchPattern((ProgramFolder() + "Exporter\\*.gex").c_str());
    try {
      host.Export(path.c_str(), image, 0, 0, nullptr, 0, 0, 0, 1);
    } catch (int32_t code) {
      // Export reports errors by throwing an int32_t. It is turned into a test failure with its
      // code here, and the batch sees a cancelled export.
      ADD_FAILURE() << "export failed with " << code;
      return IDCANCEL;
    }
    return IDOK;
  }
  std::vector<GeometryRequest> scanned;
};

// Gives each test a home folder with its own copy of the EasyScan Jobs and an "out" folder, a
// scripted scanner, and a recorder that answers message boxes. Because the Jobs are a copy, a test
// may delete one without harm to the program folder.
class OutputRun : public testing::Test {
protected:
  OutputRun() {
    UseProgramRegistryKey();
    scanner = OpenScriptedScanner();
    std::error_code error;
    std::filesystem::create_directories(home.Path("Job"), error);
    std::filesystem::copy(ProgramFolder() + "Job\\EasyScan", home.Path("Job\\EasyScan"),
                          std::filesystem::copy_options::recursive, error);
    EXPECT_FALSE(error) << error.message();
    std::filesystem::create_directories(home.Path("out"), error);
  }
  ~OutputRun() override {
    easy::SetBitmapWriter(nullptr);
    // Members are destroyed after this body, so the scanners go while the fake library is still
    // there.
    DeleteScannersAndUnloadLibrary();
  }

  // Makes a sheet over six 35 mm colour negative frames that would save as "film" in the "out"
  // folder. Tests that select nothing themselves rely on frame 0 being selected from the start.
  std::unique_ptr<COutputRunSheet> MakeSheet(int outputSize) {
    auto sheet = std::make_unique<COutputRunSheet>();
    easy::RebuildFrameList(kFormat35mm, 1, kFilmColourNegative, 6);
    easy::CEasyWizardContext& context = sheet->GetContext();
    context.m_filmFormat = kFormat35mm;
    context.m_filmType = kFilmColourNegative;
    context.m_outputSize = outputSize;
    context.m_saveFolder = home.Path("out").c_str();
    context.m_saveBaseName = "film";
    return sheet;
  }
  std::vector<std::string> Boxes() const {
    std::vector<std::string> texts;
    for (const auto& box : boxes.boxes) texts.push_back(box.text);
    return texts;
  }
  std::string CacheFile(const char* name) const { return std::string(easy::GetCacheFolder("").c_str()) + "\\" + name; }

  EasyGlobals globals;
  TestHome home;
  FakeScannerLibrary fake;
  RecordingMessageSink boxes;
  CScriptedScanner* scanner = nullptr;
};

TEST_F(OutputRun, TheSaveDialogIsOfferedJpgForSizes18And19AndTifOtherwise) {
  // 17 and 18 are the two sides of the change from TIF to JPG. chosenPath stays empty, so each run
  // ends as cancelled right after the offer has been recorded.
  for (int size : {0, 9, 10, 17, 18, 19}) {
    SCOPED_TRACE(size);
    auto sheet = MakeSheet(size);
    EXPECT_FALSE(sheet->RunFinalScansAndOutput()) << "cancelled";
    EXPECT_EQ(1, sheet->dialogs);
    EXPECT_EQ(size >= 18 ? "JPG" : "TIF", sheet->offeredType);
    EXPECT_EQ(home.Path("out\\film"), sheet->offeredName);
  }
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(OutputRun, AMissingFolderStartsInThePictureFolderWithScanImage) {
  auto sheet = MakeSheet(12);
  // This folder is never created. The base name "film" set by MakeSheet is dropped together with
  // it, as the expected name shows.
  sheet->GetContext().m_saveFolder = home.Path("removed").c_str();
  sheet->RunFinalScansAndOutput();
  EXPECT_EQ(std::string(easy::GetPictureFolder().c_str()) + "\\ScanImage", sheet->offeredName);
}

TEST_F(OutputRun, AMissingOutputSizeJobEndsTheRunBeforeTheDialog) {
  auto sheet = MakeSheet(11);
  // The Job file is found by the output size's name with ".135" added. Only the copy in the test's
  // home folder is removed.
  std::filesystem::remove(home.Path("Job\\EasyScan\\" + std::string(easy::GetOutputSizeName(11).c_str()) + ".135"));
  EXPECT_FALSE(sheet->RunFinalScansAndOutput());
  EXPECT_EQ(0, sheet->dialogs);
  EXPECT_EQ(std::vector<std::string>{"File cannot be opened."}, Boxes());
}

// One chosen frame is saved under the chosen name; several are numbered
// so that none replaces another; "Scan all images" scans every frame.
TEST_F(OutputRun, FilesAreNamedSoThatNoFrameReplacesAnother) {
  const std::string base = home.Path("out\\roll");
  // This file occupies number 2, so numbering must step over it: two frames get 0001 and 0003, and
  // six frames get 0001 and then 0003 to 0007. The numbers count files, not frame indexes.
  std::ofstream(base + "0002.tif") << "older";
  struct Case {
    const char* name;
    std::vector<int> selected;
    int32_t scanAll;
    std::vector<int> frames;
    std::vector<std::string> files;
  };
  const Case cases[] = {
      {"one frame", {3}, 0, {3}, {"roll.TIF"}},
      {"two frames", {1, 3}, 0, {1, 3}, {"roll0001.TIF", "roll0003.TIF"}},
      {"scan all", {0}, 1, {0, 1, 2, 3, 4, 5},
       {"roll0001.TIF", "roll0003.TIF", "roll0004.TIF", "roll0005.TIF", "roll0006.TIF", "roll0007.TIF"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the earlier cases wrote, or the numbering would step over those files too. The
    // lower-case names match the ".TIF" files because Windows ignores case in file names. The last
    // case's 0004 to 0007 need no removal.
    for (const char* stale : {"roll.tif", "roll0001.tif", "roll0003.tif"}) std::filesystem::remove(home.Path(std::string("out\\") + stale));
    auto sheet = MakeSheet(12);
    easy::CEasyWizardContext& context = sheet->GetContext();
    // Every frame is deselected first, so that a frame selected by default does not join the
    // case's own list.
    for (int i = 0; i < 6; ++i) context.SelectFrame(i, FALSE);
    for (int i : c.selected) context.SelectFrame(i, TRUE);
    sheet->chosenPath = base;
    sheet->chooseScanAll = c.scanAll;
    EXPECT_TRUE(sheet->RunFinalScansAndOutput());
    EXPECT_EQ(c.frames, sheet->scannedFrames);
    std::vector<std::string> expected;
    for (const std::string& file : c.files) expected.push_back(home.Path("out\\" + file));
    EXPECT_EQ(expected, sheet->savedAs);
    EXPECT_EQ(0, sheet->prints) << "a file size does not print";
    for (BOOL mode : sheet->saveModes) EXPECT_TRUE(mode);
  }
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(OutputRun, AnExistingFileIsReplacedOnlyWhenTheUserSaysSo) {
  const std::string base = home.Path("out\\roll");
  // The file has a lower-case extension while the question names ".TIF": the two count as the same
  // file.
  std::ofstream(base + ".tif") << "older";
  auto sheet = MakeSheet(12);
  sheet->chosenPath = base;
  // Answers the question whether to replace the file. Cancel must end the run before any frame is
  // scanned.
  boxes.answers = {IDCANCEL};
  EXPECT_FALSE(sheet->RunFinalScansAndOutput());
  EXPECT_TRUE(sheet->scannedFrames.empty());
  ASSERT_EQ(1u, boxes.boxes.size());
  EXPECT_EQ("\"" + base + ".TIF\" File with the same name already exists. Replace?", boxes.boxes[0].text);
}

// "Scan all images" with the adjust page's values set asks before every
// frame gets them; Cancel ends the run before any scan.
TEST_F(OutputRun, ScanAllWithAdjustedValuesAsksFirst) {
  auto sheet = MakeSheet(12);
  // One value away from its default is enough to bring up the question.
  sheet->GetContext().m_brightness = 10;
  sheet->chosenPath = home.Path("out\\all");
  sheet->chooseScanAll = 1;
  boxes.answers = {IDCANCEL};
  EXPECT_FALSE(sheet->RunFinalScansAndOutput());
  EXPECT_TRUE(sheet->scannedFrames.empty());
  EXPECT_EQ(std::vector<std::string>{"Apply the same image processing to all frames."}, Boxes());
  // The same sheet runs a second time, now with OK as the answer. The cancelled run scanned
  // nothing, so the six frames counted below all come from this run.
  boxes.boxes.clear();
  boxes.answers = {IDOK};
  EXPECT_TRUE(sheet->RunFinalScansAndOutput());
  EXPECT_EQ(6u, sheet->scannedFrames.size());
}

// A small picture in print mode: a preview of its own size (reduction 1),
// the print bitmaps handed to printing and removed afterwards.
TEST_F(OutputRun, ASmallPrintPictureIsPreviewedAtFactorOne) {
  auto sheet = MakeSheet(8);
  // Output size 8 leads to printing, unlike 12 in the tests above. A path is still chosen, because
  // the save dialog comes up in print mode too.
  sheet->chosenPath = home.Path("out\\print");
  sheet->imageSize = {300, 200};
  EXPECT_TRUE(sheet->RunFinalScansAndOutput());
  for (BOOL mode : sheet->saveModes) EXPECT_FALSE(mode) << "the image is kept for printing";
  ASSERT_EQ(1, sheet->prints);
  ASSERT_EQ(1, sheet->printRequest.printBitmaps.GetSize());
  EXPECT_EQ(CacheFile("PRN_00.bmp"), std::string(sheet->printRequest.printBitmaps[0].c_str()));
  EXPECT_EQ(std::vector<bool>{true}, sheet->printedExisted);
  EXPECT_EQ(1, sheet->printRequest.previewScale);
  // 300 x 200 is wider than high, hence landscape; the 120 x 200 pictures of a later test come out
  // as portrait.
  EXPECT_EQ(easy::kPrintLandscape, sheet->printRequest.orientation);
  EXPECT_EQ(8, sheet->printRequest.outputSize);
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(CacheFile("PRN_00.bmp").c_str())) << "removed after printing";
  // The run must leave no TMP_ bitmap in the cache folder either.
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(CacheFile("TMP_00.bmp").c_str()));
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(OutputRun, AFailedBitmapWriteEndsTheRunWithTheDiskSpaceMessage) {
  auto sheet = MakeSheet(8);
  sheet->chosenPath = home.Path("out\\print");
  sheet->imageSize = {64, 48};
  easy::CEasyWizardContext& context = sheet->GetContext();
  // Selected in addition to frame 0, so that a run that carried on after the failure would show up
  // as a second scanned frame.
  context.SelectFrame(1, TRUE);
  easy::SetBitmapWriter(&FailingWriter);
  const DWORD start = GetTickCount();
  sheet->RunFinalScansAndOutput();
  // The difference is unsigned, so it stays right even when the tick count wraps between the two
  // readings.
  const DWORD elapsed = GetTickCount() - start;
  EXPECT_EQ(std::vector<int>{0}, sheet->scannedFrames) << "the run stops at the first frame";
  EXPECT_EQ(std::vector<std::string>{"Not enough disk space to perform selected operation."}, Boxes());
  EXPECT_EQ(0, sheet->prints);
  EXPECT_LT(elapsed, 8000u) << "no wait for a file that was never written";
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(CacheFile("PRN_00.bmp").c_str()));
}

// APS film can bring more than six frames to a print run: six pages are
// printed, the user is told once, and no bitmap is left behind.
TEST_F(OutputRun, MoreThanSixPrintFramesPrintTheFirstSix) {
  auto sheet = MakeSheet(8);
  sheet->chosenPath = home.Path("out\\print");
  sheet->imageSize = {120, 200};
  sheet->chooseScanAll = 1;
  scanner->status = 1;  // a strip holder: the list follows its frame count
  // The scanner reports eight frames although MakeSheet listed six, and the run must follow the
  // scanner.
  scanner->frames = 8;
  EXPECT_TRUE(sheet->RunFinalScansAndOutput());
  EXPECT_EQ(8u, sheet->scannedFrames.size()) << "every frame is scanned and saved";
  ASSERT_EQ(1, sheet->prints);
  EXPECT_EQ(6, sheet->printRequest.printBitmaps.GetSize());
  EXPECT_EQ(std::vector<std::string>{"Only the first six images are printed."}, Boxes());
  EXPECT_EQ(easy::kPrintPortrait, sheet->printRequest.orientation);
  // Goes through all eight possible names, so a bitmap left over for either of the two unprinted
  // frames is found as well.
  for (int n = 0; n < 8; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "PRN_%02d.bmp", n);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(CacheFile(name).c_str())) << name;
  }
}

// An APS cartridge: the output size's APS Job sets up every frame, the
// chosen frame is scanned at that Job's pixel counts and saved as a file.
// This program's scanner takes strips only; a model of the family with an
// APS slot gives the frame table its APS list.
TEST_F(OutputRun, AnApsFrameIsSavedAtTheApsJobsSize) {
  PixelCountScans scans;
  SetBatchProgressDialogs(&scans);
  // Declared after scans and therefore destroyed before it: the batch lets go of the pointer while
  // the object still exists, also when an ASSERT leaves the test early. The model's capabilities
  // outlast the test, so they are set back here too.
  struct Restore {
    ~Restore() {
      SetBatchProgressDialogs(nullptr);
      SetUpModelCapabilities(TVX_MODEL_CODE_PTZ8, easy::GetPreferences(), easy::EasyFilmTypePositionWords());
    }
  } restore;
  class CApsSheet : public COutputRunSheet {
  public:
    BOOL RunFrameFinalScan(int index, const CString& fileType, BOOL saveMode) override {
      // Skips the recording override and calls the wizard's own scan, so that the frame goes
      // through the batch to PixelCountScans and a real export.
      return C5521EasySheet::RunFrameFinalScan(index, fileType, saveMode);
    }
  };
  scanner->status = 4;  // an APS cartridge of three frames
  scanner->frames = 3;
  CApsSheet sheet;
  // The model has to be set before the list is rebuilt, since the APS list depends on it.
  SetUpModelCapabilities(12, easy::GetPreferences(), easy::EasyFilmTypePositionWords());
  easy::RebuildFrameList(kFormatAps, 1, kFilmColourNegative, 3);
  easy::CEasyWizardContext& context = sheet.GetContext();
  context.m_filmFormat = kFormatAps;
  context.m_filmType = kFilmColourNegative;
  context.m_outputSize = 16;  // "1024x768"
  context.m_saveFolder = home.Path("out").c_str();
  context.m_saveBaseName = "aps";
  // Only the middle frame is selected, so exactly one scan is expected although the cartridge
  // holds three.
  for (int i = 0; i < 3; ++i) context.SelectFrame(i, i == 1);
  sheet.chosenPath = home.Path("out\\aps");

  EXPECT_TRUE(sheet.RunFinalScansAndOutput());
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(3, easy::GetFrameCount(kFormatAps));
  ASSERT_EQ(1u, scans.scanned.size());
  // The APS Job's crop (4:3 of the cartridge frame's height), not the
  // 35 mm one (888 x 666).
  CScanArea job(kFormatAps, 1, kFilmColourNegative);
  // Loads the same Job separately, so the crop that reached the scan is compared with the Job's
  // own values rather than with numbers copied into the test.
  ASSERT_TRUE(easy::LoadOutputSizeJob(kFormatAps, 16, job));
  EXPECT_EQ(job.Geometry().cropSize[0], scans.scanned[0].cropSize[0]);
  EXPECT_EQ(job.Geometry().cropSize[1], scans.scanned[0].cropSize[1]);
  // Both sides of the 35 mm crop, 888 and 666, are above 500, so this fails if that Job was used
  // instead.
  EXPECT_LT(scans.scanned[0].cropSize[1], 500);

  TIFF* tiff = TIFFOpen(home.Path("out\\aps.TIF").c_str(), "r");
  ASSERT_NE(nullptr, tiff) << "no TIFF";
  // Zero until TIFFGetField fills them in, so a missing tag fails the comparison below.
  uint32_t width = 0, height = 0;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  TIFFClose(tiff);
  // The size called "1024x768" comes out upright here: 768 is the width and 1024 the height.
  EXPECT_EQ(768u, width);
  EXPECT_EQ(1024u, height);
}

}  // namespace
