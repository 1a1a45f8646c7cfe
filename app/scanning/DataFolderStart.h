// The data folder at a program's start, before the scanner is opened: a
// name the programs can use, the folder made when HomePath names one not
// made yet, the installed files a new data folder needs taken from beside
// the program, and the list of the installed files still missing. The three
// programs share it; the boxes are theirs (app/ui/shared/FirstStart.*).
#pragma once

#include <windows.h>

#include <atomic>

#include "CString.h"
#include "Collections.h"

// False when HomePath names a folder whose name the system's ANSI code page
// cannot hold (every file function of the suite takes ANSI paths, so such
// a folder can be neither made nor found; tvx::HomePathInCodePage decides,
// and with UTF-8 as the code page every name is held); `shown` is then the
// name as far as it can be shown. True for a usable name and for no
// HomePath at all.
bool HomePathNameUsable(CString* shown);

// Copies one installed file into the data folder: true when `target` then
// holds the whole file. `stop`, once true, may end the copy midway.
using InstalledFileCopy = bool (*)(const char* source, const char* target, const std::atomic<bool>* stop);

// Makes the folder HomePath names when it is not there yet (every missing
// level of it), then gives a data folder other than the
// program's own the installed files it lacks (the colour profiles, the
// export plug-ins, the output sizes' Jobs and, with `skins`, the
// easy-mode program's skins) from beside the program. Copies only files
// that are missing; never replaces a file. Each copy is made beside its
// final name and renamed once whole (tvx::CopyFileWhole, or `copy`), so a
// start stopped or killed midway leaves no cut file that a later start
// would take for an installed one: that start copies the file again. Runs
// on the caller's thread: the programs call it on a worker
// (PrepareDataFolderAtStart), which sets `stop` to end it.
void PrepareDataFolder(bool skins, const std::atomic<bool>* stop = nullptr, InstalledFileCopy copy = nullptr);

// The installed files a program reads from its data folder for every scan
// and every save, relative to it.
struct InstalledFile {
  const char* folder;  // relative to the data folder
  const char* name;
};
extern const InstalledFile kScanningFiles[];  // the scanner's colour profiles, the export plug-ins
extern const int kScanningFileCount;

// Adds to `missing` each of the files that is not a file in the data
// folder, as its file name, and to `folders` the folder it was looked for in
// (the same index); returns how many.
int ListMissingInstalledFiles(const InstalledFile* files, int count, CStringArray& missing, CStringArray& folders);
