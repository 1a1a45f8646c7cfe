/*
 * Gives calibration tests a throwaway home folder on disk and points the machine-wide HomePath
 * registry value at it. Constructing a DataFolder saves the old value, clears leftovers, creates
 * the folder and sets HomePath. Tests then fill it with calibration files or switches, and
 * destruction deletes the known files before the saved registry state is put back.
 */
#include "DataFolder.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace tvx::base::testing {

void WriteBytes(const std::string& path, const Bytes& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  // A failed open ends only this helper; the calling test runs on with a failure recorded.
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// A file that can't be opened reads as empty, just like one of zero length.
Bytes ReadBytes(const std::string& path) {
  Bytes bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    // An int keeps a 0xFF byte distinct from EOF.
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(uint8_t(c));
    std::fclose(f);
  }
  return bytes;
}

const char* const kDumpNames[4] = {"Black.txt", "BlackIR.txt", "White.txt", "WhiteIR.txt"};

HomePathOverride::HomePathOverride() {
  RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\BRAVEL QUENTAR\\QS_Varo88_2", 0, nullptr, 0,
                  KEY_ALL_ACCESS, nullptr, &key_, nullptr);
  // Goes in as the buffer's capacity and comes back as the stored length, which the destructor
  // writes back.
  savedSize_ = sizeof saved_;
  had_ = RegQueryValueExA(key_, "HomePath", nullptr, nullptr, reinterpret_cast<BYTE*>(saved_),
                          &savedSize_) == ERROR_SUCCESS;
}

HomePathOverride::~HomePathOverride() {
  if (had_) RegSetValueExA(key_, "HomePath", 0, REG_SZ, reinterpret_cast<BYTE*>(saved_), savedSize_);
  else RegDeleteValueA(key_, "HomePath");
  RegCloseKey(key_);
}

void HomePathOverride::Set(const std::string& value) {
  RegSetValueExA(key_, "HomePath", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 DWORD(value.size() + 1));
}

DataFolder::DataFolder() {
  char temp[MAX_PATH];
  GetTempPathA(sizeof temp, temp);
  home_ = std::string(temp) + "tvx-calib-" + std::to_string(GetCurrentProcessId());
  Remove();  // what an interrupted run of the same process number left
  CreateDirectoryA(home_.c_str(), nullptr);
  SetHome(home_);
}

DataFolder::~DataFolder() { Remove(); }

// Files go first, then folders from the deepest up, because RemoveDirectoryA only removes empty
// ones.
void DataFolder::Remove() const {
  for (const CalibrationFileSpec& spec : kCalibrationFiles) DeleteFileA(File(spec.name).c_str());
  for (const char* name : kDumpNames) DeleteFileA(File(name).c_str());
  DeleteFileA(Ini().c_str());
  DeleteFileA((home_ + "\\blocked").c_str());
  DeleteFileA((home_ + "\\Prefs\\QS_Varo88_2_Base.dat").c_str());
  RemoveDirectoryA(Folder().c_str());
  RemoveDirectoryA((home_ + "\\Prefs").c_str());
  RemoveDirectoryA(home_.c_str());
}

void DataFolder::MakeFolder() const {
  // CreateDirectoryA makes one level at a time, so the parent comes first.
  CreateDirectoryA((home_ + "\\Prefs").c_str(), nullptr);
  CreateDirectoryA(Folder().c_str(), nullptr);
}

void DataFolder::Switch(const char* key, const char* value) const {
  WritePrivateProfileStringA("ZorLib", key, value, Ini().c_str());
}

void DataFolder::WriteFiles(const CalibrationPlanes& planes) const {
  MakeFolder();
  for (const CalibrationFileSpec& spec : kCalibrationFiles)
    WriteBytes(File(spec.name), EncodeCalibrationFile(planes, spec.firstPlane));
}

void DataFolder::BlockFolder() {
  WriteBytes(home_ + "\\blocked", Bytes{1});
  SetHome(home_ + "\\blocked");
}

}  // namespace tvx::base::testing
