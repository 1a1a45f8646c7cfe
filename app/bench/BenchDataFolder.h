// The main program's data folder for programs that start it: HomePath
// pointed at a folder, and the folder filled as the installation fills it
// (the preferences folders, the scanner's colour profiles in "Profile",
// the export plug-ins in "Exporter"). The benchmarks take a fresh folder
// of the run's own and put the previous HomePath back at the end; the
// scripted session and the demo keep one folder under the build folder.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

constexpr char kProductKey[] = "SOFTWARE\\BRAVEL QUENTAR\\QS_Varo88_2";

// The folder of the running program, ending with a backslash.
inline std::string RunningProgramFolder() {
  char path[MAX_PATH] = "";
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path);
  return folder.substr(0, folder.find_last_of("\\/") + 1);
}

// Makes what is missing of a data folder: the folder itself, "prefs" and
// "prefs\standard", the scanner profiles of the build (programFolder's
// "Profile") in "Profile" and its export plug-ins ("Exporter\*.gex") in
// "Exporter". Files already there are kept. False when the folder cannot
// be made or a file of the build is missing.
inline bool FillDataFolder(const std::string& folder, const std::string& programFolder) {
  std::error_code error;
  for (const char* sub : {"", "\\prefs", "\\prefs\\standard", "\\Profile", "\\Exporter"}) {
    std::filesystem::create_directories(folder + sub, error);
    if (!std::filesystem::is_directory(folder + sub)) return false;
  }
  bool whole = true;
  auto copyMissing = [&](const std::string& from, const std::string& to) {
    if (GetFileAttributesA(to.c_str()) != INVALID_FILE_ATTRIBUTES) return;
    if (!CopyFileA(from.c_str(), to.c_str(), TRUE)) whole = false;
  };
  for (const char* name : {"QNTV88_2N.icc", "QNTV88_2P.icc"})
    copyMissing(programFolder + "Profile\\" + name, folder + "\\Profile\\" + name);
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((programFolder + "Exporter\\*.gex").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  do {
    copyMissing(programFolder + "Exporter\\" + found.cFileName, folder + "\\Exporter\\" + found.cFileName);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return whole;
}

// HomePath under the product's key, set to a folder; with restore the
// previous value (or none) comes back when the object ends.
class HomePathSetting {
public:
  HomePathSetting(const std::string& folder, bool restore) : m_restore(restore) {
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, kProductKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_key, nullptr);
    DWORD size = 0;
    m_had = RegQueryValueExA(m_key, "HomePath", nullptr, &m_type, nullptr, &size) == ERROR_SUCCESS;
    if (m_had) {
      m_saved.resize(size);
      RegQueryValueExA(m_key, "HomePath", nullptr, &m_type, m_saved.data(), &size);
    }
    m_set = RegSetValueExA(m_key, "HomePath", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                           DWORD(folder.size() + 1)) == ERROR_SUCCESS;
  }
  ~HomePathSetting() {
    if (m_restore) {
      if (m_had) RegSetValueExA(m_key, "HomePath", 0, m_type, m_saved.data(), DWORD(m_saved.size()));
      else RegDeleteValueA(m_key, "HomePath");
    }
    if (m_key) RegCloseKey(m_key);
  }
  HomePathSetting(const HomePathSetting&) = delete;
  HomePathSetting& operator=(const HomePathSetting&) = delete;
  bool IsSet() const { return m_set; }

private:
  bool m_restore;
  HKEY m_key = nullptr;
  bool m_had = false;
  bool m_set = false;
  DWORD m_type = REG_SZ;
  std::vector<BYTE> m_saved;
};

// A fresh data folder in the temporary folder, named by HomePath for the
// object's life and removed with its contents afterwards. With fill it
// holds the build's profiles and plug-ins (FillDataFolder).
class DataFolder {
public:
  explicit DataFolder(const char* prefix = "tvx-response-", bool fill = false)
      : m_folder(TempFolder(prefix)), m_home(m_folder, true) {
    CreateDirectoryA(m_folder.c_str(), nullptr);
    if (fill) FillDataFolder(m_folder, RunningProgramFolder());
  }
  ~DataFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
  }
  DataFolder(const DataFolder&) = delete;
  DataFolder& operator=(const DataFolder&) = delete;
  const std::string& Folder() const { return m_folder; }

private:
  static std::string TempFolder(const char* prefix) {
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    return std::string(temp) + prefix + std::to_string(GetCurrentProcessId());
  }
  std::string m_folder;
  HomePathSetting m_home;
};
