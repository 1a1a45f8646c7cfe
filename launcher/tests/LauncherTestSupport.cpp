/*
 * Puts the launcher's global state into a known condition around each test and offers small file
 * helpers. The constructor resets the scanner globals, then sets preferences and film selection
 * before the model capabilities, which take those preferences as input.
 */
#include "LauncherTestSupport.h"

#include <windows.h>

#include "FilmSelection.h"
#include "LauncherPreferences.h"
#include "ModelCapabilities.h"
#include "ScanJobStore.h"

namespace {

constexpr FilmTypePositionWords kFilmTypeWords = {launcher::kFilmTypeTableUnset, launcher::kFilmTypeBySlot};

}  // namespace

LauncherGlobals::LauncherGlobals() {
  ResetScannerGlobals();
  UseProgramRegistryKey();
  launcher::GetPreferences().SetDefaults();
  SetCurrentFilmSelection(kFormat35mm, 1, kFilmColourNegative);
  SetUpModelCapabilities(TVX_MODEL_CODE_PTZ8, launcher::GetPreferences(), kFilmTypeWords);
}

// The category lists are global, so names left in them would reach the next test.
LauncherGlobals::~LauncherGlobals() {
  CJobCategoryLists& lists = GetJobCategoryLists();
  lists.displayNames.RemoveAll();
  lists.folderNames.RemoveAll();
  launcher::GetPreferences().SetDefaults();
  ResetScannerGlobals();
}

void TouchFile(const std::string& path, const Bytes& bytes) { WriteFileBytes(path, bytes); }

// True for folders as well as files.
bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
