// A program's data folder at its start: a name the suite cannot use is
// told and the program ends; a folder not made yet is made before the
// scanner is opened, and a data folder of its own gets the installed files
// it lacks from beside the program. Once the scanner is open, an installed
// file still missing (a colour profile, an export plug-in) is named with
// the folder it was looked for in, before the first scan needs it.
#pragma once

#include "DataFolderStart.h"

// False when the program must end (the folder's name is told). `skins`:
// the easy-mode program's skins are taken too. Called first thing after
// the program selects its registry key.
bool PrepareDataFolderAtStart(bool skins = false);

// Names each file of `files` (kScanningFiles for the three programs) that
// is not in the data folder, and each export plug-in among them that is
// there but does not load or offers no export, all in one box; nothing
// when all are there and usable.
void TellMissingInstalledFiles(const InstalledFile* files, int count);
