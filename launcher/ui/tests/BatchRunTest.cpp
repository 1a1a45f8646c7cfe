// The batch run from outside, as the scanner's button starts it: the
// installation support library registers the launcher of the test's data
// folder with the still-image service; the registered command line is read
// back and started with the service's arguments, beside the real scanner
// library and the simulated scanner with a strip of six colour negatives.
// With the batch scan as the default application the launcher scans and
// saves every frame, ejects the holder and is idle again; a second start
// meanwhile only forwards the button; every saved picture and the prescan
// the launcher keeps of it pass the acceptance check against the frame's
// photograph. Cancelling the prescan of the third frame keeps the first two
// images. The table of the other film kinds and holders runs the batch on
// the row's film (LAUNCHER_BATCH_ROW).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ButtonStart.h"
#include "InstalledSuite.h"
#include "LauncherAppTestSupport.h"
#include "LauncherPreferences.h"
#include "LauncherTestSupport.h"
#include "QS_Varo88_2_Launcher_res.h"
#include "SavedImageCheck.h"
#include "TestHome.h"
#include "tiffio.h"

namespace {

using namespace buttonstart;

constexpr DWORD kLongWait = 180000;

// What the TIFF file holds, read through the TIFF library to its last
// line; empty when it is no whole TIFF.
struct TiffShape {
  uint32_t width = 0, height = 0;
  uint16_t samples = 0, bits = 0;
};
TiffShape ReadTiff(const std::string& path) {
  TiffShape shape;
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  if (!tiff) return shape;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &shape.width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &shape.height);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &shape.samples);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &shape.bits);
  std::vector<uint8_t> line(size_t(TIFFScanlineSize(tiff)) + 1);
  bool whole = shape.height > 0;
  for (uint32_t y = 0; whole && y < shape.height; ++y) whole = TIFFReadScanline(tiff, line.data(), y, 0) == 1;
  TIFFClose(tiff);
  return whole ? shape : TiffShape();
}

std::string WhatIsShown(DWORD processId) { return ::WhatIsShown(processId, "batch_failure_screen"); }

// The acceptance check of the saved pictures 1 to frames, and of the chart's
// prescan as the launcher keeps it in its data folder with the final scan's
// wedge against the prescan's (the batch shows no prescan: it matters for
// the exposure the final scan takes from it); the figures printed under the
// row's name.
void CheckSavedFrames(const std::string& destination, const std::string& home, int frames, const std::string& row) {
  // Every frame of a batch in one form: one grey channel on monochrome
  // film, as the main program writes it, three on colour film.
  const uint16_t channels = row.rfind("mono", 0) == 0 ? 1 : 3;
  for (int number = 1; number <= frames; ++number) {
    EXPECT_EQ(ReadTiff(ImagePath(destination, number)).samples, channels) << number;
    session::Acceptance accepted =
        session::CheckSavedPicture(session::ReadSavedTiff(ImagePath(destination, number)), number);
    std::printf("%s ScanImage%04d.tif: %s\n", row.c_str(), number, accepted.Summary().c_str());
    if (number == 1) {
      const std::string prescanFile = PrescanCacheFile(home, number);
      if (prescanFile.empty()) {
        ADD_FAILURE() << "the launcher kept no prescan of the chart";
      } else {
        const session::Acceptance prescan = session::CheckSavedPicture(session::ReadSavedPicture(prescanFile), number);
        std::printf("%s   its prescan %s: %s\n", row.c_str(),
                    std::filesystem::path(prescanFile).filename().string().c_str(), prescan.Summary().c_str());
        const double apart = session::CompareWithPrescan(&accepted, prescan);
        if (apart >= 0) std::printf("%s   wedge against the prescan's: up to %.1f levels apart\n", row.c_str(), apart);
        EXPECT_TRUE(session::PassesForRow(prescan, "launcher"))
            << "the chart's prescan: " << prescan.error << (prescan.failures.empty() ? "" : prescan.failures.front());
      }
    }
    EXPECT_TRUE(session::PassesForRow(accepted, "launcher"))
        << number << ": " << accepted.error << (accepted.failures.empty() ? "" : accepted.failures.back());
  }
}

// The settings of a batch into "destination" (unless `settings` is false:
// the folder keeps the settings it has) and the launcher of the data folder
// registered; the command line the service starts for a button press: the
// registered one, whose "/StiDevice:%1 /StiEvent:%2" the service fills in
// (appended when the registration has none). `registered` gets the
// registered line.
std::string SetUpBatchLauncher(const std::string& folder, const std::string& destination, bool settings,
                               std::string& registered) {
  if (settings) {
    ::CreateDirectoryA(destination.c_str(), nullptr);
    launcher::LoadPreferences();
    CPreferences& preferences = launcher::GetPreferences();
    preferences.Word(launcher::kDefaultApplication) = 3;
    preferences.SetText(launcher::kDestinationFolder, destination.c_str());
    preferences.Word(launcher::kNamingMode) = 1;
    preferences.SetText(launcher::kBaseName, "ScanImage");
    preferences.Word(launcher::kFileType) = 0;
    launcher::SavePreferences();
    EXPECT_EQ(ReadFileBytes(folder + "\\prefs\\batch\\preference.dat").size(), 2452u);
  }
  EXPECT_EQ(session::RegisterSuite(folder), "");
  registered = session::RegisteredLauncherCommand();
  EXPECT_NE(registered, "");
  return ButtonCommandLine(registered);
}

class BatchRun : public testing::Test {
protected:
  ~BatchRun() override {
    ::SetEnvironmentVariableA("QS_SIMULATED_USB_PACE", nullptr);
    ::RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, session::kStillImageApps, session::kLauncherAppName);
  }

  // The installed suite in the data folder (the launcher, its libraries,
  // the export plug-ins and profiles), set up for a batch.
  std::string Install() {
    std::string why;
    EXPECT_TRUE(home.InstallSuite(&why)) << why;
    return SetUpBatchLauncher(home.Folder(), destination, true, registered);
  }

  std::string registered;

  TestHome home;
  LauncherGlobals globals;
  SimulatedNegativeStrip scanner;
  const std::string destination = home.Path("destination");
};

TEST_F(BatchRun, TheButtonScansTheWholeStripIntoNumberedImagesAndEjectsTheHolder) {
  const std::string commandLine = Install();
  ASSERT_EQ(registered.rfind(home.Path("QS_Varo88_2Launcher.exe"), 0), 0u) << registered;
  const DWORD begin = ::GetTickCount();
  auto launcher = Launcher::FromCommandLine(commandLine, home.Folder());
  ASSERT_TRUE(launcher->Started());
  ASSERT_NE(launcher->Window(), nullptr);

  // The batch begins by itself; a second start by the button meanwhile
  // hands the command to this launcher and ends without a window.
  ASSERT_TRUE(ui::WaitFor([&] { return BatchWindowShown(launcher->ProcessId()); }, kLongWait));
  {
    auto second = Launcher::FromCommandLine(commandLine, home.Folder());
    ASSERT_TRUE(second->Started());
    EXPECT_TRUE(second->Exited(60000));
    EXPECT_EQ(second->Window(0), nullptr);
  }

  // A picture of each kind of progress window as it comes: the prescan
  // (the first), the final scan (another size) and the export.
  std::string shots;
  LONG prescanHeight = 0;
  RECT prescanRect{};
  const auto takeShots = [&] {
    HWND progress = ProgressWindow(launcher->ProcessId());
    if (!progress) return;
    RECT rect;
    ::GetWindowRect(progress, &rect);
    const LONG height = rect.bottom - rect.top;
    if (!prescanHeight) {
      prescanHeight = height;
      prescanRect = rect;
    }
    const std::string text = ui::WindowText(ui::FindControl(progress, IDC_LAUNCHER_TEXT));
    const char* kind = height == prescanHeight                  ? "batch_prescan"
                       : text.find("Processing") == 0 ? "batch_export"
                                                                : "batch_final_scan";
    if (shots.find(kind) == std::string::npos && ui::SaveWindowBitmap(progress, LauncherScreenshot(kind)))
      shots += std::string(kind) + " ";
  };
  DWORD last = begin;
  for (int number = 1; number <= 6; ++number) {
    const std::string image = ImagePath(destination, number);
    ASSERT_TRUE(ui::WaitFor(
        [&] {
          takeShots();
          return Exists(image);
        },
        kLongWait))
        << image << " not saved; shown: " << WhatIsShown(launcher->ProcessId());
    const DWORD now = ::GetTickCount();
    std::printf("frame %d saved after %.1f s\n", number, (now - last) / 1000.0);
    last = now;
  }
  EXPECT_TRUE(ui::WaitFor([&] { return HolderEjected(launcher->ProcessId()); }, 60000))
      << "holder state " << HolderState(launcher->ProcessId()) << "; shown: " << WhatIsShown(launcher->ProcessId());
  // Idle again: no batch window.
  EXPECT_TRUE(ui::WaitFor([&] { return !BatchWindowShown(launcher->ProcessId()); }, kLongWait))
      << WhatIsShown(launcher->ProcessId());
  std::printf("batch of six frames: %.1f s; pictures: %s\n", (::GetTickCount() - begin) / 1000.0, shots.c_str());
  // The prescan window opened in the middle of the screen's working area.
  RECT work;
  ASSERT_TRUE(::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0));
  EXPECT_NEAR((prescanRect.left + prescanRect.right) / 2, (work.left + work.right) / 2, 2);
  EXPECT_NEAR((prescanRect.top + prescanRect.bottom) / 2, (work.top + work.bottom) / 2, 2);
  EXPECT_FALSE(Exists(ImagePath(destination, 7)));
  for (int number = 1; number <= 6; ++number) {
    const TiffShape shape = ReadTiff(ImagePath(destination, number));
    std::printf("ScanImage%04d.tif: %u x %u, %u x %u bits\n", number, unsigned(shape.width), unsigned(shape.height),
                unsigned(shape.samples), unsigned(shape.bits));
    EXPECT_GT(shape.width, 100u) << number;
    EXPECT_GT(shape.height, 100u) << number;
    EXPECT_EQ(shape.samples, 3) << number;
    EXPECT_EQ(shape.bits, 8) << number;
  }
  // The acceptance check: the frame's photograph (frame 1 the chart) as
  // taken, and the chart's grey wedge neutral, rising and as its prescan's.
  CheckSavedFrames(destination, home.Folder(), 6, "negative-strip");
  // LAUNCHER_KEEP_IMAGES names a folder that keeps the images for a look
  // after the run.
  char keep[MAX_PATH] = "";
  if (::GetEnvironmentVariableA("LAUNCHER_KEEP_IMAGES", keep, sizeof keep)) CopyTree(destination, keep);

  EXPECT_TRUE(launcher->Close());
  EXPECT_EQ(ReadFileBytes(home.Path("prefs\\batch\\preference.dat")).size(), 2452u);
  EXPECT_TRUE(Exists(home.Path("Prefs\\batch\\ScanInfo135.cache")));
}

TEST_F(BatchRun, CancellingThePrescanOfTheThirdFrameKeepsTheFirstTwoImages) {
  // Scans at the pace of the device's line, so that there is time to
  // cancel.
  ::SetEnvironmentVariableA("QS_SIMULATED_USB_PACE", "1");
  const std::string commandLine = Install();
  auto launcher = Launcher::FromCommandLine(commandLine, home.Folder());
  ASSERT_TRUE(launcher->Started());
  ASSERT_NE(launcher->Window(), nullptr);
  const DWORD id = launcher->ProcessId();

  // The first progress window of a frame is its prescan; the third
  // frame's comes once the second image is saved.
  HWND first = nullptr;
  ASSERT_TRUE(ui::WaitFor([&] { return (first = ProgressWindow(id)) != nullptr; }, kLongWait)) << WhatIsShown(id);
  RECT rect;
  ::GetWindowRect(first, &rect);
  const LONG prescanHeight = rect.bottom - rect.top;
  ASSERT_TRUE(ui::WaitFor([&] { return Exists(ImagePath(destination, 2)); }, kLongWait)) << WhatIsShown(id);
  HWND prescan = nullptr;
  ASSERT_TRUE(ui::WaitFor(
      [&] {
        prescan = ProgressWindow(id);
        if (!prescan) return false;
        ::GetWindowRect(prescan, &rect);
        return rect.bottom - rect.top == prescanHeight;
      },
      kLongWait));
  HWND cancel = ui::FindControl(prescan, IDCANCEL);
  ASSERT_TRUE(ui::WaitFor([&] { return ::IsWindowEnabled(cancel) != FALSE || !::IsWindow(prescan); }, kLongWait));
  ASSERT_TRUE(ui::Click(cancel));

  EXPECT_TRUE(ui::WaitFor([&] { return HolderEjected(id); }, kLongWait)) << WhatIsShown(id);
  EXPECT_TRUE(ui::WaitFor([&] { return !BatchWindowShown(id); }, kLongWait)) << WhatIsShown(id);
  EXPECT_TRUE(Exists(ImagePath(destination, 1)));
  EXPECT_TRUE(Exists(ImagePath(destination, 2)));
  EXPECT_FALSE(Exists(ImagePath(destination, 3)));
  EXPECT_TRUE(launcher->Close());
}

// A message box of the process; null when none is shown.
HWND MessageBoxOf(DWORD processId) {
  ui::WindowQuery query;
  query.processId = processId;
  query.className = "#32770";
  query.controlId = 0xFFFF;  // a message box's text
  return ui::FindTopWindow(query);
}

// A device fault in the middle of a batch (LAUNCHER_BATCH_FAULT names the
// simulator's fault and the code its box shows, "vanish@40=4"; without it
// the test is not run): the batch stops at that frame, after its first
// picture, and the fault is told in one box, whatever follows it (the
// holder's eject, the wait for the scanner to settle). Every box is
// answered and counted until the launcher has shown nothing for a while.
TEST_F(BatchRun, ADeviceFaultIsToldInOneBox) {
  const char* setting = std::getenv("LAUNCHER_BATCH_FAULT");
  if (!setting || !*setting) GTEST_SKIP() << "LAUNCHER_BATCH_FAULT names no fault";
  const std::string row = setting;
  const size_t equals = row.find('=');
  ASSERT_NE(std::string::npos, equals) << row;
  const std::string fault = row.substr(0, equals), told = "Error = " + row.substr(equals + 1);
  const std::string commandLine = Install();
  // A batch of the strip before: the next batch finds the film's analysis
  // kept and reads the device less for its first frame, which is saved
  // before the fault.
  {
    auto first = Launcher::FromCommandLine(commandLine, home.Folder());
    ASSERT_TRUE(first->Started());
    ASSERT_TRUE(ui::WaitFor([&] { return Exists(ImagePath(destination, 6)) && HolderEjected(first->ProcessId()); },
                            kLongWait))
        << WhatIsShown(first->ProcessId());
    ASSERT_TRUE(ui::WaitFor([&] { return !BatchWindowShown(first->ProcessId()); }, kLongWait));
    ASSERT_TRUE(first->Close());
  }
  ::SetEnvironmentVariableA("QS_SIMULATED_FAULT", fault.c_str());
  auto launcher = Launcher::FromCommandLine(commandLine, home.Folder());
  ::SetEnvironmentVariableA("QS_SIMULATED_FAULT", nullptr);
  ASSERT_TRUE(launcher->Started());
  const DWORD id = launcher->ProcessId();

  // Boxes are watched for until nothing has been shown for a while: a
  // scanner busy for ever is asked once by each later call, so a second
  // box would follow the first within moments.
  const DWORD quietMs = 30000;
  std::vector<std::string> boxes;
  bool batchSeen = false;
  const DWORD begin = ::GetTickCount();
  DWORD lastShown = begin;
  while (::GetTickCount() - begin < 2 * kLongWait) {
    if (HWND box = MessageBoxOf(id)) {
      char at[32];
      std::snprintf(at, sizeof at, "at %.1f s: ", (::GetTickCount() - begin) / 1000.0);
      boxes.push_back(at + ui::MessageBoxText(box));
      const std::string name = "device_fault_box_" + std::to_string(boxes.size());
      ui::SaveWindowBitmap(box, ui::ScreenshotPath("launcher_batch", name.c_str()));
      if (!ui::AnswerMessageBox(box, IDOK)) ui::AnswerMessageBox(box, IDCANCEL);
      ui::WaitForWindowGone(box, 10000);
      lastShown = ::GetTickCount();
      continue;
    }
    if (BatchWindowShown(id)) {
      batchSeen = true;
      lastShown = ::GetTickCount();
    }
    if (batchSeen && ::GetTickCount() - lastShown > quietMs) break;
    ::Sleep(100);
  }
  std::string shown;
  for (const std::string& text : boxes) shown += "\n  [" + text + "]";
  int saved = 0;
  while (Exists(ImagePath(destination, 6 + saved + 1))) ++saved;
  std::printf("%s: %d frame(s) saved, %zu box(es) in %.1f s:%s\n", fault.c_str(), saved, boxes.size(),
              (::GetTickCount() - begin) / 1000.0, shown.c_str());
  EXPECT_TRUE(batchSeen);
  ASSERT_EQ(1u, boxes.size()) << shown;
  const std::string first = boxes[0].substr(boxes[0].find(": ") + 2);
  EXPECT_EQ(told, first.substr(0, first.find_first_of("\r\n"))) << shown;
  EXPECT_GE(saved, 1) << "the fault came before the first picture: no eject followed it";
  EXPECT_FALSE(Exists(ImagePath(destination, 12)));
  launcher->Close();
}

// The data folder goes away after the start (a network folder lost): the
// batch then started from the launcher's window fails on it, and its box
// names the folder instead of a file that cannot be opened. The launcher
// runs from the installed suite; its data folder is another, which its
// start makes and gives the installed files.
TEST_F(BatchRun, ABatchAfterTheDataFolderWentNamesTheFolder) {
  std::string why;
  ASSERT_TRUE(home.InstallSuite(&why)) << why;
  const std::string data = home.Path("data");
  ASSERT_TRUE(::CreateDirectoryA(data.c_str(), nullptr));
  home.HomePath().Set(data);
  ::CreateDirectoryA(destination.c_str(), nullptr);
  launcher::LoadPreferences();
  CPreferences& preferences = launcher::GetPreferences();
  preferences.Word(launcher::kDefaultApplication) = 3;
  preferences.SetText(launcher::kDestinationFolder, destination.c_str());
  preferences.Word(launcher::kFileType) = 0;
  launcher::SavePreferences();
  ASSERT_EQ(ReadFileBytes(data + "\\prefs\\batch\\preference.dat").size(), 2452u);

  Launcher launcher(home.Folder(), "");
  ASSERT_TRUE(launcher.Started());
  const HWND window = launcher.Window();
  ASSERT_NE(window, nullptr);
  const DWORD id = launcher.ProcessId();
  ASSERT_TRUE(Exists(data + "\\Profile\\QNTV88_2N.icc")) << "the start gave the data folder its files";

  // Away under another name; put back before the test's folder goes.
  const std::string away = data + "-away";
  ASSERT_TRUE(::MoveFileA(data.c_str(), away.c_str())) << ::GetLastError();
  struct PutBack {
    const std::string from, to;
    ~PutBack() { ::MoveFileA(from.c_str(), to.c_str()); }
  } putBack{away, data};

  ::PostMessageA(window, WM_COMMAND, ID_LAUNCHER_DEFAULT_APP_START, 0);
  ui::MessageBoxQuery query;
  query.processId = id;
  HWND box = ui::WaitForMessageBox(query, kLongWait);
  ASSERT_NE(box, nullptr) << WhatIsShown(id);
  EXPECT_EQ("The data folder " + data +
                " cannot be reached.\nConnect the drive or the network folder that holds it, then try again.",
            ui::MessageBoxText(box));
  EXPECT_TRUE(ui::SaveWindowBitmap(box, LauncherScreenshot("batch_data_folder_away")));
  EXPECT_TRUE(ui::AnswerMessageBox(box, IDOK));
  // Whatever else the folder's absence brings is answered; the batch ends,
  // and the launcher once closed.
  EXPECT_TRUE(ui::WaitFor([&] {
    if (HWND later = ui::WaitForMessageBox(query, 0)) ui::AnswerMessageBox(later, IDOK);
    return !BatchWindowShown(id) && ::IsWindowEnabled(window);
  }, kLongWait)) << WhatIsShown(id);
  ::PostMessageA(window, WM_CLOSE, 0, 0);
  EXPECT_TRUE(ui::WaitFor([&] {
    if (HWND later = ui::WaitForMessageBox(query, 0)) ui::AnswerMessageBox(later, IDOK);
    return launcher.Exited(0);
  }, 60000)) << WhatIsShown(id);
}

// The launcher's close during the batch (the task bar's Close: a WM_CLOSE
// that reaches the window behind the batch's progress window): the scan
// under way stops as its Cancel stops it and the launcher closes as CLOSE
// closes it once the batch has ended as a cancelled batch ends (the holder
// out after the saved frame), instead of running the batch on to its last
// frame.
TEST_F(BatchRun, ACloseDuringTheBatchStopsItAndClosesTheLauncher) {
  ::SetEnvironmentVariableA("QS_SIMULATED_USB_PACE", "1");
  const std::string commandLine = Install();
  auto launcher = Launcher::FromCommandLine(commandLine, home.Folder());
  ASSERT_TRUE(launcher->Started());
  HWND window = launcher->Window();
  ASSERT_NE(window, nullptr);
  const DWORD id = launcher->ProcessId();
  HeldSimulatedState scanner(id);
  // The first progress window of a frame is its prescan; the second
  // frame's comes once the first image is saved.
  HWND first = nullptr;
  ASSERT_TRUE(ui::WaitFor([&] { return (first = ProgressWindow(id)) != nullptr; }, kLongWait)) << WhatIsShown(id);
  RECT rect;
  ::GetWindowRect(first, &rect);
  const LONG prescanHeight = rect.bottom - rect.top;
  ASSERT_TRUE(ui::WaitFor([&] { return Exists(ImagePath(destination, 1)); }, kLongWait)) << WhatIsShown(id);
  ASSERT_TRUE(ui::WaitFor(
      [&] {
        HWND prescan = ProgressWindow(id);
        if (!prescan) return false;
        ::GetWindowRect(prescan, &rect);
        return rect.bottom - rect.top == prescanHeight;
      },
      kLongWait)) << WhatIsShown(id);
  ASSERT_NE(scanner.HolderState(), 0xFF);
  ::PostMessageA(window, WM_CLOSE, 0, 0);
  EXPECT_TRUE(launcher->Exited(kLongWait)) << WhatIsShown(id);
  EXPECT_FALSE(Exists(ImagePath(destination, 3))) << "the batch ran on after the close";
  EXPECT_EQ(scanner.HolderState(), 0xFF) << "the holder is out, as after a batch cancelled after its first picture";
}

// The table of film kind x holder: LAUNCHER_BATCH_ROW names the row
// ("positive-strip", "mono-slides" ...; without it the test is not run).
// The batch's film type is the row's film as the batch settings keep it
// (the film-type list of the 35 mm slot: CNeg, CPos, MNeg, MPos), the
// simulated scanner holds the row's film in the row's holder; every frame
// of the holder is scanned and saved, and each saved picture, and the
// prescan the launcher keeps of it, passes the acceptance check.
TEST_F(BatchRun, EveryFrameOfTheRowsFilmAndHolderSavedAsTaken) {
  const char* row = std::getenv("LAUNCHER_BATCH_ROW");
  if (!row || !*row) GTEST_SKIP() << "LAUNCHER_BATCH_ROW names no row";
  const std::string rowName = row;
  const size_t dash = rowName.find('-');
  ASSERT_NE(std::string::npos, dash) << rowName;
  const std::string film = rowName.substr(0, dash), holder = rowName.substr(dash + 1);
  int typeIndex = -1;
  for (const BatchFilm& f : kBatchFilms)
    if (film == f.film) typeIndex = f.typeIndex;
  ASSERT_GE(typeIndex, 0) << "no film " << film;
  const int frames = holder == "slides" ? 4 : 6;
  ::SetEnvironmentVariableA("QS_SIMULATED_HOLDER", holder.c_str());
  ::SetEnvironmentVariableA("QS_SIMULATED_FILM", film.c_str());

  const std::string commandLine = Install();
  launcher::LoadPreferences();
  CPreferences& preferences = launcher::GetPreferences();
  preferences.Word(launcher::kFilmTypeTableUnset) = 0;
  preferences.Word(launcher::kFilmFormatSlot) = 0;
  preferences.Word(launcher::kFilmTypeBySlot) = typeIndex;
  launcher::SavePreferences();

  const DWORD begin = ::GetTickCount();
  auto launcher = Launcher::FromCommandLine(commandLine, home.Folder());
  ASSERT_TRUE(launcher->Started());
  for (int number = 1; number <= frames; ++number)
    ASSERT_TRUE(ui::WaitFor([&] { return Exists(ImagePath(destination, number)); }, kLongWait))
        << ImagePath(destination, number) << " not saved; shown: " << WhatIsShown(launcher->ProcessId());
  EXPECT_TRUE(ui::WaitFor([&] { return HolderEjected(launcher->ProcessId()); }, 60000))
      << "holder state " << HolderState(launcher->ProcessId());
  EXPECT_TRUE(ui::WaitFor([&] { return !BatchWindowShown(launcher->ProcessId()); }, kLongWait))
      << WhatIsShown(launcher->ProcessId());
  std::printf("%s: batch of %d frames %.1f s\n", rowName.c_str(), frames, (::GetTickCount() - begin) / 1000.0);
  EXPECT_FALSE(Exists(ImagePath(destination, frames + 1)));
  const DWORD checking = ::GetTickCount();
  CheckSavedFrames(destination, home.Folder(), frames, rowName);
  std::printf("%s: checks of the pictures %.1f s\n", rowName.c_str(), (::GetTickCount() - checking) / 1000.0);
  EXPECT_TRUE(launcher->Close());
}

// One run of the damaged-files table on a data folder the table keeps
// (LAUNCHER_DATA_FOLDER; without it the test is not run). Without
// LAUNCHER_DAMAGED_FILE it is the table's clean run: the launcher installed
// with the settings of a batch, six frames saved, the holder ejected. With
// it (the name of the file the row damaged) the launcher starts on the
// folder as it is and the button starts the batch: the row passes when six
// more frames are saved, the first showing the chart as the film holds it,
// and the holder ejected, or when a box of the
// launcher named the file, or (the batch settings themselves damaged or
// gone with their folder, so the launcher takes its defaults and starts no
// batch) when it is idle again; in every case the launcher ends when its window closes. Every box
// is answered and printed, and an "outcome:" line closes the run.
class DamagedDataFolder : public testing::Test {
protected:
  ~DamagedDataFolder() override { ::RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, session::kStillImageApps, session::kLauncherAppName); }

  static std::string Setting(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
  }

  // Answers a box of the launcher's process when one is shown, printing it
  // and counting it when it names the damaged file; false when none is.
  bool AnswerBox(DWORD processId);

  const std::string folder = Setting("LAUNCHER_DATA_FOLDER");
  const std::string damaged = Setting("LAUNCHER_DAMAGED_FILE");
  int namedBoxes = 0;
  ScopedHomePath homePath;
  LauncherGlobals globals;
  SimulatedNegativeStrip scanner;
};

bool DamagedDataFolder::AnswerBox(DWORD processId) {
  HWND box = MessageBoxOf(processId);
  if (!box) return false;
  const std::string text = ui::MessageBoxText(box);
  std::printf("box: %s\n", text.c_str());
  std::fflush(stdout);
  if (!damaged.empty() && text.find(damaged) != std::string::npos) ++namedBoxes;
  if (!ui::AnswerMessageBox(box, IDOK) && !ui::AnswerMessageBox(box, IDCANCEL)) ui::AnswerMessageBox(box, IDNO);
  ui::WaitForWindowGone(box, 10000);
  return true;
}

TEST_F(DamagedDataFolder, EndsWithTheBatchDoneOrABoxNamingTheFile) {
  if (folder.empty()) GTEST_SKIP() << "LAUNCHER_DATA_FOLDER names no folder";
  homePath.Set(folder);
  const std::string destination = folder + "\\destination";
  // The batch settings as the row left them: damaged, or gone with a
  // damaged folder, the launcher takes its defaults, which start no batch.
  const bool settingsLost =
      !damaged.empty() &&
      (damaged == "preference.dat" || ReadFileBytes(folder + "\\prefs\\batch\\preference.dat").size() < 2452);
  // The suite's own files placed again, as the clean run placed them; the
  // damaged files are not the suite's and stay as the row left them.
  const std::string placed = session::PlaceSuite(session::SuiteFolderOf(ProgramFolder()), folder);
  if (!placed.empty()) std::printf("placing the suite: %s\n", placed.c_str());
  std::string registered;
  const std::string commandLine = SetUpBatchLauncher(folder, destination, damaged.empty(), registered);
  // The frames saved before this run are the user's; the batch numbers on.
  int saved = 0;
  while (Exists(ImagePath(destination, saved + 1))) ++saved;
  const int wanted = saved + 6;

  const DWORD begin = ::GetTickCount();
  auto launcher = Launcher::FromCommandLine(commandLine, folder);
  ASSERT_TRUE(launcher->Started());
  const DWORD id = launcher->ProcessId();
  const DWORD limit = 1000 * DWORD(std::atoi(Setting("LAUNCHER_ROW_SECONDS").c_str()) > 0
                                       ? std::atoi(Setting("LAUNCHER_ROW_SECONDS").c_str())
                                       : 300);
  std::string outcome = "over the time limit";
  bool batchSeen = false;
  DWORD quietSince = 0;  // since when no batch window is shown
  while (::GetTickCount() - begin < limit) {
    if (AnswerBox(id)) continue;
    const bool batch = BatchWindowShown(id);
    batchSeen = batchSeen || batch;
    const DWORD now = ::GetTickCount();
    if (batch) quietSince = 0;
    else if (!quietSince) quietSince = now;
    if (Exists(ImagePath(destination, wanted)) && HolderEjected(id) && !batch) {
      outcome = "batch done";
      // The strip's first frame, the chart, as the film holds it: a
      // damaged file read as good shows here (a colour cast, the wrong
      // frame).
      const session::Acceptance chart =
          session::CheckSavedPicture(session::ReadSavedTiff(ImagePath(destination, saved + 1)), 1);
      std::printf("chart: %s\n", chart.Summary().c_str());
      if (!session::PassesForRow(chart, "launcher"))
        outcome = "batch done but the chart is not the film's: " +
                  (chart.failures.empty() ? chart.error : chart.failures.front());
      break;
    }
    // No batch window for ten seconds (a frame's windows follow each
    // other closer than that): none begun within a minute, or ended early.
    if (!batch && now - quietSince > 10000 && (batchSeen || now - begin > 60000) && launcher->Window(0)) {
      int last = saved;
      while (Exists(ImagePath(destination, last + 1))) ++last;
      char text[64];
      std::snprintf(text, sizeof text, "idle after %d of 6 frames", last - saved);
      outcome = text;
      break;
    }
    if (launcher->Exited(0)) {
      outcome = "the launcher ended by itself";
      break;
    }
    ::Sleep(250);
  }
  std::printf("outcome: %s after %.1f s%s\n", outcome.c_str(), (::GetTickCount() - begin) / 1000.0,
              namedBoxes ? " (a box named the file)" : "");
  std::fflush(stdout);  // kept should the program's end be waited out
  if (outcome != "batch done") std::printf("shown: %s\n", WhatIsShown(id).c_str());
  // The close stores the batch settings: a file that cannot be stored is
  // told then, and the box is answered as the ones before.
  if (HWND window = launcher->Window(0)) ::PostMessageA(window, WM_CLOSE, 0, 0);
  const DWORD closing = ::GetTickCount();
  bool ended = false;
  while (!(ended = launcher->Exited(250)) && ::GetTickCount() - closing < 30000) AnswerBox(id);
  std::printf("ended when its window closed: %s\n", ended ? "yes" : "no");
  // A damage the launcher must tell, once, naming the file, while the batch
  // goes on (LAUNCHER_EXPECT_TOLD).
  if (Setting("LAUNCHER_EXPECT_TOLD") == "1")
    std::printf("told once: %s (%d boxes named the file)\n", namedBoxes == 1 ? "yes" : "no", namedBoxes);
  std::fflush(stdout);
  EXPECT_TRUE(ended);
  const bool defaultsTaken = settingsLost && outcome.rfind("idle after 0", 0) == 0;
  EXPECT_TRUE(outcome == "batch done" || namedBoxes > 0 || defaultsTaken) << outcome;
}

}  // namespace
