#include "PrefsFile.h"

#include <windows.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "HomePath.h"
#include "ReplaceFile.h"
#include "ModelTables.h"
#include "Win32Handle.h"

namespace tvx::scanlib {
namespace {

constexpr char kIniFile[] = "QS_Varo88_2.ini";
// A longer file of another build keeps its tail up to this length; beyond
// it the file is not one of ours and only the block is written.
constexpr uint64_t kLongestPrefsFile = 1 << 20;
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

bool HomeFolder(char home[kHomeFolderSize + 1]) { return ReadDataFolder(home, kHomeFolderSize); }

void ReadIniSwitches() {
  uint32_t word = 0;
  char home[kHomeFolderSize + 1];
  if (HomeFolder(home) && home[0]) {
    const std::string ini = std::string(home) + "\\" + kIniFile;
    for (const SwitchKey& s : kSwitchKeys)
      if (GetPrivateProfileIntA(kIniSection, s.key, 0, ini.c_str()) != 0) word |= s.bit;
  }
  SwitchWord() = word;
}

bool IniSwitch(uint32_t bit) { return (SwitchWord() & bit) != 0; }

bool MakeFolder(const std::string& folder) {
  return GetFileAttributesA(folder.c_str()) != INVALID_FILE_ATTRIBUTES ||
         CreateDirectoryA(folder.c_str(), nullptr);
}

bool PrefsFolder(std::string* folder) {
  char home[kHomeFolderSize + 1];
  HomeFolder(home);
  if (!home[0]) return false;
  *folder = std::string(home) + "\\Prefs";
  return MakeFolder(*folder);
}

bool PrefsFilePath(int32_t modelCode, std::string* path) {
  std::string folder;
  if (!PrefsFolder(&folder)) return false;
  const char* name = ModelName(modelCode);
  if (!name) return false;
  *path = folder + "\\" + name + ".dat";
  return true;
}

int32_t LoadPrefsFile(const std::string& path, ScannerPrefsBlock* block) {
  std::vector<uint8_t> bytes(kPrefsBlockSize);
  DWORD got = 0;
  {
    Win32Handle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.valid() && !ReadFile(file.get(), bytes.data(), DWORD(bytes.size()), &got, nullptr))
      got = 0;
  }
  if (got == 0 || !PrefsFileAcceptable(bytes.data(), got)) {
    // Missing, empty, unreadable, a folder of that name, or damaged (its
    // check or its flags refuse it): the block starts from its defaults,
    // and the scanner opens. The file is written at once
    // where it can be; where it cannot (a folder in its place), closing the
    // scanner fails to write it too, and nothing of the user's is touched.
    ResetPrefsBlock(block);
    StorePrefsFile(path, *block);
    return 0;
  }
  DecodePrefsBlock(bytes.data(), got, block);
  return 0;
}

int32_t StorePrefsFile(const std::string& path, const ScannerPrefsBlock& block) {
  std::vector<uint8_t> bytes = EncodePrefsBlock(block);
  SealPrefsFile(&bytes);
  // A longer file of another build keeps its tail.
  {
    Win32Handle old(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (old.valid() && GetFileSizeEx(old.get(), &size) && uint64_t(size.QuadPart) > bytes.size() &&
        uint64_t(size.QuadPart) <= kLongestPrefsFile) {
      std::vector<uint8_t> tail(size_t(size.QuadPart) - bytes.size());
      LARGE_INTEGER at{};
      at.QuadPart = LONGLONG(bytes.size());
      DWORD got = 0;
      if (SetFilePointerEx(old.get(), at, nullptr, FILE_BEGIN) &&
          ReadFile(old.get(), tail.data(), DWORD(tail.size()), &got, nullptr) && got == tail.size())
        bytes.insert(bytes.end(), tail.begin(), tail.end());
    }
  }
  // Written beside the old file and put in its place only when whole: a
  // crash or a full disk while closing keeps the last good block.
  return tvx::WriteFileReplacing(path.c_str(), bytes.data(), bytes.size()) ? 0 : TVX_ERR_FILE_OPEN;
}

}  // namespace tvx::scanlib
