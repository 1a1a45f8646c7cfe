/*
 * Ties the launcher's preferences to the shared scanner code. The tables say which preference word
 * feeds which scan option or film-type slot, and CLauncherScanner's overrides hand the results to
 * its base class. The halving and doubling arithmetic sits in the two functions that take a type;
 * the others only choose whose type to pass. Discovery makes its scanners through the factory
 * function here, so that the objects it opens carry these overrides. Job folder names are looked
 * up in category lists that CreateJobFolders has to build first.
 */
#include "LauncherScanner.h"

#include <algorithm>

#include "LauncherPreferences.h"
#include "QS_Varo88_2_Launcher_res.h"
#include "ScanJobStore.h"
#include "ScannerDiscovery.h"
#include "ScannerLibrary.h"

namespace launcher {

namespace {

// Halving and doubling both test this one list, so a type added here changes both together.
constexpr uint32_t kHighResTypes[] = {8, 11, 13};

constexpr SIZE kApsThumbnail = {105, 60};
constexpr SIZE kThumbnail = {105, 70};

constexpr int kJobCategoryCount = 12;
constexpr char kEasyCategoryFolder[] = "EasyScan";

// Each row pairs an option with the preference word it is read from. The row count is computed
// from the array, so a new row needs no second edit.
constexpr ScanOptionWord kScanOptionWords[] = {
    {&ScanOptions::autoExposureSlides, kAutoExposeSlides},
    {&ScanOptions::negativeExposureManual, kNegativeExposureMode},
    {&ScanOptions::autofocusAtScan, kAutofocusAtScan},
    {&ScanOptions::defectRemoval, kVexSwitch},
    {&ScanOptions::fadedColour, kKapSwitch},
    {&ScanOptions::grainReduction, kPyxSwitch},
    {&ScanOptions::shadowHighlight, kZelSwitch},
    {&ScanOptions::grainLevel, kPyxLevel},
    {&ScanOptions::colourDepth, kColorDepth},
    {&ScanOptions::sampleCount, kMultiSample},
    {&ScanOptions::colourMatching, kColorMatching},
    {&ScanOptions::useProfileFile, kUseMonitorProfile},
    {&ScanOptions::outputColourSpace, kOutputColorSpace},
    {&ScanOptions::fadedColourLevel, kKapLevel},
    {&ScanOptions::shadowLevel, kZelShadows},
    {&ScanOptions::highlightLevel, kZelHighlights},
    {&ScanOptions::shadowHighlightThreshold, kZelThreshold},
    // Clarivet: the batch scans 8-bit colour film raw and enhances the
    // image before its correction, as the main program's automatic
    // enhancement does.
    {&ScanOptions::postScanCorrection, kClarivetSwitch},
};

constexpr ScanOptionWords kOptionWords = {ScanParamStyle::Launcher, kScanOptionWords,
                                          int(sizeof kScanOptionWords / sizeof kScanOptionWords[0]),
                                          kMonitorProfilePath};

constexpr FilmTypePositionWords kFilmTypeWords = {kFilmTypeTableUnset, kFilmTypeBySlot, kFilmTypeIdColourNegative};

bool IsHighResType(uint32_t scannerType) {
  return std::find(std::begin(kHighResTypes), std::end(kHighResTypes), scannerType) != std::end(kHighResTypes);
}

}  // namespace

int32_t HalveForHighResType(uint32_t scannerType, int32_t value) {
  // An odd value loses its last unit for good: on type 13, 7 is halved to 3 and doubled back to 6,
  // and -7 becomes -3.
  return IsHighResType(scannerType) ? value / 2 : value;
}

int32_t DoubleForHighResType(uint32_t scannerType, int32_t value) {
  return IsHighResType(scannerType) ? 2 * value : value;
}

int32_t HalveForHighResModel(int32_t value) { return HalveForHighResType(GetCurrentScannerType(), value); }

CLauncherScanner::CLauncherScanner(int16_t index, const TVXScannerInfo& info) : CScanner(index, info) {
  m_setUpBeforeWaiting = true;
}

int32_t CLauncherScanner::DoubleForHighResModel(int32_t value) {
  // This static form has no scanner object to ask and so goes by the current scanner, whereas
  // DoubleForModel uses GetScannerType.
  return DoubleForHighResType(GetCurrentScannerType(), value);
}

SIZE CLauncherScanner::GetThumbnailSize(FilmFormatCode format) {
  return format == kFormatAps || format == kFormatApss ? kApsThumbnail : kThumbnail;
}

const ScanOptionWords& LauncherScanOptionWords() { return kOptionWords; }

ScanOptions LauncherScanOptions(const CPreferences& block, bool halfSizePreviews) {
  ScanOptions options = ReadScanOptions(block, kOptionWords);
  // The region flag and the doubling function have no row in the table, so they are set after the
  // read, whose result would otherwise replace them. The flag comes from the caller, which lets
  // the options be built without a scanner object.
  options.exposureRegionHalved = halfSizePreviews;
  options.doubleForType = &DoubleForHighResType;
  return options;
}

ScanOptions CLauncherScanner::GetScanOptions() {
  return LauncherScanOptions(GetPreferences(), IsHalfSizePreview());
}

// Any value but 0 turns the half-size preview on.
bool CLauncherScanner::IsHalfSizePreview() { return GetPreferences().Word(kSmallPrescan) != 0; }

int32_t CLauncherScanner::HalveForModel(int32_t value) { return HalveForHighResType(GetScannerType(), value); }

int32_t CLauncherScanner::DoubleForModel(int32_t value) { return DoubleForHighResType(GetScannerType(), value); }

const FilmTypePositionWords& LauncherFilmTypePositionWords() { return kFilmTypeWords; }

// The type is read at the time of the call, so the result belongs to the scanner that is current
// then. The block is passed along because its film-type table may be filled.
void SetUpModelCapabilities() {
  ::SetUpModelCapabilities(GetCurrentScannerType(), GetPreferences(), kFilmTypeWords);
}

CScanner* CreateLauncherScanner(int16_t index, const TVXScannerInfo& info) {
  // The object is allocated with new, and the pointer goes to the discovery code that called the
  // factory.
  return new CLauncherScanner(index, info);
}

int OpenScannersOfThisModel() {
  // Discovery needs the library, so a failed load ends here with 0 and no scanner is looked for.
  if (!LoadScannerLibrary()) return 0;
  ScannerDiscoveryOptions options;
  // The option keeps a pointer, which stays valid because the model code is a namespace constant;
  // the count of 1 must match what it points to.
  options.acceptedModels = &kLauncherModelCode;
  options.acceptedModelCount = 1;
  options.createScanner = &CreateLauncherScanner;
  options.openEvery = true;
  return DiscoverAndOpenScanner(options);
}

void CreateJobFolders() {
  // The count covers the skipped string pair too: 12 pairs less the easy-mode one leave the eleven
  // that are listed.
  JobCategoryStrings strings{IDS_LAUNCHER_JOB_CATEGORY_FOLDER_BASE, IDS_LAUNCHER_JOB_CATEGORY_NAME_BASE,
                             kJobCategoryCount};
  strings.skippedFolder = kEasyCategoryFolder;
  BuildJobCategoryLists(strings, true);
}

CString GetJobCategoryFolderName(int index) {
  CStringArray folders;
  GetJobCategoryFolderNames(folders);
  // With eleven categories listed, 0 to 10 give a folder from the list, while -1 and 11 fall
  // through to the string below.
  if (index >= 0 && index < folders.GetSize()) return folders[index];
  CString easy;
  easy.LoadString(IDS_LAUNCHER_EASY_CATEGORY);
  return easy;
}

}  // namespace launcher
