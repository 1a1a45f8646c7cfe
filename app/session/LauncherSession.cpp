// The launcher's scripted session: QS_Varo88_2Launcher.exe of the installed
// folder, registered with the still-image service through the folder's
// installation support library as an installer registers it. The batch
// settings: the batch scan as the application a button press starts,
// three frames of the strip, TIFF images named "ScanImage" and a number in
// the session's folder. The launcher is started as a user starts it; then
// a button press starts the registered command line with the service's
// device and event filled in, and that start must reach the running
// launcher, which scans and saves every frame of the holder (six of a strip,
// four slides; a holder's own count rules over the settings') and ejects
// the holder.
// Every saved picture and the chart's prescan pass the acceptance check.
// The batch settings the installed folder had come back at the end.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ButtonStart.h"
#include "FirstStartPlace.h"
#include "InstalledSuite.h"
#include "LauncherPreferences.h"
#include "QS_Varo88_2_Launcher_res.h"
#include "SavedImageCheck.h"
#include "SessionPrograms.h"
#include "SessionRecord.h"
#include "UiDriver.h"

namespace session {

namespace {

using namespace buttonstart;

constexpr DWORD kLongWait = 180000;

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(file);
}

// The stored batch settings: 32-bit little-endian words numbered from 1,
// texts zero-filled fields.
void PutWord(std::vector<uint8_t>& record, int word, int32_t value) {
  const size_t at = size_t(launcher::OffsetOfWord(word));
  for (int i = 0; i < 4; ++i) record[at + size_t(i)] = uint8_t(uint32_t(value) >> (8 * i));
}
void PutText(std::vector<uint8_t>& record, int word, const std::string& text) {
  const size_t at = size_t(launcher::OffsetOfWord(word));
  for (size_t i = 0; i < size_t(launcher::kTextBytes); ++i)
    record[at + i] = i < text.size() && i + 1 < size_t(launcher::kTextBytes) ? uint8_t(text[i]) : 0;
}

// Why a picture fails the check.
std::string Why(const Acceptance& a) {
  return a.done ? (a.failures.empty() ? "fails" : a.failures.front()) : a.error;
}

// Closes the launcher's window and waits for it to end; empty when it ended
// with status 0, else why not.
std::string CloseLauncher(const Launcher& launcher) {
  if (!launcher.Close()) return "the launcher did not end after its window closed";
  return launcher.ExitCode() == 0 ? "" : "the launcher ended with status " + std::to_string(launcher.ExitCode());
}

}  // namespace

int RunLauncherSession(const SessionPlace& place) {
  SessionRecord log(place.out);
  const int frames = place.holder == "slides" ? 4 : 6;
  const std::string program = place.programs + "\\QS_Varo88_2Launcher.exe";
  const std::string settingsFile = place.home + "\\prefs\\batch\\preference.dat";
  const std::string destination = place.out.substr(0, place.out.size() - 1);
  std::string registered;
  std::vector<uint8_t> keptSettings;
  bool hadSettings = false;

  bool going = log.Run("registration", [&]() -> std::string {
    if (place.firstStart) {
      // The service names the launcher of the data folder; a first start's
      // launcher lies elsewhere, and its button is pressed by its own path.
      registered = ExpectedLauncherCommand(place.programs);
      return "skipped: a first start presses the button of " + place.programs;
    }
    // As an installer registers it: the folder's installation support
    // library, which names the folder's launcher with the service's
    // "/StiDevice:%1 /StiEvent:%2".
    const std::string failed = RegisterSuite(place.home);
    registered = RegisteredLauncherCommand();
    log.Line("           registered: %s", registered.c_str());
    return failed;
  });

  going = going && log.Run("batch settings", [&]() -> std::string {
    // The launcher writes its settings when its window closes: a folder
    // that has none yet gets them from a first start.
    hadSettings = ::GetFileAttributesA(settingsFile.c_str()) != INVALID_FILE_ATTRIBUTES;
    if (!hadSettings) {
      const Launcher first(place.programs, "");
      if (!first.Started()) return "cannot start " + program;
      if (!first.Window(kLongWait)) return "the launcher window did not open";
      const std::string closed = CloseLauncher(first);
      if (!closed.empty()) return closed;
    }
    std::vector<uint8_t> record = ReadBytes(settingsFile);
    if (record.size() != size_t(launcher::kRecordBytes))
      return settingsFile + " holds " + std::to_string(record.size()) + " bytes, not " +
             std::to_string(launcher::kRecordBytes);
    keptSettings = record;
    int typeIndex = -1;
    for (const BatchFilm& f : kBatchFilms)
      if (place.film == f.film) typeIndex = f.typeIndex;
    if (typeIndex < 0) return "no batch film type for the film \"" + place.film + "\"";
    PutWord(record, launcher::kDefaultApplication, 3);  // the batch scan
    PutText(record, launcher::kDestinationFolder, destination);
    PutWord(record, launcher::kNamingMode, 1);
    PutText(record, launcher::kBaseName, "ScanImage");
    PutWord(record, launcher::kFileType, 0);  // TIFF
    PutWord(record, launcher::kFilmTypeTableUnset, 0);
    PutWord(record, launcher::kFilmFormatSlot, 0);
    PutWord(record, launcher::kFilmTypeBySlot, typeIndex);
    if (!WriteBytes(settingsFile, record)) return "cannot write " + settingsFile;
    log.Line("           batch scan of the %s holder's %d frames (film type %d) into %s as ScanImage0001.tif ...",
             place.holder.c_str(), frames, typeIndex,
             destination.c_str());
    return "";
  });

  std::unique_ptr<Launcher> launcher;
  going = going && log.Run("start", [&]() -> std::string {
    launcher = std::make_unique<Launcher>(place.programs, "");
    if (!launcher->Started()) return "cannot start " + program;
    log.WatchBoxesOf(launcher->ProcessId());
    HWND window = nullptr;
    if (!ui::WaitFor([&] { return (window = LauncherWindow(launcher->ProcessId())) != nullptr; }, kLongWait))
      return "the launcher window did not open";
    ui::WaitFor([] { return false; }, 500);
    log.Shot(window, "launcher-window");
    if (BatchWindowShown(launcher->ProcessId())) return "a user's start began a batch";
    return "";
  });

  going = going && log.Run("button press", [&]() -> std::string {
    const std::string line = ButtonCommandLine(registered);
    log.Line("           %s", line.c_str());
    const auto pressed = Launcher::FromCommandLine(line, place.programs);
    if (!pressed->Started()) return "the registered command line cannot be started";
    // The start hands the button to the running launcher and ends
    // without a window of its own; the running one begins the batch.
    if (!pressed->Exited(60000)) return "the button's launcher did not end";
    log.Line("           the button's launcher ended with status %lu", static_cast<unsigned long>(pressed->ExitCode()));
    if (!ui::WaitFor([&] { return BatchWindowShown(launcher->ProcessId()); }, 60000))
      return "the running launcher began no batch";
    return "";
  });

  going = going && log.Run("batch", [&]() -> std::string {
    std::string shots;
    LONG prescanHeight = 0;
    auto takeShots = [&] {
      HWND progress = ProgressWindow(launcher->ProcessId());
      if (!progress) return;
      RECT rect;
      ::GetWindowRect(progress, &rect);
      const LONG height = rect.bottom - rect.top;
      if (!prescanHeight) prescanHeight = height;
      const std::string text = ui::WindowText(ui::FindControl(progress, IDC_LAUNCHER_TEXT));
      if (text.empty()) return;  // not painted yet: the next look
      const char* kind = height == prescanHeight ? "batch-prescan"
                         : text.find("Processing") == 0 ? "batch-export" : "batch-final-scan";
      if (shots.find(kind) != std::string::npos) return;
      shots += std::string(kind) + " ";
      log.Shot(progress, kind);
    };
    for (int number = 1; number <= frames; ++number) {
      const std::string image = ImagePath(destination, number);
      if (!ui::WaitFor([&] {
            takeShots();
            return ::GetFileAttributesA(image.c_str()) != INVALID_FILE_ATTRIBUTES;
          }, kLongWait))
        return image + " not saved";
      log.Line("           %s saved at %.1f s", image.c_str(), log.Elapsed());
    }
    if (!ui::WaitFor([&] { return HolderEjected(launcher->ProcessId()); }, 60000)) return "the holder was not ejected";
    if (!ui::WaitFor([&] { return !BatchWindowShown(launcher->ProcessId()); }, kLongWait)) return "the batch did not end";
    if (::GetFileAttributesA(ImagePath(destination, frames + 1).c_str()) != INVALID_FILE_ATTRIBUTES)
      return "more than " + std::to_string(frames) + " images saved";
    ui::WaitFor([] { return false; }, 500);
    log.Shot(LauncherWindow(launcher->ProcessId()), "launcher-window-after-batch");
    return "";
  });

  log.Run("close", [&]() -> std::string {
    if (!launcher || !launcher->Started()) return "the launcher never started";
    return CloseLauncher(*launcher);
  });

  // The folder's own batch settings again (the launcher wrote the
  // session's when it closed).
  if (!keptSettings.empty()) {
    if (hadSettings) WriteBytes(settingsFile, keptSettings);
    else ::DeleteFileA(settingsFile.c_str());
  }

  log.Run("saved pictures", [&]() -> std::string {
    if (!going) return "skipped: the batch did not end";
    std::string problems;
    for (int number = 1; number <= frames; ++number) {
      const std::string name = ImagePath(destination, number).substr(destination.size() + 1);
      const SavedImage image = ReadSavedTiff(ImagePath(destination, number));
      if (!image.error.empty()) {
        problems += name + ": " + image.error + "; ";
        continue;
      }
      log.Line("           %s: %d x %d, %d bits", name.c_str(), image.width, image.height, image.bits);
      // The batch saves each frame whole: the chart's mark lies inside.
      Acceptance accepted = CheckSavedPicture(image, number);
      RequireMarkWhole(&accepted);
      if (number == 1) {
        // The batch shows no prescan; it matters for the exposure the
        // final scan takes from it.
        const std::string prescanFile = buttonstart::PrescanCacheFile(place.home, number);
        Acceptance prescan = CheckSavedPicture(ReadSavedPicture(prescanFile), number);
        RequireMarkWhole(&prescan);
        log.Line("           its prescan %s: %s", prescanFile.c_str(), prescan.Summary().c_str());
        if (!PassesForRow(prescan, "launcher"))
          problems += "the chart's prescan: " + Why(prescan) + "; ";
        const double apart = CompareWithPrescan(&accepted, prescan);
        if (apart >= 0) log.Line("           wedge against the prescan's: up to %.1f levels apart", apart);
      }
      log.Line("           %s: %s", name.c_str(), accepted.Summary().c_str());
      if (!PassesForRow(accepted, "launcher"))
        problems += name + ": " + Why(accepted) + "; ";
    }
    return problems;
  });

  if (place.firstStart)
    log.Run("first start's folders", [&]() -> std::string {
      // The batch settings were put back as they were (none): their folder
      // stays.
      return place.firstStart->CheckFolders(
          {"prefs\\batch", "Prefs\\QS_Varo88_2.dat", "Profile\\QNTV88_2N.icc", "Exporter\\TIFF.gex"});
    });
  return log.Verdict("launcher session");
}

}  // namespace session
