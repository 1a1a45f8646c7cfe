/*
 * Holds text in a std::string and adds formatting, resource loading, searching, slicing and case
 * changes. Indexes and counts are in bytes, but searches and case changes walk from the start by
 * whole characters, because the second byte of a double-byte character can equal a plain
 * character. Null pointers count as empty text in construction, assignment, appending and
 * comparison. GetBuffer and ReleaseBuffer belong together around code that writes straight into
 * the text.
 */
#include "CString.h"

#include "Mbcs.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

HINSTANCE g_resourceModule = nullptr;

bool IsBlank(char ch) {
  return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '\v' || ch == '\f';
}

// Changes the case of single-byte letters A to Z only, stepping over each
// double-byte character whole: its second byte may be a letter's code.
void ChangeCase(std::string& text, bool upper) {
  for (size_t i = 0; i < text.size();) {
    int n = FrameworkCharLength(text.data(), text.size(), i);
    if (n == 1) {
      char& c = text[i];
      if (upper && c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
      if (!upper && c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    i += size_t(n);
  }
}

int Clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

}  // namespace

HINSTANCE AfxGetResourceHandle() {
  // Until a module is set, resources come from the program's own executable.
  return g_resourceModule ? g_resourceModule : GetModuleHandleA(nullptr);
}

void AfxSetResourceHandle(HINSTANCE module) { g_resourceModule = module; }

CString::CString(const char* text) {
  if (text) m_text = text;
}

CString::CString(const char* text, int length) {
  if (text && length > 0) m_text.assign(text, size_t(length));
}

CString::CString(char ch, int repeat) {
  if (repeat > 0) m_text.assign(size_t(repeat), ch);
}

char CString::GetAt(int index) const {
  // An index out of range gives a zero byte, so callers may look one past the end without a check
  // of their own.
  return index >= 0 && index < GetLength() ? m_text[size_t(index)] : '\0';
}

void CString::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
}

void CString::FormatV(const char* format, va_list args) {
  if (!format) {
    m_text.clear();
    return;
  }
  va_list measure;
  // Measuring uses up an argument list, so it runs on a copy and leaves args fresh for the second
  // pass.
  va_copy(measure, args);
  int length = vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length <= 0) {
    m_text.clear();
    return;
  }
  // The result is built apart from m_text, so an argument that points into this very string can
  // still be read. The extra byte is for the terminator.
  std::vector<char> buffer(size_t(length) + 1);
  vsnprintf(buffer.data(), buffer.size(), format, args);
  m_text.assign(buffer.data(), size_t(length));
}

BOOL CString::LoadString(UINT id) { return LoadString(AfxGetResourceHandle(), id); }

BOOL CString::LoadString(HINSTANCE module, UINT id) {
  m_text.clear();
  // With a zero buffer size the system hands out the entry itself, so that
  // entries of any length load whole.
  const wchar_t* entry = nullptr;
  int length = LoadStringW(module, id, reinterpret_cast<LPWSTR>(&entry), 0);
  if (length <= 0 || !entry) return FALSE;
  // The entry has no terminator, so its length is passed explicitly and the byte count contains
  // none either.
  int bytes = WideCharToMultiByte(CP_ACP, 0, entry, length, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return FALSE;
  m_text.resize(size_t(bytes));
  WideCharToMultiByte(CP_ACP, 0, entry, length, &m_text[0], bytes, nullptr, nullptr);
  return TRUE;
}

CString CString::Mid(int first) const { return Mid(first, GetLength()); }

CString CString::Mid(int first, int count) const {
  // On "abcde", Mid(3, 10) keeps first at 3 and cuts count to 2, which gives "de". Clamping first
  // before count keeps the remaining length from going negative.
  first = Clamp(first, 0, GetLength());
  count = Clamp(count, 0, GetLength() - first);
  return CString(m_text.substr(size_t(first), size_t(count)));
}

CString CString::Left(int count) const { return Mid(0, count); }

CString CString::Right(int count) const {
  // Clamped before the subtraction, so the start is not negative: Right(9) on five bytes becomes
  // Mid(0, 5).
  count = Clamp(count, 0, GetLength());
  return Mid(GetLength() - count, count);
}

int CString::Find(char ch, int start) const {
  char text[2] = {ch, '\0'};
  return Find(text, start);
}

int CString::Find(const char* sub, int start) const {
  if (!sub) return -1;
  size_t subLength = std::strlen(sub);
  for (size_t i = 0; i <= m_text.size();) {
    // Positions before start are stepped over rather than skipped, since only a walk from the
    // beginning knows where characters begin. A match inside a double-byte character is therefore
    // not reported.
    if (int(i) >= start && i + subLength <= m_text.size() && m_text.compare(i, subLength, sub) == 0) {
      return int(i);
    }
    // The round at the very end lets an empty search text match there: on five plain bytes,
    // Find("", 5) gives 5. Leaving here keeps the step below from reading past the text.
    if (i == m_text.size()) break;
    i += size_t(FrameworkCharLength(m_text.data(), m_text.size(), i));
  }
  return -1;
}

int CString::ReverseFind(char ch) const {
  // Scans forwards and keeps the latest match, because going backwards could not tell a second
  // byte from a single-byte character.
  int found = -1;
  for (size_t i = 0; i < m_text.size();) {
    int n = FrameworkCharLength(m_text.data(), m_text.size(), i);
    if (n == 1 && m_text[i] == ch) found = int(i);
    i += size_t(n);
  }
  return found;
}

CString& CString::MakeUpper() {
  ChangeCase(m_text, true);
  return *this;
}

CString& CString::MakeLower() {
  ChangeCase(m_text, false);
  return *this;
}

CString& CString::Trim() { return TrimRight().TrimLeft(); }

CString& CString::TrimLeft() {
  size_t i = 0;
  while (i < m_text.size() && IsBlank(m_text[i])) ++i;
  m_text.erase(0, i);
  return *this;
}

CString& CString::TrimRight() {
  size_t n = m_text.size();
  while (n > 0 && IsBlank(m_text[n - 1])) --n;
  m_text.resize(n);
  return *this;
}

int CString::Compare(const char* other) const { return std::strcmp(c_str(), other ? other : ""); }

int CString::CompareNoCase(const char* other) const {
  // Both sides are folded as copies. Only A to Z are folded, so accented letters that differ in
  // case still compare as different.
  CString a(*this), b(other);
  return a.MakeUpper().Compare(b.MakeUpper());
}

CString& CString::operator=(const char* text) {
  if (text) {
    m_text = text;
  } else {
    m_text.clear();
  }
  return *this;
}

CString& CString::operator+=(const CString& text) {
  m_text += text.m_text;
  return *this;
}

CString& CString::operator+=(const char* text) {
  if (text) m_text += text;
  return *this;
}

CString& CString::operator+=(char ch) {
  m_text += ch;
  return *this;
}

char* CString::GetBuffer(int minLength) {
  // Grows but does not shrink; the added bytes are zero. The pointer holds until the text is next
  // changed.
  if (minLength > GetLength()) m_text.resize(size_t(minLength));
  return &m_text[0];
}

void CString::ReleaseBuffer(int newLength) {
  if (newLength < 0) {
    // A negative length means the text ends at the first zero byte the caller left in the buffer.
    m_text.resize(std::strlen(m_text.c_str()));
  } else {
    // The text can only be cut here, not made longer than the buffer handed out.
    m_text.resize(size_t(Clamp(newLength, 0, GetLength())));
  }
}

CString operator+(const CString& a, const CString& b) { return CString(a.Str() + b.Str()); }
CString operator+(const CString& a, const char* b) { return CString(a) += b; }
CString operator+(const char* a, const CString& b) { return CString(a) += b; }
CString operator+(const CString& a, char b) { return CString(a) += b; }
CString operator+(char a, const CString& b) { return CString(a) += b; }

// Compares whole contents, zero bytes included, while the overloads with a plain pointer stop at
// the first zero byte.
bool operator==(const CString& a, const CString& b) { return a.Str() == b.Str(); }
bool operator==(const CString& a, const char* b) { return a.Compare(b) == 0; }
bool operator==(const char* a, const CString& b) { return b.Compare(a) == 0; }
bool operator!=(const CString& a, const CString& b) { return !(a == b); }
bool operator!=(const CString& a, const char* b) { return !(a == b); }
bool operator!=(const char* a, const CString& b) { return !(a == b); }
bool operator<(const CString& a, const CString& b) { return a.Str() < b.Str(); }
bool operator<(const CString& a, const char* b) { return a.Compare(b) < 0; }
// The operands are swapped, so the test is turned round: a is less than b when b compares greater
// than a.
bool operator<(const char* a, const CString& b) { return b.Compare(a) > 0; }
