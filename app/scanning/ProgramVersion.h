// The program file's version, as the main window's information line shows
// it.
#pragma once

#include <windows.h>

#include "CString.h"

// The four file-version numbers of the program file, most significant
// first, from its version resource. FALSE, and all four 0, when it has none.
BOOL GetProgramFileVersion(WORD version[4]);

// "<name> <major>.<minor>.<build>" of the program file's version.
CString FormatProgramVersion(const char* programName);
