// The first start of a program, for the three sessions: with
// QS_SESSION_FIRST_START=new-folder the programs run from a copy of the
// installed suite and HomePath names a data folder that does not exist
// yet (the program makes it, with what it needs from beside itself); with
// QS_SESSION_FIRST_START=no-homepath a copy of the suite without its
// settings runs with HomePath removed (a copied program: everything it
// reads and writes lies beside it, whatever folder it was started from).
// After the session the data folder must hold the settings the program
// and the scanner library wrote, and the folder it was started from none.
// With QS_SESSION_FIRST_START=unusable-name HomePath names a folder whose
// name the ANSI code page cannot hold (データ), with away-drive a folder on
// a drive letter no drive is mapped to (R:\QSData, as a network drive that
// is away), with under-file a folder under a plain file: the program must
// say so in one box and end (RunRefusedStart).
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "BenchDataFolder.h"
#include "InstalledSuite.h"
#include "SessionRecord.h"

namespace session {

class FirstStart {
public:
  // The mode the environment asks for; Active() is false without one.
  FirstStart() {
    char mode[32] = "";
    GetEnvironmentVariableA("QS_SESSION_FIRST_START", mode, sizeof mode);
    m_mode = mode;
  }
  ~FirstStart() { RestoreHomePath(); }
  FirstStart(const FirstStart&) = delete;
  FirstStart& operator=(const FirstStart&) = delete;

  bool Active() const { return m_mode == "new-folder" || m_mode == "no-homepath" || EndsAtStart(); }
  // A data folder the program cannot use: it must end after one box.
  bool EndsAtStart() const {
    return m_mode == "unusable-name" || m_mode == "away-drive" || m_mode == "under-file";
  }
  bool UnusableName() const { return m_mode == "unusable-name"; }
  // What the one box of a start that ends says (after Prepare).
  std::string RefusalText() const {
    return UnusableName() ? "cannot be used" : "The data folder " + m_home + " cannot be reached.";
  }
  const std::string& Mode() const { return m_mode; }

  // Lays out the folders for the program ("main", "easy", "launcher") under
  // the build folder (ending with a backslash): `programs` gets the folder
  // the program runs from, `home` the data folder it must use, `started`
  // a folder that is neither, to start the program in. Empty when done,
  // else what failed.
  std::string Prepare(const std::string& suite, const std::string& build, const std::string& program,
                      std::string* programs, std::string* home, std::string* started) {
    std::error_code ignored;
    const std::string base = build + "first-start-" + program + "-" + m_mode;
    std::filesystem::remove_all(base, ignored);
    CreateDirectoryA(base.c_str(), nullptr);
    *programs = base + "\\programs";
    *started = base + "\\started-in";
    CreateDirectoryA(started->c_str(), nullptr);
    const std::string placed = PlaceSuite(suite, *programs);
    if (!placed.empty()) return placed;
    if (UnusableName()) {
      // "データ" beside the folder: katakana no Western code page holds.
      const std::wstring wide = Wide(base) + L"\\\u30C7\u30FC\u30BF";
      if (!Open()) return "HomePath cannot be set";
      if (RegSetValueExW(m_key, L"HomePath", 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                         DWORD((wide.size() + 1) * sizeof(wchar_t))) != ERROR_SUCCESS)
        return "HomePath cannot be set to a folder name in katakana";
      *home = base + "\\(unusable name)";
    } else if (m_mode == "away-drive") {
      const DWORD drives = GetLogicalDrives();
      std::string away;
      for (char letter = 'R'; letter <= 'Y' && away.empty(); ++letter)
        if (!(drives & (1u << (letter - 'A')))) away = std::string(1, letter) + ":\\QSData";
      if (away.empty()) return "every drive letter from R to Y is mapped";
      *home = away;
      if (!SetHomePath(*home)) return "HomePath cannot be set to " + *home;
    } else if (m_mode == "under-file") {
      const std::string file = base + "\\a file";
      const HANDLE made = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
      if (made == INVALID_HANDLE_VALUE) return "cannot make " + file;
      CloseHandle(made);
      *home = file + "\\QSData";
      if (!SetHomePath(*home)) return "HomePath cannot be set to " + *home;
    } else if (m_mode == "new-folder") {
      // Neither the data folder nor its parent exists yet: the program
      // makes every level before the scanner library looks in it.
      *home = base + "\\new\\data folder";
      if (!SetHomePath(*home)) return "HomePath cannot be set to " + *home;
    } else {
      // A copy without the settings a run leaves.
      for (const char* settings : {"prefs", "Prefs"}) std::filesystem::remove_all(*programs + "\\" + settings, ignored);
      *home = *programs;
      if (!RemoveHomePath()) return "HomePath cannot be removed";
    }
    m_started = *started;
    m_home = *home;
    return std::string();
  }

  // What the program and the scanner library must have written into the
  // data folder, and nothing into the folder it was started in. Empty when
  // so, else what is wrong.
  std::string CheckFolders(const std::vector<std::string>& written) const {
    for (const std::string& file : written)
      if (GetFileAttributesA((m_home + "\\" + file).c_str()) == INVALID_FILE_ATTRIBUTES)
        return m_home + " lacks " + file;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(m_started, ignored))
      return "the folder the program was started in got " + entry.path().filename().string();
    return std::string();
  }

private:
  static std::wstring Wide(const std::string& text) {
    std::wstring wide(text.size() + 1, L'\0');
    const int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &wide[0], int(wide.size()));
    wide.resize(n > 0 ? size_t(n - 1) : 0);
    return wide;
  }
  bool SetHomePath(const std::string& folder) {
    if (!Open()) return false;
    return RegSetValueExA(m_key, "HomePath", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                          DWORD(folder.size() + 1)) == ERROR_SUCCESS;
  }
  bool RemoveHomePath() {
    if (!Open()) return false;
    const LONG rc = RegDeleteValueA(m_key, "HomePath");
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
  }
  // Remembers the value there was, to put it back when the session ends.
  bool Open() {
    if (m_key) return true;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kProductKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_key, nullptr) !=
        ERROR_SUCCESS)
      return false;
    DWORD size = 0;
    m_had = RegQueryValueExA(m_key, "HomePath", nullptr, &m_type, nullptr, &size) == ERROR_SUCCESS;
    if (m_had) {
      m_saved.resize(size);
      RegQueryValueExA(m_key, "HomePath", nullptr, &m_type, m_saved.data(), &size);
    }
    return true;
  }
  void RestoreHomePath() {
    if (!m_key) return;
    if (m_had) RegSetValueExA(m_key, "HomePath", 0, m_type, m_saved.data(), DWORD(m_saved.size()));
    else RegDeleteValueA(m_key, "HomePath");
    RegCloseKey(m_key);
    m_key = nullptr;
  }

  std::string m_mode, m_home, m_started;
  HKEY m_key = nullptr;
  bool m_had = false;
  DWORD m_type = REG_SZ;
  std::vector<BYTE> m_saved;
};

// The program started on a data folder it cannot use (FirstStart::
// EndsAtStart): it must end by itself after one box that says so
// (`told`, a part of its text). The log's steps tell.
inline void RunRefusedStart(SessionRecord& log, const std::string& program, const std::string& startIn,
                            const std::string& told) {
  log.ExpectBox(told);
  log.Run("start on a data folder that cannot be used", [&]() -> std::string {
    std::string commandLine = "\"" + program + "\"";
    STARTUPINFOA start = {};
    start.cb = sizeof start;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, startIn.c_str(),
                        &start, &process))
      return "cannot start " + program;
    log.WatchBoxesOf(process.dwProcessId);
    const DWORD ended = WaitForSingleObject(process.hProcess, 120000);
    if (ended != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 99);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return ended == WAIT_OBJECT_0 ? "" : "the program did not end";
  });
  log.Run("notice", [&]() -> std::string {
    const size_t boxes = log.ExpectedBoxCount();
    return boxes == 1 ? "" : "the box \"" + told + "\" came " + std::to_string(boxes) + " times, not once";
  });
}

}  // namespace session
