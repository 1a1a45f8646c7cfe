// The Master Setup store: named copies of the launcher's settings, one
// folder each under <home>prefs\batch\users holding the setting's
// "preference.dat" and the ScanInfo cache of the film format current when
// it was saved; at most ten of them.
#pragma once

#include <windows.h>

#include "CString.h"
#include "FilmCodes.h"

namespace launcher {

inline constexpr int kMaxUserSettings = 10;

// The name as it would be stored: trailing blanks and full stops dropped
// (Windows drops them from a folder name). FALSE when the result is empty
// (".", "..", blanks) or holds one of the eleven characters backslash,
// slash, colon, comma, semicolon, asterisk, question mark, double quote,
// less-than, greater-than and vertical bar: the refusal of message 10602.
BOOL CheckSettingName(const char* typed, CString& name);
// <users>\name.
CString GetUserSettingFolder(const char* name);
// TRUE when ten or more settings exist: "Save..." then refuses (string
// 10900).
BOOL IsUserSettingLimitReached();

// The global block and the format's first frame into the setting's folder
// (created when missing). FALSE when the preferences could not be written.
BOOL SaveUserSetting(const char* folder, FilmFormatCode format);

}  // namespace launcher
