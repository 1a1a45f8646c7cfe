/*
 * Splits and formats short texts, and adapts the scan-job text reader to CString. The two tag
 * functions copy the caller's CString into a std::string, let the reader work on it and copy the
 * outcome back, so the caller's earlier content goes in with the call. The functions share no
 * state.
 */
#include "TextUtilities.h"

#include <cmath>
#include <string>

#include "ScanJobText.h"

void SplitStringList(const char* text, CStringArray& pieces, char separator, BOOL skipEmpty) {
  pieces.RemoveAll();
  const CString all(text);
  int start = 0;
  for (;;) {
    const int next = all.Find(separator, start);
    if (next < 0) break;
    // With skipEmpty, "a,,b" gives "a" and "b"; without it an empty piece stands between them.
    if (next > start || !skipEmpty) pieces.Add(all.Mid(start, next - start));
    start = next + 1;
  }
  if (start < all.GetLength()) pieces.Add(all.Mid(start));
}

void FormatOneDecimal(double value, CString& text) {
  const double tenths = std::trunc(value * 10.0);
  // Below 1e10 tenths the quotient stays under 1e9 and fits an int.
  if (std::fmod(tenths, 10.0) == 0.0 && std::fabs(tenths) < 1e10)
    text.Format("%d", int(tenths / 10.0));
  else
    text.Format("%2.1f", value);
}

int ReadTag(const CString& text, int position, CString& tag) {
  std::string piece(static_cast<const char*>(tag), size_t(tag.GetLength()));
  const long at = ReadJobTag(std::string(static_cast<const char*>(text), size_t(text.GetLength())), position, piece);
  tag = CString(piece.data(), int(piece.size()));
  return int(at);
}

int ReadElementText(const CString& text, int position, const char* closingTag, CString& content) {
  std::string piece(static_cast<const char*>(content), size_t(content.GetLength()));
  const long at = ReadJobElementText(std::string(static_cast<const char*>(text), size_t(text.GetLength())), position,
                                     closingTag ? closingTag : "", piece);
  content = CString(piece.data(), int(piece.size()));
  return int(at);
}

CString FixedFieldText(const char* field, size_t size) {
  size_t length = 0;
  while (length < size && field[length]) ++length;
  return CString(field, int(length));
}
