// The batch settings end to end: the launcher in a process of its own from
// the test's data folder, beside the real scanner library and the simulated
// scanner with a strip of six colour negatives. Manual naming with the base
// name "Roll" and JPEG with high compression chosen in the batch settings
// and their detail settings, then a batch from the launcher window: the
// images are Roll0001.jpg ... Roll0006.jpg, compressed at quality 88. And
// a fixed-size Job chosen in the settings set back to none after a
// restart: the frame's sizes free again, down to the saved pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "LauncherAppTestSupport.h"
#include "LauncherPreferences.h"
#include "LauncherTestSupport.h"
#include "QS_Varo88_2_Launcher_res.h"
#include "TestHome.h"

namespace batch_settings_end_to_end_test {
namespace {

constexpr DWORD kLongWait = 300000;

// The first quantisation table of a JPEG file in its natural order (the
// file keeps it in zigzag order; the comparison below needs only the set
// of values at each zigzag position, so it stays as stored). Empty when the
// file holds none.
std::vector<int> FirstQuantTable(const std::string& path) {
  const Bytes bytes = ReadFileBytes(path);
  for (size_t i = 2; i + 4 < bytes.size();) {
    if (bytes[i] != 0xFF) return {};
    const int marker = bytes[i + 1];
    const size_t length = size_t(bytes[i + 2]) << 8 | bytes[i + 3];
    if (marker == 0xDB && i + 4 + 64 < bytes.size() && (bytes[i + 4] >> 4) == 0)
      return std::vector<int>(bytes.begin() + long(i + 5), bytes.begin() + long(i + 5 + 64));
    if (marker == 0xDA) return {};
    i += 2 + length;
  }
  return {};
}

// libjpeg's standard luminance table in zigzag order, scaled for a
// quality as jpeg_set_quality scales it.
std::vector<int> StandardLuminanceTable(int quality) {
  static const int kZigzagLuminance[64] = {
      16, 11, 12, 14, 12, 10, 16, 14, 13, 14, 18, 17, 16, 19, 24, 40, 26, 24, 22, 22, 24, 49,
      35, 37, 29, 40, 58, 51, 61, 60, 57, 51, 56, 55, 64, 72, 92, 78, 64, 68, 87, 69, 55, 56,
      80, 109, 81, 87, 95, 98, 103, 104, 103, 62, 77, 113, 121, 112, 100, 120, 92, 101, 103, 99};
  const int scale = quality < 50 ? 5000 / quality : 200 - quality * 2;
  std::vector<int> table(64);
  for (int i = 0; i < 64; ++i) {
    int value = (kZigzagLuminance[i] * scale + 50) / 100;
    table[size_t(i)] = value < 1 ? 1 : value > 255 ? 255 : value;
  }
  return table;
}

std::string ImagePath(const std::string& folder, int number) {
  char name[32];
  std::snprintf(name, sizeof name, "\\Roll%04d.jpg", number);
  return folder + name;
}

HWND WaitForProcessDialog(DWORD processId, const char* caption, int controlId, DWORD timeoutMs = 60000) {
  ui::WindowQuery query;
  query.processId = processId;
  query.caption = caption;
  query.controlId = controlId;
  return ui::WaitForTopWindow(query, timeoutMs);
}

// The launcher started a second time while the first one's batch settings
// are open: the second copy ends by itself, and the dialog, not the
// launcher window it disables, comes to the front, above that window (a
// disabled window in front of its own dialog looks hung).
TEST(BatchSettingsEndToEnd, ASecondLauncherStartFrontsTheOpenSettingsAboveTheWindow) {
  TestHome home;
  LauncherGlobals globals;
  const std::string bin = ProgramFolder();
  if (::GetFileAttributesA((bin + "TVXLib6813.dll").c_str()) == INVALID_FILE_ATTRIBUTES)
    GTEST_SKIP() << "the scanner library is not built";
  SimulatedNegativeStrip scanner;
  std::string why;
  ASSERT_TRUE(home.InstallSuite(&why)) << why;

  Launcher program(home.Folder(), "");
  ASSERT_TRUE(program.Started());
  HWND window = program.Window();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(ui::Click(ui::FindControl(window, IDC_LAUNCHER_BATCH_SETTINGS)));
  HWND settings = WaitForProcessDialog(program.ProcessId(), "Batch scan settings", IDC_BATCH_FILM_TYPE, kLongWait);
  ASSERT_NE(settings, nullptr);
  ::SetForegroundWindow(::GetDesktopWindow());
  {
    Launcher second(home.Folder(), "");
    ASSERT_TRUE(second.Started());
    EXPECT_TRUE(second.Exited(60000)) << "the second copy ends by itself";
  }
  EXPECT_TRUE(ui::WaitFor([&] { return ::GetForegroundWindow() == settings; }, 5000))
      << "the batch settings are the foreground window";
  // Top-level windows from the top down: the dialog comes before the window.
  bool settingsAboveWindow = false;
  for (HWND w = ::GetTopWindow(nullptr); w; w = ::GetWindow(w, GW_HWNDNEXT)) {
    if (w == settings) settingsAboveWindow = true;
    if (w == window) break;
  }
  EXPECT_TRUE(settingsAboveWindow) << "the batch settings stay above the window that owns them";
  EXPECT_TRUE(ui::SaveWindowBitmap(settings, LauncherScreenshot("batch_settings_after_second_start")));
  ASSERT_TRUE(ui::Click(ui::FindControl(settings, IDCANCEL)));
  ASSERT_TRUE(ui::WaitForWindowGone(settings, 30000));
  ui::WaitFor([&] { return ::IsWindowEnabled(window) != FALSE; }, kLongWait);
  EXPECT_TRUE(program.Close());
}

// Opens the batch settings from the launcher's window and hands them and
// their Job list to the script, which leaves them with OK or Cancel; after a
// script that gave up they are left with Cancel.
void WithBatchSettings(const Launcher& program, const std::function<void(HWND settings, HWND jobs)>& script) {
  HWND window = program.Window();
  ASSERT_NE(window, nullptr);
  ui::WaitFor([&] { return ::IsWindowEnabled(window) != FALSE; }, kLongWait);
  ASSERT_TRUE(ui::Click(ui::FindControl(window, IDC_LAUNCHER_BATCH_SETTINGS)));
  HWND settings = WaitForProcessDialog(program.ProcessId(), "Batch scan settings", IDC_BATCH_FILM_TYPE, kLongWait);
  ASSERT_NE(settings, nullptr);
  script(settings, ui::FindControl(settings, IDC_BATCH_JOB_LIST));
  if (!ui::WaitForWindowGone(settings, 30000)) {
    ADD_FAILURE() << "the batch settings were still open after the script";
    ui::Click(ui::FindControl(settings, IDCANCEL));
    ui::WaitForWindowGone(settings, 30000);
  }
}

std::string Joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += "[" + item + "]";
  return text;
}

// A combo box's items, read from another process: in wide characters, the
// form in which the text crosses between processes whole.
std::vector<std::string> ComboItems(HWND combo) {
  std::vector<std::string> items;
  const int count = int(::SendMessageW(combo, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    wchar_t wide[256] = {};
    ::SendMessageW(combo, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(wide));
    char text[256] = {};
    ::WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof text, nullptr, nullptr);
    items.emplace_back(text);
  }
  return items;
}

// The width and height of a JPEG file from its frame header; 0 x 0 when it
// has none.
SIZE JpegSize(const std::string& path) {
  const Bytes bytes = ReadFileBytes(path);
  for (size_t i = 2; i + 9 < bytes.size();) {
    if (bytes[i] != 0xFF) break;
    const int marker = bytes[i + 1];
    if (marker >= 0xC0 && marker <= 0xC2)
      return SIZE{LONG(bytes[i + 7]) << 8 | bytes[i + 8], LONG(bytes[i + 5]) << 8 | bytes[i + 6]};
    i += 2 + (size_t(bytes[i + 2]) << 8 | bytes[i + 3]);
  }
  return SIZE{0, 0};
}

std::vector<std::string> JpegFiles(const std::string& folder) {
  std::vector<std::string> paths;
  WIN32_FIND_DATAA found{};
  HANDLE search = ::FindFirstFileA((folder + "\\*.jpg").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return paths;
  do paths.push_back(folder + "\\" + found.cFileName);
  while (::FindNextFileA(search, &found));
  ::FindClose(search);
  std::sort(paths.begin(), paths.end());
  return paths;
}

int Number(HWND window, int id) { return std::atoi(ui::WindowText(ui::FindControl(window, id)).c_str()); }
bool Enabled(HWND window, int id) { return ::IsWindowEnabled(ui::FindControl(window, id)) != FALSE; }

// A fixed-size Job ("640x480": its resolution, pixel size and locks)
// chosen in the batch settings is the batch's after a restart, and the Job
// list of the new process still offers "------", no Job: chosen, it stands
// first, OK stores it, and the frame's sizes are free again: the Scan
// settings show a resolution and a size of the frame's own, unlocked and
// editable, the information panel shows that resolution, and the batch
// saves pictures of that size, not 640 x 480.
TEST(BatchSettingsEndToEnd, AfterARestartAJobChosenBeforeCanBeSetBackToNone) {
  TestHome home;
  LauncherGlobals globals;
  if (::GetFileAttributesA((ProgramFolder() + "TVXLib6813.dll").c_str()) == INVALID_FILE_ATTRIBUTES)
    GTEST_SKIP() << "the scanner library is not built";
  SimulatedNegativeStrip scanner;
  std::string why;
  ASSERT_TRUE(home.InstallSuite(&why)) << why;
  const std::string destination = home.Path("destination");
  ::CreateDirectoryA(destination.c_str(), nullptr);
  launcher::LoadPreferences();
  launcher::GetPreferences().SetText(launcher::kDestinationFolder, destination.c_str());
  launcher::GetPreferences().Word(launcher::kFileType) = 2;  // JPEG
  launcher::SavePreferences();

  const std::string job = "640x480";
  {
    Launcher program(home.Folder(), "");
    ASSERT_TRUE(program.Started());
    WithBatchSettings(program, [&](HWND settings, HWND jobs) {
      const std::vector<std::string> items = ComboItems(jobs);
      const auto chosen = std::find(items.begin(), items.end(), job);
      ASSERT_NE(chosen, items.end()) << Joined(items);
      ASSERT_TRUE(ui::ChooseComboItem(jobs, int(chosen - items.begin())));
      ASSERT_TRUE(ui::WaitFor([&] { return ComboItems(jobs).front() == job; }));
      ASSERT_TRUE(ui::Click(ui::FindControl(settings, IDOK)));
    });
    EXPECT_TRUE(program.Close());
  }
  Launcher program(home.Folder(), "");
  ASSERT_TRUE(program.Started());
  int resolution = 0, width = 0, height = 0;
  WithBatchSettings(program, [&](HWND settings, HWND jobs) {
    const std::vector<std::string> items = ComboItems(jobs);
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items.front(), job) << "the Job chosen before the restart";
    const auto none = std::find(items.begin(), items.end(), "------");
    ASSERT_NE(none, items.end()) << "no Job is one choice away: " << Joined(items);
    ASSERT_TRUE(ui::ChooseComboItem(jobs, int(none - items.begin())));
    EXPECT_TRUE(ui::WaitFor([&] { return ComboItems(jobs).front() == "------"; }));
    // The information panel shown, for the picture.
    HWND infoLabel = ui::FindControl(settings, IDC_BATCH_INFO_LABEL);
    if (ui::WindowText(infoLabel) != "Hide Information") {
      EXPECT_TRUE(ui::ClickAt(ui::FindControl(settings, IDC_BATCH_INFO_TOGGLE), 4, 4));
      EXPECT_TRUE(ui::WaitFor([&] { return ui::WindowText(infoLabel) == "Hide Information"; }));
    }
    EXPECT_TRUE(ui::SaveWindowBitmap(settings, LauncherScreenshot("batch_settings_job_back_to_none")));
    const std::string shownResolution = ui::WindowText(ui::FindControl(settings, IDC_BATCH_INFO_INPUT_RESOLUTION));

    // The Scan settings page of "Batch Scan Setup": the second tab.
    ASSERT_TRUE(ui::Click(ui::FindControl(settings, IDC_BATCH_DETAIL_SETUP)));
    HWND detail = WaitForProcessDialog(program.ProcessId(), "Detail settings", IDC_DETAIL_TABS);
    ASSERT_NE(detail, nullptr);
    HWND tabs = ui::FindControl(detail, IDC_DETAIL_TABS);
    ASSERT_TRUE(ui::PressKey(tabs, VK_RIGHT));
    HWND outputWidth = ui::FindControl(detail, IDC_SIZE_OUTPUT_WIDTH);
    ASSERT_TRUE(ui::WaitFor([&] { return ::IsWindowVisible(outputWidth) != FALSE; }));
    EXPECT_TRUE(ui::SaveWindowBitmap(detail, LauncherScreenshot("batch_scan_settings_after_no_job_over_restart")));
    EXPECT_EQ(ui::WindowText(ui::FindControl(detail, IDC_SIZE_JOB_NAME)), "------");
    resolution = Number(detail, IDC_SIZE_INPUT_RESOLUTION);
    width = Number(detail, IDC_SIZE_OUTPUT_WIDTH);
    height = Number(detail, IDC_SIZE_OUTPUT_HEIGHT);
    EXPECT_NE(resolution, 487) << "the Job's resolution";
    EXPECT_FALSE(width == 640 && height == 480) << "the Job's pixel size";
    EXPECT_TRUE(Enabled(detail, IDC_SIZE_OUTPUT_WIDTH)) << "the width is the user's to change";
    EXPECT_TRUE(Enabled(detail, IDC_SIZE_OUTPUT_HEIGHT)) << "the height is the user's to change";
    EXPECT_TRUE(Enabled(detail, IDC_SIZE_UNIT)) << "the unit is the user's to change";
    EXPECT_EQ(shownResolution, std::to_string(resolution) + "dpi") << "the information panel";
    ASSERT_TRUE(ui::Click(::GetDlgItem(detail, IDOK)));
    ASSERT_TRUE(ui::WaitForWindowGone(detail, 30000));
    ASSERT_TRUE(ui::Click(ui::FindControl(settings, IDOK)));
  });
  // Opened again, the settings show no Job, and the Job one choice away.
  WithBatchSettings(program, [&](HWND settings, HWND jobs) {
    const std::vector<std::string> items = ComboItems(jobs);
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items.front(), "------");
    EXPECT_NE(std::find(items.begin(), items.end(), job), items.end());
    ASSERT_TRUE(ui::Click(ui::FindControl(settings, IDCANCEL)));
  });

  // The batch saves pictures of the frame's own size. The automatic crop
  // (inside the frame's edge) may take a little off each side; a picture
  // of the Job's 640 x 480 is far below that.
  HWND window = program.Window();
  ui::WaitFor([&] { return ::IsWindowEnabled(window) != FALSE; }, kLongWait);
  ASSERT_TRUE(ui::WaitFor([&] { return ui::Click(ui::FindControl(window, IDC_LAUNCHER_BATCH_SCAN)); }, 60000));
  ASSERT_TRUE(ui::WaitFor([&] { return JpegFiles(destination).size() >= 6; }, kLongWait))
      << JpegFiles(destination).size() << " pictures saved";
  ui::WaitFor([&] { return ::IsWindowEnabled(window) != FALSE; }, kLongWait);
  // The first picture beside the screenshots, to be looked at.
  std::string kept = LauncherScreenshot("batch_picture_after_no_job_over_restart");
  kept.replace(kept.size() - 4, 4, ".jpg");
  ::CopyFileA(JpegFiles(destination).front().c_str(), kept.c_str(), FALSE);
  for (const std::string& path : JpegFiles(destination)) {
    const SIZE saved = JpegSize(path);
    std::printf("%s: %ld x %ld (Scan settings: %d x %d at %d dpi)\n", path.c_str(), saved.cx, saved.cy, width,
                height, resolution);
    EXPECT_FALSE(saved.cx == 640 && saved.cy == 480) << path << ": the Job's size";
    EXPECT_LE(saved.cx, width) << path;
    EXPECT_LE(saved.cy, height) << path;
    EXPECT_GE(saved.cx, width * 8 / 10) << path;
    EXPECT_GE(saved.cy, height * 8 / 10) << path;
  }
  EXPECT_TRUE(program.Close());
}

TEST(BatchSettingsEndToEnd, SettingsChosenInTheDialogsNameAndCompressTheBatchsImages) {
  TestHome home;
  LauncherGlobals globals;
  const std::string bin = ProgramFolder();
  if (::GetFileAttributesA((bin + "TVXLib6813.dll").c_str()) == INVALID_FILE_ATTRIBUTES)
    GTEST_SKIP() << "the scanner library is not built";
  SimulatedNegativeStrip scanner;
  std::string why;
  ASSERT_TRUE(home.InstallSuite(&why)) << why;
  const std::string destination = home.Path("destination");
  ::CreateDirectoryA(destination.c_str(), nullptr);
  launcher::LoadPreferences();
  launcher::GetPreferences().SetText(launcher::kDestinationFolder, destination.c_str());
  launcher::SavePreferences();

  Launcher program(home.Folder(), "");
  ASSERT_TRUE(program.Started());
  HWND window = program.Window();
  ASSERT_NE(window, nullptr);
  const DWORD process = program.ProcessId();

  ASSERT_TRUE(ui::Click(ui::FindControl(window, IDC_LAUNCHER_BATCH_SETTINGS)));
  HWND settings = WaitForProcessDialog(process, "Batch scan settings", IDC_BATCH_FILM_TYPE, kLongWait);
  ASSERT_NE(settings, nullptr);
  ASSERT_TRUE(ui::Click(ui::FindControl(settings, IDC_BATCH_NAME_MANUAL)));
  HWND baseName = ui::FindControl(settings, IDC_BATCH_BASE_NAME);
  ASSERT_TRUE(ui::WaitFor([&] { return ::IsWindowEnabled(baseName) != FALSE; }));
  ASSERT_TRUE(ui::SetText(baseName, "Roll"));
  ASSERT_TRUE(ui::Click(ui::FindControl(settings, IDC_BATCH_DETAIL_SETUP)));
  HWND detail = WaitForProcessDialog(process, "Detail settings", IDC_DETAIL_TABS);
  ASSERT_NE(detail, nullptr);
  HWND fileType = ui::FindControl(detail, IDC_FILE_TYPE);
  ASSERT_NE(fileType, nullptr);
  ASSERT_TRUE(ui::ChooseComboItem(fileType, 2));  // JPEG
  HWND high = ui::FindControl(detail, IDC_COMPRESSION_HIGH);
  ASSERT_TRUE(ui::WaitFor([&] { return ::IsWindowEnabled(high) != FALSE; }));
  ASSERT_TRUE(ui::Click(high));
  ASSERT_TRUE(ui::WaitFor([&] { return ::SendMessageA(high, BM_GETCHECK, 0, 0) == BST_CHECKED; }));
  // The dialog's own OK; each page has a hidden one of the same id.
  ASSERT_TRUE(ui::Click(::GetDlgItem(detail, IDOK)));
  ASSERT_TRUE(ui::WaitForWindowGone(detail, 30000));
  EXPECT_TRUE(ui::WaitFor([&] { return ui::WindowText(ui::FindControl(settings, IDC_BATCH_INFO_FILE_TYPE)) == "JPEG"; }));
  ASSERT_TRUE(ui::Click(ui::FindControl(settings, IDOK)));
  ASSERT_TRUE(ui::WaitForWindowGone(settings, 30000));

  // The batch, once the window is idle again.
  ui::WaitFor([&] { return ::IsWindowEnabled(window) != FALSE; }, kLongWait);
  ASSERT_TRUE(ui::WaitFor([&] { return ui::Click(ui::FindControl(window, IDC_LAUNCHER_BATCH_SCAN)); }, 60000));
  for (int number = 1; number <= 6; ++number)
    ASSERT_TRUE(ui::WaitFor([&] { return Exists(ImagePath(destination, number)); }, kLongWait)) << number;
  ui::WaitFor([&] { return ::IsWindowEnabled(window) != FALSE; }, kLongWait);
  EXPECT_FALSE(Exists(ImagePath(destination, 7)));
  for (int number = 1; number <= 6; ++number)
    EXPECT_EQ(FirstQuantTable(ImagePath(destination, number)), StandardLuminanceTable(88)) << number;
  EXPECT_TRUE(program.Close());
  const Bytes stored = ReadFileBytes(home.Path("prefs\\batch\\preference.dat"));
  ASSERT_EQ(stored.size(), 2452u);
}

}  // namespace
}  // namespace batch_settings_end_to_end_test
