#include "SaveTarget.h"

#include <string>

#include "Handles.h"

BOOL CanWriteFileAt(const char* path) {
  if (!path || !*path) return FALSE;
  // OPEN_ALWAYS truncates nothing: a partly written file keeps its bytes.
  HANDLE opened = ::CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return FALSE;
  const bool made = ::GetLastError() != ERROR_ALREADY_EXISTS;
  UniqueKernelHandle(opened).reset();
  if (made) ::DeleteFileA(path);
  return TRUE;
}

BOOL CanCreateFileIn(const char* folder) {
  if (!folder || !*folder) return FALSE;
  std::string probe = folder;
  if (probe.back() != '\\' && probe.back() != '/') probe += '\\';
  // A name no save of the programs uses, new for each process.
  probe += "~QSWrite" + std::to_string(::GetCurrentProcessId()) + ".tmp";
  // Deleted when the handle closes.
  HANDLE opened = ::CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return FALSE;
  UniqueKernelHandle owner(opened);
  return TRUE;
}
