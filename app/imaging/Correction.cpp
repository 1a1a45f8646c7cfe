/*
 * Stores the correction block and the enhancement flags as fixed-size binary records at the file's
 * current position; a CFileException while writing or a short read returns FALSE.
 */
#include "Correction.h"

#include <vector>

#include "ByteOrder.h"
#include "FileReading.h"
#include "Exceptions.h"


BOOL CCorrection::Write(CFile& file) const {
  std::vector<uint8_t> block(kBlockBytes);
  Encode(block.data());
  try {
    file.Write(block.data(), UINT(block.size()));
  } catch (const CFileException&) {
    return FALSE;
  }
  return TRUE;
}

BOOL CCorrection::Read(CFile& file) {
  std::vector<uint8_t> block(kBlockBytes);
  // A short block is rejected before Decode, so the present correction stays unchanged.
  if (ReadFully(file, block.data(), UINT(block.size())) != block.size()) return FALSE;
  Decode(block.data());
  return TRUE;
}

BOOL CAutoEnhanceSetting::Write(CFile& file) const {
  uint8_t word[4];
  // Low byte first: flags 0x80000000 are stored as 00 00 00 80.
  tvx::StoreLE32(word, m_flags);
  try {
    file.Write(word, 4);
  } catch (const CFileException&) {
    return FALSE;
  }
  return TRUE;
}

BOOL CAutoEnhanceSetting::Read(CFile& file) {
  uint8_t word[4];
  if (ReadFully(file, word, 4) != 4) return FALSE;
  m_flags = tvx::LoadLE32(word);
  return TRUE;
}
