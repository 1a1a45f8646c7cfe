// The scan parameter blocks the program hands to the scanner library: one
// pure builder per kind of scan (index scan, prescan, final scan, focus run)
// that fills the block from a frame setting and what the program knows at
// that moment (preferences, current film selection, the library's image
// ability, the model's capabilities). Every builder clears the whole block
// first, so no byte the program does not write carries stale memory.
#pragma once

#include <windows.h>

#include <cstdint>

#include "FilmCodes.h"
#include "TVXLib.h"

class CFrameSetting;
class CPreferences;

// Film-format bit of a format code: "APS " and "APSS" 64, "B645" 2, "B660"
// 4, "B670" 8, "B680" 16, "B690" 32, "UniA" 256, "UniB" 128, every other 1.
int32_t GetFilmFormatBit(FilmFormatCode format);

// How a program fills the parts of a block where the programs of the suite
// differ. The main program sends its exposure lock, its focus requests and
// each frame's restoration levels; the easy-mode program sends the frame's
// own exposure option bytes, a measurement point in place of the focus
// request, and fixed restoration levels; the launcher sends the frame's
// exposure option bytes as the easy-mode program does, the main program's
// focus requests with a point of (-1, -1) converted as (0, 0), and the
// restoration levels of its preferences for every frame alike.
enum class ScanParamStyle { Main, Easy, Launcher };

// What the blocks take of a program's preferences, filled by each program
// from its own preference block.
struct ScanOptions {
  ScanParamStyle style = ScanParamStyle::Main;
  int32_t autoExposureSlides = 0;      // automatic exposure for colour positives (non-zero = on)
  int32_t negativeExposureManual = 0;  // 0: automatic exposure for negatives
  int32_t autofocusAtScan = 0;
  int32_t defectRemoval = 0;           // 1 sends level 10, any other non-zero value level 0
  int32_t fadedColour = 0;
  int32_t grainReduction = 0;
  int32_t shadowHighlight = 0;
  int32_t grainLevel = 50;             // the easy-mode style's grain-reduction level
  int32_t colourDepth = 0;             // 0 8 bits, 1 16 bits, 2 16 bits linear
  int32_t sampleCount = 0;             // 0 off, 1 to 4
  int32_t colourMatching = 0;
  int32_t useProfileFile = 0;
  int32_t outputColourSpace = 0;       // 0 to 9
  const char* profilePath = "";        // the block's text; lives as long as the block
  // The frame's exposure region is held at half size and goes to the
  // scanner doubled for the scanner type: by the program's rule, or when
  // there is none by DoubleForHighResType.
  bool exposureRegionHalved = false;
  int32_t (*doubleForType)(uint32_t scannerType, int32_t value) = nullptr;
  // The launcher style's restoration levels (grainLevel above as well).
  int32_t fadedColourLevel = 2;
  int32_t shadowLevel = 50;
  int32_t highlightLevel = 0;
  int32_t shadowHighlightThreshold = 127;
  // The main style's exposure lock and focus words.
  int32_t exposureLock = 0;
  int32_t exposureLockReference = 0;   // sent as word + 1
  int32_t manualFocusDial = 0;
  int32_t prescanAfterPointFocus = 0;
  // Not for the blocks: the batch queue's post-scan correction (automatic
  // enhancement and the corrections applied to the scanned image in place
  // of the scan's tone tables).
  int32_t postScanCorrection = 0;
};

// Where a program's preference block keeps each option: a word number, 0
// for an option the program does not have (it stays at its default).
struct ScanOptionWord {
  int32_t ScanOptions::*option;
  int word;
};
struct ScanOptionWords {
  ScanParamStyle style;
  const ScanOptionWord* words;
  int wordCount;
  int profilePathText;  // first word of the profile path text
};

// The options read from a block by its program's word table.
ScanOptions ReadScanOptions(const CPreferences& preferences, const ScanOptionWords& words);
// The main program's word table.
const ScanOptionWords& MainScanOptionWords();
// The main program's words; half-size previews (word 92) double the
// exposure region.
ScanOptions MainScanOptions(const CPreferences& preferences);

// Everything a block needs besides the frame setting.
struct ScanParamContext {
  ScanOptions options;
  FilmFormatCode format;        // the current film selection
  int32_t glassOption;
  FilmTypeCode filmType;        // "Auto" stays "Auto" here...
  FilmTypeCode detectedType;    // ...and is read as what the scanner detected
  TVXImageAbility ability;      // for the current format's bit
  uint32_t scannerType;
  int32_t scanFunctions;        // TVXGetAvailableScanFunction's mask
  int32_t extendedColourSpace;  // model capability: colour space 9 has a code
  int32_t scanMode;             // 2: a final scan of a batch
};

// Where a prescan or final scan focuses: a point of the preview (-1, -1 for
// none; 0, 0 is sent as 1, 1), and whether the caller focuses on that point
// or asks for a measurement region.
struct ScanFocusRequest {
  int32_t x = -1;
  int32_t y = -1;
  BOOL focusPoint = FALSE;
  BOOL region = FALSE;
  // The easy-mode style's final scan: the measurement point's option byte,
  // and a fresh exposure (the one a prescan measured is not reused).
  int32_t pointOption = 0;
  BOOL freshExposure = FALSE;
};

// The film type in use: the current selection's, "Auto" read as detected.
FilmTypeCode EffectiveFilmType(const ScanParamContext& context);
// The library's film kind of the current selection (the effective type).
int32_t CurrentFilmKind(const ScanParamContext& context);
// The frame's own film type, "Auto" read as detected.
FilmTypeCode FrameFilmType(const ScanParamContext& context, const CFrameSetting& frame);
// "CNeg", "CPos" and "CExt".
bool IsColorFilmType(FilmTypeCode type);
// "CNeg" and "MNeg".
bool IsNegativeFilmType(FilmTypeCode type);

// Whether the scan measures the frame's exposure itself.
bool IsAutoExposureActive(const ScanParamContext& context, const CFrameSetting& frame);
// Autofocus at scan and the autofocus bit (value 2) of the scan functions.
bool IsAutoFocusAtScan(const ScanParamContext& context);

// The device coordinates of a preview point of the frame at the full
// resolution (the ability's first triple).
POINT PreviewPointToDevicePoint(uint32_t scannerType, const TVXImageAbility& ability,
                                const CFrameSetting& frame, int32_t x, int32_t y);

// Index scan: the third ability triple (the second's size with pair2).
void BuildIndexScanParams(const ScanParamContext& context, const CFrameSetting& frame, bool pair2,
                          TVXScanParams& params);
void BuildPrescanParams(const ScanParamContext& context, const CFrameSetting& frame,
                        const ScanFocusRequest& focus, TVXScanParams& params);
void BuildFinalScanParams(const ScanParamContext& context, const CFrameSetting& frame,
                          const ScanFocusRequest& focus, TVXScanParams& params);
// Focus run at a preview point (converted whatever it is).
void BuildFocusRunParams(const ScanParamContext& context, const CFrameSetting& frame, int32_t x,
                         int32_t y, TVXFocusRunParams& params);

// What a successful scan notes in its frame: the exposure measured when the
// scan measured it; the prescan's focus done when it focused (a point, a
// region or autofocus at scan); the final scan's when it was clear and
// autofocus at scan is on.
void NoteSuccessfulPrescan(const ScanParamContext& context, const ScanFocusRequest& focus,
                           CFrameSetting& frame);
void NoteSuccessfulFinalScan(const ScanParamContext& context, CFrameSetting& frame);
