// The launcher's preference record as stored in "prefs\batch\preference.dat"
// and in each of its Master Setup folders: 613 little-endian words, seven of
// them groups of 260-byte texts. What a reader checks of a record before the
// launcher takes it, and the launcher's defaults, with no file and no
// windows.h in between, so the checks are tested and fuzzed natively; the
// block and its files are in LauncherPreferences.h.
#pragma once

#include <cstdint>
#include <vector>

#include "PreferenceRecord.h"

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

// What a reader checks of the launcher's record: switch words as 0 or 1,
// words that pick a table entry or hold a slider's level inside what the
// launcher's controls give, texts terminated, and the words only the
// launcher itself writes (frame counts, flags, remembered windows) as the
// launcher writes them.
const PreferenceRecordChecks& LauncherPreferenceChecks();
// Every word's default (index 0 the type word); the texts' bytes within
// them: the base name "ScanImage", the destination folder empty (the
// program puts the user's picture folder there).
std::vector<int32_t> LauncherPreferenceDefaults();

}  // namespace launcher
