// The benchmarks' data folder: HomePath of the main program pointed at a
// folder of the run's own; the previous value comes back at the end.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

constexpr char kProductKey[] = "SOFTWARE\\BRAVEL QUENTAR\\QS_Varo88_2";

class DataFolder {
public:
  explicit DataFolder(const char* prefix = "tvx-response-") {
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    m_folder = std::string(temp) + prefix + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(m_folder.c_str(), nullptr);
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, kProductKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_key, nullptr);
    DWORD size = 0;
    m_had = RegQueryValueExA(m_key, "HomePath", nullptr, &m_type, nullptr, &size) == ERROR_SUCCESS;
    if (m_had) {
      m_saved.resize(size);
      RegQueryValueExA(m_key, "HomePath", nullptr, &m_type, m_saved.data(), &size);
    }
    RegSetValueExA(m_key, "HomePath", 0, REG_SZ, reinterpret_cast<const BYTE*>(m_folder.c_str()),
                   DWORD(m_folder.size() + 1));
  }
  ~DataFolder() {
    if (m_had) RegSetValueExA(m_key, "HomePath", 0, m_type, m_saved.data(), DWORD(m_saved.size()));
    else RegDeleteValueA(m_key, "HomePath");
    RegCloseKey(m_key);
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
  }
  DataFolder(const DataFolder&) = delete;
  DataFolder& operator=(const DataFolder&) = delete;

private:
  std::string m_folder;
  HKEY m_key = nullptr;
  bool m_had = false;
  DWORD m_type = REG_SZ;
  std::vector<BYTE> m_saved;
};

