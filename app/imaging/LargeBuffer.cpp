/*
 * Keeps a block of bytes in a temporary file and shows parts of it through one memory window. Both
 * pointer getters go through MapWindow, which writes a changed window back before loading another
 * range, so a pointer holds only until the window next moves. A window length of 0 means nothing
 * is loaded.
 */
#include "LargeBuffer.h"

#include <algorithm>

#include "Exceptions.h"

CLargeBuffer::~CLargeBuffer() { Close(true); }

bool CLargeBuffer::Open(size_t size) {
  Close(true);
  if (size > UINT32_MAX) return false;
  m_window.assign(kBlockBytes, 0);
  m_size = size;
  if (size == 0) return false;
  char folder[MAX_PATH + 1] = {};
  char name[MAX_PATH + 1] = {};
  const DWORD n = GetTempPathA(MAX_PATH, folder);
  if (n == 0 || n > MAX_PATH || !GetTempFileNameA(folder, "Raw", 0, name)) return false;
  m_path = name;
  // Nobody else may open the file while the image lives in it.
  if (!m_file->Open(name, CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive)) {
    // GetTempFileNameA has already created the file, so a failed open must remove it.
    DeleteFileA(name);
    m_path.Empty();
    return false;
  }
  try {
    // With the full length set now, reading a range not yet written finds bytes instead of the end
    // of the file.
    m_file->SetLength(size);
  } catch (const CException&) {
    Close(true);
    return false;
  }
  return true;
}

void CLargeBuffer::Close(bool deleteFile) {
  if (m_file->IsOpen()) {
    if (!deleteFile) {
      try {
        WriteBack();
      } catch (const CException&) {
      }
    }
    // The file must be closed before the delete below, as it was opened without sharing.
    m_file->Abort();
  }
  if (deleteFile && !m_path.IsEmpty()) DeleteFileA(m_path);
  m_path.Empty();
  m_window.clear();
  m_window.shrink_to_fit();
  m_windowLength = 0;
  m_windowStart = SIZE_MAX;
  m_dirty = false;
  m_size = 0;
}

void CLargeBuffer::WriteBack() {
  // A window only read since it came from the file holds the file's bytes.
  if (!m_windowLength || !m_dirty) return;
  m_file->Seek(LONGLONG(m_windowStart), CFile::begin);
  m_file->Write(m_window.data(), UINT(m_windowLength));
  m_dirty = false;
}

// The window counts as changed once the pointer is handed out, since later writes through it go
// unseen. After Flush, fetch the pointer again before writing more.
uint8_t* CLargeBuffer::GetPointer(size_t offset, size_t length) {
  uint8_t* p = MapWindow(offset, length);
  if (p) m_dirty = true;
  return p;
}

const uint8_t* CLargeBuffer::GetReadPointer(size_t offset, size_t length) { return MapWindow(offset, length); }

uint8_t* CLargeBuffer::MapWindow(size_t offset, size_t length) {
  if (!IsOpen() || !RangeInside(offset, length, m_size)) return nullptr;
  const size_t start = offset - offset % kBlockBytes;
  // With blocks of B bytes, offset B + 10 and length B start at B and need (10 + B + B - 1) / B =
  // 2 blocks.
  const size_t blocks = (offset % kBlockBytes + std::max<size_t>(length, 1) + kBlockBytes - 1) / kBlockBytes;
  const size_t span = std::min(blocks * kBlockBytes, m_size - start);
  if (start == m_windowStart && span == m_windowLength) return m_window.data() + (offset - start);
  try {
    WriteBack();
    // Forgotten before the read, so a failed load cannot pass for a match on the next call.
    m_windowLength = 0;
    m_windowStart = SIZE_MAX;
    if (m_window.size() < span) m_window.resize(span);
    m_file->Seek(LONGLONG(start), CFile::begin);
    size_t got = 0;
    while (got < span) {
      const UINT n = m_file->Read(m_window.data() + got, UINT(span - got));
      if (n == 0) return nullptr;
      got += n;
    }
  } catch (const CException&) {
    return nullptr;
  }
  m_windowStart = start;
  m_windowLength = span;
  return m_window.data() + (offset - start);
}

bool CLargeBuffer::WriteAt(size_t offset, const void* source, size_t count) {
  if (!IsOpen() || !RangeInside(offset, count, m_size)) return false;
  try {
    // Older changes go out first, or they would later overwrite the new bytes; the window is then
    // dropped as stale.
    WriteBack();
    m_windowLength = 0;
    m_windowStart = SIZE_MAX;
    m_file->Seek(LONGLONG(offset), CFile::begin);
    m_file->Write(source, UINT(count));
  } catch (const CException&) {
    return false;
  }
  return true;
}

HANDLE CLargeBuffer::Flush() {
  if (!IsOpen()) return nullptr;
  try {
    WriteBack();
    m_file->Flush();
  } catch (const CException&) {
    return nullptr;
  }
  return m_file->GetHandle();
}

void CLargeBuffer::TakeOver(CLargeBuffer& other) {
  if (&other == this) return;
  Close(true);
  m_file = std::move(other.m_file);
  // The other buffer needs a file object of its own, because the methods use m_file without a null
  // test.
  other.m_file = std::make_unique<CFile>();
  m_path = other.m_path;
  other.m_path.Empty();
  m_size = other.m_size;
  m_window = std::move(other.m_window);
  m_windowLength = other.m_windowLength;
  m_windowStart = other.m_windowStart;
  m_dirty = other.m_dirty;
  other.m_dirty = false;
  other.m_window.clear();
  other.m_windowLength = 0;
  other.m_windowStart = SIZE_MAX;
  other.m_size = 0;
}
