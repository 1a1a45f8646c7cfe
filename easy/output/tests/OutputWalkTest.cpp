// The output run walked from outside: the program QS_Varo88_2Easy.exe in a
// process of its own against the simulated scanner with a strip of colour
// negatives; frame 2 is chosen on the index page, output size 11
// ("8MegaPix") saved as TIFF through the Save dialog, and the file is read
// back; then, from the completion prompt's MORE, output size 18
// ("640x480") as a JPEG at High compression. Pictures of the steps go to the build folder's screenshots.
#include <gtest/gtest.h>

#include <tiffio.h>

#include <string>

#include "EasyUiResource.h"
#include "PagesTestSupport.h"
#include "UiDriver.h"

namespace {

namespace ui = tvx::uitest;

constexpr char kWizardCaption[] = "QS_Varo88_2_Easy";
constexpr char kSettingsKey[] = "SOFTWARE\\BRAVEL QUENTAR\\QS_Varo88_2\\EasyScan\\Preference";
constexpr DWORD kLongWait = 240000;
constexpr int kCompletionFilm = 2046;

HWND ShownPageWith(HWND wizard, int controlId) {
  for (HWND page = ::GetWindow(wizard, GW_CHILD); page; page = ::GetWindow(page, GW_HWNDNEXT)) {
    if (::IsWindowVisible(page) && ::GetDlgItem(page, controlId)) return page;
  }
  return nullptr;
}

HWND WaitForPage(HWND wizard, int controlId) {
  HWND page = nullptr;
  ui::WaitFor([&] { return (page = ShownPageWith(wizard, controlId)) != nullptr; }, kLongWait);
  return page;
}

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

HWND WaitForSaveDialog(DWORD processId) {
  HWND files = nullptr;
  ui::WaitFor([&] {
    ui::WindowQuery dialog;
    dialog.processId = processId;
    dialog.className = "#32770";
    files = ui::FindTopWindow(dialog);
    return files && ui::FileDialogNameBox(files) != nullptr;
  }, kLongWait);
  return files;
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


// The output page in save mode. The active mode's button is the disabled
// one, so a page that comes back in save mode (the mode is remembered) needs
// no click; either way the page ends with save mode active.
bool ChooseSaveMode(HWND page) {
  const HWND save = ui::FindControl(page, IDC_EASY_SAVE_MODE);
  const HWND print = ui::FindControl(page, IDC_EASY_PRINT_MODE);
  auto saveActive = [&] { return !::IsWindowEnabled(save) && ::IsWindowEnabled(print); };
  // The page is made once: on a second visit it may still be hidden.
  if (!ui::WaitFor([&] { return ::IsWindowVisible(save) != FALSE; }, kLongWait)) return false;
  if (!ui::WaitFor([&] { return saveActive() || ::IsWindowEnabled(save); }, kLongWait)) return false;
  if (!saveActive() && !ui::Click(save)) return false;
  return ui::WaitFor(saveActive, kLongWait);
}

TEST(OutputWalk, AFrameOfAStripSavedAsTiffThroughTheSaveDialog) {
  if (::GetFileAttributesA((ProgramFolder() + "TVXLib6813.dll").c_str()) == INVALID_FILE_ATTRIBUTES)
    GTEST_SKIP() << "the scanner library is not built";
  SkinnedHome home;
  ::RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey);
  ::CreateDirectoryA(home.Path("out").c_str(), nullptr);
  ::SetEnvironmentVariableA("QS_SIMULATED_SCANNER", "1");
  ::SetEnvironmentVariableA("QS_SIMULATED_HOLDER", "strip");
  ::SetEnvironmentVariableA("QS_SIMULATED_FILM", "negative");

  const std::string path = ProgramFolder() + "QS_Varo88_2Easy.exe";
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

  ui::WindowQuery query;
  query.processId = process.dwProcessId;
  query.caption = kWizardCaption;
  const HWND wizard = ui::WaitForTopWindow(query, kLongWait);
  ASSERT_NE(nullptr, wizard) << "the wizard did not open";

  HWND page = WaitForPage(wizard, IDC_EASY_COLOUR_NEGATIVE);
  ASSERT_NE(nullptr, page) << "the film-type page did not come";
  ASSERT_TRUE(ui::Click(ui::FindControl(page, IDC_EASY_COLOUR_NEGATIVE)));
  ASSERT_TRUE(ui::Click(ui::FindControl(page, IDC_EASY_NEXT)));

  page = WaitForPage(wizard, IDC_EASY_ROTATE_LEFT);
  ASSERT_NE(nullptr, page) << "the index page did not come";
  const HWND next = ui::FindControl(page, IDC_EASY_NEXT);
  ASSERT_TRUE(ui::WaitFor([&] { return ::IsWindowEnabled(next) != FALSE; }, kLongWait));
  // The second frame chosen in the gallery (cells of 144 x 160 inside
  // margins of 10 and 12).
  ASSERT_TRUE(ui::ClickAt(ui::FindControl(page, IDC_EASY_GALLERY), 10 + 144 + 72, 12 + 80));
  ui::WaitFor([] { return false; }, 300);
  EXPECT_TRUE(Shot(wizard, "1_index_frame_2"));
  ASSERT_TRUE(ui::Click(next));

  page = WaitForPage(wizard, IDC_EASY_SAVE_MODE);
  ASSERT_NE(nullptr, page) << "the output page did not come";
  ASSERT_TRUE(ChooseSaveMode(page));
  const HWND size11 = ui::FindControl(page, IDC_EASY_SIZE_12);
  ASSERT_TRUE(ui::WaitFor([&] { return ui::Click(size11); }, kLongWait));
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
  ASSERT_TRUE(ChooseSaveMode(page));
  const HWND size18 = ui::FindControl(page, IDC_EASY_SIZE_19);
  ASSERT_TRUE(ui::WaitFor([&] { return ui::Click(size18); }, kLongWait));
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

  ui::Click(ui::FindControl(complete2, IDC_EASY_QUIT));
  ::RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey);
  ::SetEnvironmentVariableA("QS_SIMULATED_FILM", nullptr);
  ::SetEnvironmentVariableA("QS_SIMULATED_HOLDER", nullptr);
}

}  // namespace
