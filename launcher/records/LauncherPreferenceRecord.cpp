#include "LauncherPreferenceRecord.h"

#include <cstring>

#include "FilmCodes.h"

namespace launcher {

namespace {

constexpr int kTextFields[] = {kMonitorProfilePath, kCorrectionJobName, kReservedText660,
                               kDestinationFolder,  kBaseName,          kOtherAppTitle,
                               kOtherAppPath};

// Read as 0 or 1 whatever non-zero value is stored.
constexpr int kSwitchWords[] = {kAutoExposeSlides, kAutofocusAtScan,   kKapSwitch,        kPyxSwitch,
                                kZelSwitch,        kSorvaneSwitch,     kReservedSwitch52, kColorMatching,
                                kUseMonitorProfile, kReservedSwitch344, kRotateApsFrames,  kSmallPrescan};

// Words that pick an entry of a table later (a list position, a quality,
// an extension, a depth, a colour space, a film type of the slot's list),
// and the levels of the batch settings' sliders, which the restoration
// library takes as they are: a value outside what the launcher's controls
// give is read as the word's default.
constexpr int kLastFilmType = kFilmTypesPerSlot - 1;
constexpr PreferenceRange kRangedWords[] = {
    {kNegativeExposureMode, 0, 1},
    {kColorDepth, 0, 2},
    {kMultiSample, 0, 4},
    {kOutputColorSpace, 0, 9},
    {kDefaultApplication, 0, 4},
    {kFileType, 0, 2},
    {kJpegCompression, 0, 2},
    {kFilmFormatSlot, 0, kSlotCount - 1},
    {kNamingMode, 0, 1},
    {kCorrectionMode, 0, 2},
    {kPyxLevel, 0, 100},
    {kKapLevel, 0, 5},
    {kZelShadows, 0, 100},
    {kZelHighlights, 0, 100},
    {kZelThreshold, 0, 255},
    {kReversedOrder35mm, 0, 1},
    {kReversedOrderAps, 0, 1},
    {kFilmTypeTableUnset, 0, 1},
    {kReserved2164, 0, 1},
    // The frame counts of a holder that reports none: the launcher only
    // ever stores 6 and 40, and a damaged count once had it build millions
    // of frames.
    {kStripFrameCount, 1, 6},
    {kApsFrameCount, 1, 40},
};

// Coordinates a screen can have.
constexpr int32_t kScreenLimit = 32767;

// The film type chosen and the glass of each format slot, and the
// remembered windows' coordinates, as the launcher writes them. (A window's
// validity flag is carried as stored: only 1 counts as valid.)
void CheckLauncherWords(std::vector<int32_t>& words, const std::vector<int32_t>& defaults) {
  auto hold = [&](int word, int32_t first, int32_t last) { HoldPreferenceWord(words, defaults, word, first, last); };
  for (int slot = 0; slot < kSlotCount; ++slot) {
    hold(kFilmTypeBySlot + slot, 0, kLastFilmType);
    hold(kGlassBySlot + slot, 0, 1);
  }
  for (int slot = 0; slot < kWindowPlacementCount; ++slot)
    for (int i = 0; i < 4; ++i) hold(WindowPlacementWord(slot) + i, -kScreenLimit, kScreenLimit);
}

const PreferenceRecordChecks kChecks = {
    kLastWord,
    kTextFields,
    int(sizeof kTextFields / sizeof kTextFields[0]),
    kSwitchWords,
    int(sizeof kSwitchWords / sizeof kSwitchWords[0]),
    kRangedWords,
    int(sizeof kRangedWords / sizeof kRangedWords[0]),
    CheckLauncherWords,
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

}  // namespace

const PreferenceRecordChecks& LauncherPreferenceChecks() { return kChecks; }

std::vector<int32_t> LauncherPreferenceDefaults() {
  std::vector<int32_t> words(size_t(kLastWord) + 1, 0);
  for (const DefaultValue& d : kDefaults)
    for (int i = 0; i < d.count; ++i) words[size_t(d.word + i)] = d.value;
  for (int slot = 0; slot < kWindowPlacementCount; ++slot)
    for (int i = 0; i < 4; ++i) words[size_t(WindowPlacementWord(slot) + i)] = kDefaultPlacement[i];
  std::memcpy(&words[size_t(kBaseName)], kDefaultBaseName, sizeof kDefaultBaseName);
  return words;
}

}  // namespace launcher
