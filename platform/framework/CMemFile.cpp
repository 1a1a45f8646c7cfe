/*
 * Keeps a run of bytes behind file calls, either in a vector the object owns or in memory handed
 * in from outside. Release puts the object back to empty, and both attach calls, Detach and Close
 * go through it. Write and SetLength call Reserve before they fetch Data(), because growing can
 * move the owned bytes. The position may lie beyond the length: a read there gives nothing, and a
 * write there first fills the gap with zeros.
 */
#include "CMemFile.h"

#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

namespace {

// No memory file grows past what a 32-bit length field can describe; the
// programs' file images (BMP thumbnails, packed bitmaps) are far smaller.
constexpr ULONGLONG kMaxLength = 0xFFFFFFFFull;

}  // namespace

CMemFile::CMemFile(UINT growBytes) : m_growBytes(growBytes ? growBytes : 1024) {}

CMemFile::CMemFile(BYTE* buffer, UINT size) : m_growBytes(1024) { Attach(buffer, size); }

CMemFile::~CMemFile() { Release(); }

void CMemFile::Release() {
  // A handle in m_global also records that a lock is held. The block is unlocked but not freed.
  if (m_global) GlobalUnlock(m_global);
  m_global = nullptr;
  m_external = nullptr;
  m_externalSize = 0;
  // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
  std::vector<BYTE>().swap(m_owned);
  m_length = 0;
  m_position = 0;
}

void CMemFile::Attach(BYTE* buffer, UINT size) {
  Release();
  if (!buffer) return;
  m_external = buffer;
  m_externalSize = size;
  m_length = size;
}

BOOL CMemFile::AttachGlobal(HGLOBAL block) {
  Release();
  if (!block) return FALSE;
  void* bytes = GlobalLock(block);
  if (!bytes) return FALSE;
  m_global = block;
  m_external = static_cast<BYTE*>(bytes);
  m_externalSize = GlobalSize(block);
  m_length = m_externalSize;
  return TRUE;
}

std::vector<BYTE> CMemFile::Detach() {
  std::vector<BYTE> bytes;
  if (m_external) {
    bytes.assign(m_external, m_external + m_length);
  } else {
    // Cuts off the spare room added by Reserve, so the vector handed out holds exactly m_length
    // bytes.
    m_owned.resize(m_length);
    bytes.swap(m_owned);
  }
  Release();
  return bytes;
}

BOOL CMemFile::Open(const char* path, UINT, CFileException* error) {
  if (error) *error = CFileException(ERROR_NOT_SUPPORTED, path);
  return FALSE;
}

void CMemFile::Reserve(ULONGLONG size) {
  if (size <= Capacity()) return;
  // Memory from outside cannot be resized here, so outgrowing it is reported as a full disk.
  if (m_external || size > kMaxLength) AfxThrowFileException(ERROR_HANDLE_DISK_FULL, "");
  // Grow in whole steps, and at least by half the current size, so that a
  // file written in small pieces is not copied over and over.
  ULONGLONG wanted = size;
  ULONGLONG geometric = ULONGLONG(m_owned.size()) + m_owned.size() / 2;
  if (wanted < geometric) wanted = geometric;
  // With 5120 bytes owned and a step of 1024, a request for 5121 is raised to 7680 and then
  // rounded up to 8192.
  wanted = (wanted + m_growBytes - 1) / m_growBytes * m_growBytes;
  if (wanted > kMaxLength) wanted = size;
  try {
    m_owned.resize(size_t(wanted));
  } catch (const std::bad_alloc&) {
    AfxThrowMemoryException();
  } catch (const std::length_error&) {
    AfxThrowMemoryException();
  }
}

UINT CMemFile::Read(void* buffer, UINT count) {
  if (m_position >= m_length || count == 0) return 0;
  size_t n = m_length - m_position;
  if (n > count) n = count;
  std::memcpy(buffer, Data() + m_position, n);
  m_position += n;
  return UINT(n);
}

void CMemFile::Write(const void* buffer, UINT count) {
  if (count == 0) return;
  // Added in 64 bits, so the sum cannot wrap before Reserve checks it against the limit.
  ULONGLONG endPosition = ULONGLONG(m_position) + count;
  Reserve(endPosition);
  // A write past the end leaves zero bytes in the gap.
  if (m_position > m_length) std::memset(Data() + m_length, 0, m_position - m_length);
  std::memcpy(Data() + m_position, buffer, count);
  m_position = size_t(endPosition);
  if (m_position > m_length) m_length = m_position;
}

ULONGLONG CMemFile::Seek(LONGLONG offset, UINT from) {
  LONGLONG base = 0;
  if (from == current) {
    base = LONGLONG(m_position);
  } else if (from == end) {
    base = LONGLONG(m_length);
  } else if (from != begin) {
    AfxThrowFileException(ERROR_INVALID_PARAMETER, "");
  }
  LONGLONG target = base + offset;
  if (target < 0) AfxThrowFileException(ERROR_NEGATIVE_SEEK, "");
  if (ULONGLONG(target) > kMaxLength) AfxThrowFileException(ERROR_INVALID_PARAMETER, "");
  m_position = size_t(target);
  return ULONGLONG(target);
}

// The position stays where it is, even when the new length ends before it. Shrinking keeps the
// memory.
void CMemFile::SetLength(ULONGLONG length) {
  Reserve(length);
  if (length > m_length) std::memset(Data() + m_length, 0, size_t(length) - m_length);
  m_length = size_t(length);
}

void CMemFile::Close() { Release(); }
