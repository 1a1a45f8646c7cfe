// The whole wizard walked from outside, as a user walks it: the program
// QS_Varo88_2Easy.exe in a process of its own, beside the real scanner
// library, against the simulated scanner with a strip of colour negatives;
// this test program drives its windows with the UI test driver. Page 0
// moves on by itself, the film type is chosen, the index page scans six
// thumbnails, a frame is chosen and the adjust step switched on, a slider
// is moved on the adjust page, and the output page is reached; a picture of
// every page goes to the build folder's screenshots.
#include <gtest/gtest.h>

#include <string>

#include "EasyScan_res.h"
#include "PagesTestSupport.h"
#include "UiDriver.h"

namespace {

namespace ui = tvx::uitest;

constexpr char kWizardCaption[] = "QS_Varo88_2_Easy";
constexpr char kSettingsKey[] = "SOFTWARE\\BRAVEL QUENTAR\\QS_Varo88_2\\EasyScan\\Preference";
constexpr DWORD kLongWait = 120000;

class Program : public ui::StartedProgram {
public:
  // The program of the installed suite in the data folder.
  explicit Program(const TestHome& home) : StartedProgram(home.Path("QS_Varo88_2Easy.exe")) {}
};

// The wizard's shown page that has the control; null when none.
HWND ShownPageWith(HWND wizard, int controlId) {
  for (HWND page = ::GetWindow(wizard, GW_CHILD); page; page = ::GetWindow(page, GW_HWNDNEXT)) {
    if (::IsWindowVisible(page) && ::GetDlgItem(page, controlId)) return page;
  }
  return nullptr;
}

HWND WaitForPage(HWND wizard, int controlId, DWORD timeoutMs = kLongWait) {
  HWND page = nullptr;
  ui::WaitFor([&] { return (page = ShownPageWith(wizard, controlId)) != nullptr; }, timeoutMs);
  return page;
}

bool Shot(HWND window, const char* name) {
  return ui::SaveWindowBitmap(window, ui::ScreenshotPath("easy_walk", name));
}

// The mean of one colour channel over a client rectangle of the picture.
double MeanLevel(const ui::Picture& picture, const RECT& area) {
  double sum = 0;
  int count = 0;
  for (int y = area.top; y < area.bottom && y < picture.height; ++y)
    for (int x = area.left; x < area.right && x < picture.width; ++x, ++count) sum += picture.At(x, y) & 0xFF;
  return count ? sum / count : 0;
}

void RemoveSettings() { ::RegDeleteTreeA(HKEY_LOCAL_MACHINE, kSettingsKey); }

std::vector<BYTE> StoredSelection() {
  std::vector<BYTE> bytes(160);
  DWORD size = DWORD(bytes.size());
  if (::RegGetValueA(HKEY_LOCAL_MACHINE, kSettingsKey, "Selection", RRF_RT_REG_BINARY, nullptr, bytes.data(),
                     &size) != ERROR_SUCCESS)
    bytes.clear();
  return bytes;
}

TEST(WizardWalk, StripOfColourNegativesFromLoadingToTheOutputPage) {
  if (::GetFileAttributesA((ProgramFolder() + "TVXLib6813.dll").c_str()) == INVALID_FILE_ATTRIBUTES)
    GTEST_SKIP() << "the scanner library is not built";
  SkinnedHome home;
  RemoveSettings();
  ::SetEnvironmentVariableA("QS_SIMULATED_SCANNER", "1");
  ::SetEnvironmentVariableA("QS_SIMULATED_HOLDER", "strip");
  ::SetEnvironmentVariableA("QS_SIMULATED_FILM", "negative");

  Program program(home);
  ASSERT_TRUE(program.Started());
  ui::WindowQuery query;
  query.processId = program.Id();
  query.caption = kWizardCaption;
  const HWND wizard = ui::WaitForTopWindow(query, kLongWait);
  ASSERT_NE(nullptr, wizard) << "the wizard did not open";

  // Page 0 sees the strip holder and moves on by itself to the film type.
  HWND page = WaitForPage(wizard, IDC_EASY_COLOUR_NEGATIVE);
  ASSERT_NE(nullptr, page) << "the film-type page did not come";
  EXPECT_TRUE(Shot(wizard, "1_film_type"));
  ASSERT_TRUE(ui::Click(ui::FindControl(page, IDC_EASY_COLOUR_NEGATIVE)));
  ASSERT_TRUE(ui::Click(ui::FindControl(page, IDC_EASY_NEXT)));

  // The index page scans the film at once: its progress window comes and
  // goes, then NEXT is enabled.
  page = WaitForPage(wizard, IDC_EASY_ROTATE_LEFT);
  ASSERT_NE(nullptr, page) << "the index page did not come";
  ui::WindowQuery progress;
  progress.processId = program.Id();
  progress.controlId = 2044;
  if (const HWND window = ui::WaitForTopWindow(progress, 20000)) {
    Shot(window, "2_index_scan_progress");
    EXPECT_TRUE(ui::WaitForWindowGone(window, kLongWait));
  }
  const HWND next = ui::FindControl(page, IDC_EASY_NEXT);
  ASSERT_TRUE(ui::WaitFor([&] { return ::IsWindowEnabled(next) != FALSE; }, kLongWait));
  for (int frame = 1; frame <= 6; ++frame) {
    char name[64];
    std::snprintf(name, sizeof name, "Prefs\\EasyScan\\Cache\\IDX_S_%02d_135.bmp", frame);
    int width = 0, height = 0;
    EXPECT_TRUE(BitmapFileSize(home.Path(name), &width, &height)) << name;
    EXPECT_EQ(132, width) << name;
  }
  ui::WaitFor([] { return false; }, 500);  // the last thumbnail painted
  EXPECT_TRUE(Shot(wizard, "3_index"));

  // The third frame chosen in the gallery (cells of 144 x 160 inside
  // margins of 10 and 12), and the adjust step switched on.
  const HWND gallery = ui::FindControl(page, IDC_EASY_GALLERY);
  ASSERT_TRUE(ui::ClickAt(gallery, 10 + 2 * 144 + 72, 12 + 80));
  ASSERT_TRUE(ui::Click(ui::FindControl(page, IDC_EASY_ADJUST_SWITCH)));
  ui::WaitFor([] { return false; }, 500);
  EXPECT_TRUE(Shot(wizard, "4_index_frame_chosen"));
  ASSERT_TRUE(ui::Click(next));

  // The adjust page previews the chosen frame; a slider moved to the right
  // brightens the preview.
  page = WaitForPage(wizard, IDC_EASY_BRIGHTNESS);
  ASSERT_NE(nullptr, page) << "the adjust page did not come";
  const HWND preview = ui::FindControl(page, IDC_EASY_PREVIEW);
  RECT area;
  ::GetClientRect(preview, &area);
  ::InflateRect(&area, -40, -40);
  ui::Picture before;
  ASSERT_TRUE(ui::WaitFor(
      [&] { return ui::CaptureWindow(preview, &before) && MeanLevel(before, area) != MeanLevel(before, RECT{0, 0, 2, 2}); },
      30000))
      << "no preview";
  ui::WaitFor([] { return false; }, 1000);
  ASSERT_TRUE(ui::CaptureWindow(preview, &before));
  EXPECT_TRUE(Shot(wizard, "5_adjust"));
  const HWND slider = ui::FindControl(page, IDC_EASY_BRIGHTNESS);
  RECT track;
  ::GetClientRect(slider, &track);
  const int middle = (track.right - track.left) / 2, height = (track.bottom - track.top) / 2;
  ASSERT_TRUE(ui::DragInClient(slider, POINT{middle, height}, POINT{track.right - 20, height}, 6));
  ui::Picture after;
  EXPECT_TRUE(ui::WaitFor(
      [&] { return ui::CaptureWindow(preview, &after) && MeanLevel(after, area) > MeanLevel(before, area) + 4; },
      30000))
      << "the preview did not brighten: " << MeanLevel(before, area) << " then " << MeanLevel(after, area);
  EXPECT_TRUE(Shot(wizard, "6_adjust_brighter"));
  ASSERT_TRUE(ui::Click(ui::FindControl(page, IDC_EASY_NEXT)));

  // The output page.
  page = WaitForPage(wizard, IDC_EASY_PRINT_MODE);
  ASSERT_NE(nullptr, page) << "the output page did not come";
  ui::WaitFor([] { return false; }, 500);
  EXPECT_TRUE(Shot(wizard, "7_output"));

  ::PostMessageA(wizard, WM_COMMAND, ID_EASY_QUIT, 0);
  EXPECT_EQ(0, program.WaitForExit(60000));
  const std::vector<BYTE> selection = StoredSelection();
  ASSERT_EQ(160u, selection.size());
  for (int frame = 0; frame < 6; ++frame) EXPECT_EQ(frame == 2 ? 1 : 0, selection[size_t(frame) * 4]) << frame;
  RemoveSettings();
  ::SetEnvironmentVariableA("QS_SIMULATED_FILM", nullptr);
  ::SetEnvironmentVariableA("QS_SIMULATED_HOLDER", nullptr);
}

}  // namespace
