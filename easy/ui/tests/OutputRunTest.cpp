// The wizard window's output run with the save dialog, the scans and
// printing scripted: what the save dialog is offered, how the files are
// named, and the print bitmaps handed to printing.
#include <gtest/gtest.h>

#include <tiffio.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BatchQueue.h"
#include "CacheFolder.h"
#include "EasyExportProgressDlg.h"
#include "Dib.h"
#include "EasyFilmHolderTable.h"
#include "EasyFrameCache.h"
#include "EasyFolders.h"
#include "EasyScan_res.h"
#include "EasyOutput.h"
#include "EasyPreferences.h"
#include "ExporterHost.h"
#include "ImageData.h"
#include "ImageTypes.h"
#include "ModelCapabilities.h"
#include "ScanArea.h"
#include "ScannerDiscovery.h"
#include "WizardTestSupport.h"

namespace {

BOOL FailingWriter(CImageData&, CFile&) { return FALSE; }

// A TIFF file's pixel width and height; false when it is no TIFF.
bool TiffSize(const std::string& path, uint32_t* width, uint32_t* height) {
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  if (!tiff) return false;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, height);
  TIFFClose(tiff);
  return true;
}

class COutputRunSheet : public C5521EasySheet {
public:
  bool RunSaveDialog(CString& name, CString& fileType, int32_t&, int32_t& scanAll) override {
    ++dialogs;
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
    savedAs.push_back(std::string(m_savePath.c_str()) + "." + fileType.c_str());
    saveModes.push_back(saveMode);
    std::ofstream(savedAs.back()) << "scan";
    CImageData& image = GetBatchOutputImage();
    if (imageSize.cx > 0)
      image.Create(CImageData::kHeap, imageSize, kImageBgr8, TRUE, nullptr, nullptr, 300, 300, 100, FALSE);
    return TRUE;
  }
  bool RunPrint(const easy::EasyPrintRequest& request) override {
    ++prints;
    printRequest.printBitmaps.RemoveAll();
    for (int i = 0; i < request.printBitmaps.GetSize(); ++i) {
      printRequest.printBitmaps.Add(request.printBitmaps[i]);
      printedExisted.push_back(GetFileAttributesA(request.printBitmaps[i].c_str()) != INVALID_FILE_ATTRIBUTES);
    }
    printRequest.previewScale = request.previewScale;
    printRequest.orientation = request.orientation;
    printRequest.outputSize = request.outputSize;
    return printWorks;
  }
  int RunCompletionPrompt() override {
    ++prompts;
    return IDOK;
  }
  // A printer stand-in unless the test asks the system.
  bool HasDefaultPrinter() override { return fakePrinter || C5521EasySheet::HasDefaultPrinter(); }

  std::string chosenPath;
  int32_t chooseScanAll = 0;
  SIZE imageSize{0, 0};
  int dialogs = 0;
  std::string offeredName, offeredType;
  std::vector<int> scannedFrames;
  std::vector<std::string> savedAs;
  std::vector<BOOL> saveModes;
  int prints = 0;
  bool printWorks = true;
  bool fakePrinter = true;
  int prompts = 0;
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
    origins.push_back(POINT{entry.m_setting.m_scanOriginX, entry.m_setting.m_scanOriginY});
    const SIZE size{LONG(g.pixelWidth), LONG(g.pixelHeight)};
    return image.Create(CImageData::kHeap, size, kImageBgr8, TRUE, nullptr, nullptr, 300, 300, 100, FALSE) ? IDOK
                                                                                                           : IDCANCEL;
  }
  int RunExport(const CString& path, CImageData& image) override {
    CExporterHost host;
    host.SetSearchPattern((ProgramFolder() + "Exporter\\*.gex").c_str());
    try {
      host.Export(path.c_str(), image, 0, 0, nullptr, 0, 0, 0, 1);
    } catch (int32_t code) {
      ADD_FAILURE() << "export failed with " << code;
      return IDCANCEL;
    }
    return IDOK;
  }
  std::vector<GeometryRequest> scanned;
  std::vector<POINT> origins;  // device x (across the film) and y, at the scan's resolution
};

// The output run with the wizard's own final scans through the batch queue.
class CQueuedScansSheet : public COutputRunSheet {
public:
  BOOL RunFrameFinalScan(int index, const CString& fileType, BOOL saveMode) override {
    return C5521EasySheet::RunFrameFinalScan(index, fileType, saveMode);
  }
};

// The batch's windows as a run of the wizard meets them: whether the wizard
// was enabled while each frame was scanned, the tone tables each frame
// went to the scanner with, and where each export window came up; the user
// drags every export window by (60, 40) before it ends.
class WizardBatchWindows : public CBatchProgressDialogs {
public:
  WizardBatchWindows(CWnd& wizard, std::string exportPath) : m_wizard(wizard), m_exportPath(std::move(exportPath)) {}
  int RunFinalScan(CBatchEntry& entry, CImageData& image) override {
    wizardEnabled.push_back(m_wizard.IsWindowEnabled() != FALSE);
    std::array<std::vector<uint8_t>, 3> sent;
    for (int c = 0; c < 3; ++c) sent[c].assign(entry.m_setting.ToneTable(c), entry.m_setting.ToneTable(c) + 256);
    tables.push_back(sent);
    return image.Create(CImageData::kHeap, SIZE{8, 4}, kImageBgr8, TRUE, nullptr, nullptr, 300, 300, 100, FALSE)
               ? IDOK
               : IDCANCEL;
  }
  int RunExport(const CString&, CImageData& image) override {
    const int32_t values[5] = {0, 0, 0, 0, 1};
    // Into a folder that does not exist: its export fails at once and the
    // window stays until it is destroyed.
    easy::CExportProgressDlg dialog(&m_wizard, m_exportPath.c_str(), image, 1, values);
    if (!dialog.Create(IDD_EASY_SCAN_PROGRESS, &m_wizard)) return IDCANCEL;
    dialog.ShowWindow(SW_SHOWNA);
    CRect place;
    dialog.GetWindowRect(&place);
    places.push_back(place);
    if (places.size() == 2) ui::SaveWindowBitmap(dialog.m_hWnd, ui::ScreenshotPath("easy_app", "export_window_second_batch"));
    dialog.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    dialog.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(70, 50));
    dialog.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(70, 50));
    CRect moved;
    dialog.GetWindowRect(&moved);
    EXPECT_EQ(place.left + 60, moved.left);
    dialog.DestroyWindow();
    return IDOK;
  }

  std::vector<bool> wizardEnabled;
  std::vector<std::array<std::vector<uint8_t>, 3>> tables;
  std::vector<CRect> places;

private:
  CWnd& m_wizard;
  std::string m_exportPath;
};

class OutputRun : public testing::Test {
protected:
  OutputRun() {
    UseProgramRegistryKey();
    scanner = OpenScriptedScanner();
    InstallOutputSizeJobs(home);
  }
  ~OutputRun() override {
    easy::SetBitmapWriter(nullptr);
    DeleteScannersAndUnloadLibrary();
  }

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
  // A run that scans one chosen frame of a film of `frames` frames.
  void ChooseOneFrame(C5521EasySheet& sheet, FilmFormatCode format, FilmTypeCode type, int frames, int outputSize,
                      int chosen, const char* name) {
    easy::RebuildFrameList(format, 1, type, frames);
    easy::CEasyWizardContext& context = sheet.GetContext();
    context.m_filmFormat = format;
    context.m_filmType = type;
    context.m_outputSize = outputSize;
    context.m_saveFolder = home.Path("out").c_str();
    context.m_saveBaseName = name;
    for (int i = 0; i < frames; ++i) context.SelectFrame(i, i == chosen);
  }
  std::vector<std::string> Boxes() const {
    std::vector<std::string> texts;
    for (const auto& box : boxes.boxes) texts.push_back(box.text);
    return texts;
  }
  std::string CacheFile(const char* name) const { return std::string(MakeCacheFolder("").c_str()) + "\\" + name; }

  EasyGlobals globals;
  TestHome home;
  FakeScannerLibrary fake;
  RecordingMessageSink boxes;
  CScriptedScanner* scanner = nullptr;
};

TEST_F(OutputRun, TheSaveDialogIsOfferedJpgForSizes18And19AndTifOtherwise) {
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
  sheet->GetContext().m_saveFolder = home.Path("removed").c_str();
  sheet->RunFinalScansAndOutput();
  EXPECT_EQ(std::string(easy::GetPictureFolder().c_str()) + "\\ScanImage", sheet->offeredName);
}

TEST_F(OutputRun, AMissingOutputSizeJobEndsTheRunBeforeTheDialog) {
  auto sheet = MakeSheet(11);
  std::filesystem::remove(home.Path("Job\\EasyScan\\" + std::string(easy::GetOutputSizeName(11).c_str()) + ".135"));
  EXPECT_FALSE(sheet->RunFinalScansAndOutput());
  EXPECT_EQ(0, sheet->dialogs);
  EXPECT_EQ(std::vector<std::string>{"File cannot be opened."}, Boxes());
}

// One chosen frame is saved under the chosen name; several are numbered
// so that none replaces another; "Scan all images" scans every frame.
TEST_F(OutputRun, FilesAreNamedSoThatNoFrameReplacesAnother) {
  const std::string base = home.Path("out\\roll");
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
    for (const char* stale : {"roll.tif", "roll0001.tif", "roll0003.tif"}) std::filesystem::remove(home.Path(std::string("out\\") + stale));
    auto sheet = MakeSheet(12);
    easy::CEasyWizardContext& context = sheet->GetContext();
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
  std::ofstream(base + ".tif") << "older";
  auto sheet = MakeSheet(12);
  sheet->chosenPath = base;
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
  sheet->GetContext().m_brightness = 10;
  sheet->chosenPath = home.Path("out\\all");
  sheet->chooseScanAll = 1;
  boxes.answers = {IDCANCEL};
  EXPECT_FALSE(sheet->RunFinalScansAndOutput());
  EXPECT_TRUE(sheet->scannedFrames.empty());
  EXPECT_EQ(std::vector<std::string>{"Apply the same image processing to all frames."}, Boxes());
  boxes.boxes.clear();
  boxes.answers = {IDOK};
  EXPECT_TRUE(sheet->RunFinalScansAndOutput());
  EXPECT_EQ(6u, sheet->scannedFrames.size());
}

// A small picture in print mode: a preview of its own size (reduction 1),
// the print bitmaps handed to printing and removed afterwards.
TEST_F(OutputRun, ASmallPrintPictureIsPreviewedAtFactorOne) {
  auto sheet = MakeSheet(8);
  sheet->chosenPath = home.Path("out\\print");
  sheet->imageSize = {300, 200};
  EXPECT_TRUE(sheet->RunFinalScansAndOutput());
  for (BOOL mode : sheet->saveModes) EXPECT_FALSE(mode) << "the image is kept for printing";
  ASSERT_EQ(1, sheet->prints);
  ASSERT_EQ(1, sheet->printRequest.printBitmaps.GetSize());
  EXPECT_EQ(CacheFile("PRN_00.bmp"), std::string(sheet->printRequest.printBitmaps[0].c_str()));
  EXPECT_EQ(std::vector<bool>{true}, sheet->printedExisted);
  EXPECT_EQ(1, sheet->printRequest.previewScale);
  EXPECT_EQ(easy::kPrintLandscape, sheet->printRequest.orientation);
  EXPECT_EQ(8, sheet->printRequest.outputSize);
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(CacheFile("PRN_00.bmp").c_str())) << "removed after printing";
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(CacheFile("TMP_00.bmp").c_str()));
  EXPECT_TRUE(Boxes().empty());
}

// PRINT chosen on a computer without a default printer: the user is told
// before the save dialog and the scans, and the output page stays.
TEST_F(OutputRun, WithoutADefaultPrinterThePrintRunStopsBeforeScanning) {
  auto sheet = MakeSheet(8);
  sheet->fakePrinter = false;
  if (sheet->HasDefaultPrinter()) GTEST_SKIP() << "this computer has a printer";
  sheet->chosenPath = home.Path("out\print");
  sheet->imageSize = {300, 200};
  EXPECT_FALSE(sheet->RunFinalScansAndOutput());
  EXPECT_EQ(std::vector<std::string>{"Default printer has not been set."}, Boxes());
  EXPECT_EQ(0, sheet->dialogs) << "no save dialog";
  EXPECT_TRUE(sheet->scannedFrames.empty()) << "nothing scanned";
  EXPECT_EQ(0, sheet->prints);
}

TEST_F(OutputRun, AFailedBitmapWriteEndsTheRunWithTheDiskSpaceMessage) {
  auto sheet = MakeSheet(8);
  sheet->chosenPath = home.Path("out\\print");
  sheet->imageSize = {64, 48};
  easy::CEasyWizardContext& context = sheet->GetContext();
  context.SelectFrame(1, TRUE);
  easy::SetBitmapWriter(&FailingWriter);
  const DWORD start = GetTickCount();
  sheet->RunFinalScansAndOutput();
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
  scanner->frames = 8;
  EXPECT_TRUE(sheet->RunFinalScansAndOutput());
  EXPECT_EQ(8u, sheet->scannedFrames.size()) << "every frame is scanned and saved";
  ASSERT_EQ(1, sheet->prints);
  EXPECT_EQ(6, sheet->printRequest.printBitmaps.GetSize());
  EXPECT_EQ(std::vector<std::string>{"Only the first six images are printed."}, Boxes());
  EXPECT_EQ(easy::kPrintPortrait, sheet->printRequest.orientation);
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
  struct Restore {
    ~Restore() {
      SetBatchProgressDialogs(nullptr);
      SetUpModelCapabilities(TVX_MODEL_CODE_PTZ8, easy::GetPreferences(), easy::EasyFilmTypePositionWords());
    }
  } restore;
  scanner->status = 4;  // an APS cartridge of three frames
  scanner->frames = 3;
  CQueuedScansSheet sheet;
  SetUpModelCapabilities(12, easy::GetPreferences(), easy::EasyFilmTypePositionWords());
  ChooseOneFrame(sheet, kFormatAps, kFilmColourNegative, 3, 16 /* "1024x768" */, 1, "aps");
  sheet.chosenPath = home.Path("out\\aps");

  EXPECT_TRUE(sheet.RunFinalScansAndOutput());
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(3, easy::GetFrameCount(kFormatAps));
  ASSERT_EQ(1u, scans.scanned.size());
  // The APS Job's crop (4:3 of the cartridge frame's height), not the
  // 35 mm one (888 x 666).
  CScanArea job(kFormatAps, 1, kFilmColourNegative);
  ASSERT_TRUE(easy::LoadOutputSizeJob(kFormatAps, 16, job));
  EXPECT_EQ(job.Geometry().cropSize[0], scans.scanned[0].cropSize[0]);
  EXPECT_EQ(job.Geometry().cropSize[1], scans.scanned[0].cropSize[1]);
  EXPECT_LT(scans.scanned[0].cropSize[1], 500);

  uint32_t width = 0, height = 0;
  ASSERT_TRUE(TiffSize(home.Path("out\\aps.TIF"), &width, &height)) << "no TIFF";
  EXPECT_EQ(768u, width);
  EXPECT_EQ(1024u, height);
}

// The wizard's batches go through its own window: it is disabled while a
// frame is scanned and saved, enabled after; an export window the user
// dragged during one frame's batch comes up centred again in the next.
TEST_F(OutputRun, EachFramesBatchDisablesTheWizardAndForgetsWhereItsWindowsWereDragged) {
  InstallSkins(home);
  CQueuedScansSheet sheet;
  ASSERT_TRUE(sheet.Create(IDD_EASY_SHEET, nullptr));
  easy::RebuildFrameList(kFormat35mm, 1, kFilmColourNegative, 6);
  sheet.ShowWindow(SW_SHOWNOACTIVATE);
  easy::CEasyWizardContext& context = sheet.GetContext();
  context.m_filmFormat = kFormat35mm;
  context.m_filmType = kFilmColourNegative;
  context.m_outputSize = 12;
  for (int i = 0; i < 6; ++i) context.SelectFrame(i, i == 1 || i == 3);
  sheet.chosenPath = home.Path("out\\two");
  WizardBatchWindows windows(sheet, home.Path("missing\\frame.tif"));
  SetBatchProgressDialogs(&windows);
  const BOOL result = sheet.RunFinalScansAndOutput();
  SetBatchProgressDialogs(nullptr);
  EXPECT_TRUE(result);
  EXPECT_EQ((std::vector<bool>{false, false}), windows.wizardEnabled);
  EXPECT_TRUE(sheet.IsWindowEnabled());
  ASSERT_EQ(2u, windows.places.size());
  // The second batch's window comes up where the first one did.
  EXPECT_EQ(windows.places[0].left, windows.places[1].left);
  EXPECT_EQ(windows.places[0].top, windows.places[1].top);
  sheet.DestroyWindow();
}

// Monochrome film: the scanner applies only the three tables it is sent,
// so the brightness and contrast the user chose must be in them.
TEST_F(OutputRun, MonochromeFilmGetsItsBrightnessAndContrastInTheTablesSentToTheScanner) {
  struct Case {
    const char* name;
    FilmTypeCode type;
  };
  for (const Case& c : {Case{"monochrome negative", kFilmMonoNegative}, Case{"monochrome positive", kFilmMonoPositive},
                        Case{"colour negative", kFilmColourNegative}}) {
    SCOPED_TRACE(c.name);
    auto sheet = std::make_unique<CQueuedScansSheet>();
    easy::RebuildFrameList(kFormat35mm, 1, c.type, 6);
    easy::CEasyWizardContext& context = sheet->GetContext();
    context.m_filmFormat = kFormat35mm;
    context.m_filmType = c.type;
    context.m_outputSize = 12;
    context.m_saveFolder = home.Path("out").c_str();
    for (int i = 0; i < 6; ++i) context.SelectFrame(i, i == 2);
    sheet->chosenPath = home.Path("out\\mono");
    WizardBatchWindows windows(*sheet, home.Path("missing\\frame.tif"));
    SetBatchProgressDialogs(&windows);
    const auto scanWith = [&](int32_t brightness, int32_t contrast) {
      context.m_brightness = brightness;
      context.m_contrast = contrast;
      windows.tables.clear();
      std::filesystem::remove(home.Path("out\\mono.TIF"));
      EXPECT_TRUE(sheet->RunFinalScansAndOutput());
      return windows.tables.size() == 1 ? windows.tables[0] : std::array<std::vector<uint8_t>, 3>{};
    };
    const auto plain = scanWith(0, 0);
    const auto brighter = scanWith(40, 0);
    const auto steeper = scanWith(0, 40);
    SetBatchProgressDialogs(nullptr);
    ASSERT_EQ(256u, plain[0].size());
    ASSERT_EQ(256u, brighter[0].size());
    ASSERT_EQ(256u, steeper[0].size());
    for (int ch = 0; ch < 3; ++ch) {
      SCOPED_TRACE(ch);
      EXPECT_GT(brighter[ch][128], plain[ch][128] + 10) << "mid grey brightened";
      // More contrast: shadows darker, highlights lighter around the middle.
      EXPECT_LT(steeper[ch][64], plain[ch][64]);
      EXPECT_GT(steeper[ch][192], plain[ch][192]);
    }
    if (c.type != kFilmColourNegative) {
      EXPECT_EQ(brighter[0], brighter[1]) << "one grey curve";
      EXPECT_EQ(brighter[0], brighter[2]);
    }
  }
}

// NEXT on the output page: "What next?" follows a print run only when the
// pages were printed; after a failed print the output page stays.
TEST_F(OutputRun, AFailedPrintIsNotFollowedByTheQuestionWhatComesNext) {
  for (bool works : {true, false}) {
    SCOPED_TRACE(works ? "printed" : "printing failed");
    auto sheet = MakeSheet(8);
    sheet->chosenPath = home.Path("out\\print");
    sheet->imageSize = {300, 200};
    sheet->printWorks = works;
    scanner->status = 1;
    scanner->frames = 6;
    sheet->SetCurrentPage(easy::kOutputPage);
    sheet->NextPage();
    EXPECT_EQ(1, sheet->prints);
    EXPECT_EQ(works ? 1 : 0, sheet->prompts);
    EXPECT_EQ(works ? easy::kIndexPage : easy::kOutputPage, sheet->GetCurrentPage());
  }
}

}  // namespace

namespace {

// A frame's cached prescan as the scanner delivers it for a 35 mm strip:
// 990 x 666 pixels at 675 dpi, the picture (36 x 24 mm, 957 x 633) in the
// middle of the film's rim (black on a slide film), the picture's own edge
// columns and rows at `edge` (a night sky: 12) and its inside at 128.
void CachePrescan(int frameNumber, uint8_t edge) {
  CDib prescan;
  ASSERT_TRUE(prescan.Create(SIZE{990, 666}, 24, nullptr, nullptr, RGB(0, 0, 0)));
  const int left = 16, top = 16, right = 16 + 957, bottom = 16 + 633;
  for (int y = 0; y < 666; ++y) {
    uint8_t* row = prescan.GetBits() + size_t(665 - y) * size_t(prescan.GetStride());
    for (int x = 0; x < 990; ++x) {
      uint8_t v = 0;
      if (x >= left && x < right && y >= top && y < bottom) {
        const bool nearEdge = x < left + 60 || x >= right - 60 || y < top + 40 || y >= bottom - 40;
        v = nearEdge ? edge : 128;
      }
      row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = v;
    }
  }
  ASSERT_NE(-1, easy::SavePrescanToCache(kFormat35mm, frameNumber, prescan));
}

}  // namespace

// MAXIMUM promises the whole frame's pixel counts (the output page's hint
// gives the Job's lengths): the file has them, for a picture with bright
// edges and for a dark one whose edge columns the frame search takes for
// the film's rim, and the area read covers the whole picture.
TEST_F(OutputRun, TheMaximumSizeSavedIsTheSizeShown) {
  PixelCountScans scans;
  SetBatchProgressDialogs(&scans);
  struct Restore {
    ~Restore() { SetBatchProgressDialogs(nullptr); }
  } restore;
  scanner->status = 1;
  scanner->frames = 6;
  CScanArea job(kFormat35mm, 1, kFilmColourPositive);
  ASSERT_TRUE(easy::LoadOutputSizeJob(kFormat35mm, 10, job));
  ASSERT_EQ(7920u, job.Geometry().pixelHeight);
  ASSERT_EQ(5328u, job.Geometry().pixelWidth);
  for (uint8_t edge : {uint8_t(128), uint8_t(12)}) {
    SCOPED_TRACE(edge == 128 ? "bright picture" : "dark picture");
    CQueuedScansSheet sheet;
    ChooseOneFrame(sheet, kFormat35mm, kFilmColourPositive, 6, 10 /* "MaxSize" */, 1, "max");
    CachePrescan(2, edge);
    sheet.chosenPath = home.Path("out\\max");
    std::filesystem::remove(home.Path("out\\max.TIF"));
    scans.scanned.clear();
    scans.origins.clear();
    EXPECT_TRUE(sheet.RunFinalScansAndOutput());
    ASSERT_EQ(1u, scans.scanned.size());
    const GeometryRequest& g = scans.scanned[0];
    const POINT origin = scans.origins[0];
    EXPECT_EQ(5400, g.inputResolution);
    EXPECT_EQ(job.Geometry().pixelHeight, g.pixelHeight);
    EXPECT_EQ(job.Geometry().pixelWidth, g.pixelWidth);
    // The picture lies at 16 .. 973 along and 16 .. 649 across in 675 dpi
    // units: 8 times that at 5400 dpi.
    EXPECT_LE(origin.y, 16 * 8);
    EXPECT_GE(origin.y + LONG(g.pixelHeight), 973 * 8);
    EXPECT_LE(origin.x, 16 * 8);
    EXPECT_GE(origin.x + LONG(g.pixelWidth), 649 * 8);
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(TiffSize(home.Path("out\\max.TIF"), &width, &height)) << "no TIFF";
    // The file as the hint gives the sizes: 7920 x 5328.
    EXPECT_EQ(job.Geometry().pixelHeight, std::max(width, height));
    EXPECT_EQ(job.Geometry().pixelWidth, std::min(width, height));
  }
}
