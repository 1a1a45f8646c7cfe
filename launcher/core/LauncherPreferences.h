// The launcher's settings: the main program's preference block (one class,
// Preferences.h) with the launcher's own layout of 2452 bytes, its own
// checks and defaults (LauncherPreferenceRecord.h) and its own folder
// "prefs\batch", kept in a global block of the
// launcher's own (the main program's global block keeps the main layout
// for the shared code that reads it). The named settings of the batch
// settings' Master Setup are copies of the block in folders under
// "prefs\batch\users".
#pragma once

#include <windows.h>

#include <cstdint>

#include "CString.h"
#include "Collections.h"
#include "LauncherPreferenceRecord.h"
#include "Preferences.h"

namespace launcher {

RECT GetWindowPlacement(const CPreferences& block, int slot);
BOOL IsWindowPlacementValid(const CPreferences& block, int slot);
// Stores the rectangle and marks the slot valid.
void SetWindowPlacement(CPreferences& block, int slot, const RECT& rect);

// The launcher's layout: words 1 to 613, "prefs\batch".
const PreferencesLayout& LauncherPreferencesLayout();

// The launcher's one block.
CPreferences& GetPreferences();
// What the shared frame and scan-Job code reads of the launcher's block:
// its own half-size preview and APS turn words, and the launcher's rule
// for the models whose previews are halved. Its frames keep no record of
// the options their previews were made with.
const FramePreferenceWords& LauncherFramePreferenceWords();
// Every field of the block, window placements included, into the global
// block.
void ApplyPreferences(const CPreferences& block);
// The block taken back into the global block, but where a window was placed
// since: a window-placement slot valid in the global block keeps its
// rectangle (the user moved that window; a settings dialog's Cancel does
// not put it back), the other slots come from the block.
void RestorePreferencesKeepingWindowPlaces(const CPreferences& block);

// The user's My Pictures folder, else My Documents, else empty; neither is
// created.
CString GetDefaultDestinationFolder();

// <home>prefs and <home>prefs\batch, each created when missing.
void EnsureBatchPrefsFolders();
// <home>prefs\batch\preference.dat.
CString GetPreferenceFilePath();
// Start-up: the defaults (the base name from string 10200), then the file
// when it opens and holds a whole record, into the global block. A file
// that is there but cannot be read is told once in the run, naming it.
void LoadPreferences();
// The global block into <home>prefs\batch\preference.dat; a file that
// cannot be stored is told once in the run, naming it.
void SavePreferences();

// <home>prefs\batch\users, without a trailing backslash.
CString GetUsersSettingsFolder();
// Appends the full path of every folder under the users folder (created
// when missing) in the file system's order; returns how many.
int ListUserSettings(CStringArray& paths);
// Defaults, then <folder>\preference.dat when it opens and is whole, into
// the global block: a missing or short file gives the defaults (a short
// one told, naming it).
void LoadUserPreferences(const char* folder);
// Creates the folder (its parent must exist) and writes the global block
// into it; FALSE when it could not be written.
BOOL SaveUserPreferences(const char* folder);
// Master Setup "Reset": the defaults, keeping the two remembered frame
// counts; the film-type table stays as it is now set (all 0) and is not
// filled from the model again.
void ResetPreferencesKeepFrameCounts();

}  // namespace launcher
