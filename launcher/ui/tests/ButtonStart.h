// The launcher started as the scanner's button starts it, from another
// process: the command line the still-image service builds from the
// registration (InstalledSuite.h registers and reads it), the launcher's
// windows and caches, and the simulated scanner's holder as the launcher's
// process sees it.
// The batch run's end-to-end tests and the launcher's scripted session
// share it.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "UiDriver.h"

namespace buttonstart {

namespace ui = tvx::uitest;

// What the service puts for the device and the event of a button press.
inline constexpr char kDevice[] = "{0}";
inline constexpr char kEvent[] = "{A28BBADE-64B6-11D2-A231-00C04FA31809}";

// The line the service starts for a button press: the registered one with
// its "%1" and "%2" filled in with the device and the event (both appended
// as "/StiDevice:" and "/StiEvent:" when the registration has neither).
std::string ButtonCommandLine(const std::string& registered);

// The simulated scanner of the process: its holder state (0xFF once
// ejected), -1 when it cannot be read.
int HolderState(DWORD processId);
inline bool HolderEjected(DWORD processId) { return HolderState(processId) == 0xFF; }

// The simulated scanner's state of a process held open, so that what the
// process left in it can be read after it has ended (an eject at its exit).
class HeldSimulatedState {
public:
  explicit HeldSimulatedState(DWORD processId);
  ~HeldSimulatedState();
  HeldSimulatedState(const HeldSimulatedState&) = delete;
  HeldSimulatedState& operator=(const HeldSimulatedState&) = delete;
  // The holder state (0xFF once ejected); -1 when the state was not there.
  int HolderState() const;

private:
  HANDLE m_mapping = nullptr;
  const void* m_view = nullptr;
};

// A visible progress window of the process (the state text and the bar);
// null when none is shown.
HWND ProgressWindow(DWORD processId);
// The set-up window, the holder prompt or a progress window of the
// process: each has the state text, the launcher window has none.
bool BatchWindowShown(DWORD processId);
// The launcher's window of the process; null when none is shown.
HWND LauncherWindow(DWORD processId);
// The newest cache bitmap of a frame's prescan under the data folder, in
// its full ("PRE01_...") or half-resolution form ("PRE_S_01_..."): the
// launcher's last, in a folder the other programs keep theirs in too;
// empty when there is none.
std::string PrescanCacheFile(const std::string& home, int frame);
// The batch's image of the number, named by hand with the base name
// "ScanImage" and saved as TIFF in the folder.
std::string ImagePath(const std::string& folder, int number);

// One started launcher; ended (its window closed, else the process
// terminated) when the object ends.
class Launcher {
public:
  // QS_Varo88_2Launcher.exe of the folder with the arguments.
  Launcher(const std::string& folder, const std::string& arguments)
      : Launcher(folder + "\\QS_Varo88_2Launcher.exe", "\"" + folder + "\\QS_Varo88_2Launcher.exe\"" + arguments,
                 folder) {}
  // A whole command line as the still-image service starts it.
  static std::unique_ptr<Launcher> FromCommandLine(const std::string& commandLine, const std::string& folder) {
    return std::unique_ptr<Launcher>(new Launcher(std::string(), commandLine, folder));
  }
  ~Launcher() {
    if (!m_started) return;
    if (::WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT) {
      if (HWND window = Window(0)) ::PostMessageA(window, WM_CLOSE, 0, 0);
      if (::WaitForSingleObject(m_process.hProcess, 10000) != WAIT_OBJECT_0) {
        ::TerminateProcess(m_process.hProcess, 99);
        ::WaitForSingleObject(m_process.hProcess, 10000);
      }
    }
    ::CloseHandle(m_process.hThread);
    ::CloseHandle(m_process.hProcess);
  }
  Launcher(const Launcher&) = delete;
  Launcher& operator=(const Launcher&) = delete;

  bool Started() const { return m_started; }
  DWORD ProcessId() const { return m_process.dwProcessId; }
  bool Exited(DWORD timeoutMs) const { return ::WaitForSingleObject(m_process.hProcess, timeoutMs) == WAIT_OBJECT_0; }
  DWORD ExitCode() const {
    DWORD code = 0;
    ::GetExitCodeProcess(m_process.hProcess, &code);
    return code;
  }
  HWND Window(DWORD timeoutMs = 60000) const {
    ui::WindowQuery query;
    query.processId = m_process.dwProcessId;
    query.caption = "QS_Varo88_2_Launcher";
    query.controlId = 1007;
    return timeoutMs ? ui::WaitForTopWindow(query, timeoutMs) : ui::FindTopWindow(query);
  }
  // Closes the window and waits for the process to end.
  bool Close() const {
    HWND window = Window(0);
    if (window) ::PostMessageA(window, WM_CLOSE, 0, 0);
    return Exited(30000);
  }

private:
  Launcher(const std::string& application, std::string commandLine, const std::string& folder) {
    STARTUPINFOA start = {};
    start.cb = sizeof start;
    m_started = ::CreateProcessA(application.empty() ? nullptr : application.c_str(), &commandLine[0], nullptr,
                                 nullptr, FALSE, 0, nullptr, folder.c_str(), &start, &m_process) != FALSE;
  }

  PROCESS_INFORMATION m_process = {};
  bool m_started = false;
};

// The simulated film kinds and the batch settings' film types for them
// (the film-type list of the 35 mm slot: CNeg, CPos, MNeg, MPos).
struct BatchFilm {
  const char* film;
  int typeIndex;
};
inline constexpr BatchFilm kBatchFilms[] = {{"negative", 0}, {"positive", 1}, {"mono", 2}};

}  // namespace buttonstart
