// Strings and numbers: splitting lists, one-decimal values, exposure values,
// and the tag reader of the scan-job text files.
#pragma once

#include <windows.h>

#include <algorithm>

#include "CString.h"
#include "Collections.h"

// Empties the list, then appends each piece between separators; with
// skipEmpty an empty piece is left out. An empty last piece is never
// appended.
void SplitStringList(const char* text, CStringArray& pieces, char separator, BOOL skipEmpty);

// "%d" when the value has no tenths (after truncating to tenths), else
// "%2.1f": 1.0 gives "1", -0.5 gives "-0.5".
void FormatOneDecimal(double value, CString& text);

// ClampExposureValue: held within [-2, +2] EV, then truncated toward zero
// to tenths (with the frame-setting record's checks).
#include "FrameSettingRecord.h"

// The text of a fixed-size character field of a record: up to its first
// zero, and never past the field's end when it has none.
CString FixedFieldText(const char* field, size_t size);

// Reverses the order of an array's elements in place.
template <class Array>
void ReverseIntArray(Array& array) {
  std::reverse(array.begin(), array.end());
}

// Appends the characters from position up to and including the next ">" to
// tag, trims blanks on both ends, and returns the position after ">"; -1
// when the text ends first.
int ReadTag(const CString& text, int position, CString& tag);

// From position, appends text up to each "<", reads the tag there and stops
// after the closing tag; other tags become part of the content. The content
// is trimmed. Returns the position after the closing tag, -1 when a tag is
// cut off, the text's end when the closing tag never comes; a negative
// position is returned unchanged.
int ReadElementText(const CString& text, int position, const char* closingTag, CString& content);
