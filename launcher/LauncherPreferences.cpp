/*
 * Binds the shared preference block to the launcher: a constant layout describes its words, texts,
 * ranges and defaults, and one global block holds the current settings. Loading fills a local
 * block with defaults, reads a file over it and copies the result into the global block; saving
 * writes the global block out. The start-up file and the named user settings take the same path
 * and differ only in folder and in the source of the default base name.
 */
#include "LauncherPreferences.h"

#include <shlobj.h>

#include "FilmSelection.h"
#include "LauncherResource.h"
#include "PathUtilities.h"

namespace launcher {

namespace {

// Each entry is the first word of a text field, not a single number.
constexpr int kTextFields[] = {kMonitorProfilePath, kCorrectionJobName, kReservedText660,
                               kDestinationFolder,  kBaseName,          kOtherAppTitle,
                               kOtherAppPath};

// Read as 0 or 1 whatever non-zero value is stored.
constexpr int kSwitchWords[] = {kAutoExposeSlides, kAutofocusAtScan,   kKapSwitch,        kPyxSwitch,
                                kZelSwitch,        kSorvaneSwitch,     kReservedSwitch52, kColorMatching,
                                kUseMonitorProfile, kReservedSwitch344, kRotateApsFrames,  kSmallPrescan};

// Words that pick an entry of a table later (a list position, a quality,
// an extension, a depth, a colour space): a value outside the table is
// read as the word's default.
constexpr PreferenceRange kRangedWords[] = {
    {kNegativeExposureMode, 0, 1}, {kColorDepth, 0, 2},        {kMultiSample, 0, 4},
    {kOutputColorSpace, 0, 9},     {kDefaultApplication, 0, 4}, {kFileType, 0, 2},
    {kJpegCompression, 0, 2},      {kFilmFormatSlot, 0, kSlotCount - 1},
};

struct DefaultValue {
  int word;
  int count;
  int32_t value;
};

// Words not listed are 0, texts empty.
constexpr DefaultValue kDefaults[] = {
    {kAutoExposeSlides, 1, 1},
    {kAutofocusAtScan, 1, 1},
    {kPyxLevel, 1, 50},
    {kKapLevel, 1, 2},
    {kZelShadows, 1, 50},
    {kZelThreshold, 1, 127},
    {kColorMatching, 1, 1},
    {kSmallPrescan, 1, 1},
    {kManualFocusDial, 1, 1},
    {kAutoToneCurves, 1, 1},
    {kAutoBrightnessContrast, 1, 1},
    {kAutoHueSaturation, 1, 1},
    {kJpegCompression, 1, 1},
    {kInfoPanelHidden, 1, 1},
    {kGlassBySlot, kSlotCount, 1},
    {kFilmTypeTableUnset, 1, 1},
    {kApsFrameCount, 1, 40},
    {kStripFrameCount, 1, 6},
    {kReserved2164, 1, 1},
};

constexpr char kDefaultBaseName[] = "ScanImage";
constexpr int32_t kDefaultPlacement[4] = {100, 100, 200, 300};
constexpr char kUsersFolder[] = "users";

// Called through the layout. It writes only non-zero words and texts, so it counts on the rest of
// the block being cleared already.
void SetDefaults(CPreferences& block) {
  for (const DefaultValue& d : kDefaults)
    for (int i = 0; i < d.count; ++i) block.Word(d.word + i) = d.value;
  // All slots get the same rectangle, but their valid flags are not set, so IsWindowPlacementValid
  // stays FALSE until SetWindowPlacement is called.
  for (int slot = 0; slot < kWindowPlacementCount; ++slot)
    for (int i = 0; i < 4; ++i) block.Word(WindowPlacementWord(slot) + i) = kDefaultPlacement[i];
  block.SetText(kDestinationFolder, GetDefaultDestinationFolder());
  block.SetText(kBaseName, kDefaultBaseName);
}

// The initializers are positional and must follow the member order of PreferencesLayout. The last
// word is (2452 - 4) / 4 + 1 = 613.
const PreferencesLayout kLayout = {
    kLastWord,
    kTextFields,
    int(sizeof kTextFields / sizeof kTextFields[0]),
    kSwitchWords,
    int(sizeof kSwitchWords / sizeof kSwitchWords[0]),
    SetDefaults,
    "prefs\\batch",
    {kApsFrameCount, kStripFrameCount},
    {kFilmTypeTableUnset, kReserved2164},
    kRangedWords,
    int(sizeof kRangedWords / sizeof kRangedWords[0]),
};

// FALSE asks Windows not to create the folder. A failed call and an empty path both give an empty
// string, which the caller uses to try the next folder.
CString SpecialFolder(int csidl) {
  char path[MAX_PATH] = {};
  return SHGetSpecialFolderPathA(nullptr, path, csidl, FALSE) && path[0] ? CString(path) : CString();
}

}  // namespace

// The slot is not checked and must be 0 to 13. Slot 0 starts at word 544 and slot 13 at 596; a
// slot of 14 would give word 600, the first of the valid flags.
RECT GetWindowPlacement(const CPreferences& block, int slot) {
  const int first = WindowPlacementWord(slot);
  return RECT{block.Word(first), block.Word(first + 1), block.Word(first + 2), block.Word(first + 3)};
}

// Only exactly 1 counts; any other non-zero word read from a file is taken as not valid.
BOOL IsWindowPlacementValid(const CPreferences& block, int slot) {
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

const PreferencesLayout& LauncherPreferencesLayout() { return kLayout; }

// Built on the first call and kept until the program ends, so the reference stays good.
// ApplyPreferences copies into this same object rather than replacing it.
CPreferences& GetPreferences() {
  static CPreferences block(kLayout);
  return block;
}

void ApplyPreferences(const CPreferences& block) { GetPreferences().CopyFrom(block); }

CString GetDefaultDestinationFolder() {
  CString folder = SpecialFolder(CSIDL_MYPICTURES);
  if (folder.IsEmpty()) folder = SpecialFolder(CSIDL_PERSONAL);
  return folder;
}

void EnsureBatchPrefsFolders() { EnsurePreferencesFolder(kLayout); }

CString GetPreferenceFilePath() { return PreferenceFileIn(GetPreferencesFolder(kLayout)); }

// The order decides which base name wins: the resource string replaces the built-in "ScanImage",
// and a name stored in the file then replaces both.
void LoadPreferences() {
  EnsureBatchPrefsFolders();
  CPreferences block(kLayout);
  CString baseName;
  baseName.LoadString(IDS_LAUNCHER_BASE_NAME);
  block.SetText(kBaseName, baseName);
  // The result is ignored on purpose of the flow: without a usable file the block keeps its
  // defaults and is applied all the same.
  ReadPreferenceFile(GetPreferenceFilePath(), block);
  launcher::ApplyPreferences(block);
}

void SavePreferences() {
  EnsureBatchPrefsFolders();
  WritePreferenceFile(GetPreferenceFilePath(), GetPreferences());
}

CString GetUsersSettingsFolder() { return JoinPath(GetPreferencesFolder(kLayout), kUsersFolder); }

// The users folder lies under prefs\batch, so that path is ensured before the listing.
int ListUserSettings(CStringArray& paths) {
  EnsureBatchPrefsFolders();
  return ListSettingFolders(GetUsersSettingsFolder(), paths, TRUE);
}

// The resource string is not loaded here, so without a usable file the base name is "ScanImage".
// The current global settings are replaced, not merged.
void LoadUserPreferences(const char* folder) {
  CPreferences block(kLayout);
  ReadPreferenceFile(PreferenceFileIn(folder), block);
  launcher::ApplyPreferences(block);
}

BOOL SaveUserPreferences(const char* folder) {
  // The result is not checked because the folder normally exists when settings are saved again. If
  // it could not be created, the write below fails and returns FALSE.
  CreateDirectoryA(folder, nullptr);
  return WritePreferenceFile(PreferenceFileIn(folder), GetPreferences());
}

// The leading :: picks the shared function that takes a block; this one has the same name but no
// parameter.
void ResetPreferencesKeepFrameCounts() { ::ResetPreferencesKeepFrameCounts(GetPreferences()); }

}  // namespace launcher
