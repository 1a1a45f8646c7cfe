// Saving a file the suite keeps for itself without ever leaving it half
// written: the new content goes into a file beside the old one and takes the
// old one's place only once it is whole and on disk. A full disk, a crash or
// a power cut while saving leaves the old file as it was; a leftover file
// beside it is overwritten by the next save. Copying a file into place
// works the same way.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tvx {

// The suffix of the file written beside the old one.
constexpr char kReplacingSuffix[] = ".new";
// The suffix of a copy while it is being made beside its final name.
constexpr char kCopyingSuffix[] = ".copying";

namespace replace_detail {

// Closes the handle when the save ends, whichever way.
class OwnedHandle {
 public:
  explicit OwnedHandle(HANDLE h) : h_(h) {}
  ~OwnedHandle() { Close(); }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return h_; }
  bool Close() {
    if (h_ == INVALID_HANDLE_VALUE) return true;
    const bool closed = CloseHandle(h_) != FALSE;
    h_ = INVALID_HANDLE_VALUE;
    return closed;
  }

 private:
  HANDLE h_;
};

inline bool WriteAll(HANDLE file, const uint8_t* bytes, size_t size) {
  while (size > 0) {
    const DWORD chunk = size > 0x10000000 ? 0x10000000 : DWORD(size);
    DWORD written = 0;
    if (!WriteFile(file, bytes, chunk, &written, nullptr) || written == 0) return false;
    bytes += written;
    size -= written;
  }
  return true;
}

}  // namespace replace_detail

// Writes `size` bytes as the whole new content of `path`. False, with the
// old file untouched and nothing left beside it, when any step fails (the
// folder missing, the disk full, `path` a folder or read-only).
inline bool WriteFileReplacing(const char* path, const void* bytes, size_t size,
                               const char* suffix = kReplacingSuffix) {
  if (!path || !*path || (!bytes && size)) return false;
  // Windows refuses to replace a read-only file; asked here, every platform
  // the suite runs on keeps it alike, and nothing is written beside it.
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) return false;
  const std::string beside = std::string(path) + suffix;
  {
    replace_detail::OwnedHandle file(CreateFileA(beside.c_str(), GENERIC_WRITE, 0, nullptr,
                                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return false;
    const bool whole = replace_detail::WriteAll(file.get(), static_cast<const uint8_t*>(bytes), size) &&
                       FlushFileBuffers(file.get()) && file.Close();
    if (!whole) {
      file.Close();
      DeleteFileA(beside.c_str());
      return false;
    }
  }
  if (!MoveFileExA(beside.c_str(), path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DeleteFileA(beside.c_str());
    return false;
  }
  return true;
}

// Copies `source` to `target`, which must not exist yet. The copy is made
// beside the target (its name with kCopyingSuffix) and takes the target's
// name only once it is whole and on disk, so a copy cut short (a source
// that cannot be read to its end, a full disk, a program killed midway)
// leaves nothing under the target's name, and the next copy overwrites what
// it left beside. An existing target, file or folder, is never replaced.
// `stop`, once true, ends the copy between two of its chunks. True when
// the target now holds the whole copy.
inline bool CopyFileWhole(const char* source, const char* target, const std::atomic<bool>* stop = nullptr) {
  if (!source || !*source || !target || !*target) return false;
  const std::string beside = std::string(target) + kCopyingSuffix;
  {
    replace_detail::OwnedHandle from(CreateFileA(source, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                                 FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!from.valid()) return false;
    replace_detail::OwnedHandle to(CreateFileA(beside.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                               FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!to.valid()) return false;
    std::vector<uint8_t> chunk(0x10000);
    bool whole = true;
    for (;;) {
      if (stop && *stop) {
        whole = false;
        break;
      }
      DWORD got = 0;
      if (!ReadFile(from.get(), chunk.data(), DWORD(chunk.size()), &got, nullptr)) {
        whole = false;
        break;
      }
      if (got == 0) break;
      if (!replace_detail::WriteAll(to.get(), chunk.data(), got)) {
        whole = false;
        break;
      }
    }
    whole = whole && FlushFileBuffers(to.get()) && to.Close();
    if (!whole) {
      to.Close();
      DeleteFileA(beside.c_str());
      return false;
    }
  }
  // Without MOVEFILE_REPLACE_EXISTING: a target that appeared meanwhile is
  // kept, and the copy goes.
  if (!MoveFileExA(beside.c_str(), target, MOVEFILE_WRITE_THROUGH)) {
    DeleteFileA(beside.c_str());
    return false;
  }
  return true;
}

}  // namespace tvx
