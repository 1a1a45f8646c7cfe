// The easy-mode program's preferences block: the main program's word block
// with this program's own word numbering and defaults. It is never stored:
// the program builds it with the defaults at start and the wizard fills it
// from its context before every scan run.
#pragma once

#include <cstdint>

#include "ModelCapabilities.h"
#include "OutputProfile.h"
#include "Preferences.h"
#include "ScanParams.h"

namespace easy {

// Word numbers of the block, from 1.
enum PreferenceWord : int {
  kPrefAutoExposurePositives = 1,   // non-zero: automatic exposure for colour positives
  kPrefNegativeExposureOff = 2,     // 0: automatic exposure for negatives
  kPrefAutofocusAtScan = 3,
  kPrefFinalScanUnread = 4,         // handed to the final scan, which does not read it
  kPrefFreshExposure = 5,           // the batch's final scans measure the exposure afresh
  kPrefFadedColour = 6,
  kPrefGrainReduction = 7,
  kPrefShadowHighlight = 8,
  kPrefPostScanCorrection = 12,     // 0x80000000: corrections applied to the scanned image
  kPrefGrainLevel = 14,
  kPrefColourDepth = 16,            // 0 8 bits, 1 16 bits, 2 16 bits linear
  kPrefDefectRemoval = 17,          // 1: on at level 10
  kPrefSampleCount = 18,            // 0 off, 1 to 4
  kPrefColourMatching = 19,
  kPrefUseProfileFile = 20,
  kPrefOutputColourSpace = 21,      // 0 to 9
  kPrefProfilePath = 22,            // text, words 22 to 86
  kPrefRotateApsFrames = 89,
  kPrefHalfSizePreview = 90,
  kPrefFilmTypePosition = 157,      // 16 words, one per format slot
  kPrefStripHolderKind = 206,       // 1: a 35 mm holder that reports no strip counts six frames
  kPrefFilmTypesFromModelPending = 207,
  kPrefWindowRects = 208,           // 14 rectangles: left, top, right, bottom
  kPrefLastWord = 277,
};

inline constexpr int kRememberedWindowCount = 14;

// The easy-mode layout: words 1 to 277, one text, no file.
const PreferencesLayout& EasyPreferencesLayout();
// Where the block keeps what the scan parameters and the batch read.
const ScanOptionWords& EasyScanOptionWords();
// Words 207 and 157 to 172.
const FilmTypePositionWords& EasyFilmTypePositionWords();

// The program's one block.
CPreferences& GetPreferences();

// What the shared film frames and scan-Job reading take of the block: the
// half-size preview word (90) and the APS turning word (89); its frames
// record no scan conditions.
const FramePreferenceWords& EasyFramePreferenceWords();

// What the output ICC block of an export reads of the block: colour
// matching (19), restoration (6), shadow/highlight (8), the output colour
// space (21) and the profile file (22).
const IccPreferenceWords& EasyIccPreferenceWords();

// What the scan parameter blocks take of a block, for a scanner of the
// type: the easy-mode style, and the exposure region doubled only where the
// type holds its previews at half size (type 8).
ScanOptions EasyScanOptions(const CPreferences& block, uint32_t scannerType);

}  // namespace easy
