/*
 * Keeps one static settings block and moves whole records between it, the preference files and the
 * callers' copies. Loading fills a separate block from the defaults and the file, and
 * ApplyPreferences then copies it over the shared one; saving writes the shared block as it
 * stands. Each block made here uses the same layout, which brings the checks, the defaults and the
 * folder with it. Window rectangles are ordinary words of the record, so only the restore function
 * has to treat them apart from the other settings.
 */
#include "LauncherPreferences.h"

#include <shlobj.h>

#include "FilmSelection.h"
#include "LauncherScanner.h"
#include "PathUtilities.h"
#include "QS_Varo88_2_Launcher_res.h"

namespace launcher {

namespace {

constexpr char kUsersFolder[] = "users";

// The record's defaults, then the user's picture folder as the destination.
void SetDefaults(CPreferences& block) {
  const std::vector<int32_t> words = LauncherPreferenceDefaults();
  // Words are numbered from 1, so entry 0 of the vector is not used and the vector must hold at
  // least kLastWord + 1 entries.
  for (int n = 1; n <= kLastWord; ++n) block.Word(n) = words[size_t(n)];
  block.SetText(kDestinationFolder, GetDefaultDestinationFolder());
}


CString SpecialFolder(int csidl) {
  char path[MAX_PATH] = {};
  // A failed call and an empty path both give an empty string, which GetDefaultDestinationFolder
  // tests before it tries its second folder.
  return SHGetSpecialFolderPathA(nullptr, path, csidl, FALSE) && path[0] ? CString(path) : CString();
}

}  // namespace

RECT GetWindowPlacement(const CPreferences& block, int slot) {
  const int first = WindowPlacementWord(slot);
  return RECT{block.Word(first), block.Word(first + 1), block.Word(first + 2), block.Word(first + 3)};
}

BOOL IsWindowPlacementValid(const CPreferences& block, int slot) {
  // Only the value 1 counts as valid; any other value reads as no stored placement.
  return block.Word(WindowPlacementValidWord(slot)) == 1 ? TRUE : FALSE;
}

void SetWindowPlacement(CPreferences& block, int slot, const RECT& rect) {
  const int first = WindowPlacementWord(slot);
  block.Word(first) = rect.left;
  block.Word(first + 1) = rect.top;
  block.Word(first + 2) = rect.right;
  block.Word(first + 3) = rect.bottom;
  block.Word(WindowPlacementValidWord(slot)) = 1;
}

const PreferencesLayout& LauncherPreferencesLayout() {
  // Built at the first call, so code that runs during static initialisation gets a finished layout
  // as well.
  static const PreferencesLayout layout =
      MakePreferencesLayout(LauncherPreferenceChecks(), SetDefaults, "prefs\\batch",
                            {kApsFrameCount, kStripFrameCount}, {kFilmTypeTableUnset, kReserved2164});
  return layout;
}

CPreferences& GetPreferences() {
  static CPreferences block(LauncherPreferencesLayout());
  return block;
}

const FramePreferenceWords& LauncherFramePreferenceWords() {
  // The lambda tries the halving rule on 2: types 8, 11 and 13 give 1, so it returns true, while
  // other types give 2 back and it returns false. It runs at each call and so follows the current
  // scanner.
  static const FramePreferenceWords words = {GetPreferences, kSmallPrescan, kRotateApsFrames,
                                             [] { return HalveForHighResModel(2) != 2; }, false};
  return words;
}

void ApplyPreferences(const CPreferences& block) { GetPreferences().CopyFrom(block); }

void RestorePreferencesKeepingWindowPlaces(const CPreferences& block) {
  CPreferences& global = GetPreferences();
  // The present block must be copied before CopyFrom overwrites it, as the loop below takes the
  // newer rectangles from this copy.
  CPreferences now(global.Layout());
  now.CopyFrom(global);
  global.CopyFrom(block);
  for (int slot = 0; slot < kWindowPlacementCount; ++slot)
    if (IsWindowPlacementValid(now, slot)) SetWindowPlacement(global, slot, GetWindowPlacement(now, slot));
}

CString GetDefaultDestinationFolder() {
  CString folder = SpecialFolder(CSIDL_MYPICTURES);
  if (folder.IsEmpty()) folder = SpecialFolder(CSIDL_PERSONAL);
  return folder;
}

void EnsureBatchPrefsFolders() { EnsurePreferencesFolder(LauncherPreferencesLayout()); }

CString GetPreferenceFilePath() { return PreferenceFileIn(GetPreferencesFolder(LauncherPreferencesLayout())); }

void LoadPreferences() {
  EnsureBatchPrefsFolders();
  CPreferences block(LauncherPreferencesLayout());
  CString baseName;
  baseName.LoadString(IDS_LAUNCHER_BASE_NAME);
  // The base name goes in before the file is read, so that a stored name can replace it; set
  // afterwards, it would overwrite the user's own.
  block.SetText(kBaseName, baseName);
  // A file that is there but cannot be read gives the defaults and is told
  // once, naming it, as the other programs tell theirs.
  ReadPreferenceFileTelling(GetPreferenceFilePath(), block);
  launcher::ApplyPreferences(block);
}

void SavePreferences() {
  EnsureBatchPrefsFolders();
  WritePreferenceFileTelling(GetPreferenceFilePath(), GetPreferences());
}

CString GetUsersSettingsFolder() { return JoinPath(GetPreferencesFolder(LauncherPreferencesLayout()), kUsersFolder); }

int ListUserSettings(CStringArray& paths) {
  EnsureBatchPrefsFolders();
  return ListSettingFolders(GetUsersSettingsFolder(), paths, TRUE);
}

void LoadUserPreferences(const char* folder) {
  CPreferences block(LauncherPreferencesLayout());
  ReadPreferenceFileTelling(PreferenceFileIn(folder), block);
  launcher::ApplyPreferences(block);
}

BOOL SaveUserPreferences(const char* folder) {
  // CreateDirectoryA also fails for a folder that exists already, so its result is not used and
  // the write below decides the outcome.
  CreateDirectoryA(folder, nullptr);
  return WritePreferenceFile(PreferenceFileIn(folder), GetPreferences());
}

void ResetPreferencesKeepFrameCounts() { ::ResetPreferencesKeepFrameCounts(GetPreferences()); }

}  // namespace launcher
