// Scan-job text files: a named set of size settings of a scan area, as tag
// lines ("<inputRes>2700</inputRes>"). The writer emits line feeds only and
// no indentation; the reader takes any white space between tags, carriage
// returns included, and drops comments ("<!-- ... -->") wherever they are.
#pragma once

#include <windows.h>

#include "CFile.h"
#include "CString.h"
#include "ScanArea.h"

// The name sub-tag of the user-interface language (country code of the
// string table: "US" gives "<English>"); empty for an unknown code.
CString GetJobLanguageTag();

// Removes every "<!-- ... -->"; an opening without an end loses its "<!".
CString StripTagComments(const CString& text);
// "</" and the tag after its first character; "-->" for "<!--".
CString MakeClosingTag(const char* tag);

class CJobFileWriter {
public:
  // 1, or 0 when the file raised (the lines already written stay). In
  // half-resolution mode the four crop values are stored at full
  // resolution.
  static int WriteFile(const CScanArea& area, CFile& file, const char* name, BOOL halfResolution);

  static void WriteLine(CFile& file, const char* text);
  static void WriteTagLine(CFile& file, const char* tag, const char* text);
  static void WriteTextTag(CFile& file, const char* tag, const char* text) { WriteTagLine(file, tag, text); }
  static void WriteIntTag(CFile& file, const char* tag, int value);
  static void WriteUIntTag(CFile& file, const char* tag, unsigned value);
  static void WriteRealTag(CFile& file, const char* tag, double value);
};

class CJobFileReader {
public:
  // 1 when the whole file was read: the name goes to `name`, the values
  // into the area. 0 with neither changed otherwise.
  static int ReadFile(CScanArea& area, CFile& file, CString& name, BOOL halfResolution);
  // The same, for a file that must carry every value of its scan setting
  // (HoldsWholeScanSetting): 0, with nothing changed, for one that does not.
  static int ReadCompleteFile(CScanArea& area, CFile& file, CString& name, BOOL halfResolution);
  // The name for the user-interface language; empty when the file cannot
  // be read or has none.
  static CString ReadName(CFile& file);

  // The parts of an already read text.
  static CString ParseName(const CString& text);
  static void ParseValues(const CString& text, CScanArea& area, BOOL halfResolution);
};
