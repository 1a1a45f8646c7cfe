// Where an image is saved: whether a file can be written there at all. A
// save that fails for want of a writable place (a read-only folder, a
// folder that does not exist, a file where the folder should be) is told
// from one that ran out of disk space, and a batch can test its folder
// before the film moves.
#pragma once

#include <windows.h>

// What the programs say of a place where no file can be written, before a
// save or after one failed there: string 9096 "File could not be created."
// (ExportErrorMessageId gives it for kExportErrorFile).
inline constexpr UINT kCannotWriteFileTextId = 9096;

// TRUE when the file at the path can be opened for writing. A file this
// test had to create is deleted again; an existing file is left as it was.
BOOL CanWriteFileAt(const char* path);
// TRUE when a new file can be made in the folder (a trailing separator is
// allowed): a probe file is created and deleted again.
BOOL CanCreateFileIn(const char* folder);
