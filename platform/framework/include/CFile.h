// A file on disk through the system's file handle. Opening reports failure
// as a result; reading, writing, seeking and sizing raise CFileException
// when the system refuses, so that a full disk or a lost share is never
// mistaken for success. Read returns how many bytes it got, which is fewer
// than asked at the end of the file.
#pragma once

#include "CObject.h"
#include "CString.h"
#include "Exceptions.h"

#include <windows.h>

// What GetStatus reports of a file.
struct CFileStatus {
  FILETIME m_mtime{};  // last modification, UTC
  ULONGLONG m_size = 0;
  DWORD m_attribute = 0;
  // The modification time in the local time zone.
  BOOL GetLocalModifiedTime(SYSTEMTIME& local) const;
};

class CFile : public CObject {
public:
  // Open flags: one access mode, at most one sharing mode, the creation
  // flags. Without a sharing mode other handles may read and write.
  enum OpenFlags : UINT {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    modeCreate = 0x1000,      // create, emptying an existing file...
    modeNoTruncate = 0x2000,  // ...unless this is given too
    typeBinary = 0x8000,      // accepted; every file is binary
  };
  enum SeekPosition : UINT { begin = 0, current = 1, end = 2 };

  CFile() = default;
  // Opens the file or raises CFileException.
  CFile(const char* path, UINT flags);
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;
  // Closes without raising.
  ~CFile() override;

  // TRUE when opened. On failure FALSE, and error (when given) gets the
  // system's error and the path. A file that was open is closed first.
  virtual BOOL Open(const char* path, UINT flags, CFileException* error = nullptr);
  virtual bool IsOpen() const { return m_hFile != nullptr; }

  virtual UINT Read(void* buffer, UINT count);
  virtual void Write(const void* buffer, UINT count);
  // New position from the start; a position before the start raises.
  virtual ULONGLONG Seek(LONGLONG offset, UINT from);
  void SeekToBegin() { Seek(0, begin); }
  ULONGLONG SeekToEnd() { return Seek(0, end); }
  virtual ULONGLONG GetPosition() const;
  virtual ULONGLONG GetLength() const;
  // Makes the file that long; the position stays where it was.
  virtual void SetLength(ULONGLONG length);
  virtual void Flush();
  // Closes, raising when the system reports a failure.
  virtual void Close();
  // Closes and ignores any failure.
  virtual void Abort();

  // The system's file handle; null when no file is open (always for a
  // memory file).
  HANDLE GetHandle() const { return m_hFile; }
  const CString& GetFilePath() const { return m_path; }

  // Deletes a file, raising CFileException when it cannot (missing, in use).
  static void Remove(const char* path);
  // Renames or moves a file; raises when the old file is missing or a file
  // of the new name exists (which is never overwritten).
  static void Rename(const char* oldPath, const char* newPath);
  // FALSE when the file's status cannot be read.
  static BOOL GetStatus(const char* path, CFileStatus& status);

private:
  [[noreturn]] void ThrowLastError() const;
  void CheckOpen() const;

  HANDLE m_hFile = nullptr;
  CString m_path;
  bool m_canWrite = false;
};
