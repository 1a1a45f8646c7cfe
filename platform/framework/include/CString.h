// The framework's string: an ANSI text in the active code page, held in a
// standard string. Positions and lengths count bytes; searching and case
// changes step over double-byte characters whole (Mbcs.h).
#pragma once

#include <windows.h>

#include <cstdarg>
#include <string>

class CString {
public:
  CString() = default;
  CString(const char* text);  // a null pointer gives the empty string
  CString(const char* text, int length);
  explicit CString(char ch, int repeat = 1);
  CString(const std::string& text) : m_text(text) {}
  CString(std::string&& text) : m_text(std::move(text)) {}

  int GetLength() const { return static_cast<int>(m_text.size()); }
  bool IsEmpty() const { return m_text.empty(); }
  void Empty() { m_text.clear(); }
  // The byte at index; 0 outside the string.
  char GetAt(int index) const;

  operator const char*() const { return m_text.c_str(); }
  const char* c_str() const { return m_text.c_str(); }
  const std::string& Str() const { return m_text; }

  // printf-style formatting into this string. Pass texts as const char*
  // (a CString converts with c_str() or a cast), never as a CString object.
  void Format(const char* format, ...) __attribute__((format(__MINGW_PRINTF_FORMAT, 2, 3)));
  void FormatV(const char* format, va_list args);

  // Loads a string-table entry of the framework's resource module
  // (AfxGetResourceHandle), or of the given module. FALSE and an empty
  // string when the entry does not exist.
  BOOL LoadString(UINT id);
  BOOL LoadString(HINSTANCE module, UINT id);

  // Substrings; out-of-range arguments are clamped to the string.
  CString Mid(int first) const;
  CString Mid(int first, int count) const;
  CString Left(int count) const;
  CString Right(int count) const;

  // Byte position of the first match at or after start, or -1. Only whole
  // characters match: the second byte of a double-byte character never does.
  int Find(char ch, int start = 0) const;
  int Find(const char* sub, int start = 0) const;
  // Byte position of the last single-byte character ch, or -1.
  int ReverseFind(char ch) const;

  // Case changes of the letters A to Z; double-byte characters stay as they are.
  CString& MakeUpper();
  CString& MakeLower();

  // Removes blanks, tabs and line ends.
  CString& Trim();
  CString& TrimLeft();
  CString& TrimRight();

  // Byte-wise comparison (<0, 0, >0); CompareNoCase folds A to Z only.
  int Compare(const char* other) const;
  int CompareNoCase(const char* other) const;

  CString& operator=(const char* text);
  CString& operator+=(const CString& text);
  CString& operator+=(const char* text);
  CString& operator+=(char ch);

  // A writable buffer of at least minLength bytes (plus the terminating
  // zero) for system calls that fill a string; ReleaseBuffer then sets the
  // length (-1: up to the first zero byte).
  char* GetBuffer(int minLength);
  void ReleaseBuffer(int newLength = -1);

private:
  std::string m_text;
};

CString operator+(const CString& a, const CString& b);
CString operator+(const CString& a, const char* b);
CString operator+(const char* a, const CString& b);
CString operator+(const CString& a, char b);
CString operator+(char a, const CString& b);

bool operator==(const CString& a, const CString& b);
bool operator==(const CString& a, const char* b);
bool operator==(const char* a, const CString& b);
bool operator!=(const CString& a, const CString& b);
bool operator!=(const CString& a, const char* b);
bool operator!=(const char* a, const CString& b);
bool operator<(const CString& a, const CString& b);
bool operator<(const CString& a, const char* b);
bool operator<(const char* a, const CString& b);

// The module whose string table CString::LoadString reads: the program file
// unless set (a library that carries its own strings sets its module).
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE module);
