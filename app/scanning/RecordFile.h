// Fixed records through an archive file: whole or not at all; and whole
// files saved beside the old one and put in its place only once written.
#pragma once

#include <windows.h>

#include <functional>

#include "CFile.h"
#include "ReplaceFile.h"

// True when all size bytes were read; false when the file ended first or
// failed (the buffer then holds whatever arrived).
bool ReadRecord(CFile& file, void* buffer, UINT size);
// False when the file failed.
bool WriteRecord(CFile& file, const void* buffer, UINT size);

// Saves a file the program keeps for itself: `write` writes the whole
// content into a file in memory (false or a file exception: nothing is
// saved), which then replaces `path` only once it is written whole beside
// it. A full disk or a crash while saving keeps the old file as it was.
bool SaveFileReplacing(const char* path, const std::function<bool(CFile&)>& write,
                       const char* suffix = tvx::kReplacingSuffix);
