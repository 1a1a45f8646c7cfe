#include "PrefsFile.h"

#include <windows.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "HomePath.h"
#include "ModelTables.h"
#include "Win32Handle.h"

namespace tvx::scanlib {
namespace {

constexpr char kIniFile[] = "QS_Varo88_2.ini";
constexpr char kIniSection[] = "TVXLib";

struct SwitchKey {
  const char* key;
  uint32_t bit;
};
const SwitchKey kSwitchKeys[] = {
    {"GlassChart", kSwitchGlassChart},
    {"RGBDRaw", kSwitchRgbdRaw},
};

std::atomic<uint32_t>& SwitchWord() {
  static std::atomic<uint32_t> word{0};
  return word;
}

}  // namespace

bool HomeFolder(char home[kHomeFolderSize + 1]) {
  ReadHomePath(home, kHomeFolderSize);
  if (home[0]) return true;
  std::strcpy(home, ".");
  return false;
}

void ReadIniSwitches() {
  uint32_t word = 0;
  char home[kHomeFolderSize + 1];
  if (HomeFolder(home)) {
    const std::string ini = std::string(home) + "\\" + kIniFile;
    for (const SwitchKey& s : kSwitchKeys)
      if (GetPrivateProfileIntA(kIniSection, s.key, 0, ini.c_str()) != 0) word |= s.bit;
  }
  SwitchWord() = word;
}

bool IniSwitch(uint32_t bit) { return (SwitchWord() & bit) != 0; }

bool PrefsFilePath(int32_t modelCode, std::string* path) {
  char home[kHomeFolderSize + 1];
  HomeFolder(home);
  const std::string folder = std::string(home) + "\\Prefs";
  if (GetFileAttributesA(folder.c_str()) == INVALID_FILE_ATTRIBUTES &&
      !CreateDirectoryA(folder.c_str(), nullptr))
    return false;
  const char* name = ModelName(modelCode);
  if (!name) return false;
  *path = folder + "\\" + name + ".dat";
  return true;
}

int32_t LoadPrefsFile(const std::string& path, ScannerPrefsBlock* block) {
  Win32Handle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    ResetPrefsBlock(block);
    return StorePrefsFile(path, *block);
  }
  std::vector<uint8_t> bytes(kPrefsBlockSize);
  DWORD got = 0;
  if (!ReadFile(file.get(), bytes.data(), DWORD(bytes.size()), &got, nullptr) || got == 0)
    return TVX_ERR_FILE_OPEN;
  DecodePrefsBlock(bytes.data(), got, block);
  return 0;
}

int32_t StorePrefsFile(const std::string& path, const ScannerPrefsBlock& block) {
  // Opened in place: a longer file of another build keeps its tail.
  Win32Handle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return TVX_ERR_FILE_OPEN;
  const std::vector<uint8_t> bytes = EncodePrefsBlock(block);
  DWORD written = 0;
  if (!WriteFile(file.get(), bytes.data(), DWORD(bytes.size()), &written, nullptr) ||
      written != bytes.size() || !file.Close())
    return TVX_ERR_FILE_OPEN;
  return 0;
}

}  // namespace tvx::scanlib
