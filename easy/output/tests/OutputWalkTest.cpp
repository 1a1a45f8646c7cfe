// The output run walked from outside: the program QS_Varo88_2Easy.exe in a
// process of its own against the simulated scanner with a strip of colour
// negatives; frame 2 is chosen on the index page, output size 11
// ("8MegaPix") saved as TIFF through the Save dialog, and the file is read
// back. Pictures of the steps go to the build folder's screenshots.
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
  ASSERT_TRUE(ui::Click(ui::FindControl(page, IDC_EASY_SAVE_MODE)));
  const HWND size11 = ui::FindControl(page, IDC_EASY_SIZE_12);
  ASSERT_TRUE(ui::WaitFor([&] { return ::IsWindowEnabled(size11) != FALSE; }));
  ASSERT_TRUE(ui::Click(size11));
  ui::WaitFor([] { return false; }, 300);
  EXPECT_TRUE(Shot(wizard, "2_output_size_11"));
  ASSERT_TRUE(ui::Click(ui::FindControl(page, IDC_EASY_OUTPUT_NEXT)));

  // The Save dialog of the program's process.
  HWND files = nullptr;
  ui::WaitFor([&] {
    ui::WindowQuery dialog;
    dialog.processId = process.dwProcessId;
    dialog.className = "#32770";
    files = ui::FindTopWindow(dialog);
    return files && ui::FileDialogNameBox(files) != nullptr;
  }, kLongWait);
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

  ui::Click(ui::FindControl(complete, IDC_EASY_QUIT));
  ::RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey);
  ::SetEnvironmentVariableA("QS_SIMULATED_FILM", nullptr);
  ::SetEnvironmentVariableA("QS_SIMULATED_HOLDER", nullptr);
}

}  // namespace
