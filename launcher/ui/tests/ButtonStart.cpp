/*
 * Supports checks on a launcher process from outside it: builds the command line for a button
 * start, reads simulated scanner state, finds windows and locates image files. Apart from the two
 * path and text builders, the functions poll the system once and return at once, reporting absence
 * as -1, null, false or an empty string. Process ids tie shared memory and windows to one launcher
 * instance.
 */
#include "ButtonStart.h"

#include <cstdio>
#include <filesystem>
#include <utility>

#include "QS_Varo88_2_Launcher_res.h"
#include "SimState.h"

namespace buttonstart {

std::string ButtonCommandLine(const std::string& registered) {
  std::string line = registered;
  // Only the first occurrence of each mark is replaced.
  for (const auto& [mark, value] : {std::pair<const char*, const char*>{"%1", kDevice}, {"%2", kEvent}}) {
    const size_t at = line.find(mark);
    if (at != std::string::npos) line.replace(at, 2, value);
  }
  // An unchanged line means neither mark was found, so the device and event are appended as
  // switches instead.
  if (line == registered) line += std::string(" /StiDevice:") + kDevice + " /StiEvent:" + kEvent;
  return line;
}

int HolderState(DWORD processId) {
  char name[64];
  std::snprintf(name, sizeof name, "QSSimulatedScanner-%lu", static_cast<unsigned long>(processId));
  HANDLE mapping = ::OpenFileMappingA(FILE_MAP_READ, FALSE, name);
  if (!mapping) return -1;
  int holder = -1;
  if (auto* state = static_cast<const tvx::usbscan::sim::SimState*>(::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0))) {
    holder = state->devices[0].holderState;
    ::UnmapViewOfFile(state);
  }
  ::CloseHandle(mapping);
  return holder;
}

// The open handle and view keep the named section alive after the process that created it exits,
// so HolderState can still read the last value.
HeldSimulatedState::HeldSimulatedState(DWORD processId) {
  char name[64];
  std::snprintf(name, sizeof name, "QSSimulatedScanner-%lu", static_cast<unsigned long>(processId));
  m_mapping = ::OpenFileMappingA(FILE_MAP_READ, FALSE, name);
  if (m_mapping) m_view = ::MapViewOfFile(m_mapping, FILE_MAP_READ, 0, 0, 0);
}

HeldSimulatedState::~HeldSimulatedState() {
  if (m_view) ::UnmapViewOfFile(m_view);
  if (m_mapping) ::CloseHandle(m_mapping);
}

int HeldSimulatedState::HolderState() const {
  return m_view ? static_cast<const tvx::usbscan::sim::SimState*>(m_view)->devices[0].holderState : -1;
}

HWND ProgressWindow(DWORD processId) {
  ui::WindowQuery query;
  query.processId = processId;
  query.caption = "QS_Varo88_2_Launcher";
  query.controlId = IDC_PROGRESS_BAR;
  query.visibleOnly = true;
  return ui::FindTopWindow(query);
}

bool BatchWindowShown(DWORD processId) {
  ui::WindowQuery query;
  query.processId = processId;
  query.visibleOnly = true;
  query.controlId = IDC_LAUNCHER_TEXT;
  return ui::FindTopWindow(query) != nullptr;
}

HWND LauncherWindow(DWORD processId) {
  ui::WindowQuery query;
  query.processId = processId;
  query.caption = "QS_Varo88_2_Launcher";
  // BatchWindowShown looks for a different control; this id selects the window that has the
  // default-app control.
  query.controlId = IDC_LAUNCHER_DEFAULT_APP;
  query.visibleOnly = true;
  return ui::FindTopWindow(query);
}

std::string PrescanCacheFile(const std::string& home, int frame) {
  char full[16], half[16];
  // Frame 3 gives the prefixes PRE03_ and PRE_S_03_.
  std::snprintf(full, sizeof full, "PRE%02d_", frame);
  std::snprintf(half, sizeof half, "PRE_S_%02d_", frame);
  std::error_code ignored;
  std::string newest;
  std::filesystem::file_time_type newestTime{};
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home, ignored)) {
    const std::string name = entry.path().filename().string();
    if ((name.rfind(full, 0) == 0 || name.rfind(half, 0) == 0) && entry.path().extension() == ".bmp") {
      const auto time = entry.last_write_time(ignored);
      // The empty test accepts the first match whatever its time, since newestTime starts at the
      // clock's epoch, which need not precede real file times.
      if (newest.empty() || time > newestTime) {
        newest = entry.path().string();
        newestTime = time;
      }
    }
  }
  return newest;
}

std::string ImagePath(const std::string& folder, int number) {
  char name[32];
  // Number 7 gives \ScanImage0007.tif; the separator is included here, so folder needs no trailing
  // one.
  std::snprintf(name, sizeof name, "\\ScanImage%04d.tif", number);
  return folder + name;
}

}  // namespace buttonstart
