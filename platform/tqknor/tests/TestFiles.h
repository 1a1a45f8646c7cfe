// Fixtures shared by the TQKNOR tests: a scratch folder, profile files of
// every kind the callers may meet, and the callers' mapping tables.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tqknor_test {

// A fresh folder under the temp folder, removed with what it holds.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // Writes `bytes` to `name` in the folder and returns the full path.
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes);
  std::string Path(const std::string& name) const { return path_ + "\\" + name; }

 private:
  std::string path_;
  std::vector<std::string> files_;
};

// Holds a file open with no sharing, as another program editing it would.
class LockedFile {
 public:
  explicit LockedFile(const std::string& path);
  ~LockedFile();
  bool ok() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

// The folder of the running test program (the build's bin folder).
std::string ProgramFolder();
std::vector<uint8_t> ReadWholeFile(const std::string& path);

// Profiles made with LittleCMS for the error paths.
std::vector<uint8_t> GrayDisplayProfile();
std::vector<uint8_t> LabAbstractProfile();
// An RGB display profile whose tag table lists only desc and cprt.
std::vector<uint8_t> ProfileWithoutColourTags();

// The callers' tables, as data: the scanner library's MapColorError, the
// programs' MapIccCheckError and their judgement of TQKEnd's result.
int32_t MapColorError(int32_t code);
int32_t MapIccCheckError(int32_t code);
int32_t JudgeEndResult(int32_t code);

// The programs' display-profile check, as they make it.
int32_t CheckIccProfileFile(const char* path);

}  // namespace tqknor_test
