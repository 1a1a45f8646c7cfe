// The file being written. It is written under a temporary name in the
// destination folder and takes the destination's name only in Commit(): a
// cancelled or failed export deletes its partial file and leaves a file that
// already had the name as it was.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace tvx::exporters {

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  // Creates the provisional file beside `path`; false when it cannot be
  // created.
  bool Create(const char* path);
  // Appends at the current position; false on any short write, and every
  // later write fails too, so a writer may check once at the end.
  bool Write(const void* data, size_t size);
  bool Read(void* data, size_t size, size_t* got);
  bool Seek(uint64_t position);
  uint64_t Position() const { return position_; }
  uint64_t Size() const;
  // Closes the file and gives it the destination's name, replacing a file
  // of that name; false (and the file deleted) when either fails.
  bool Commit();
  bool failed() const { return failed_; }

 private:
  void Discard();

  HANDLE handle_ = INVALID_HANDLE_VALUE;
  char path_[MAX_PATH * 2] = {};       // the destination
  char temporary_[MAX_PATH * 2] = {};  // the provisional file
  uint64_t position_ = 0;
  bool failed_ = false;
};

}  // namespace tvx::exporters
