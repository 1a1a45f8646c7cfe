// Fixed records through an archive file: whole or not at all.
#pragma once

#include <windows.h>

#include "CFile.h"

// True when all size bytes were read; false when the file ended first or
// failed (the buffer then holds whatever arrived).
bool ReadRecord(CFile& file, void* buffer, UINT size);
// False when the file failed.
bool WriteRecord(CFile& file, const void* buffer, UINT size);
