/*
 * Defines where this program's preferences sit in the shared word block and what they start as,
 * and supplies the tables through which shared code reads them. GetPreferences owns the single
 * block; the word tables hold only word numbers or access functions, so they never carry a value
 * that could go stale. Scan options are copied out by table, and the one that also depends on the
 * scanner type is added afterwards.
 */
#include "EasyPreferences.h"

#include "EasyScanner.h"
#include "ScannerDiscovery.h"

namespace easy {

namespace {

constexpr int kTextFields[] = {kPrefProfilePath};

// Every remembered window starts at (100, 100, 200, 300).
constexpr int32_t kDefaultWindowRect[4] = {100, 100, 200, 300};
constexpr int32_t kDefaultGrainLevel = 50;

void SetDefaults(CPreferences& block) {
  block.Word(kPrefGrainLevel) = kDefaultGrainLevel;
  block.Word(kPrefHalfSizePreview) = 1;
  for (int slot = 0; slot < kFormatSlotCount; ++slot) block.Word(kPrefFilmTypePosition + slot) = 1;
  block.Word(kPrefStripHolderKind) = 1;
  block.Word(kPrefFilmTypesFromModelPending) = 1;
  // Each window takes four consecutive words. With 14 windows from word 208, the last one fills
  // words 260 to 263, within the block's end at 277.
  for (int w = 0; w < kRememberedWindowCount; ++w)
    for (int i = 0; i < 4; ++i) block.Word(kPrefWindowRects + 4 * w + i) = kDefaultWindowRect[i];
}

const PreferencesLayout kLayout = {
    kPrefLastWord,
    kTextFields,
    int(sizeof kTextFields / sizeof kTextFields[0]),
    nullptr,
    0,
    SetDefaults,
    "",  // never stored
    {0, 0},
    {0, 0},
};

// Each row ties a ScanOptions member to the word it is read from, so a new preference of this kind
// needs a row here. The word for negatives is 0 for automatic exposure, which already matches the
// sense of negativeExposureManual and needs no inversion. exposureRegionHalved has no row because
// a word alone does not decide it.
constexpr ScanOptionWord kScanOptionWords[] = {
    {&ScanOptions::autoExposureSlides, kPrefAutoExposurePositives},
    {&ScanOptions::negativeExposureManual, kPrefNegativeExposureOff},
    {&ScanOptions::autofocusAtScan, kPrefAutofocusAtScan},
    {&ScanOptions::defectRemoval, kPrefDefectRemoval},
    {&ScanOptions::fadedColour, kPrefFadedColour},
    {&ScanOptions::grainReduction, kPrefGrainReduction},
    {&ScanOptions::shadowHighlight, kPrefShadowHighlight},
    {&ScanOptions::grainLevel, kPrefGrainLevel},
    {&ScanOptions::colourDepth, kPrefColourDepth},
    {&ScanOptions::sampleCount, kPrefSampleCount},
    {&ScanOptions::colourMatching, kPrefColourMatching},
    {&ScanOptions::useProfileFile, kPrefUseProfileFile},
    {&ScanOptions::outputColourSpace, kPrefOutputColourSpace},
    {&ScanOptions::postScanCorrection, kPrefPostScanCorrection},
};

constexpr ScanOptionWords kOptionWords = {ScanParamStyle::Easy, kScanOptionWords,
                                          int(sizeof kScanOptionWords / sizeof kScanOptionWords[0]),
                                          kPrefProfilePath};

constexpr FilmTypePositionWords kPositionWords = {kPrefFilmTypesFromModelPending, kPrefFilmTypePosition};

}  // namespace

const PreferencesLayout& EasyPreferencesLayout() { return kLayout; }

const ScanOptionWords& EasyScanOptionWords() { return kOptionWords; }

const FilmTypePositionWords& EasyFilmTypePositionWords() { return kPositionWords; }

CPreferences& GetPreferences() {
  // Built from the layout at the first call and shared from then on: callers get a reference, so a
  // word written through it is seen by all of them.
  static CPreferences block(kLayout);
  return block;
}

const FramePreferenceWords& EasyFramePreferenceWords() {
  // The function is stored, not the block, and the lambda asks for the current scanner type
  // whenever it is called, so a scanner chosen later is taken into account.
  static const FramePreferenceWords words = {GetPreferences, kPrefHalfSizePreview, kPrefRotateApsFrames,
                                             [] { return HalvesPreviews(GetCurrentScannerType()); }, false};
  return words;
}

ScanOptions EasyScanOptions(const CPreferences& block, uint32_t scannerType) {
  ScanOptions o = ReadScanOptions(block, kOptionWords);
  // Both conditions must hold. The default of 1 in the half-size word therefore has no effect here
  // for a scanner type that does not halve its previews. The type is a parameter, so the result
  // follows the caller's scanner and not the current one.
  o.exposureRegionHalved = block.Word(kPrefHalfSizePreview) != 0 && HalvesPreviews(scannerType);
  return o;
}

const IccPreferenceWords& EasyIccPreferenceWords() {
  static const IccPreferenceWords words = {GetPreferences, kPrefColourMatching, kPrefFadedColour,
                                           kPrefShadowHighlight, kPrefOutputColourSpace, kPrefProfilePath};
  return words;
}

}  // namespace easy
