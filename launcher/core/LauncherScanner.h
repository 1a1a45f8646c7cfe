// The launcher's scanner object and binding: the main program's CScanner
// with the launcher's differences (the launcher's preferences, halving and
// doubling of preview values without the main program's correction of odd
// values, smaller thumbnails), every attached scanner of this model opened
// without a choice, and the launcher's scan-Job categories.
#pragma once

#include <windows.h>

#include <cstdint>

#include "CString.h"
#include "ModelCapabilities.h"
#include "Preferences.h"
#include "Scanner.h"

namespace launcher {

// The model the launcher opens.
inline constexpr int32_t kLauncherModelCode = 13;

// The launcher's rule for preview values at half size: on the
// high-resolution types 8, 11 and 13 a value is halved (truncated toward
// zero) and doubled exactly; other types keep it.
int32_t HalveForHighResType(uint32_t scannerType, int32_t value);
int32_t DoubleForHighResType(uint32_t scannerType, int32_t value);
// The same for the current scanner's type.
int32_t HalveForHighResModel(int32_t value);

// The launcher's scan parameters: the options of its preferences for every
// frame alike, the restoration levels among them.
ScanOptions LauncherScanOptions(const CPreferences& block, bool halfSizePreviews);
// Where the launcher's block keeps the scan options.
const ScanOptionWords& LauncherScanOptionWords();

class CLauncherScanner : public CScanner {
public:
  // Its waits run the set-up handler (the "Setting up" dialog) first when
  // the scanner answers that it needs setting up.
  CLauncherScanner(int16_t index, const TVXScannerInfo& info);

  // A preview value of the current scanner at full resolution.
  static int32_t DoubleForHighResModel(int32_t value);

  // 105 x 60 for "APS " and "APSS", 105 x 70 for the other formats.
  SIZE GetThumbnailSize(FilmFormatCode format) override;

protected:
  ScanOptions GetScanOptions() override;
  bool IsHalfSizePreview() override;
  int32_t HalveForModel(int32_t value) override;
  int32_t DoubleForModel(int32_t value) override;
  // A fresh scan area's measurement rectangle is its crop rectangle.
  bool MeasuresWholeCrop() override { return true; }
};

// Where the launcher's preferences keep the film type of each format slot
// (filmTypeTableUnset, filmTypeBySlot), with colour negative film as the
// default of the model's 35mm slot.
const FilmTypePositionWords& LauncherFilmTypePositionWords();
// The current scanner's model capabilities; the film-type table of the
// launcher's preferences filled from them while filmTypeTableUnset is 1.
void SetUpModelCapabilities();

// Makes the launcher's scanner object for the discovery.
CScanner* CreateLauncherScanner(int16_t index, const TVXScannerInfo& info);

// The library bound, then every attached scanner of model 13 opened (the
// first is the current scanner); while there is none the start-up box for
// code 4 asks with OK (look again) and Cancel. 1 when at least one is
// open, 0 otherwise; the library then stays loaded for the caller's
// DeleteScannersAndUnloadLibrary.
int OpenScannersOfThisModel();

// The launcher's eleven categories (string pairs 10300 and 10400 + i; the
// pair naming "EasyScan" is neither listed nor created) into the category
// lists, their folders created under "Job".
void CreateJobFolders();
// The category's folder name; an index outside the list gives "EasyScan"
// (the easy-mode program's output-size Jobs, index -1).
CString GetJobCategoryFolderName(int index);

}  // namespace launcher
