// Print jobs of the easy-mode print view on a printer stand-in with chosen
// capabilities (this computer has no printer), loading through the real
// bitmap plug-in; and the printer's default paper and measures, also on
// Wine's PostScript driver with a printer that prints to a file.
#include <gtest/gtest.h>

#include <winspool.h>

#include <cstring>
#include <string>
#include <vector>

#include "CWinApp.h"

#include "EasyPrintView.h"
#include "EasyPrinter.h"
#include "FilePrinter.h"
#include "PrintTestSupport.h"

namespace easy {
namespace {

using easytest::CFakePrinterAccess;
using easytest::CRecordingPrinter;

class PrintView : public testing::Test {
protected:
  void SetUp() override {
    // A 600-dpi printer whose printable area is 8 x 11 inches.
    m_printer.m_caps = {{HORZRES, 4800}, {VERTRES, 6600}, {LOGPIXELSX, 600}, {LOGPIXELSY, 600}};
  }
  std::unique_ptr<CEasyPrintView> MakeView(const std::string& path, int32_t dpi, int16_t paper, int16_t orientation,
                                           int32_t copies) {
    auto view = std::make_unique<CEasyPrintView>(path.c_str(), dpi, paper, orientation, copies, &m_access);
    view->SetPluginFolder(easytest::ProgramFolder().c_str());
    return view;
  }

  easytest::TempFolder m_folder;
  CRecordingPrinter m_printer;
  CFakePrinterAccess m_access;
};

TEST_F(PrintView, PictureIsDrawnAtItsPhysicalSizeCentredInOneJobOfOnePageWithTheCopyCount) {
  const std::string path = m_folder.File("PRN_00.bmp");
  ASSERT_TRUE(easytest::WriteRowNumberedBmp(path, 1200, 1800, 300));
  auto view = MakeView(path, 300, 9, 1, 3);

  EXPECT_EQ(PrintJobResult::Completed, view->Print(&m_printer));

  const std::vector<std::string> steps = {"StartDoc", "StartPage", "EndPage", "EndDoc"};
  EXPECT_EQ(steps, m_printer.m_steps);
  ASSERT_EQ(1u, m_printer.m_stretches.size());
  const easytest::StretchCall& call = m_printer.m_stretches[0];
  EXPECT_EQ(1200, call.destX);
  EXPECT_EQ(1500, call.destY);
  EXPECT_EQ(2400, call.destWidth);
  EXPECT_EQ(3600, call.destHeight);
  EXPECT_EQ(1200, call.sourceWidth);
  EXPECT_EQ(1800, call.sourceHeight);
  EXPECT_EQ(1800, call.headerHeight);
  EXPECT_EQ(1799, call.firstRowNumber);  // bottom-up: the buffer starts with the last row
  // Three copies through the printer's copy count, not three pages or jobs.
  EXPECT_EQ(3, view->JobCopies());
  const std::vector<std::string> calls = {"default 9,1", "settings 9,1,3"};
  EXPECT_EQ(calls, m_access.m_calls);
}

TEST_F(PrintView, LargePictureGoesInBandsThatCoverItExactly) {
  // 2600 x 2000 = 5.2 million pixels: two bands.
  const std::string path = m_folder.File("PRN_01.bmp");
  ASSERT_TRUE(easytest::WriteRowNumberedBmp(path, 2600, 2001, 300));
  auto view = MakeView(path, 300, 9, 2, 1);

  EXPECT_EQ(PrintJobResult::Completed, view->Print(&m_printer));

  ASSERT_EQ(2u, m_printer.m_stretches.size());
  const auto& top = m_printer.m_stretches[0];
  const auto& bottom = m_printer.m_stretches[1];
  // 5200 x 4002 device pixels would overhang the 4800 pixels across: the
  // picture is reduced to 4800 x 3694, whole and centred.
  EXPECT_EQ(0, top.destX);
  EXPECT_EQ(4800, top.destWidth);
  EXPECT_EQ(1453, top.destY);
  EXPECT_EQ(top.destY + top.destHeight, bottom.destY);
  EXPECT_EQ(3694, top.destHeight + bottom.destHeight);
  EXPECT_EQ(2001, top.headerHeight + bottom.headerHeight);
  EXPECT_EQ(top.sourceHeight, top.headerHeight);
  // The top band ends with picture row 999, the bottom band with the last row.
  EXPECT_EQ(top.sourceHeight - 1, top.firstRowNumber);
  EXPECT_EQ(2000, bottom.firstRowNumber);
}

TEST_F(PrintView, PictureThatCannotBeLoadedStartsNoJobAfterTheMessage) {
  struct Case {
    bool fileMissing;
    const char* message;
  };
  const Case cases[] = {{true, "File cannot be opened."}, {false, "Could not initialize necessary library."}};
  for (const Case& c : cases) {
    CRecordingPrinter printer;
    const std::string path = m_folder.File("PRN_02.bmp");
    if (!c.fileMissing) {
      ASSERT_TRUE(easytest::WriteRowNumberedBmp(path, 40, 30, 300));
    }
    auto view = MakeView(c.fileMissing ? m_folder.File("missing.bmp") : path, 300, 9, 1, 1);
    // Without the plug-in in the data folder.
    if (!c.fileMissing) view->SetPluginFolder(m_folder.Path().c_str());
    easytest::MessageBoxAnswerer answer;
    EXPECT_EQ(PrintJobResult::NotPrepared, view->Print(&printer));
    EXPECT_EQ(c.message, answer.Text());
    // No empty sheet: nothing reached the printer.
    EXPECT_TRUE(printer.m_steps.empty()) << c.message;
    EXPECT_TRUE(printer.m_stretches.empty()) << c.message;
  }
}

TEST_F(PrintView, PaperSizeZeroKeepsThePrintersPaperInTheJob) {
  const std::string path = m_folder.File("PRN_03.bmp");
  ASSERT_TRUE(easytest::WriteRowNumberedBmp(path, 60, 40, 300));
  m_access.m_paperSize = 1;  // the printer is set up for Letter
  auto view = MakeView(path, 300, 0, 2, 1);
  EXPECT_EQ(PrintJobResult::Completed, view->Print(&m_printer));
  const std::vector<std::string> calls = {"default 0,2", "settings 1,2,1"};
  EXPECT_EQ(calls, m_access.m_calls);
}

TEST(DefaultPrinterPaper, PaperSizeZeroLeavesThePrintersPaperWhileTheOrientationIsSet) {
  DEVMODEA mode = {};
  mode.dmSize = sizeof mode;
  mode.dmPaperSize = DMPAPER_LETTER;
  mode.dmOrientation = DMORIENT_PORTRAIT;
  EXPECT_TRUE(ApplyPaperToDevMode(&mode, 0, DMORIENT_LANDSCAPE));
  EXPECT_EQ(DMPAPER_LETTER, mode.dmPaperSize);
  EXPECT_EQ(DMORIENT_LANDSCAPE, mode.dmOrientation);
  EXPECT_TRUE(mode.dmFields & DM_ORIENTATION);
  EXPECT_FALSE(mode.dmFields & DM_PAPERSIZE);

  EXPECT_TRUE(ApplyPaperToDevMode(&mode, DMPAPER_A4, DMORIENT_PORTRAIT));
  EXPECT_EQ(DMPAPER_A4, mode.dmPaperSize);
  EXPECT_TRUE(mode.dmFields & DM_PAPERSIZE);
}

bool ComputerHasAPrinter() {
  char name[256];
  DWORD size = sizeof name;
  return GetDefaultPrinterA(name, &size) != FALSE;
}

TEST(PrinterMeasures, WithoutAPrinterEveryMeasureAnswersZeroAndLeavesItsOutput) {
  if (ComputerHasAPrinter()) GTEST_SKIP() << "this computer has a printer";
  int32_t a = 7, b = 8;
  EXPECT_EQ(0, GetPrintableSizeMm(&a, &b));
  EXPECT_EQ(0, GetPhysicalPageSizeMm(&a, &b));
  EXPECT_EQ(0, GetPrintingOffsetMm(&a, &b));
  EXPECT_EQ(7, a);
  EXPECT_EQ(8, b);
  EXPECT_FALSE(SetDefaultPrinterPaper(9, 1));
}

// The default printer's stored paper and orientation.
bool StoredPaper(int16_t* paper, int16_t* orientation, std::string* form = nullptr) {
  return easytest::StoredPrinterPaper(CFilePrinter::kName, paper, orientation, form);
}

// A 600-dpi printer with Letter paper and quarter-inch margins, through
// Wine's PostScript driver: the measures the print preview draws with, and
// the default paper a print job sets.
TEST(FilePrinterMeasures, TheDriversSheetPrintableAreaAndPaperInMillimetres) {
  easytest::TempFolder folder;
  CFilePrinter printer(folder.Path(), folder.File("out.ps"));
  ASSERT_TRUE(printer.Ready()) << printer.Failure();

  int32_t width = 0, height = 0;
  ASSERT_EQ(1, GetPrintableSizeMm(&width, &height));
  EXPECT_EQ(203, width);  // 8 x 10.5 inches
  EXPECT_EQ(266, height);
  ASSERT_EQ(1, GetPhysicalPageSizeMm(&width, &height));
  // 5100 x 6600 device pixels, converted with the printable area's
  // millimetres per pixel and truncated: 215.7 and 278.7.
  EXPECT_EQ(215, width);
  EXPECT_EQ(278, height);
  ASSERT_EQ(1, GetPrintingOffsetMm(&width, &height));
  EXPECT_EQ(6, width);  // 150 device pixels
  EXPECT_EQ(6, height);

  int16_t paper = 0, orientation = 0;
  ASSERT_TRUE(StoredPaper(&paper, &orientation));
  EXPECT_EQ(DMPAPER_LETTER, paper);
  EXPECT_TRUE(SetDefaultPrinterPaper(DMPAPER_A4, DMORIENT_LANDSCAPE));
  std::string form;
  ASSERT_TRUE(StoredPaper(&paper, &orientation, &form));
  EXPECT_EQ(DMPAPER_A4, paper);
  EXPECT_EQ("A4", form) << "the stored paper's name is the paper's";
  EXPECT_EQ(DMORIENT_LANDSCAPE, orientation);
  // Paper size 0 keeps the stored paper; the orientation is still set.
  EXPECT_TRUE(SetDefaultPrinterPaper(0, DMORIENT_PORTRAIT));
  ASSERT_TRUE(StoredPaper(&paper, &orientation));
  EXPECT_EQ(DMPAPER_A4, paper);
  EXPECT_EQ(DMORIENT_PORTRAIT, orientation);
}

// The application's printer settings with another paper: the form name read
// back (the preview's caption after paging) names the paper the job goes
// out on, not the printer's earlier one; a paper the printer does not list
// leaves no name.
TEST(FilePrinterSettings, TheFormNameFollowsThePaperSize) {
  easytest::TempFolder folder;
  CFilePrinter printer(folder.Path(), folder.File("out.ps"));
  ASSERT_TRUE(printer.Ready()) << printer.Failure();
  PRINTDLGA defaults = {};
  ASSERT_TRUE(AfxGetApp()->GetPrinterDeviceDefaults(&defaults));
  auto* mode = static_cast<DEVMODEA*>(::GlobalLock(defaults.hDevMode));
  ASSERT_NE(nullptr, mode);
  const auto formOf = [](const DEVMODEA* m) {
    return std::string(reinterpret_cast<const char*>(m->dmFormName),
                       strnlen(reinterpret_cast<const char*>(m->dmFormName), CCHFORMNAME));
  };
  EXPECT_EQ("Letter", formOf(mode));
  const struct {
    int16_t paper;
    const char* form;
  } cases[] = {{DMPAPER_A4, "A4"}, {DMPAPER_LETTER, "Letter"}, {DMPAPER_B5, ""}};
  for (const auto& c : cases) {
    SetDevModePaper(mode, c.paper);
    EXPECT_EQ(c.paper, mode->dmPaperSize);
    EXPECT_EQ(c.form, formOf(mode)) << c.paper;
    EXPECT_EQ(*c.form != '\0', (mode->dmFields & DM_FORMNAME) != 0) << c.paper;
  }
  ::GlobalUnlock(defaults.hDevMode);
}

}  // namespace
}  // namespace easy
