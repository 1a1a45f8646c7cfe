// The current film selection (format, glass option and film type of the
// holder slot chosen in the main window) and the data home folder every data
// path is built on.
#pragma once

#include <windows.h>

#include "CString.h"
#include "FilmCodes.h"

// Stores all three; only the main window calls it, on the user-interface
// thread. Any non-zero glass option is stored as 1.
void SetCurrentFilmSelection(FilmFormatCode format, int32_t glassOption, FilmTypeCode type);
// Never fail, never block; read from any thread. Initially "35mm", 1 (no
// glass) and "CPos". "Auto" stays "Auto" here.
FilmFormatCode GetCurrentFilmFormat();
int32_t GetCurrentGlassOption();
FilmTypeCode GetCurrentFilmType();

// The data folder with one backslash appended: the "HomePath" value when it
// is set, whether its folder is there or not (as the scanner libraries take
// it), else the program's own folder. The value is read again on every
// call. Always TRUE.
BOOL GetHomeFolder(CString& folder);
// The "HomePath" value when it is set and names no folder that is there (a
// drive or network folder that is away, a path under a file): nothing of
// the data folder can then be read or written. Empty otherwise.
CString UnreachableDataFolder();
// The same, under the name the saving, help and export paths use.
BOOL GetHomeFolderForFiles(CString& folder);

// Creates the "HomePath" folder, with every missing folder above it, when
// the value is set and names nothing yet; a failure is ignored.
void EnsureHomeFolderExists();
