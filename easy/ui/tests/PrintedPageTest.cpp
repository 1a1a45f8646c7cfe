// The program's print step as the user meets it, on Wine's PostScript driver
// with printers that print to a file: the print preview, OK, and the page
// read back from the job. The job goes on the output size's own paper when
// the printer offers it, else on the printer's; the preview names that
// paper, also after the printer set-up chose another printer. A picture
// larger than the sheet or turned the other way must come out whole, inside
// the printable area of the sheet.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <dlgs.h>

#include "CWinApp.h"
#include "EasyPrintOutput.h"
#include "EasyPrinter.h"
#include "EasyScan_res.h"
#include "FilePrinter.h"
#include "FilmSelection.h"
#include "PrintPreviewDlg.h"
#include "PrintTestSupport.h"
#include "UiDriver.h"

namespace easy {
namespace {

namespace ui = tvx::uitest;

// A picture whose edges show at once when a print cuts it: a dark frame
// around a light field crossed by both diagonals.
bool WriteFramedBmp(const std::string& path, int32_t width, int32_t height, int32_t dpi) {
  const int32_t rowBytes = ((width * 24 + 31) / 32) * 4;
  BITMAPFILEHEADER file = {};
  BITMAPINFOHEADER info = {};
  info.biSize = sizeof info;
  info.biWidth = width;
  info.biHeight = height;
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biSizeImage = DWORD(rowBytes) * DWORD(height);
  info.biXPelsPerMeter = info.biYPelsPerMeter = LONG(dpi / 0.0254 + 0.5);
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof file + sizeof info;
  file.bfSize = file.bfOffBits + info.biSizeImage;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(&file), sizeof file);
  out.write(reinterpret_cast<const char*>(&info), sizeof info);
  const int32_t edge = std::max(2, std::min(width, height) / 40);
  std::vector<char> row(size_t(rowBytes), 0);
  for (int32_t bottomUp = 0; bottomUp < height; ++bottomUp) {
    const int32_t y = height - 1 - bottomUp;
    for (int32_t x = 0; x < width; ++x) {
      uint8_t b = 200, g = 220, r = 240;
      const bool frame = x < edge || y < edge || x >= width - edge || y >= height - edge;
      const int32_t onDiagonal = int32_t(int64_t(x) * height / width);
      const bool cross = std::abs(onDiagonal - y) < edge / 2 || std::abs(height - 1 - onDiagonal - y) < edge / 2;
      if (frame) b = g = r = 30;
      else if (cross) b = 160, g = 60, r = 40;
      row[size_t(x) * 3] = char(b);
      row[size_t(x) * 3 + 1] = char(g);
      row[size_t(x) * 3 + 2] = char(r);
    }
    out.write(row.data(), rowBytes);
  }
  return bool(out);
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Where the job puts its picture, in points of the sheet as it lies in the
// printer (portrait, origin at the bottom left), and the sheet.
struct PrintedPage {
  std::string error;
  double sheetWidth = 0, sheetHeight = 0;
  // The picture's corners on the sheet.
  double left = 0, bottom = 0, right = 0, top = 0;
  bool landscape = false;
};

PrintedPage ReadPlacement(const std::string& job);

struct PrintCase {
  const char* name;
  int32_t outputSize;  // the print size chosen on the output page
  int32_t width, height;  // the picture, at 300 dpi
  bool reduced;           // larger than the printable area
  double sheetWidth, sheetHeight;  // the sheet it goes out on, in points
};

// One printer for the whole suite: the application keeps the printer it
// found (its port too) while a printer of that name exists, as a running
// program does.
class PrintedPages : public testing::TestWithParam<PrintCase> {
protected:
  static void SetUpTestSuite() {
    s_folder = new easytest::TempFolder;
    s_printer = new CFilePrinter(s_folder->Path(), s_folder->File("printed.ps"));
    // The printer's owner keeps A4 paper in it, upright.
    SetDefaultPrinterPaper(DMPAPER_A4, DMORIENT_PORTRAIT);
    // The program starts knowing no printer: it takes the system's default.
    AfxGetApp()->SelectPrinter(nullptr, nullptr, TRUE);
  }
  static void TearDownTestSuite() {
    AfxGetApp()->SelectPrinter(nullptr, nullptr, TRUE);
    delete s_printer;
    delete s_folder;
  }
  static easytest::TempFolder* s_folder;
  static CFilePrinter* s_printer;
};
easytest::TempFolder* PrintedPages::s_folder = nullptr;
CFilePrinter* PrintedPages::s_printer = nullptr;

TEST_P(PrintedPages, ThePictureIsPrintedWholeInsideThePrintableAreaOfThePrintersPaper) {
  const PrintCase& c = GetParam();
  easytest::TempFolder folder;
  const std::string printed = s_folder->File("printed.ps");
  ASSERT_TRUE(s_printer->Ready()) << s_printer->Failure();
  ::DeleteFileA(printed.c_str());

  // The print bitmap and its preview, as the output run writes them.
  constexpr int32_t kScale = 8;
  const std::string print = folder.File("PRN_00.bmp");
  const std::string preview = folder.File("TMP_00.bmp");
  ASSERT_TRUE(WriteFramedBmp(print, c.width, c.height, 300));
  ASSERT_TRUE(WriteFramedBmp(preview, c.width / kScale, c.height / kScale, 300 / kScale));
  EasyPrintRequest request;
  request.printBitmaps.Add(print.c_str());
  request.previewBitmaps.Add(preview.c_str());
  request.previewScale = kScale;
  request.outputSize = c.outputSize;
  request.imageResolution = 300;
  request.filmFormat = int32_t(kFormat35mm);
  request.filmType = int32_t(kFilmColourNegative);
  request.orientation = c.width < c.height ? kPrintPortrait : kPrintLandscape;

  const DWORD thread = ::GetCurrentThreadId();
  std::string printerName, paper, note;
  bool noteShown = false;
  std::thread user([&] {
    ui::WindowQuery query;
    query.caption = "Print Preview";
    query.threadId = thread;
    HWND dialog = ui::WaitForTopWindow(query);
    ASSERT_NE(nullptr, dialog);
    const HWND ok = ::GetDlgItem(dialog, IDOK);
    EXPECT_TRUE(ui::WaitFor([&] { return ::IsWindowEnabled(ok) != FALSE; })) << "the printer is ready";
    ::Sleep(300);
    printerName = ui::WindowText(::GetDlgItem(dialog, IDC_EASY_PREVIEW_PRINTER));
    const HWND noteControl = ::GetDlgItem(dialog, IDC_EASY_PREVIEW_NOTE);
    noteShown = ::IsWindowVisible(noteControl) != FALSE;
    note = ui::WindowText(noteControl);
    EXPECT_TRUE(ui::SaveWindowBitmap(dialog, ui::ScreenshotPath("easy_print", (std::string("preview_") + c.name).c_str())));
    EXPECT_TRUE(ui::Click(ok));
  });
  const bool done = RunEasyPrintOutput(nullptr, request);
  user.join();
  EXPECT_TRUE(done);
  // The printer as the system lists it, not its driver's file.
  EXPECT_EQ(CFilePrinter::kName, printerName);
  EXPECT_EQ(c.reduced, noteShown);
  if (c.reduced) {
    EXPECT_EQ("Reduced to fit the paper.", note);
  }

  std::string job;
  ASSERT_TRUE(ui::WaitFor([&] { return (job = ReadWholeFile(printed)).find("%%EOF") != std::string::npos; }, 30000))
      << "no job in " << printed;
  std::string kept = ui::ScreenshotPath("easy_print", (std::string("printed_") + c.name).c_str());
  kept = kept.substr(0, kept.size() - 4) + ".ps";
  ::CopyFileA(printed.c_str(), kept.c_str(), FALSE);

  const PrintedPage page = ReadPlacement(job);
  ASSERT_TRUE(page.error.empty()) << page.error;
  // The sheet, its printable area a quarter inch in.
  EXPECT_NEAR(c.sheetWidth, page.sheetWidth, 1);
  EXPECT_NEAR(c.sheetHeight, page.sheetHeight, 1);
  constexpr double kMargin = 18, kSlack = 0.5;
  std::printf("%s: picture %.1f,%.1f to %.1f,%.1f pt on the %.0f x %.0f sheet%s\n", c.name, page.left, page.bottom,
              page.right, page.top, page.sheetWidth, page.sheetHeight, page.landscape ? ", turned" : "");
  EXPECT_GE(page.left, kMargin - kSlack);
  EXPECT_GE(page.bottom, kMargin - kSlack);
  EXPECT_LE(page.right, page.sheetWidth - kMargin + kSlack);
  EXPECT_LE(page.top, page.sheetHeight - kMargin + kSlack);
  // Whole: the picture keeps its proportions, turned with the page when it
  // is wider than high.
  const double across = page.right - page.left, down = page.top - page.bottom;
  const double shape = double(c.width) / c.height;
  EXPECT_NEAR(shape, page.landscape ? down / across : across / down, 0.01 * shape);
  EXPECT_EQ(c.width > c.height, page.landscape);
  // At its own size when it fits, else filling the printable area one way.
  const double wide = page.landscape ? down : across, high = page.landscape ? across : down;
  if (c.reduced) {
    const double roomWide = (page.landscape ? page.sheetHeight : page.sheetWidth) - 2 * kMargin;
    const double roomHigh = (page.landscape ? page.sheetWidth : page.sheetHeight) - 2 * kMargin;
    EXPECT_TRUE(std::fabs(wide - roomWide) < 2 || std::fabs(high - roomHigh) < 2) << wide << " x " << high;
  } else {
    EXPECT_NEAR(c.width * 72.0 / 300, wide, 2);
    EXPECT_NEAR(c.height * 72.0 / 300, high, 2);
  }
}

constexpr double kA4[] = {595, 842};
constexpr double kLetter[] = {612, 792};
constexpr double kA3[] = {842, 1191};

const PrintCase kPrintCases[] = {
    // A4 (297 x 210 mm) on the A4 printer that holds its paper upright: the
    // page is turned, and the picture reduced to the printable area.
    {"a4_landscape", 3, 3507, 2480, true, kA4[0], kA4[1]},
    // A3 (420 x 297 mm) on the printer without A3: reduced to fit the
    // printer's A4 sheet.
    {"a3_on_a4", 1, 4960, 3507, true, kA4[0], kA4[1]},
    // 4 x 6 inches upright: at its own size on its own Letter paper, which
    // the printer offers beside the A4 it holds.
    {"photo4x6_upright", 8, 1200, 1800, false, kLetter[0], kLetter[1]},
};

INSTANTIATE_TEST_SUITE_P(OnAnA4Printer, PrintedPages, testing::ValuesIn(kPrintCases),
                         [](const testing::TestParamInfo<PrintCase>& info) { return std::string(info.param.name); });

// Two printers, each printing to a file of its own: the standard one (Letter
// and A4, holding A4) as the system's default, and one that offers A3 too
// and holds Letter.
class TwoPrinters : public testing::Test {
protected:
  static constexpr char kA3Printer[] = "TVX A3 Printer";

  void SetUp() override {
    m_standard = std::make_unique<CFilePrinter>(m_folder.Path(), m_folder.File("standard.ps"));
    ASSERT_TRUE(m_standard->Ready()) << m_standard->Failure();
    SetDefaultPrinterPaper(DMPAPER_A4, DMORIENT_PORTRAIT);
    const FilePrinterModel a3 = {kA3Printer, {{"Letter", 612, 792}, {"A4", 595, 842}, {"A3", 842, 1191}}, "Letter",
                                 false};
    m_a3 = std::make_unique<CFilePrinter>(m_folder.Path(), m_folder.File("a3.ps"), a3);
    ASSERT_TRUE(m_a3->Ready()) << m_a3->Failure();
    AfxGetApp()->SelectPrinter(nullptr, nullptr, TRUE);
  }
  void TearDown() override {
    AfxGetApp()->SelectPrinter(nullptr, nullptr, TRUE);
    m_a3.reset();
    m_standard.reset();
  }

  // The print step of one picture of the "A3Full" output size, 420 x 297
  // mm: the user's part runs on a thread of its own with the preview's
  // window, then OK is pressed. For a small job the picture has half the
  // Job's 240 dpi; the preview reckons in the Job's pixels.
  static constexpr int32_t kWidth = 1984, kHeight = 1403, kDpi = 120, kReduced = 16;
  bool PrintA3(const std::function<void(HWND preview)>& user) {
    const std::string print = m_folder.File("PRN_00.bmp");
    const std::string preview = m_folder.File("TMP_00.bmp");
    if (!WriteFramedBmp(print, kWidth, kHeight, kDpi) ||
        !WriteFramedBmp(preview, kWidth / kReduced, kHeight / kReduced, kDpi / kReduced)) {
      return false;
    }
    EasyPrintRequest request;
    request.printBitmaps.Add(print.c_str());
    request.previewBitmaps.Add(preview.c_str());
    request.previewScale = kReduced * 240 / kDpi;
    request.outputSize = 1;  // "A3Full"
    request.imageResolution = kDpi;
    request.filmFormat = int32_t(kFormat35mm);
    request.filmType = int32_t(kFilmColourNegative);
    request.orientation = kPrintLandscape;
    const DWORD thread = ::GetCurrentThreadId();
    std::thread driver([&] {
      ui::WindowQuery query;
      query.caption = "Print Preview";
      query.threadId = thread;
      HWND dialog = ui::WaitForTopWindow(query);
      if (!dialog) {
        ADD_FAILURE() << "no print preview";
        return;
      }
      user(dialog);
      const HWND ok = ::GetDlgItem(dialog, IDOK);
      EXPECT_TRUE(ui::WaitFor([&] { return ::IsWindowEnabled(ok) != FALSE; })) << "the printer is ready";
      EXPECT_TRUE(ui::Click(ok));
    });
    const bool done = RunEasyPrintOutput(nullptr, request);
    driver.join();
    return done;
  }

  // The paper caption as the preview shows it (after its window settled).
  static std::string Caption(HWND preview, COLORREF* colour) {
    ::Sleep(300);
    const auto* dialog = dynamic_cast<CPrintPreviewDlg*>(CWnd::FromHandle(preview));
    if (!dialog) return "(not the preview)";
    *colour = dialog->PaperCaption().GetTextColour();
    return dialog->PaperCaption().GetText().c_str();
  }

  std::string Job(const char* file) {
    std::string job;
    ui::WaitFor([&] { return (job = ReadWholeFile(m_folder.File(file))).find("%%EOF") != std::string::npos; }, 30000);
    return job;
  }

  static void Keep(const std::string& job, const char* name) {
    std::string kept = ui::ScreenshotPath("easy_print", name);
    kept = kept.substr(0, kept.size() - 4) + ".ps";
    if (FILE* file = std::fopen(kept.c_str(), "wb")) {
      std::fwrite(job.data(), 1, job.size(), file);
      std::fclose(file);
    }
  }

  // The picture whole in the printable area of an A3 sheet, filling it as
  // the A3 output size does.
  static void ExpectOnA3Whole(const std::string& job) {
    const PrintedPage page = ReadPlacement(job);
    ASSERT_TRUE(page.error.empty()) << page.error;
    EXPECT_NEAR(kA3[0], page.sheetWidth, 1);
    EXPECT_NEAR(kA3[1], page.sheetHeight, 1);
    EXPECT_TRUE(page.landscape);
    // 420 x 297 mm, reduced to fit the printable area of 1155 x 806 points
    // one way: longer than a whole A4 sheet.
    const double along = page.top - page.bottom, across = page.right - page.left;
    EXPECT_TRUE(std::fabs(along - (kA3[1] - 36)) < 2 || std::fabs(across - (kA3[0] - 36)) < 2)
        << along << " x " << across;
    EXPECT_GT(along, kA4[1]);
    EXPECT_NEAR(double(kWidth) / kHeight, along / across, 0.01);
    EXPECT_GE(page.bottom, 18 - 0.5);
    EXPECT_LE(page.top, kA3[1] - 18 + 0.5);
    EXPECT_GE(page.left, 18 - 0.5);
    EXPECT_LE(page.right, kA3[0] - 18 + 0.5);
  }

  easytest::TempFolder m_folder;
  std::unique_ptr<CFilePrinter> m_standard;
  std::unique_ptr<CFilePrinter> m_a3;
};

TEST_F(TwoPrinters, AnA3PrintGoesOnA3PaperOnAPrinterThatOffersIt) {
  ASSERT_TRUE(::SetDefaultPrinterA(kA3Printer));
  std::string caption;
  COLORREF colour = 0;
  ASSERT_TRUE(PrintA3([&](HWND preview) {
    caption = Caption(preview, &colour);
    EXPECT_TRUE(ui::SaveWindowBitmap(preview, ui::ScreenshotPath("easy_print", "preview_a3_on_a3")));
  }));
  // Not the Letter the printer holds: the A3 it offers, whose printable
  // area suits the size (black).
  EXPECT_EQ("A3", caption);
  EXPECT_EQ(RGB(0, 0, 0), colour);
  const std::string job = Job("a3.ps");
  Keep(job, "printed_a3_on_a3");
  ExpectOnA3Whole(job);
}

TEST_F(TwoPrinters, AfterTheSetUpChoseAnotherPrinterThePreviewNamesThePaperTheJobGoesOutOn) {
  std::string before, after;
  COLORREF beforeColour = 0, afterColour = 0;
  ASSERT_TRUE(PrintA3([&](HWND preview) {
    before = Caption(preview, &beforeColour);
    EXPECT_TRUE(ui::SaveWindowBitmap(preview, ui::ScreenshotPath("easy_print", "preview_before_setup")));
    // SETUP, the A3 printer chosen in the system's printer set-up, OK.
    ASSERT_TRUE(ui::Click(::GetDlgItem(preview, IDC_EASY_PREVIEW_SETUP)));
    ui::WindowQuery query;
    query.caption = "Print Setup";
    query.threadId = ::GetWindowThreadProcessId(preview, nullptr);
    const HWND setup = ui::WaitForTopWindow(query);
    ASSERT_NE(nullptr, setup) << "no printer set-up";
    // The printer list of the system's set-up dialog, and its paper list.
    const HWND printers = ::GetDlgItem(setup, cmb1);
    const HWND papers = ::GetDlgItem(setup, cmb2);
    const LRESULT index = ::SendMessageA(printers, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(kA3Printer));
    ASSERT_GE(index, 0) << "the set-up does not list " << kA3Printer;
    ASSERT_TRUE(ui::ChooseComboItem(printers, int(index)));
    // The set-up lists the chosen printer's three papers (and keeps the A4
    // chosen before).
    EXPECT_TRUE(ui::WaitFor([&] { return ::SendMessageA(papers, CB_GETCOUNT, 0, 0) == 3; }, 5000));
    EXPECT_TRUE(ui::SaveWindowBitmap(setup, ui::ScreenshotPath("easy_print", "setup_other_printer")));
    ASSERT_TRUE(ui::Click(::GetDlgItem(setup, IDOK)));
    ASSERT_TRUE(ui::WaitForWindowGone(setup));
    after = Caption(preview, &afterColour);
    EXPECT_EQ(kA3Printer, ui::WindowText(::GetDlgItem(preview, IDC_EASY_PREVIEW_PRINTER)));
    EXPECT_TRUE(ui::SaveWindowBitmap(preview, ui::ScreenshotPath("easy_print", "preview_after_setup")));
  }));
  // The standard printer has no A3: its A4, on which the picture is
  // reduced (red).
  EXPECT_EQ("A4", before);
  EXPECT_EQ(RGB(255, 0, 0), beforeColour);
  // The chosen printer offers A3: the job goes on it, and the preview says
  // so, in black.
  EXPECT_EQ("A3", after);
  EXPECT_EQ(RGB(0, 0, 0), afterColour);
  const std::string job = Job("a3.ps");
  Keep(job, "printed_after_setup");
  ExpectOnA3Whole(job);
  EXPECT_EQ("", ReadWholeFile(m_folder.File("standard.ps"))) << "nothing on the printer not chosen";
  // The system's default printer keeps its A4: it has no A3 to hold.
  int16_t paper = 0, orientation = 0;
  ASSERT_TRUE(easytest::StoredPrinterPaper(CFilePrinter::kName, &paper, &orientation));
  EXPECT_EQ(DMPAPER_A4, paper);
}


// Wine's PostScript driver writes the sheet's size into the set-up, then a
// page set-up that scales device pixels to points, moves the origin to the
// printable area's corner, turns y down and, for a landscape page, turns
// the page; each band of the picture is a unit square moved and scaled to
// its device rectangle.
PrintedPage ReadPlacement(const std::string& job) {
  PrintedPage page;
  const size_t sheetAt = job.find("/PageSize[");
  const size_t setupAt = job.find("%%BeginPageSetup");
  const size_t setupEnd = job.find("%%EndPageSetup");
  if (sheetAt == std::string::npos || setupAt == std::string::npos || setupEnd == std::string::npos ||
      std::sscanf(job.c_str() + sheetAt, "/PageSize[%lf %lf]", &page.sheetWidth, &page.sheetHeight) != 2) {
    page.error = "no sheet or page set-up in the job";
    return page;
  }
  const std::string setup = job.substr(setupAt, setupEnd - setupAt);
  double dpi = 0, originX = 0, originY = 0;
  const size_t scaleAt = setup.find("72 ");
  const size_t translateAt = setup.find(" translate");
  if (scaleAt == std::string::npos || std::sscanf(setup.c_str() + scaleAt, "72 %lf div", &dpi) != 1 || dpi <= 0 ||
      translateAt == std::string::npos) {
    page.error = "the page set-up is not the driver's";
    return page;
  }
  const size_t lineStart = setup.rfind('\n', translateAt) + 1;
  if (std::sscanf(setup.c_str() + lineStart, "%lf %lf translate", &originX, &originY) != 2) {
    page.error = "no origin in the page set-up";
    return page;
  }
  page.landscape = setup.find("-90 rotate") != std::string::npos;
  // The union of the bands in device pixels.
  double minX = 1e12, minY = 1e12, maxX = -1e12, maxY = -1e12;
  int bands = 0;
  for (size_t at = job.find("/ImageMatrix", setupEnd); at != std::string::npos; at = job.find("/ImageMatrix", at + 1)) {
    const size_t scaleLine = job.rfind(" scale\n", at);
    const size_t translateLine = job.rfind(" translate\n", scaleLine);
    if (scaleLine == std::string::npos || translateLine == std::string::npos) break;
    double x = 0, y = 0, w = 0, h = 0;
    if (std::sscanf(job.c_str() + job.rfind('\n', translateLine) + 1, "%lf %lf translate", &x, &y) != 2 ||
        std::sscanf(job.c_str() + job.rfind('\n', scaleLine) + 1, "%lf %lf scale", &w, &h) != 2) {
      page.error = "a band's place is not the driver's";
      return page;
    }
    minX = std::min(minX, x), minY = std::min(minY, y);
    maxX = std::max(maxX, x + w), maxY = std::max(maxY, y + h);
    ++bands;
  }
  if (bands == 0) {
    page.error = "no picture in the job";
    return page;
  }
  // Device (x, y) to the sheet's points: portrait (x, -y), landscape, the
  // page turned, (y, x); then the origin, then points.
  const double perPixel = 72.0 / dpi;
  const auto sheetX = [&](double x, double y) { return ((page.landscape ? y : x) + originX) * perPixel; };
  const auto sheetY = [&](double x, double y) { return ((page.landscape ? x : -y) + originY) * perPixel; };
  const double xs[2] = {sheetX(minX, minY), sheetX(maxX, maxY)};
  const double ys[2] = {sheetY(minX, minY), sheetY(maxX, maxY)};
  page.left = std::min(xs[0], xs[1]), page.right = std::max(xs[0], xs[1]);
  page.bottom = std::min(ys[0], ys[1]), page.top = std::max(ys[0], ys[1]);
  return page;
}

}  // namespace
}  // namespace easy
