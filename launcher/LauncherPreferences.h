// The launcher's settings: the main program's preference block (one class,
// Preferences.h) with the launcher's own layout of 2452 bytes, its own
// defaults and its own folder "prefs\batch", kept in a global block of the
// launcher's own (the main program's global block keeps the main layout
// for the shared code that reads it). The named settings of the batch
// settings' Master Setup are copies of the block in folders under
// "prefs\batch\users".
#pragma once

#include <windows.h>

#include <cstdint>

#include "CString.h"
#include "Collections.h"
#include "Preferences.h"

namespace launcher {

// The block numbers its 32-bit words from 1; the stored record holds word
// n at byte offset 4 (n - 1).
constexpr int WordAt(int offset) { return offset / 4 + 1; }
constexpr int OffsetOfWord(int word) { return (word - 1) * 4; }

inline constexpr int kRecordBytes = 2452;
inline constexpr int kSlotCount = 16;
inline constexpr int kWindowPlacementCount = 14;

// The words of the record, each at its byte offset.
enum PreferenceWord : int {
  kAutoExposeSlides = WordAt(0),         // automatic exposure for positive films (0/1)
  kNegativeExposureMode = WordAt(4),     // 0 automatic, 1 manual
  kAutofocusAtScan = WordAt(8),          // (0/1)
  kVexSwitch = WordAt(12),               // defect removal: 1 at level 10, other non-zero at level 0
  kKapSwitch = WordAt(16),               // faded-colour restoration (0/1)
  kPyxSwitch = WordAt(20),               // grain reduction (0/1)
  kZelSwitch = WordAt(24),               // shadow/highlight correction (0/1)
  kPyxLevel = WordAt(28),                // 0..100
  kKapLevel = WordAt(32),                // 0..5
  kZelShadows = WordAt(36),              // 0..100
  kZelHighlights = WordAt(40),           // 0..100
  kZelThreshold = WordAt(44),            // 0..255
  kSorvaneSwitch = WordAt(48),           // (0/1)
  kReservedSwitch52 = WordAt(52),        // (0/1)
  kColorDepth = WordAt(56),              // 0 8 bits, 1 16 bits, 2 16 bits linear
  kClarivetSwitch = WordAt(60),
  kMultiSample = WordAt(64),             // 0 off, 1 2x, 2 4x, 3 8x, 4 16x
  kColorMatching = WordAt(68),           // (0/1)
  kUseMonitorProfile = WordAt(72),       // (0/1)
  kOutputColorSpace = WordAt(76),        // 0 sRGB ... 9 Monitor RGB
  kMonitorProfilePath = WordAt(80),      // text
  kIndexScanPriority = WordAt(340),
  kReservedSwitch344 = WordAt(344),      // (0/1)
  kRotateApsFrames = WordAt(348),        // (0/1)
  kSmallPrescan = WordAt(352),           // half-resolution previews (0/1)
  kManualFocusDial = WordAt(356),
  kNamingMode = WordAt(360),             // 0 automatic (date and time), 1 manual (base name and number)
  kDefaultApplication = WordAt(364),     // 0 launcher, 1 main, 2 easy mode, 3 batch scan, 4 other
  kCorrectionMode = WordAt(368),         // 0 none, 1 image-correction Job, 2 automatic
  kAutoToneCurves = WordAt(372),
  kAutoBrightnessContrast = WordAt(376),
  kAutoHueSaturation = WordAt(380),
  kAutoSpare = WordAt(384),
  kFileType = WordAt(388),               // 0 TIFF, 1 BMP, 2 JPEG
  kJpegCompression = WordAt(392),        // 0 low, 1 medium, 2 high
  kInfoPanelHidden = WordAt(396),
  kCorrectionJobName = WordAt(400),      // text
  kReservedText660 = WordAt(660),        // text
  kDestinationFolder = WordAt(920),      // text
  kBaseName = WordAt(1180),              // text
  kOtherAppTitle = WordAt(1440),         // text
  kOtherAppPath = WordAt(1700),          // text
  kReserved1960 = WordAt(1960),
  kFilmTypeBySlot = WordAt(1964),        // 16 words
  kFilmFormatSlot = WordAt(2028),        // 0..15
  kGlassBySlot = WordAt(2032),           // 16 words
  kReserved2096 = WordAt(2096),
  kToneCurvePaletteExpanded = WordAt(2100),
  kReversedOrder35mm = WordAt(2104),
  kReversedOrderAps = WordAt(2108),
  kReserved2112 = WordAt(2112),          // 10 words
  kFilmTypeTableUnset = WordAt(2152),
  kApsFrameCount = WordAt(2156),
  kStripFrameCount = WordAt(2160),
  kReserved2164 = WordAt(2164),          // a reset sets it to 0
  kReserved2168 = WordAt(2168),
  kWindowPlacement = WordAt(2172),       // 14 rectangles: left, top, right, bottom
  kWindowPlacementValid = WordAt(2396),  // 14 flags
  kLastWord = WordAt(kRecordBytes - 4),
};

// One field of the stored record: its name, byte offset and width.
struct PreferenceField {
  const char* name;
  int offset;
  int width;
};

inline constexpr int kTextBytes = kPreferenceTextBytes;

// Every field in record order; together they fill the record.
inline constexpr PreferenceField kPreferenceFields[] = {
    {"autoExposeSlides", OffsetOfWord(kAutoExposeSlides), 4},
    {"negativeExposureMode", OffsetOfWord(kNegativeExposureMode), 4},
    {"autofocusAtScan", OffsetOfWord(kAutofocusAtScan), 4},
    {"vexSwitch", OffsetOfWord(kVexSwitch), 4},
    {"kapSwitch", OffsetOfWord(kKapSwitch), 4},
    {"pyxSwitch", OffsetOfWord(kPyxSwitch), 4},
    {"zelSwitch", OffsetOfWord(kZelSwitch), 4},
    {"pyxLevel", OffsetOfWord(kPyxLevel), 4},
    {"kapLevel", OffsetOfWord(kKapLevel), 4},
    {"zelShadows", OffsetOfWord(kZelShadows), 4},
    {"zelHighlights", OffsetOfWord(kZelHighlights), 4},
    {"zelThreshold", OffsetOfWord(kZelThreshold), 4},
    {"sorvaneSwitch", OffsetOfWord(kSorvaneSwitch), 4},
    {"(switch 52)", OffsetOfWord(kReservedSwitch52), 4},
    {"colorDepth", OffsetOfWord(kColorDepth), 4},
    {"clarivetSwitch", OffsetOfWord(kClarivetSwitch), 4},
    {"multiSample", OffsetOfWord(kMultiSample), 4},
    {"colorMatching", OffsetOfWord(kColorMatching), 4},
    {"useMonitorProfile", OffsetOfWord(kUseMonitorProfile), 4},
    {"outputColorSpace", OffsetOfWord(kOutputColorSpace), 4},
    {"monitorProfilePath", OffsetOfWord(kMonitorProfilePath), kTextBytes},
    {"indexScanPriority", OffsetOfWord(kIndexScanPriority), 4},
    {"(switch 344)", OffsetOfWord(kReservedSwitch344), 4},
    {"rotateApsFrames", OffsetOfWord(kRotateApsFrames), 4},
    {"smallPrescan", OffsetOfWord(kSmallPrescan), 4},
    {"manualFocusDial", OffsetOfWord(kManualFocusDial), 4},
    {"namingMode", OffsetOfWord(kNamingMode), 4},
    {"defaultApplication", OffsetOfWord(kDefaultApplication), 4},
    {"correctionMode", OffsetOfWord(kCorrectionMode), 4},
    {"autoToneCurves", OffsetOfWord(kAutoToneCurves), 4},
    {"autoBrightnessContrast", OffsetOfWord(kAutoBrightnessContrast), 4},
    {"autoHueSaturation", OffsetOfWord(kAutoHueSaturation), 4},
    {"autoSpare", OffsetOfWord(kAutoSpare), 4},
    {"fileType", OffsetOfWord(kFileType), 4},
    {"jpegCompression", OffsetOfWord(kJpegCompression), 4},
    {"infoPanelHidden", OffsetOfWord(kInfoPanelHidden), 4},
    {"correctionJobName", OffsetOfWord(kCorrectionJobName), kTextBytes},
    {"(text 660)", OffsetOfWord(kReservedText660), kTextBytes},
    {"destinationFolder", OffsetOfWord(kDestinationFolder), kTextBytes},
    {"baseName", OffsetOfWord(kBaseName), kTextBytes},
    {"otherAppTitle", OffsetOfWord(kOtherAppTitle), kTextBytes},
    {"otherAppPath", OffsetOfWord(kOtherAppPath), kTextBytes},
    {"(word 1960)", OffsetOfWord(kReserved1960), 4},
    {"filmTypeBySlot", OffsetOfWord(kFilmTypeBySlot), 4 * kSlotCount},
    {"filmFormatSlot", OffsetOfWord(kFilmFormatSlot), 4},
    {"glassBySlot", OffsetOfWord(kGlassBySlot), 4 * kSlotCount},
    {"(word 2096)", OffsetOfWord(kReserved2096), 4},
    {"toneCurvePaletteExpanded", OffsetOfWord(kToneCurvePaletteExpanded), 4},
    {"reversedOrder35mm", OffsetOfWord(kReversedOrder35mm), 4},
    {"reversedOrderAps", OffsetOfWord(kReversedOrderAps), 4},
    {"(words 2112)", OffsetOfWord(kReserved2112), 40},
    {"filmTypeTableUnset", OffsetOfWord(kFilmTypeTableUnset), 4},
    {"apsFrameCount", OffsetOfWord(kApsFrameCount), 4},
    {"stripFrameCount", OffsetOfWord(kStripFrameCount), 4},
    {"(word 2164)", OffsetOfWord(kReserved2164), 4},
    {"(word 2168)", OffsetOfWord(kReserved2168), 4},
    {"windowPlacement", OffsetOfWord(kWindowPlacement), 16 * kWindowPlacementCount},
    {"windowPlacementValid", OffsetOfWord(kWindowPlacementValid), 4 * kWindowPlacementCount},
};

// The windows whose positions the block keeps, in slot order; the launcher
// opens only some of them, the others' slots are carried as they are.
enum WindowPlacementSlot : int {
  kSlotSelectiveColourPalette,
  kSlotHueSaturationPalette,
  kSlotMainWindow,
  kSlotToneCurvePalette,
  kSlotPreferencesDialog,
  kSlotBrightnessContrastPalette,
  kSlotUnsharpMaskPalette,
  kSlotVariationPalette,
  kSlotJobRegistryDialog,
  kSlotCorrectionJobRegistrationDialog,
  kSlotCorrectionJobSelectionDialog,
  kSlotJobSelectionDialog,
  kSlotPointValueDialog,
  kSlotWizardSaveDialog,
};
constexpr int WindowPlacementWord(int slot) { return kWindowPlacement + 4 * slot; }
constexpr int WindowPlacementValidWord(int slot) { return kWindowPlacementValid + slot; }

RECT GetWindowPlacement(const CPreferences& block, int slot);
BOOL IsWindowPlacementValid(const CPreferences& block, int slot);
// Stores the rectangle and marks the slot valid.
void SetWindowPlacement(CPreferences& block, int slot, const RECT& rect);

// The launcher's layout: words 1 to 613, "prefs\batch".
const PreferencesLayout& LauncherPreferencesLayout();

// The launcher's one block.
CPreferences& GetPreferences();
// Every field of the block, window placements included, into the global
// block.
void ApplyPreferences(const CPreferences& block);

// The user's My Pictures folder, else My Documents, else empty; neither is
// created.
CString GetDefaultDestinationFolder();

// <home>prefs and <home>prefs\batch, each created when missing.
void EnsureBatchPrefsFolders();
// <home>prefs\batch\preference.dat.
CString GetPreferenceFilePath();
// Start-up: the defaults (the base name from string 10200), then the file
// when it opens and holds a whole record, into the global block.
void LoadPreferences();
// The global block into <home>prefs\batch\preference.dat; a failure is not
// reported.
void SavePreferences();

// <home>prefs\batch\users, without a trailing backslash.
CString GetUsersSettingsFolder();
// Appends the full path of every folder under the users folder (created
// when missing) in the file system's order; returns how many.
int ListUserSettings(CStringArray& paths);
// Defaults, then <folder>\preference.dat when it opens and is whole, into
// the global block: a missing or short file gives the defaults.
void LoadUserPreferences(const char* folder);
// Creates the folder (its parent must exist) and writes the global block
// into it; FALSE when it could not be written.
BOOL SaveUserPreferences(const char* folder);
// Master Setup "Reset": the defaults, keeping the two remembered frame
// counts; the film-type table stays as it is now set (all 0) and is not
// filled from the model again.
void ResetPreferencesKeepFrameCounts();

}  // namespace launcher
