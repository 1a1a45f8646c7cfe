#include "TextUtilities.h"

#include <cmath>

void SplitStringList(const char* text, CStringArray& pieces, char separator, BOOL skipEmpty) {
  pieces.RemoveAll();
  const CString all(text);
  int start = 0;
  for (;;) {
    const int next = all.Find(separator, start);
    if (next < 0) break;
    if (next > start || !skipEmpty) pieces.Add(all.Mid(start, next - start));
    start = next + 1;
  }
  if (start < all.GetLength()) pieces.Add(all.Mid(start));
}

void FormatOneDecimal(double value, CString& text) {
  const double tenths = std::trunc(value * 10.0);
  if (std::fmod(tenths, 10.0) == 0.0 && std::fabs(tenths) < 1e10)
    text.Format("%d", int(tenths / 10.0));
  else
    text.Format("%2.1f", value);
}

int ReadTag(const CString& text, int position, CString& tag) {
  if (position < 0) return -1;
  const int close = text.Find('>', position);
  if (close < 0) return -1;
  tag += text.Mid(position, close - position + 1);
  tag.Trim();
  return close + 1;
}

int ReadElementText(const CString& text, int position, const char* closingTag, CString& content) {
  if (position < 0) return position;
  for (;;) {
    const int open = text.Find('<', position);
    if (open < 0) {
      content += text.Mid(position);
      position = text.GetLength();
      break;
    }
    content += text.Mid(position, open - position);
    CString tag;
    position = ReadTag(text, open, tag);
    if (position < 0) break;
    if (tag == closingTag) break;
    content += tag;
  }
  content.Trim();
  return position;
}

CString FixedFieldText(const char* field, size_t size) {
  size_t length = 0;
  while (length < size && field[length]) ++length;
  return CString(field, int(length));
}
