/*
 * Writes a file under a temporary name and moves it to the destination once it is complete. Create
 * opens the temporary file, Write, Read and Seek work on its handle, and Commit flushes, closes
 * and renames it. The open handle marks an uncommitted file: Discard, which the destructor calls
 * too, deletes only while the handle is open, so it does nothing after a successful Commit.
 */
#include "OutputFile.h"

#include <algorithm>
#include <cstring>

namespace tvx::exporters {

OutputFile::~OutputFile() { Discard(); }

void OutputFile::Discard() {
  if (handle_ == INVALID_HANDLE_VALUE) return;
  CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
  DeleteFileA(temporary_);
}

bool OutputFile::Create(const char* path) {
  Discard();
  // Set until the file is open, so that after any early return Write and Commit refuse to work.
  failed_ = true;
  size_t length = path ? std::strlen(path) : 0;
  if (length == 0 || length >= MAX_PATH) return false;
  std::memcpy(path_, path, length + 1);
  // The folder of the destination, so that the final rename stays on one
  // volume; a bare name lives in the current folder.
  char folder[MAX_PATH * 2] = ".";
  const char* slash = std::strrchr(path_, '\\');
  const char* other = std::strrchr(path_, '/');
  if (!slash || (other && other > slash)) slash = other;
  if (slash) {
    // A slash at index 0 is kept, so "\a.bmp" gives the folder "\" and not an empty string.
    size_t n = size_t(slash - path_) + (slash == path_ ? 1 : 0);
    std::memcpy(folder, path_, n);
    folder[n] = 0;
    if (n == 2 && folder[1] == ':') std::strcat(folder, "\\");  // "C:" alone is another folder
  }
  // GetTempFileName creates the file, so the name is ours.
  if (!GetTempFileNameA(folder, "gex", 0, temporary_)) return false;
  // The file already exists by now, so CREATE_ALWAYS is needed; CREATE_NEW would fail.
  handle_ = CreateFileA(temporary_, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle_ == INVALID_HANDLE_VALUE) {
    DeleteFileA(temporary_);
    return false;
  }
  position_ = 0;
  failed_ = false;
  return true;
}

bool OutputFile::Write(const void* data, size_t size) {
  if (failed_ || handle_ == INVALID_HANDLE_VALUE) return false;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    // WriteFile takes a 32-bit count, so larger blocks go out in pieces of at most 1 GiB.
    DWORD chunk = DWORD(std::min<size_t>(size, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(handle_, p, chunk, &written, nullptr) || written != chunk) {
      failed_ = true;
      return false;
    }
    p += chunk;
    size -= chunk;
    position_ += chunk;
  }
  return true;
}

bool OutputFile::Read(void* data, size_t size, size_t* got) {
  *got = 0;
  if (handle_ == INVALID_HANDLE_VALUE) return false;
  DWORD read = 0;
  if (!ReadFile(handle_, data, DWORD(std::min<size_t>(size, 1u << 30)), &read, nullptr))
    return false;
  *got = read;
  position_ += read;
  return true;
}

bool OutputFile::Seek(uint64_t position) {
  if (handle_ == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER to;
  to.QuadPart = LONGLONG(position);
  if (!SetFilePointerEx(handle_, to, nullptr, FILE_BEGIN)) return false;
  position_ = position;
  return true;
}

uint64_t OutputFile::Size() const {
  LARGE_INTEGER size{};
  if (handle_ == INVALID_HANDLE_VALUE || !GetFileSizeEx(handle_, &size)) return 0;
  return uint64_t(size.QuadPart);
}

bool OutputFile::Commit() {
  if (handle_ == INVALID_HANDLE_VALUE || failed_) return false;
  if (!FlushFileBuffers(handle_)) {
    failed_ = true;
    Discard();
    return false;
  }
  // The handle was opened without sharing, so it must be closed before the move.
  CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
  if (!MoveFileExA(temporary_, path_, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) {
    DeleteFileA(temporary_);
    failed_ = true;
    return false;
  }
  return true;
}

}  // namespace tvx::exporters
