// File fields shared by the frame records and the index image files: a text
// of fixed length and a most-significant-byte-first integer; and the short
// format names that name every per-format file.
#pragma once

#include <windows.h>

#include <cstdint>

#include "CFile.h"
#include "CString.h"
#include "FilmCodes.h"

// A text of at most `maximum` characters, stored as one length byte and
// then exactly `maximum` bytes (the text, zero-filled).
class CFixedString {
public:
  explicit CFixedString(uint16_t maximum) : m_maximum(maximum) {}
  CFixedString(uint16_t maximum, const char* text) : m_maximum(maximum) { Set(text); }
  virtual ~CFixedString() = default;

  void Set(const char* text) { m_text = text ? text : ""; }
  const CString& Get() const { return m_text; }
  uint16_t Maximum() const { return m_maximum; }
  size_t StoredBytes() const { return size_t(1) + m_maximum; }

  // The stored bytes into `out` (StoredBytes() of them).
  void Encode(uint8_t* out) const;
  // The text from stored bytes; a length byte above the maximum counts as
  // the maximum.
  void Decode(const uint8_t* stored, size_t available);

  // 1 when all bytes were read (the text is set from what arrived even
  // after a short read); 0 otherwise.
  int Read(CFile& file);
  // 1, or 0 when the file raised.
  int Write(CFile& file) const;

private:
  uint16_t m_maximum;
  CString m_text;
};

// One 32-bit integer stored most significant byte first.
class CBigEndianInt {
public:
  explicit CBigEndianInt(int32_t value = 0) : m_value(value) {}
  virtual ~CBigEndianInt() = default;

  void Set(int32_t value) { m_value = value; }
  int32_t Get() const { return m_value; }
  int32_t* GetPointer() { return &m_value; }

  // 1 when 4 bytes were read (the value then changes), else 0.
  int Read(CFile& file);
  // 1, or 0 when the file raised.
  int Write(CFile& file) const;

private:
  int32_t m_value;
};

// "135" for "35mm", "APS" for "APS " and the rest of the table; empty for a
// code outside it.
const char* GetFilmFormatShortName(FilmFormatCode format);
