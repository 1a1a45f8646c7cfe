/*
 * Wraps one Win32 file handle with opening, reading, writing, seeking and path-based helpers. Open
 * turns mode flags into access, sharing and disposition and reports failure by its return value,
 * while the constructor and the operations on an open file throw a file exception that carries the
 * stored path. A null m_hFile means closed, and CheckOpen tests it before the handle is used for
 * I/O. The static helpers work from paths alone and leave a CFile object's state untouched.
 */
#include "CFile.h"

namespace {

struct ShareMode {
  UINT flag;
  DWORD share;
};

constexpr UINT kShareMask = 0x0070;
constexpr ShareMode kShareModes[] = {
    {0, FILE_SHARE_READ | FILE_SHARE_WRITE},
    {CFile::shareExclusive, 0},
    {CFile::shareDenyWrite, FILE_SHARE_READ},
    {CFile::shareDenyRead, FILE_SHARE_WRITE},
    {CFile::shareDenyNone, FILE_SHARE_READ | FILE_SHARE_WRITE},
};

// Flags without share bits match the first row, and a combination missing from the table falls
// through to the same read and write sharing.
DWORD ShareFor(UINT flags) {
  for (const ShareMode& mode : kShareModes) {
    if (mode.flag == (flags & kShareMask)) return mode.share;
  }
  return FILE_SHARE_READ | FILE_SHARE_WRITE;
}

}  // namespace

// The conversion applies the daylight saving rule in force now, not the one in force at the file's
// time, so a summer time shown in winter can differ by an hour.
BOOL CFileStatus::GetLocalModifiedTime(SYSTEMTIME& local) const {
  FILETIME localFileTime;
  return FileTimeToLocalFileTime(&m_mtime, &localFileTime) &&
                 FileTimeToSystemTime(&localFileTime, &local)
             ? TRUE
             : FALSE;
}

CFile::CFile(const char* path, UINT flags) {
  CFileException error;
  if (!Open(path, flags, &error)) throw error;
}

CFile::~CFile() { Abort(); }

// The previous file is closed before the new path is tried, so a failed Open leaves the object
// closed.
BOOL CFile::Open(const char* path, UINT flags, CFileException* error) {
  Abort();
  DWORD access = GENERIC_READ;
  // The low two bits choose the access; a value that is neither modeWrite nor modeReadWrite leaves
  // read access.
  if ((flags & 3) == modeWrite) access = GENERIC_WRITE;
  if ((flags & 3) == modeReadWrite) access = GENERIC_READ | GENERIC_WRITE;
  DWORD disposition = OPEN_EXISTING;
  // modeNoTruncate has an effect only together with modeCreate; without modeCreate the file must
  // exist already.
  if (flags & modeCreate) disposition = (flags & modeNoTruncate) ? OPEN_ALWAYS : CREATE_ALWAYS;

  HANDLE handle = INVALID_HANDLE_VALUE;
  if (path && *path) {
    handle = CreateFileA(path, access, ShareFor(flags), nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  } else {
    // Sets the code that the shared failure branch below picks up through GetLastError.
    SetLastError(ERROR_INVALID_NAME);
  }
  if (handle == INVALID_HANDLE_VALUE) {
    if (error) *error = CFileException(LONG(GetLastError()), path);
    return FALSE;
  }
  m_hFile = handle;
  m_path = path;
  m_canWrite = (access & GENERIC_WRITE) != 0;
  return TRUE;
}

void CFile::ThrowLastError() const { AfxThrowFileException(LONG(GetLastError()), m_path); }

void CFile::CheckOpen() const {
  if (!m_hFile) AfxThrowFileException(ERROR_INVALID_HANDLE, m_path);
}

// Returns the bytes actually read, which is less than count near the end of the file and 0 at the
// end; that is not an error.
UINT CFile::Read(void* buffer, UINT count) {
  CheckOpen();
  if (count == 0) return 0;
  DWORD got = 0;
  if (!ReadFile(m_hFile, buffer, count, &got, nullptr)) ThrowLastError();
  return got;
}

void CFile::Write(const void* buffer, UINT count) {
  CheckOpen();
  if (count == 0) return;
  DWORD written = 0;
  if (!WriteFile(m_hFile, buffer, count, &written, nullptr)) ThrowLastError();
  // A short write without an error is a full disk.
  if (written != count) AfxThrowFileException(ERROR_DISK_FULL, m_path);
}

// The origin goes to the system unchanged, so its values must agree with FILE_BEGIN, FILE_CURRENT
// and FILE_END. A move to before the start of the file fails and throws.
ULONGLONG CFile::Seek(LONGLONG offset, UINT from) {
  CheckOpen();
  if (from > end) AfxThrowFileException(ERROR_INVALID_PARAMETER, m_path);
  LARGE_INTEGER distance, position;
  distance.QuadPart = offset;
  if (!SetFilePointerEx(m_hFile, distance, &position, from)) ThrowLastError();
  return ULONGLONG(position.QuadPart);
}

ULONGLONG CFile::GetPosition() const {
  CheckOpen();
  LARGE_INTEGER zero, position;
  zero.QuadPart = 0;
  if (!SetFilePointerEx(m_hFile, zero, &position, FILE_CURRENT)) ThrowLastError();
  return ULONGLONG(position.QuadPart);
}

ULONGLONG CFile::GetLength() const {
  CheckOpen();
  LARGE_INTEGER size;
  if (!GetFileSizeEx(m_hFile, &size)) ThrowLastError();
  return ULONGLONG(size.QuadPart);
}

// SetEndOfFile cuts or extends at the file pointer, so the pointer is moved to the new length and
// then put back. After shortening, the restored position may lie beyond the end.
void CFile::SetLength(ULONGLONG length) {
  CheckOpen();
  ULONGLONG position = GetPosition();
  Seek(LONGLONG(length), begin);
  BOOL ok = SetEndOfFile(m_hFile);
  // Saved before the second Seek, whose own system call could overwrite the error.
  DWORD error = GetLastError();
  Seek(LONGLONG(position), begin);
  if (!ok) AfxThrowFileException(LONG(error), m_path);
}

void CFile::Flush() {
  CheckOpen();
  // A handle opened for reading has nothing to flush (and the system refuses).
  if (m_canWrite && !FlushFileBuffers(m_hFile)) ThrowLastError();
}

void CFile::Close() {
  if (!m_hFile) return;
  HANDLE handle = m_hFile;
  // Cleared before anything can throw, so the destructor does not close the same handle twice.
  m_hFile = nullptr;
  BOOL ok = CloseHandle(handle);
  DWORD error = GetLastError();
  // The exception needs the path after the member has been emptied.
  CString path = m_path;
  m_path.Empty();
  if (!ok) AfxThrowFileException(LONG(error), path);
}

// Unlike Close, drops a failure of CloseHandle instead of throwing, which lets the destructor and
// Open use it.
void CFile::Abort() {
  if (m_hFile) CloseHandle(m_hFile);
  m_hFile = nullptr;
  m_path.Empty();
}

void CFile::Remove(const char* path) {
  if (!path || !DeleteFileA(path)) {
    AfxThrowFileException(path ? LONG(GetLastError()) : LONG(ERROR_INVALID_NAME), path);
  }
}

void CFile::Rename(const char* oldPath, const char* newPath) {
  // MoveFile never replaces an existing file.
  if (!oldPath || !newPath || !MoveFileA(oldPath, newPath)) {
    AfxThrowFileException(oldPath && newPath ? LONG(GetLastError()) : LONG(ERROR_INVALID_NAME),
                          oldPath);
  }
}

BOOL CFile::GetStatus(const char* path, CFileStatus& status) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!path || !GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return FALSE;
  status.m_mtime = data.ftLastWriteTime;
  // The high half is widened before the shift so that no bits are lost: high 1 and low 5 give
  // 4294967301.
  status.m_size = ULONGLONG(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
  status.m_attribute = data.dwFileAttributes;
  return TRUE;
}
