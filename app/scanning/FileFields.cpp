/*
 * Stores small values as fixed-size file fields and maps film format codes to their short names.
 * The text's Read and Write pass through Decode and Encode over a buffer of StoredBytes(), so its
 * layout is settled in those two; the integer converts its four bytes in place. Results come back
 * as 1 or 0.
 */
#include "FileFields.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "ByteOrder.h"
#include "RecordFile.h"

void CFixedString::Encode(uint8_t* out) const {
  const size_t length = std::min<size_t>(size_t(m_text.GetLength()), m_maximum);
  std::memset(out, 0, StoredBytes());
  // A text longer than the maximum is cut: 40 characters with a maximum of 31 store a length of
  // 31.
  out[0] = uint8_t(std::min<size_t>(length, 255));
  std::memcpy(out + 1, static_cast<const char*>(m_text), length);
}

void CFixedString::Decode(const uint8_t* stored, size_t available) {
  if (available == 0) {
    m_text.Empty();
    return;
  }
  size_t length = std::min<size_t>(stored[0], m_maximum);
  // The length byte itself takes one of the available bytes: a stored length of 20 with 11 bytes
  // available gives 10 characters.
  length = std::min(length, available - 1);
  m_text = CString(reinterpret_cast<const char*>(stored + 1), int(length));
}

int CFixedString::Read(CFile& file) {
  std::vector<uint8_t> stored(StoredBytes());
  size_t got = 0;
  try {
    // One read may bring fewer bytes than asked, so reading goes on until the field is full or the
    // file ends.
    while (got < stored.size()) {
      const UINT n = file.Read(stored.data() + got, UINT(stored.size() - got));
      if (n == 0) break;
      got += n;
    }
  } catch (const CFileException&) {
  }
  Decode(stored.data(), got);
  return got == stored.size() ? 1 : 0;
}

int CFixedString::Write(CFile& file) const {
  std::vector<uint8_t> stored(StoredBytes());
  Encode(stored.data());
  return WriteRecord(file, stored.data(), UINT(stored.size())) ? 1 : 0;
}

int CBigEndianInt::Read(CFile& file) {
  uint8_t bytes[4];
  if (!ReadRecord(file, bytes, sizeof bytes)) return 0;
  m_value = int32_t(tvx::LoadBE32(bytes));
  return 1;
}

int CBigEndianInt::Write(CFile& file) const {
  uint8_t bytes[4];
  tvx::StoreBE32(bytes, uint32_t(m_value));
  return WriteRecord(file, bytes, sizeof bytes) ? 1 : 0;
}

namespace {

struct ShortName {
  FilmFormatCode format;
  const char* name;
};

const ShortName kShortNames[] = {
    {MakeFourCharCode("16mm"), "016"}, {kFormat35mm, "135"},        {kFormatAps, "APS"},
    {kFormatApss, "APSS"},             {kFormatB645, "645"},        {kFormatB660, "660"},
    {kFormatB670, "670"},              {kFormatB680, "680"},        {kFormatB690, "690"},
    {MakeFourCharCode("Mcro"), "MIC"}, {MakeFourCharCode("Prep"), "GLS"},
    {kFormatSlideFeeder, "SDF"},       {kFormatUniA, "UNA"},        {kFormatUniB, "UNB"},
};

}  // namespace

const char* GetFilmFormatShortName(FilmFormatCode format) {
  for (const ShortName& entry : kShortNames)
    if (entry.format == format) return entry.name;
  return "";
}
