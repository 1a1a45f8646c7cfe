// The ways a file a program keeps for itself cannot be stored over, for
// the tests of the programs' savers: each is made on the file saved before
// and undone afterwards. A saver that writes beside the old file and puts
// the new one in its place only when whole must keep the old one whole and
// say it could not store it.
#pragma once

#include <windows.h>

#include <string>

#include "ReplaceFile.h"

class StoreFailure {
public:
  enum Kind {
    kReadOnly,      // the file's read-only attribute set
    kHeldOpen,      // another program has it open (for reading and writing, as a viewer or a backup)
    kNoRoomBeside,  // no file can be made beside it, as on a full disk
  };
  static constexpr Kind kAll[] = {kReadOnly, kHeldOpen, kNoRoomBeside};

  StoreFailure(Kind kind, const std::string& path) : m_kind(kind), m_path(path) {
    switch (kind) {
      case kReadOnly:
        m_made = ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY) != FALSE;
        break;
      case kHeldOpen:
        m_held = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        m_made = m_held != INVALID_HANDLE_VALUE;
        break;
      case kNoRoomBeside:
        m_made = ::CreateDirectoryA((path + tvx::kReplacingSuffix).c_str(), nullptr) != FALSE;
        break;
    }
  }
  ~StoreFailure() {
    switch (m_kind) {
      case kReadOnly:
        ::SetFileAttributesA(m_path.c_str(), FILE_ATTRIBUTE_NORMAL);
        break;
      case kHeldOpen:
        if (m_held != INVALID_HANDLE_VALUE) ::CloseHandle(m_held);
        break;
      case kNoRoomBeside:
        ::RemoveDirectoryA((m_path + tvx::kReplacingSuffix).c_str());
        break;
    }
  }
  StoreFailure(const StoreFailure&) = delete;
  StoreFailure& operator=(const StoreFailure&) = delete;

  // False when the failure could not be made (the test then proves nothing).
  bool Made() const { return m_made; }
  static const char* Name(Kind kind) {
    switch (kind) {
      case kReadOnly: return "read-only";
      case kHeldOpen: return "held open by another program";
      case kNoRoomBeside: return "no room beside it";
    }
    return "";
  }

private:
  Kind m_kind;
  std::string m_path;
  HANDLE m_held = INVALID_HANDLE_VALUE;
  bool m_made = false;
};
