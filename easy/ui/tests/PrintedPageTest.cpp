// The program's print step as the user meets it, on Wine's PostScript driver
// with a printer that prints to a file and holds A4 paper by default: the
// print preview, OK, and the page read back from the job. A picture larger
// than the sheet or turned the other way must come out whole, inside the
// printable area of the sheet the printer has.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CWinApp.h"
#include "EasyPrintOutput.h"
#include "EasyPrinter.h"
#include "EasyScan_res.h"
#include "FilePrinter.h"
#include "FilmSelection.h"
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
  // The printer's own A4 sheet, its printable area a quarter inch in.
  EXPECT_NEAR(595, page.sheetWidth, 1);
  EXPECT_NEAR(842, page.sheetHeight, 1);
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

const PrintCase kPrintCases[] = {
    // A4 (297 x 210 mm) on the A4 printer that holds its paper upright: the
    // page is turned, and the picture reduced to the printable area.
    {"a4_landscape", 3, 3507, 2480, true},
    // A3 (420 x 297 mm) on the A4 printer: reduced to fit the A4 sheet.
    {"a3_on_a4", 1, 4960, 3507, true},
    // 4 x 6 inches upright: at its own size on the printer's A4 paper.
    {"photo4x6_upright", 8, 1200, 1800, false},
};

INSTANTIATE_TEST_SUITE_P(OnAnA4Printer, PrintedPages, testing::ValuesIn(kPrintCases),
                         [](const testing::TestParamInfo<PrintCase>& info) { return std::string(info.param.name); });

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
