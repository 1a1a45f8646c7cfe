/*
 * Makes the files the TQKNOR tests feed to the library and repeats how its callers judge the
 * results. ScratchFolder and LockedFile tie files and handles to a scope, and the profile builders
 * return plain bytes that a test can cut, write out or open from memory. The three mapping
 * functions share one table lookup, and CheckIccProfileFile runs the ZICC calls in the callers'
 * order, sending a failing status through MapIccCheckError.
 */
#include "TestFiles.h"

#include <lcms2.h>

#include <cstdio>
#include <utility>

#include "ByteOrder.h"
#include "ColourSpaces.h"
#include "TQKNOR.h"

namespace tqknor_test {

ScratchFolder::ScratchFolder() {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  // The process id keeps test programs running side by side apart, and the serial does so for
  // several folders within one program.
  static int serial = 0;
  path_ = std::string(temp) + "tqknor_test_" + std::to_string(GetCurrentProcessId()) + "_" +
          std::to_string(++serial);
  CreateDirectoryA(path_.c_str(), nullptr);
}

ScratchFolder::~ScratchFolder() {
  // RemoveDirectoryA removes only an empty folder, so the files go first. Only those made through
  // Write are listed; a file put there by other means would keep the folder in place.
  for (const std::string& f : files_) DeleteFileA(f.c_str());
  RemoveDirectoryA(path_.c_str());
}

std::string ScratchFolder::Write(const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string path = Path(name);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  files_.push_back(path);
  return path;
}

// The share mode of 0 makes other opens of the file fail while this handle lives. OPEN_EXISTING
// means the file must be there beforehand.
LockedFile::LockedFile(const std::string& path)
    : handle_(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr)) {}

LockedFile::~LockedFile() {
  if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
}

std::string ProgramFolder() {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string s(path, n);
  // The result has no trailing separator: "C:\bin\t.exe" gives "C:\bin".
  return s.substr(0, s.find_last_of("\\/"));
}

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return bytes;
  uint8_t buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(f);
  return bytes;
}

namespace {

std::vector<uint8_t> Save(cmsHPROFILE h) {
  cmsUInt32Number size = 0;
  // With a null buffer LittleCMS only reports the size needed; the second call fills the buffer.
  // Save also closes the profile, so callers must not use the handle afterwards.
  cmsSaveProfileToMem(h, nullptr, &size);
  std::vector<uint8_t> bytes(size);
  cmsSaveProfileToMem(h, bytes.data(), &size);
  cmsCloseProfile(h);
  return bytes;
}

}  // namespace

std::vector<uint8_t> GrayDisplayProfile() {
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
  cmsHPROFILE h = cmsCreateGrayProfile(cmsD50_xyY(), gamma);
  cmsFreeToneCurve(gamma);
  return Save(h);
}

std::vector<uint8_t> LabAbstractProfile() { return Save(cmsCreateLab4Profile(nullptr)); }

std::vector<uint8_t> ProfileWithoutColourTags() {
  std::vector<uint8_t> bytes = tqknor::BuildColourSpaceProfile(TQK_SPACE_SRGB);
  // The big-endian tag count follows the 128-byte header. Lowering it to 2 hides the later entries
  // while their data stays in the file.
  tvx::StoreBE32(bytes.data() + 128, 2);  // desc and cprt come first
  return bytes;
}

namespace {

int32_t Lookup(const std::pair<int32_t, int32_t>* table, size_t n, int32_t code, int32_t otherwise) {
  for (size_t i = 0; i < n; ++i)
    if (table[i].first == code) return table[i].second;
  return otherwise;
}

constexpr std::pair<int32_t, int32_t> kColorErrors[] = {{2, 7},   {3, 26},  {16, 27}, {17, 28},
                                                        {18, 29}, {19, 30}, {20, 31}, {21, 32}};
// Differs from kColorErrors only in mapping 1 to 0. Status 0 is not listed and would come out as
// 1, so callers test for 0 before mapping.
constexpr std::pair<int32_t, int32_t> kIccCheckErrors[] = {{1, 0},   {2, 7},   {3, 26},  {16, 27}, {17, 28},
                                                           {18, 29}, {19, 30}, {20, 31}, {21, 32}};
constexpr std::pair<int32_t, int32_t> kEndResults[] = {{0, 0}, {2, 2}, {3, 3}};

}  // namespace

int32_t MapColorError(int32_t code) { return Lookup(kColorErrors, std::size(kColorErrors), code, 1); }
int32_t MapIccCheckError(int32_t code) { return Lookup(kIccCheckErrors, std::size(kIccCheckErrors), code, 1); }
int32_t JudgeEndResult(int32_t code) { return Lookup(kEndResults, std::size(kEndResults), code, 1); }

int32_t CheckIccProfileFile(const char* path) {
  int32_t status = ZICCInit(path);
  if (status != 0) return MapIccCheckError(status);
  uint32_t deviceClass = 0;
  status = ZICCDeviceClass(&deviceClass);
  if (status != 0) return MapIccCheckError(status);
  status = ZICCEnd();
  if (status != 0) return MapIccCheckError(status);
  // 0x6D6E7472 is 'mntr', the display class; a scanner's input profile ends here with 25.
  return deviceClass == 0x6D6E7472 ? 0 : 25;
}

}  // namespace tqknor_test
