// An image store in a temporary file ("Raw" in the temporary folder, opened
// for this process alone and deleted on close), read and written through
// one cached window of whole 4096-byte blocks.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "CFile.h"
#include "CString.h"
#include "PixelStorage.h"

class CLargeBuffer : public CPixelStorage {
public:
  static constexpr size_t kBlockBytes = 4096;

  CLargeBuffer() = default;
  ~CLargeBuffer() override;

  // True when the file is open, made and sized; a file that cannot be
  // sized is closed and deleted.
  bool Open(size_t size);
  // Closes the file; with deleteFile the file is deleted (otherwise the
  // cached window is written back first).
  void Close(bool deleteFile);
  bool IsOpen() const { return m_file->IsOpen(); }

  uint8_t* GetPointer(size_t offset, size_t length) override;
  const uint8_t* GetReadPointer(size_t offset, size_t length) override;
  // The cached window may have been written through a pointer since it was
  // read: it goes back to the file when the window moves.
  bool IsWindowDirty() const { return m_dirty; }
  size_t GetSize() const override { return IsOpen() ? m_size : 0; }
  // Writes the window back and drops it, then writes the bytes straight to
  // the file. False on a file error.
  bool WriteAt(size_t offset, const void* source, size_t count);
  // Writes the window back and flushes the file; the file's handle, handed
  // to export plug-ins (null when closed or on an error).
  HANDLE Flush();
  const CString& GetPath() const { return m_path; }
  // Closes this buffer's file (deleting it) and takes the other's file,
  // path, size and cached window unchanged; the other is left closed and
  // does not delete the file.
  void TakeOver(CLargeBuffer& other);
  size_t WindowStart() const { return m_windowStart; }
  size_t WindowLength() const { return m_windowLength; }

private:
  uint8_t* MapWindow(size_t offset, size_t length);
  void WriteBack();

  // Never null: a buffer whose file was taken over gets a closed one.
  std::unique_ptr<CFile> m_file = std::make_unique<CFile>();
  CString m_path;
  size_t m_size = 0;
  std::vector<uint8_t> m_window;
  size_t m_windowLength = 0;
  size_t m_windowStart = SIZE_MAX;
  bool m_dirty = false;
};
