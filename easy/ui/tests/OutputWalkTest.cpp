// The output run walked from outside: the program QS_Varo88_2Easy.exe in a
// process of its own against the simulated scanner with a strip of colour
// negatives; frame 2 is chosen on the index page, output size 11
// ("8MegaPix") saved as TIFF through the Save dialog, and the file is read
// back; then, from the completion prompt's MORE, output size 18
// ("640x480") as a JPEG at High compression; then output size 8
// ("Photo4x6") in print mode through the print preview to a printer that
// prints to a file, whose page, read back from the job, shows the
// photograph as taken. Pictures of the steps go to the build folder's
// screenshots. The table of film kind x holder (OutputTable) runs in the
// same program, one CTest entry a row.
#include <gtest/gtest.h>

#include <tiffio.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "EasyScan_res.h"
#include "FilePrinter.h"
#include "InstalledSuite.h"
#include "PagesTestSupport.h"
#include "SavedImageCheck.h"
#include "UiDriver.h"
#include "WizardWalk.h"

namespace {

using namespace easywalk;

constexpr DWORD kLongWait = kWalkWaitMs;

bool Shot(HWND window, const char* name) { return ui::SaveWindowBitmap(window, ui::ScreenshotPath("easy_output_walk", name)); }


struct TiffFacts {
  uint32_t width = 0, height = 0;
  uint16_t bits = 0;
  bool icc = false;
};

// The JPEG file's first luminance quantisation value and whether it holds
// an ICC_PROFILE chunk; false when it is no JPEG.
bool ReadJpegFacts(const std::string& path, int& firstQuant, bool& icc) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  std::string bytes;
  char buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, n);
  std::fclose(file);
  if (bytes.size() < 4 || uint8_t(bytes[0]) != 0xFF || uint8_t(bytes[1]) != 0xD8) return false;
  icc = bytes.find("ICC_PROFILE") != std::string::npos;
  firstQuant = -1;
  for (size_t at = 2; at + 4 < bytes.size();) {
    if (uint8_t(bytes[at]) != 0xFF) break;
    const uint8_t marker = uint8_t(bytes[at + 1]);
    const size_t length = (uint8_t(bytes[at + 2]) << 8) | uint8_t(bytes[at + 3]);
    if (marker == 0xDB && at + 5 < bytes.size()) {
      firstQuant = uint8_t(bytes[at + 5]);  // after the table's precision and number
      break;
    }
    at += 2 + length;
  }
  return true;
}

bool ReadTiffFacts(const std::string& path, TiffFacts& facts) {
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  if (!tiff) return false;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &facts.width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &facts.height);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &facts.bits);
  uint32_t iccSize = 0;
  void* icc = nullptr;
  facts.icc = TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &iccSize, &icc) && iccSize > 0;
  TIFFClose(tiff);
  return true;
}


// The data folder of an output run with its folder "out", a printer that
// prints to "out\\printed.ps" and the simulated scanner with the film in
// the holder; the program's settings start empty and go again with the
// object, as do the scanner's.
struct OutputHome {
  OutputHome(const char* film, const char* holder) {
    ::RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey);
    ::SetEnvironmentVariableA("QS_SIMULATED_SCANNER", "1");
    ::SetEnvironmentVariableA("QS_SIMULATED_HOLDER", holder);
    ::SetEnvironmentVariableA("QS_SIMULATED_FILM", film);
  }
  ~OutputHome() {
    ::RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey);
    for (const char* name : {"QS_SIMULATED_SCANNER", "QS_SIMULATED_FILM", "QS_SIMULATED_HOLDER"})
      ::SetEnvironmentVariableA(name, nullptr);
  }
  OutputHome(const OutputHome&) = delete;
  OutputHome& operator=(const OutputHome&) = delete;

  SkinnedHome home;
  const bool madeOut = ::CreateDirectoryA(home.Path("out").c_str(), nullptr) != FALSE;
  const std::string printed = home.Path("out\\printed.ps");
  CFilePrinter printer{home.Folder(), printed};
};

TEST(OutputWalk, AFrameOfAStripSavedAsTiffThroughTheSaveDialog) {
  if (::GetFileAttributesA((ProgramFolder() + "TVXLib6813.dll").c_str()) == INVALID_FILE_ATTRIBUTES)
    GTEST_SKIP() << "the scanner library is not built";
  OutputHome output("negative", "strip");
  ASSERT_TRUE(output.printer.Ready()) << output.printer.Failure();
  SkinnedHome& home = output.home;
  const std::string& printed = output.printed;

  const std::string path = home.Path("QS_Varo88_2Easy.exe");
  std::string commandLine = "\"" + path + "\"";
  STARTUPINFOA start = {};
  start.cb = sizeof start;
  PROCESS_INFORMATION process = {};
  ASSERT_TRUE(::CreateProcessA(path.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start,
                               &process));
  struct Ender {
    PROCESS_INFORMATION& p;
    ~Ender() {
      if (::WaitForSingleObject(p.hProcess, 60000) == WAIT_TIMEOUT) ::TerminateProcess(p.hProcess, 99);
      ::CloseHandle(p.hThread);
      ::CloseHandle(p.hProcess);
    }
  } ender{process};

  std::string failure;
  const HWND wizard = OpenIndexPage(process.dwProcessId, IDC_EASY_COLOUR_NEGATIVE, &failure);
  ASSERT_NE(nullptr, wizard) << failure;
  HWND page = ShownPageWith(wizard, IDC_EASY_ROTATE_LEFT);
  const HWND next = ui::FindControl(page, IDC_EASY_NEXT);
  // The second frame chosen in the gallery (cells of 144 x 160 inside
  // margins of 10 and 12).
  ASSERT_TRUE(ui::ClickAt(ui::FindControl(page, IDC_EASY_GALLERY), 10 + 144 + 72, 12 + 80));
  ui::WaitFor([] { return false; }, 300);
  EXPECT_TRUE(Shot(wizard, "1_index_frame_2"));
  ASSERT_TRUE(ui::Click(next));

  page = WaitForPage(wizard, IDC_EASY_SAVE_MODE);
  ASSERT_NE(nullptr, page) << "the output page did not come";
  ASSERT_TRUE(ChooseSaveSize(page, IDC_EASY_SIZE_12));
  ui::WaitFor([] { return false; }, 300);
  EXPECT_TRUE(Shot(wizard, "2_output_size_11"));
  // Next is enabled once the page has taken the choices; on a loaded
  // machine that can come a moment after the click on the size.
  const HWND outputNext = ui::FindControl(page, IDC_EASY_OUTPUT_NEXT);
  ASSERT_TRUE(ui::WaitFor([&] { return ui::Click(outputNext); }, kLongWait));

  // The Save dialog of the program's process.
  HWND files = WaitForSaveDialog(process.dwProcessId);
  ASSERT_NE(nullptr, files) << "no Save dialog";
  EXPECT_TRUE(Shot(files, "3_save_dialog"));
  const std::string base = home.Path("out\\walk");
  ASSERT_TRUE(ui::SetFileDialogName(files, base + ".tif"));
  ASSERT_TRUE(ui::ConfirmFileDialog(files));

  // The final scans run; the completion prompt ends the run.
  ui::WindowQuery prompt;
  prompt.processId = process.dwProcessId;
  prompt.controlId = kCompletionFilm;
  const HWND complete = ui::WaitForTopWindow(prompt, kLongWait);
  ASSERT_NE(nullptr, complete) << "the run did not end with the completion prompt";
  EXPECT_TRUE(Shot(complete, "4_complete"));

  {
    const char* number = "";
    TiffFacts facts;
    ASSERT_TRUE(ReadTiffFacts(base + ".tif", facts)) << "no TIFF";
    EXPECT_EQ(8, facts.bits);
    // "8MegaPix": about eight million pixels.
    EXPECT_GT(double(facts.width) * facts.height, 6.5e6) << facts.width << " x " << facts.height;
    EXPECT_LT(double(facts.width) * facts.height, 9.5e6) << facts.width << " x " << facts.height;
    std::printf("walk.tif%s: %u x %u, %u bits, ICC %s\n", number, facts.width, facts.height, facts.bits,
                facts.icc ? "yes" : "no");
    // The acceptance check: the second frame's photograph as taken.
    const session::Acceptance accepted = session::CheckSavedPicture(session::ReadSavedTiff(base + ".tif"), 2);
    std::printf("walk.tif: %s\n", accepted.Summary().c_str());
    EXPECT_TRUE(session::PassesForRow(accepted, "easy"))
        << accepted.error << (accepted.failures.empty() ? "" : accepted.failures.front());
  }

  // MORE: the index page again, the same frame, output size 18 as a JPEG
  // at High compression.
  ASSERT_TRUE(ui::Click(ui::FindControl(complete, IDOK)));
  page = WaitForPage(wizard, IDC_EASY_ROTATE_LEFT);
  ASSERT_NE(nullptr, page) << "MORE did not lead to the index page";
  const HWND again = ui::FindControl(page, IDC_EASY_NEXT);
  ASSERT_TRUE(ui::WaitFor([&] { return ::IsWindowEnabled(again) != FALSE; }, kLongWait));
  ASSERT_TRUE(ui::Click(again));
  page = WaitForPage(wizard, IDC_EASY_SAVE_MODE);
  ASSERT_NE(nullptr, page) << "the output page did not come again";
  ASSERT_TRUE(ChooseSaveSize(page, IDC_EASY_SIZE_19));
  // Next is enabled once the page has taken the choices; on a loaded
  // machine that can come a moment after the click on the size.
  const HWND outputNextAgain = ui::FindControl(page, IDC_EASY_OUTPUT_NEXT);
  ASSERT_TRUE(ui::WaitFor([&] { return ui::Click(outputNextAgain); }, kLongWait));
  files = WaitForSaveDialog(process.dwProcessId);
  ASSERT_NE(nullptr, files) << "no Save dialog for the JPEG";
  const HWND high = ui::FindControl(files, 2213);
  ASSERT_TRUE(ui::WaitFor([&] { return high && ::IsWindowEnabled(high) != FALSE; })) << "JPEG offered, compression on";
  ASSERT_TRUE(ui::Click(high));
  ui::WaitFor([&] { return ::SendMessageA(high, BM_GETCHECK, 0, 0) == BST_CHECKED; });
  EXPECT_TRUE(Shot(files, "5_save_dialog_jpeg_high"));
  const std::string small = home.Path("out\\small");
  ASSERT_TRUE(ui::SetFileDialogName(files, small + ".jpg"));
  ASSERT_TRUE(ui::ConfirmFileDialog(files));
  const HWND complete2 = ui::WaitForTopWindow(prompt, kLongWait);
  ASSERT_NE(nullptr, complete2) << "the JPEG run did not end with the completion prompt";
  int firstQuant = -1;
  bool icc = false;
  ASSERT_TRUE(ReadJpegFacts(small + ".jpg", firstQuant, icc)) << "no JPEG";
  // The standard luminance table's 16 scaled for quality 88 (92 gives 3,
  // 98 gives 1).
  EXPECT_EQ(4, firstQuant);
  std::printf("small.jpg: first quantisation value %d, ICC %s\n", firstQuant, icc ? "yes" : "no");

  // MORE again: output size 8 in print mode. The frame is saved, then
  // shown in the print preview on the default printer's Letter sheet
  // (the size's paper for the country "US") and printed to the file.
  ASSERT_TRUE(ui::Click(ui::FindControl(complete2, IDOK)));
  page = WaitForPage(wizard, IDC_EASY_ROTATE_LEFT);
  ASSERT_NE(nullptr, page) << "MORE did not lead to the index page a second time";
  const HWND third = ui::FindControl(page, IDC_EASY_NEXT);
  ASSERT_TRUE(ui::WaitFor([&] { return ::IsWindowEnabled(third) != FALSE; }, kLongWait));
  ASSERT_TRUE(ui::Click(third));
  page = WaitForPage(wizard, IDC_EASY_PRINT_MODE);
  ASSERT_NE(nullptr, page) << "the output page did not come for printing";
  ASSERT_TRUE(ChoosePrintSize(page, IDC_EASY_SIZE_9));
  ui::WaitFor([] { return false; }, 300);
  EXPECT_TRUE(Shot(wizard, "6_output_print_size_8"));
  ASSERT_TRUE(ui::Click(ui::FindControl(page, IDC_EASY_OUTPUT_NEXT)));
  files = WaitForSaveDialog(process.dwProcessId);
  ASSERT_NE(nullptr, files) << "no Save dialog for the print size";
  const std::string print = home.Path("out\\print");
  ASSERT_TRUE(ui::SetFileDialogName(files, print + ".tif"));
  ASSERT_TRUE(ui::ConfirmFileDialog(files));

  ui::WindowQuery previewQuery;
  previewQuery.processId = process.dwProcessId;
  previewQuery.caption = "Print Preview";
  const HWND preview = ui::WaitForTopWindow(previewQuery, kLongWait);
  ASSERT_NE(nullptr, preview) << "no print preview";
  const HWND ok = ui::FindControl(preview, IDOK);
  EXPECT_TRUE(ui::WaitFor([&] { return ::IsWindowEnabled(ok) != FALSE; })) << "the printer is ready";
  EXPECT_EQ(CFilePrinter::kName, ui::WindowText(ui::FindControl(preview, IDC_EASY_PREVIEW_PRINTER)));
  EXPECT_EQ("1", ui::WindowText(ui::FindControl(preview, IDC_EASY_PREVIEW_COPIES)));
  // One page: neither "<" nor ">".
  EXPECT_FALSE(::IsWindowVisible(ui::FindControl(preview, IDC_EASY_PREVIEW_PREV)));
  EXPECT_FALSE(::IsWindowVisible(ui::FindControl(preview, IDC_EASY_PREVIEW_NEXT)));
  ui::WaitFor([] { return false; }, 300);
  EXPECT_TRUE(Shot(preview, "7_print_preview"));
  ASSERT_TRUE(ui::Click(ok));

  const HWND complete3 = ui::WaitForTopWindow(prompt, kLongWait);
  ASSERT_NE(nullptr, complete3) << "the print run did not end with the completion prompt";
  TiffFacts printFacts;
  EXPECT_TRUE(ReadTiffFacts(print + ".tif", printFacts)) << "the print size is saved as well";
  // "Photo4x6": 6 x 4 inches at 300 dpi, along the frame's length.
  EXPECT_EQ(1800u, printFacts.width);
  EXPECT_EQ(1200u, printFacts.height);
  std::string job;
  ui::WaitFor([&] { return (job = ReadWholeFile(printed)).find("%%EOF") != std::string::npos; }, kLongWait);
  ASSERT_EQ(0u, job.rfind("%!PS-Adobe", 0)) << "no PostScript job in " << printed;
  EXPECT_NE(std::string::npos, job.find("%%Pages: 1")) << "one page";
  EXPECT_NE(std::string::npos, job.find("*PageSize Letter")) << "on Letter paper";
  EXPECT_NE(std::string::npos, job.find("%%Orientation: Landscape")) << "the picture is wider than high";
  // The picture at its physical size, 6 x 4 inches, on the 600-dpi
  // printer: 3600 x 2400 device pixels, centred in the printable area of
  // 10.5 x 8 inches (6300 x 4800), in one band.
  EXPECT_NE(std::string::npos, job.find("1350 1200 translate\n3600 2400 scale\n"));
  EXPECT_NE(std::string::npos, job.find("/Width 1800\n /Height 1200\n"));
  size_t images = 0;
  for (size_t at = job.find("/ImageType"); at != std::string::npos; at = job.find("/ImageType", at + 1)) ++images;
  EXPECT_EQ(1u, images);
  std::printf("printed.ps: %zu bytes\n", job.size());
  // The printed page shows the photograph as taken.
  const session::SavedImage printedPicture = session::ReadPrintedPage(job);
  ASSERT_TRUE(printedPicture.error.empty()) << printedPicture.error;
  const session::Acceptance printedPage = session::CheckSavedPicture(printedPicture, 2);
  std::printf("printed page: %s\n", printedPage.Summary().c_str());
  EXPECT_TRUE(session::PassesForRow(printedPage, "easy"))
      << printedPage.error << (printedPage.failures.empty() ? "" : printedPage.failures.front());
  // The job beside the pictures of the walk.
  std::string kept = ui::ScreenshotPath("easy_output_walk", "8_printed");
  kept = kept.substr(0, kept.size() - 4) + ".ps";
  ::CopyFileA(printed.c_str(), kept.c_str(), FALSE);

  ui::Click(ui::FindControl(complete3, IDC_EASY_QUIT));
}


// The table of film kind x holder: EASY_OUTPUT_ROW names the row
// ("positive-strip", "mono-slides" ...; without it the test is not run).
// The chart (frame 1) is chosen with the adjust step, so that its prescan
// is made and shown, and saved at the smallest save size as TIFF; then,
// from MORE, the astronaut (frame 3) is turned right on the index page and
// printed at "2L" on the printer's own paper (the print size saved as well) to a printer that
// prints to a file. Each saved picture must pass the acceptance check: the chart as
// taken, its wedge neutral, rising and within 8 levels of its prescan's
// (unless the row's tone faults are expected); the photograph, saved and
// on the printed page, found turned right, clockwise as seen.
// The save size "640x480" chosen on the output page, and the picture saved
// under the name through the Save dialog; the completion prompt once the
// run ended, null when it did not come.
HWND SaveSmallest(HWND wizard, DWORD processId, const std::string& path) {
  const HWND page = WaitForPage(wizard, IDC_EASY_SAVE_MODE);
  if (!page || !ChooseSaveSize(page, IDC_EASY_SIZE_19)) return nullptr;
  const HWND next = ui::FindControl(page, IDC_EASY_OUTPUT_NEXT);
  if (!ui::WaitFor([&] { return ui::Click(next); }, kLongWait)) return nullptr;
  const HWND files = WaitForSaveDialog(processId);
  if (!files || !ui::SetFileDialogName(files, path) || !ui::ConfirmFileDialog(files)) return nullptr;
  ui::WindowQuery prompt;
  prompt.processId = processId;
  prompt.controlId = kCompletionFilm;
  return ui::WaitForTopWindow(prompt, kLongWait);
}

TEST(OutputTable, TheChartAndATurnedPhotographSavedFromTheRowsFilmAndHolder) {
  const char* row = std::getenv("EASY_OUTPUT_ROW");
  if (!row || !*row) GTEST_SKIP() << "EASY_OUTPUT_ROW names no row";
  const std::string rowName = row;
  const size_t dash = rowName.find('-');
  ASSERT_NE(std::string::npos, dash) << rowName;
  const std::string film = rowName.substr(0, dash), holder = rowName.substr(dash + 1);
  int filmButton = 0;
  for (const FilmChoice& choice : kFilmChoices)
    if (film == choice.film) filmButton = choice.button;
  ASSERT_NE(0, filmButton) << "no film " << film;
  if (::GetFileAttributesA((ProgramFolder() + "TVXLib6813.dll").c_str()) == INVALID_FILE_ATTRIBUTES)
    GTEST_SKIP() << "the scanner library is not built";
  OutputHome output(film.c_str(), holder.c_str());
  ASSERT_TRUE(output.printer.Ready()) << output.printer.Failure();
  SkinnedHome& home = output.home;
  const std::string& printed = output.printed;
  const std::string shots = "easy_output_" + film + "_" + holder;
  auto shot = [&](HWND window, const char* name) {
    return ui::SaveWindowBitmap(window, ui::ScreenshotPath(shots.c_str(), name));
  };

  const DWORD begin = ::GetTickCount();
  ui::StartedProgram program(home.Path("QS_Varo88_2Easy.exe"));
  ASSERT_TRUE(program.Started());
  std::string failure;
  const HWND wizard = OpenIndexPage(program.Id(), filmButton, &failure);
  ASSERT_NE(nullptr, wizard) << failure;

  // The chart with the adjust step: its prescan on the adjust page.
  HWND page = ShownPageWith(wizard, IDC_EASY_ROTATE_LEFT);
  HWND next = ui::FindControl(page, IDC_EASY_NEXT);
  const HWND gallery = ui::FindControl(page, IDC_EASY_GALLERY);
  ASSERT_TRUE(ClickFrame(gallery, 1));
  ASSERT_TRUE(ui::Click(ui::FindControl(page, IDC_EASY_ADJUST_SWITCH)));
  ui::WaitFor([] { return false; }, 300);
  EXPECT_TRUE(shot(wizard, "1_index"));
  ASSERT_TRUE(ui::Click(next));
  page = WaitForPage(wizard, IDC_EASY_BRIGHTNESS);
  ASSERT_NE(nullptr, page) << "the adjust page did not come";
  const std::string cache = home.Path("Prefs\\EasyScan\\Cache");
  std::string prescanFile;
  ASSERT_TRUE(ui::WaitFor([&] { return !(prescanFile = PrescanCacheFile(cache, 1)).empty(); }, kLongWait))
      << "no prescan of the chart in " << cache;
  ui::WaitFor([&] { return ShowsPicture(ui::FindControl(page, IDC_EASY_PREVIEW)); }, 15000);
  EXPECT_TRUE(shot(wizard, "2_adjust_chart"));
  ASSERT_TRUE(ui::Click(ui::FindControl(page, IDC_EASY_NEXT)));

  const std::string chart = home.Path("out\\chart.tif");
  HWND complete = SaveSmallest(wizard, program.Id(), chart);
  ASSERT_NE(nullptr, complete) << "the chart's run did not end with the completion prompt";
  session::Acceptance accepted = session::CheckSavedPicture(session::ReadSavedTiff(chart), 1);
  const session::Acceptance prescan = session::CheckSavedPicture(session::ReadSavedPicture(prescanFile), 1);
  const double apart = session::CompareWithPrescan(&accepted, prescan);
  std::printf("%s chart.tif: %s\n", rowName.c_str(), accepted.Summary().c_str());
  std::printf("%s its prescan: %s\n", rowName.c_str(), prescan.Summary().c_str());
  std::printf("%s wedge against the prescan's: up to %.1f levels apart\n", rowName.c_str(), apart);
  EXPECT_TRUE(session::PassesForRow(accepted, "easy"))
      << accepted.error << (accepted.failures.empty() ? "" : accepted.failures.front());
  EXPECT_TRUE(session::PassesForRow(prescan, "easy"))
      << "prescan: " << prescan.error << (prescan.failures.empty() ? "" : prescan.failures.front());

  // MORE: the astronaut (frame 3) turned right on the index page, through
  // the adjust page, whose preview shows it turned.
  ASSERT_TRUE(ui::Click(ui::FindControl(complete, IDOK)));
  page = WaitForPage(wizard, IDC_EASY_ROTATE_LEFT);
  ASSERT_NE(nullptr, page) << "MORE did not lead to the index page";
  next = ui::FindControl(page, IDC_EASY_NEXT);
  ASSERT_TRUE(ui::WaitFor([&] { return ::IsWindowEnabled(next) != FALSE; }, kLongWait));
  ASSERT_TRUE(ClickFrame(ui::FindControl(page, IDC_EASY_GALLERY), 3));
  ASSERT_TRUE(ui::Click(ui::FindControl(page, IDC_EASY_ROTATE_RIGHT)));
  ui::WaitFor([] { return false; }, 300);
  ui::WaitFor([&] { return ShowsPicture(ui::FindControl(page, IDC_EASY_GALLERY)); }, 15000);
  EXPECT_TRUE(shot(wizard, "3_index_frame_3_turned_right"));
  ASSERT_TRUE(ui::Click(next));
  page = WaitForPage(wizard, IDC_EASY_BRIGHTNESS);
  ASSERT_NE(nullptr, page) << "the adjust page did not come for the turned frame";
  ASSERT_TRUE(ui::WaitFor([&] { return !PrescanCacheFile(cache, 3).empty(); }, kLongWait)) << "no prescan of frame 3";
  ui::WaitFor([&] { return ShowsPicture(ui::FindControl(page, IDC_EASY_PREVIEW)); }, 15000);
  EXPECT_TRUE(shot(wizard, "4_adjust_turned_right"));
  ASSERT_TRUE(ui::Click(ui::FindControl(page, IDC_EASY_NEXT)));

  // Printed at "2L": the print size saved, the print preview, the
  // page printed to the file. The saved picture and the printed page show
  // the photograph turned right.
  page = WaitForPage(wizard, IDC_EASY_PRINT_MODE);
  ASSERT_NE(nullptr, page) << "the output page did not come for printing";
  ASSERT_TRUE(ChoosePrintSize(page, IDC_EASY_SIZE_8));
  const HWND printNext = ui::FindControl(page, IDC_EASY_OUTPUT_NEXT);
  ASSERT_TRUE(ui::WaitFor([&] { return ui::Click(printNext); }, kLongWait));
  const HWND files = WaitForSaveDialog(program.Id());
  ASSERT_NE(nullptr, files) << "no Save dialog for the print size";
  const std::string turned = home.Path("out\\turned.tif");
  ASSERT_TRUE(ui::SetFileDialogName(files, turned));
  ASSERT_TRUE(ui::ConfirmFileDialog(files));
  ui::WindowQuery previewQuery;
  previewQuery.processId = program.Id();
  previewQuery.caption = "Print Preview";
  const HWND preview = ui::WaitForTopWindow(previewQuery, kLongWait);
  ASSERT_NE(nullptr, preview) << "no print preview";
  const HWND ok = ui::FindControl(preview, IDOK);
  EXPECT_TRUE(ui::WaitFor([&] { return ::IsWindowEnabled(ok) != FALSE; })) << "the printer is ready";
  ui::WaitFor([] { return false; }, 500);
  EXPECT_TRUE(shot(preview, "5_print_preview_a4"));
  ASSERT_TRUE(ui::Click(ok));
  ui::WindowQuery prompt;
  prompt.processId = program.Id();
  prompt.controlId = kCompletionFilm;
  complete = ui::WaitForTopWindow(prompt, kLongWait);
  ASSERT_NE(nullptr, complete) << "the print run did not end with the completion prompt";

  const session::Acceptance turnedRight = session::CheckSavedPicture(session::ReadSavedTiff(turned), 3);
  std::printf("%s turned.tif: %s\n", rowName.c_str(), turnedRight.Summary().c_str());
  std::string job;
  ui::WaitFor([&] { return (job = ReadWholeFile(printed)).find("%%EOF") != std::string::npos; }, kLongWait);
  // "2L" goes on its own A4 paper, which the printer offers beside the
  // Letter it holds.
  EXPECT_NE(std::string::npos, job.find("*PageSize A4")) << "on the size's own paper";
  const session::SavedImage printedPicture = session::ReadPrintedPage(job);
  const session::Acceptance printedPage = session::CheckSavedPicture(printedPicture, 3);
  std::printf("%s printed page (%d x %d): %s\n", rowName.c_str(), printedPicture.width, printedPicture.height,
              printedPage.Summary().c_str());
  for (const session::Acceptance* picture : {&turnedRight, &printedPage}) {
    ASSERT_TRUE(picture->done) << picture->error;
    EXPECT_EQ(std::string(session::LayoutName(1)), session::LayoutName(picture->best))
        << "ROTR turns the photograph clockwise as seen";
    EXPECT_GE(picture->margin, 0.2);
  }
  std::string kept = ui::ScreenshotPath(shots.c_str(), "6_printed");
  kept = kept.substr(0, kept.size() - 4) + ".ps";
  ::CopyFileA(printed.c_str(), kept.c_str(), FALSE);

  std::printf("%s: both runs %.1f s\n", rowName.c_str(), (::GetTickCount() - begin) / 1000.0);
  ui::Click(ui::FindControl(complete, IDC_EASY_QUIT));
  EXPECT_GE(program.WaitForExit(60000), 0);
}

// The chart saved with a correction switched on on the adjust page, from
// colour negatives in the strip holder: EASY_CORRECTION_ROW names the
// switch ("auto": automatic correction, "pyx": grain reduction; without it
// the test is not run). The saved chart must pass the acceptance check as
// the plain one does: the photograph as taken, the wedge neutral (no cast
// on the greys), rising, and, for a correction that leaves the tones (PYX),
// within 8 levels of the prescan's; the automatic enhancement changes the
// tones on purpose, so its distance from the plain prescan is only printed.
TEST(OutputCorrections, TheChartSavedWithACorrectionSwitchedOnOnTheAdjustPage) {
  const char* row = std::getenv("EASY_CORRECTION_ROW");
  if (!row || !*row) GTEST_SKIP() << "EASY_CORRECTION_ROW names no row";
  const std::string rowName = row;
  int switchId = 0;
  if (rowName == "auto") switchId = IDC_EASY_AUTO_CORRECTION;
  if (rowName == "pyx") switchId = IDC_EASY_PYX;
  ASSERT_NE(0, switchId) << "no switch " << rowName;
  if (::GetFileAttributesA((ProgramFolder() + "TVXLib6813.dll").c_str()) == INVALID_FILE_ATTRIBUTES)
    GTEST_SKIP() << "the scanner library is not built";
  OutputHome output("negative", "strip");
  SkinnedHome& home = output.home;
  const std::string shots = "easy_output_negative_strip_" + rowName;
  auto shot = [&](HWND window, const char* name) {
    return ui::SaveWindowBitmap(window, ui::ScreenshotPath(shots.c_str(), name));
  };

  ui::StartedProgram program(home.Path("QS_Varo88_2Easy.exe"));
  ASSERT_TRUE(program.Started());
  std::string failure;
  const HWND wizard = OpenIndexPage(program.Id(), IDC_EASY_COLOUR_NEGATIVE, &failure);
  ASSERT_NE(nullptr, wizard) << failure;
  HWND page = ShownPageWith(wizard, IDC_EASY_ROTATE_LEFT);
  ASSERT_TRUE(ClickFrame(ui::FindControl(page, IDC_EASY_GALLERY), 1));
  ASSERT_TRUE(ui::Click(ui::FindControl(page, IDC_EASY_ADJUST_SWITCH)));
  ui::WaitFor([] { return false; }, 300);
  ASSERT_TRUE(ui::Click(ui::FindControl(page, IDC_EASY_NEXT)));
  page = WaitForPage(wizard, IDC_EASY_BRIGHTNESS);
  ASSERT_NE(nullptr, page) << "the adjust page did not come";
  const std::string cache = home.Path("Prefs\\EasyScan\\Cache");
  std::string prescanFile;
  ASSERT_TRUE(ui::WaitFor([&] { return !(prescanFile = PrescanCacheFile(cache, 1)).empty(); }, kLongWait))
      << "no prescan of the chart in " << cache;
  ui::WaitFor([&] { return ShowsPicture(ui::FindControl(page, IDC_EASY_PREVIEW)); }, 15000);
  const HWND toggle = ui::FindControl(page, switchId);
  ASSERT_TRUE(ui::WaitFor([&] { return ::IsWindowEnabled(toggle) != FALSE; }, 15000));
  ASSERT_TRUE(ui::Click(toggle));
  ui::WaitFor([] { return false; }, 1500);
  EXPECT_TRUE(shot(wizard, "1_adjust_switched_on"));
  ASSERT_TRUE(ui::Click(ui::FindControl(page, IDC_EASY_NEXT)));

  const std::string chart = home.Path("out\\chart.tif");
  const HWND complete = SaveSmallest(wizard, program.Id(), chart);
  ASSERT_NE(nullptr, complete) << "the chart's run did not end with the completion prompt";
  session::Acceptance accepted = session::CheckSavedPicture(session::ReadSavedTiff(chart), 1);
  const session::Acceptance prescan = session::CheckSavedPicture(session::ReadSavedPicture(prescanFile), 1);
  session::Acceptance judged = accepted;
  const double apart = session::CompareWithPrescan(rowName == "auto" ? &judged : &accepted, prescan);
  std::printf("negative-strip with %s: chart.tif: %s\n", rowName.c_str(), accepted.Summary().c_str());
  std::printf("negative-strip with %s: wedge's widest channel spread %.1f, white step %.1f, against the prescan's "
              "up to %.1f levels apart\n",
              rowName.c_str(), accepted.widestSpread, accepted.stepSeen[7] ? accepted.step[7][1] : -1.0, apart);
  EXPECT_TRUE(session::PassesForRow(accepted, "easy"))
      << accepted.error << (accepted.failures.empty() ? "" : accepted.failures.front());
  ui::Click(ui::FindControl(complete, IDC_EASY_QUIT));
  EXPECT_GE(program.WaitForExit(60000), 0);
}

// One run of the damaged-files table on a data folder the table keeps
// (EASY_DATA_FOLDER; without it the test is not run). Without
// EASY_DAMAGED_FILE it is the table's clean run: the installed suite placed
// into the folder, then the run. The program runs from the folder, as an
// installed suite's does. The run: colour negatives
// in the strip holder, the chart chosen with the adjust step (its prescan
// made and shown), saved at the smallest size into "out". With
// EASY_DAMAGED_FILE (the name of the file the row damaged) the row passes
// when the picture is saved and shows the chart as the film holds it, or
// when a box of the program named the file;
// in every case the program ends when its window closes. Every box is
// answered and printed, and an "outcome:" line closes the run.
struct BoxWatch {
  explicit BoxWatch(DWORD processId, std::string named)
      : thread([this, processId, named = std::move(named)] {
          while (!stop) {
            ui::WindowQuery query;
            query.processId = processId;
            query.className = "#32770";
            query.controlId = 0xFFFF;  // a message box's text
            if (HWND box = ui::FindTopWindow(query)) {
              const std::string text = ui::MessageBoxText(box);
              std::printf("box: %s\n", text.c_str());
              std::fflush(stdout);
              if (!named.empty() && text.find(named) != std::string::npos) {
                sawName = true;
                ++namedBoxes;
              }
              if (!ui::AnswerMessageBox(box, IDOK) && !ui::AnswerMessageBox(box, IDYES))
                ui::AnswerMessageBox(box, IDCANCEL);
              ui::WaitForWindowGone(box, 10000);
            }
            ::Sleep(250);
          }
        }) {}
  ~BoxWatch() {
    stop = true;
    thread.join();
  }
  BoxWatch(const BoxWatch&) = delete;
  BoxWatch& operator=(const BoxWatch&) = delete;

  std::atomic<bool> stop{false};
  std::atomic<bool> sawName{false};
  std::atomic<int> namedBoxes{0};
  std::thread thread;
};

TEST(EasyDamagedDataFolder, EndsWithThePictureSavedOrABoxNamingTheFile) {
  const char* folderSetting = std::getenv("EASY_DATA_FOLDER");
  if (!folderSetting || !*folderSetting) GTEST_SKIP() << "EASY_DATA_FOLDER names no folder";
  const std::string folder = folderSetting;
  const char* damagedSetting = std::getenv("EASY_DAMAGED_FILE");
  const std::string damaged = damagedSetting ? damagedSetting : "";
  const char* secondsSetting = std::getenv("EASY_ROW_SECONDS");
  const DWORD limit = 1000 * DWORD(secondsSetting && std::atoi(secondsSetting) > 0 ? std::atoi(secondsSetting) : 300);
  ScopedHomePath homePath;
  homePath.Set(folder);
  ::SetEnvironmentVariableA("QS_SIMULATED_SCANNER", "1");
  ::SetEnvironmentVariableA("QS_SIMULATED_HOLDER", "strip");
  ::SetEnvironmentVariableA("QS_SIMULATED_FILM", "negative");
  // The wizard's choices start from their defaults in every run (a run on
  // a machine that kept the last run's would find the adjust step on).
  ::RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey);
  // The clean run's folder is the installed suite: its programs, the trees
  // they read and its settings folders, "prefs" among them, which the
  // program's "Prefs\..." paths then find, as on an installed machine.
  if (damaged.empty()) {
    const std::string placed = session::PlaceSuite(session::SuiteFolderOf(ProgramFolder()), folder);
    ASSERT_TRUE(placed.empty()) << placed;
  }
  ::CreateDirectoryA((folder + "\\out").c_str(), nullptr);
  // The pictures saved before this run are the user's; this one is new.
  int number = 1;
  char name[32];
  for (;; ++number) {
    std::snprintf(name, sizeof name, "\\out\\chart%02d.tif", number);
    if (::GetFileAttributesA((folder + name).c_str()) == INVALID_FILE_ATTRIBUTES) break;
  }
  const std::string picture = folder + name;

  const DWORD begin = ::GetTickCount();
  ui::StartedProgram program(folder + "\\QS_Varo88_2Easy.exe");
  ASSERT_TRUE(program.Started());
  BoxWatch boxes(program.Id(), damaged);
  // The steps, each bounded by what is left of the row's time.
  auto left = [&] {
    const DWORD spent = ::GetTickCount() - begin;
    return spent < limit ? limit - spent : 1;
  };
  std::string outcome;
  HWND wizard = nullptr, complete = nullptr;
  [&] {
    ui::WindowQuery query;
    query.processId = program.Id();
    query.caption = kWizardCaption;
    // A program that ends at start (a box named a file of its
    // installation) opens no wizard: the wait ends with it.
    ui::WaitFor([&] { return (wizard = ui::FindTopWindow(query)) != nullptr || program.WaitForExit(0) >= 0; },
                left());
    if (!wizard) return void(outcome = "the wizard did not open");
    HWND page = nullptr;
    auto pageWith = [&](int control) {
      ui::WaitFor([&] { return (page = ShownPageWith(wizard, control)) != nullptr; }, left());
      return page != nullptr;
    };
    if (!pageWith(IDC_EASY_COLOUR_NEGATIVE) || !ui::Click(ui::FindControl(page, IDC_EASY_COLOUR_NEGATIVE)) ||
        !ui::Click(ui::FindControl(page, IDC_EASY_NEXT)))
      return void(outcome = "the film-type page did not come");
    if (!pageWith(IDC_EASY_ROTATE_LEFT)) return void(outcome = "the index page did not come");
    const HWND next = ui::FindControl(page, IDC_EASY_NEXT);
    if (!ui::WaitFor([&] { return ::IsWindowEnabled(next) != FALSE; }, left()))
      return void(outcome = "the index scan did not end");
    if (!ClickFrame(ui::FindControl(page, IDC_EASY_GALLERY), 1) ||
        !ui::Click(ui::FindControl(page, IDC_EASY_ADJUST_SWITCH)))
      return void(outcome = "the chart could not be chosen");
    // The page takes the switch before NEXT, as a user's clicks come.
    ui::WaitFor([] { return false; }, 300);
    if (!ui::Click(next)) return void(outcome = "the chart could not be chosen");
    if (!pageWith(IDC_EASY_BRIGHTNESS)) return void(outcome = "the adjust page did not come");
    const HWND adjustNext = ui::FindControl(page, IDC_EASY_NEXT);
    if (!ui::WaitFor([&] { return ::IsWindowEnabled(adjustNext) != FALSE && ui::Click(adjustNext); }, left()))
      return void(outcome = "the adjust page did not end");
    complete = SaveSmallest(wizard, program.Id(), picture);
    if (!complete) return void(outcome = "the run did not end with the completion prompt");
    if (::GetFileAttributesA(picture.c_str()) == INVALID_FILE_ATTRIBUTES)
      return void(outcome = "no picture after the run");
    // The picture shows the chart as the film holds it: a damaged file
    // read as good shows here (a colour cast, the wrong frame).
    const session::Acceptance chart = session::CheckSavedPicture(session::ReadSavedTiff(picture), 1);
    std::printf("chart: %s\n", chart.Summary().c_str());
    if (!session::PassesForRow(chart, "easy"))
      return void(outcome = "picture saved but not the film's: " +
                            (chart.failures.empty() ? chart.error : chart.failures.front()));
    outcome = "picture saved";
  }();
  std::printf("outcome: %s after %.1f s%s\n", outcome.c_str(), (::GetTickCount() - begin) / 1000.0,
              boxes.sawName ? " (a box named the file)" : "");
  std::fflush(stdout);  // kept should the program's end be waited out
  if (outcome != "picture saved") {
    // What the program shows, for the table's log and a look.
    std::printf("shown: %s\n", ui::ShownWindowsText(program.Id()).c_str());
    std::fflush(stdout);
    if (wizard) ui::SaveWindowBitmap(wizard, ui::ScreenshotPath("easy_damaged_files", "failed_row"));
  }
  if (complete) ui::Click(ui::FindControl(complete, IDC_EASY_QUIT));
  else if (wizard) ::PostMessageA(wizard, WM_CLOSE, 0, 0);
  const bool ended = program.WaitForExit(60000) >= 0;
  std::printf("ended when its window closed: %s\n", ended ? "yes" : "no");
  std::fflush(stdout);
  EXPECT_TRUE(ended);
  EXPECT_TRUE(outcome == "picture saved" || boxes.sawName) << outcome;
  // A settings file the program could not store: the run goes on whole and
  // the program tells it once, naming the file (EASY_EXPECT_TOLD).
  const char* told = std::getenv("EASY_EXPECT_TOLD");
  if (told && *told == '1') {
    ::Sleep(500);  // the watcher's last look
    std::printf("told once: %s (%d boxes named the file)\n", boxes.namedBoxes == 1 ? "yes" : "no",
                int(boxes.namedBoxes));
    std::fflush(stdout);
    EXPECT_EQ(outcome, "picture saved");
    EXPECT_EQ(boxes.namedBoxes, 1);
  }
}

}  // namespace
