// The preference record as stored in "preference.dat" and in each Master
// Setup folder: words 1 to the layout's last, little-endian, some of them
// grouped into 260-byte texts. What a reader checks of a record before a
// block takes it (lengths, switch words, words that pick a table entry,
// texts without their terminator), with no file in between, so the check
// is tested and fuzzed on its own; the block and its files are in
// Preferences.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Word numbers of the main program's block.
enum PreferenceWord : int {
  kPrefAutoExposureSlides = 1,        // automatic exposure for slides (0/1)
  kPrefNegativeExposureManual = 2,    // exposure control for negatives: 0 automatic, 1 manual
  kPrefExposureLock = 3,              // main window exposure lock
  kPrefExposureLockReference = 4,     // reference frame, sent as word + 1
  kPrefAutofocusAtScan = 5,           // (0/1)
  kPrefDefectRemoval = 6,             // infrared defect removal; 1 gives level 10
  kPrefFadedColour = 7,               // faded-colour restoration (0/1)
  kPrefGrainReduction = 8,            // (0/1)
  kPrefShadowHighlight = 9,           // (0/1)
  kPrefAutoEnhance = 10,              // automatic enhancement
  kPrefHiddenCheck9401 = 11,          // (0/1)
  kPrefDustRetouching = 12,           // (0/1)
  kPrefGrainDissolving = 13,          // (0/1)
  kPrefRetouchingLevel = 14,
  kPrefUnread15 = 15,
  kPrefUnread16 = 16,
  kPrefCloseAfterScanning = 17,       // (0/1)
  kPrefEjectAtExit = 18,              // (0/1)
  kPrefColourDepth = 19,              // 0 8 bits, 1 16 bits, 2 16 bits linear
  kPrefSampleCount = 20,              // 0 off, 1 2x, 2 4x, 3 8x, 4 16x
  kPrefColourMatching = 21,           // (0/1)
  kPrefUseProfileFile = 22,           // use the profile path (0/1)
  kPrefOutputColourSpace = 23,        // 0 sRGB ... 9 Monitor RGB
  kPrefProfilePath = 24,              // text, words 24 to 88
  kPrefScanPriority = 89,
  kPrefRewindOnEject = 90,            // (0/1)
  kPrefRotateApsFrames = 91,          // (0/1)
  kPrefSmallPrescan = 92,             // half-resolution previews (0/1)
  kPrefIndexScanAtLoad = 93,          // (0/1)
  kPrefManualFocusDial = 94,
  kPrefPrescanAfterPointFocus = 95,   // (0/1)
  kPrefPrescanAfterManualFocus = 96,  // (0/1)
  kPrefUnreadText = 97,               // text, words 97 to 161
  kPrefSaveExtension = 162,           // text, words 162 to 226
  kPrefJpegQuality = 227,
  kPrefAddFileNumber = 228,
  kPrefNextFileNumber = 229,          // low 16 bits
  kPrefToneCurvePaletteWord = 230,
  kPrefToneCurvePaletteColour = 231,  // 0x00BBGGRR
  kPrefSaveBaseName = 232,            // text, words 232 to 296
  kPrefSaveFolder = 297,              // text, words 297 to 361
  kPrefCorrectionPageLayout = 362,
  kPrefFilmTypePosition = 363,        // 16 words, one per format slot
  kPrefMainWindowWord = 379,
  kPrefMainWindowSlotWord = 380,      // 16 words, one per format slot
  kPrefMainAndIndexWindowWord = 396,
  kPrefToneCurvePaletteWord2 = 397,
  kPrefScanInfoCacheState = 398,      // 2 words
  kPrefCorrectionPageLayoutWords = 400,  // 7 words
  kPrefCropPageWord = 407,
  kPrefMainWindowWord2 = 408,
  kPrefRestorationPanelWord = 409,
  kPrefFilmTypesFromModelPending = 410,
  kPrefApsFrameCount = 411,
  kPrefStripFrameCount = 412,
  kPrefFrameCountsPending = 413,
  kPrefEnhancementPanelWord = 414,
  kPrefExposurePanelWord = 415,
  kPrefUnread416 = 416,
  kPrefWindowRects = 417,             // 15 rectangles: left, top, right, bottom
  kPrefWindowRectValid = 477,         // 15 flags
  kPrefLastWord = 491,
};

// The fifteen windows whose rectangles the block remembers, in word order.
enum PreferenceWindow : int {
  kWindowSelectiveColourPalette,
  kWindowHueSaturationPalette,
  kWindowMain,
  kWindowToneCurvePalette,
  kWindowPreferencesDialog,
  kWindowBrightnessContrastPalette,
  kWindowUnsharpMaskPalette,
  kWindowVariationPalette,
  kWindowJobRegistryDialog,
  kWindowCorrectionJobRegistrationDialog,
  kWindowCorrectionJobSelectionDialog,
  kWindowJobSelectionDialog,
  kWindowPointValueDialog,
  kWindowWizardSettingsSaveDialog,
  kWindowIndex,
  kRememberedWindowCount
};

// First word of window w's rectangle, and of its validity flag.
constexpr int WindowRectWord(int window) { return kPrefWindowRects + 4 * window; }
constexpr int WindowRectValidWord(int window) { return kPrefWindowRectValid + window; }

// A text field takes 65 words: 259 characters and the terminating zero.
constexpr int kPreferenceTextBytes = 260;
constexpr int kPreferenceTextWords = kPreferenceTextBytes / 4;

// An index word whose value picks an entry of a table: a stored value
// outside first..last is read as the word's default.
struct PreferenceRange {
  int word;
  int32_t first, last;
};

// A further check of the words just read (index 0 stands for the type
// word), setting each word outside what the program can set to its default.
using PreferenceWordCheck = void (*)(std::vector<int32_t>& words, const std::vector<int32_t>& defaults);

// What a reader checks of one block layout's record.
struct PreferenceRecordChecks {
  int wordCount;                 // words 1 to wordCount are stored
  const int* textFields;         // first word of each 260-byte text
  int textFieldCount;
  const int* switchWords;        // read as 0 or 1: any other value as 1
  int switchWordCount;
  const PreferenceRange* rangedWords;  // read as their default when out of range
  int rangedWordCount;
  PreferenceWordCheck checkWords;
};

// Keeps word `word` when it lies in first..last, else sets it to its
// default; false when it was outside.
inline bool HoldPreferenceWord(std::vector<int32_t>& words, const std::vector<int32_t>& defaults, int word,
                               int32_t first, int32_t last) {
  int32_t& w = words[size_t(word)];
  if (w >= first && w <= last) return true;
  w = defaults[size_t(word)];
  return false;
}

// The record's byte count: 4 per stored word.
inline size_t PreferenceRecordBytes(const PreferenceRecordChecks& checks) { return size_t(checks.wordCount) * 4; }

// The stored record into `words` (wordCount + 1 of them, index 0 the type
// word, left 0), checked: switch words as 0 or 1, ranged words outside
// their range and texts without a terminator in their field as in
// `defaults` (same size), then the layout's further check. False, with
// `words` untouched, when fewer bytes than a record are given, or when over
// a third of the switch and ranged words hold values the program never
// writes (a damaged file, read as absent); bytes after the record are not
// read.
bool DecodePreferenceRecord(const uint8_t* bytes, size_t size, const PreferenceRecordChecks& checks,
                            const std::vector<int32_t>& defaults, std::vector<int32_t>& words);
// The record of `words`: each text up to its terminator (at most 259
// characters) and zeros after it.
std::vector<uint8_t> EncodePreferenceRecord(const std::vector<int32_t>& words, const PreferenceRecordChecks& checks);

// The main program's record: its checks, and its defaults as words (every
// word, the texts' bytes within them).
const PreferenceRecordChecks& MainPreferenceChecks();
std::vector<int32_t> MainPreferenceDefaults();
