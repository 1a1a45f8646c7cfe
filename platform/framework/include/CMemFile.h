// A file in memory, used where code writes or reads a file image (a BMP
// thumbnail, a packed bitmap) without touching the disk. It either owns its
// bytes and grows in steps, or works inside a caller's buffer or a locked
// global memory block, whose size it never exceeds (a write that does not
// fit raises CFileException with ERROR_HANDLE_DISK_FULL).
#pragma once

#include "CFile.h"

#include <windows.h>

#include <vector>

class CMemFile : public CFile {
public:
  // An empty file of its own; it grows by at least growBytes at a time.
  explicit CMemFile(UINT growBytes = 1024);
  // Works inside the caller's buffer, which holds size bytes of content.
  CMemFile(BYTE* buffer, UINT size);
  ~CMemFile() override;

  // Drops the current content and works inside the caller's buffer.
  void Attach(BYTE* buffer, UINT size);
  // Drops the current content and works inside a global memory block, locked
  // until Detach, Close or destruction. FALSE when the block cannot be locked.
  BOOL AttachGlobal(HGLOBAL block);
  // Hands out the content (the file's length in bytes) and leaves the file
  // empty and owning nothing; an attached buffer or block is released to its
  // owner unchanged.
  std::vector<BYTE> Detach();

  BOOL Open(const char* path, UINT flags, CFileException* error = nullptr) override;
  bool IsOpen() const override { return true; }
  UINT Read(void* buffer, UINT count) override;
  void Write(const void* buffer, UINT count) override;
  ULONGLONG Seek(LONGLONG offset, UINT from) override;
  ULONGLONG GetPosition() const override { return m_position; }
  ULONGLONG GetLength() const override { return m_length; }
  void SetLength(ULONGLONG length) override;
  void Flush() override {}
  // Releases the content; the file is empty afterwards.
  void Close() override;
  void Abort() override { Close(); }

private:
  BYTE* Data() { return m_external ? m_external : m_owned.data(); }
  size_t Capacity() const { return m_external ? m_externalSize : m_owned.size(); }
  // Makes room for size bytes, raising when the file cannot grow.
  void Reserve(ULONGLONG size);
  void Release();

  std::vector<BYTE> m_owned;
  BYTE* m_external = nullptr;
  size_t m_externalSize = 0;
  HGLOBAL m_global = nullptr;
  size_t m_length = 0;
  size_t m_position = 0;
  UINT m_growBytes;
};
