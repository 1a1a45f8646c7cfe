/*
 * Puts the global state the launcher's tests share into a known start and clears it afterwards,
 * with two small file helpers beside it.
 */
#include "LauncherTestSupport.h"

#include <windows.h>

#include "FilmSelection.h"
#include "LauncherPreferences.h"
#include "LauncherScanner.h"
#include "ModelCapabilities.h"
#include "ScanJobStore.h"

LauncherGlobals::LauncherGlobals() {
  ResetScannerGlobals();
  UseProgramRegistryKey();
  launcher::GetPreferences().SetDefaults();
  SetCurrentFilmSelection(kFormat35mm, 1, kFilmColourNegative);
  // Comes after SetDefaults, which would otherwise wipe the film types this writes into the same
  // block.
  SetUpModelCapabilities(TVX_MODEL_CODE_PTZ8, launcher::GetPreferences(), launcher::LauncherFilmTypePositionWords());
}

LauncherGlobals::~LauncherGlobals() {
  CJobCategoryLists& lists = GetJobCategoryLists();
  lists.displayNames.RemoveAll();
  lists.folderNames.RemoveAll();
  launcher::GetPreferences().SetDefaults();
  ResetScannerGlobals();
}

void TouchFile(const std::string& path, const Bytes& bytes) { WriteFileBytes(path, bytes); }

// True for a folder as well as a file.
bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
