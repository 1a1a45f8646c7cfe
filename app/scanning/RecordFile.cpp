/*
 * Turns file exceptions into a plain false for fixed-size records, and saves whole files by
 * collecting their content in memory before the replacement starts.
 */
#include "RecordFile.h"

#include "CMemFile.h"

bool ReadRecord(CFile& file, void* buffer, UINT size) {
  auto* bytes = static_cast<uint8_t*>(buffer);
  try {
    UINT got = 0;
    // One read may bring only part, say 1000 of 1964 bytes, so the rest is asked for until a read
    // gives 0.
    while (got < size) {
      const UINT n = file.Read(bytes + got, size - got);
      if (n == 0) return false;
      got += n;
    }
  } catch (const CFileException&) {
    return false;
  }
  return true;
}

bool WriteRecord(CFile& file, const void* buffer, UINT size) {
  try {
    file.Write(buffer, size);
  } catch (const CFileException&) {
    return false;
  }
  return true;
}

bool SaveFileReplacing(const char* path, const std::function<bool(CFile&)>& write, const char* suffix) {
  CMemFile content;
  try {
    if (!write(content)) return false;
  } catch (const CException&) {
    return false;
  }
  const std::vector<BYTE> bytes = content.Detach();
  return tvx::WriteFileReplacing(path, bytes.data(), bytes.size(), suffix);
}
