// A program's data folder at its start: a name the suite cannot use is
// told and the program ends; a folder not made yet is made before the
// scanner is opened, and a data folder of its own gets the installed files
// it lacks from beside the program, while the splash stays up and
// answering. Once the scanner is open, an installed file still missing (a
// colour profile, an export plug-in) is named with the folder it was
// looked for in, before the first scan needs it.
#pragma once

#include <windows.h>

#include <memory>

#include "CWnd.h"
#include "DataFolderStart.h"

// False when the program must end: HomePath names a folder whose name the
// suite cannot use (told in a box). Called first thing after the program
// selects its registry key, before any window is shown.
bool DataFolderNameUsableAtStart();

// False when the program must end: HomePath names a folder that cannot be
// reached once the start has made what it could (a drive or network folder
// that is away, a path under a file), told in a box naming it, after
// `splash` (when given) is taken down. Called after PrepareDataFolderAtStart,
// before the scanner library is opened.
bool DataFolderReachableAtStart(CWnd* splash = nullptr);

// How long a start waits for the data folder to be made and given its
// installed files.
constexpr DWORD kDataFolderPrepareLimitMs = 60000;

// Makes and shows the window a program without a splash shows while a slow
// copy runs; the start destroys it when it goes on.
using SlowPrepareWindow = std::unique_ptr<CWnd> (*)();

// Makes the data folder and gives it the installed files it lacks
// (PrepareDataFolder; `skins`: the easy-mode program's skins too) on a
// thread of its own, while this thread serves its windows: the splash the
// program shows meanwhile keeps painting and answering. A program without
// a splash passes `slowWindow`, shown once the copy has taken more than a
// moment (a first start). The start waits at most `limitMs`; a copy still
// running then is told to stop, and one that does not stop at once (a file
// copy held up by a stalled network drive) is left to end by itself, with
// nothing of its copy under a final name: the start goes on, what is still
// missing is named (TellMissingInstalledFiles) and the next start copies
// it. `copy` stands in for the file copy (tests).
void PrepareDataFolderAtStart(bool skins, SlowPrepareWindow slowWindow = nullptr,
                              DWORD limitMs = kDataFolderPrepareLimitMs, InstalledFileCopy copy = nullptr);

// Names each file of `files` (kScanningFiles for the three programs) that
// is not in the data folder, and each export plug-in among them that is
// there but does not load or offers no export, all in one box; nothing
// when all are there and usable.
void TellMissingInstalledFiles(const InstalledFile* files, int count);
