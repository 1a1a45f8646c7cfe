// What a scan's option flags really switch on: the one rule per processing
// step that every part of the scanner library asks (the flag alone is a
// request; the action, the film kind, the image size and the scanner decide),
// the film-format and film-kind indexes of the preferences block's tables,
// and the sub-sampling step of a resolution.
//
// Pure functions over the caller's records. Where a rule needs a fact of the
// scanner (its scan-function mask, extended information or image ability),
// the caller passes it in; the scanner library's slot code fetches it by
// scanner index.
#pragma once

#include <cstdint>

#include "TVXBaseLib.h"
#include "TVXLib.h"

namespace tvx::scanlib {

// Bit of the option flags that forces defect removal available whatever the
// scanner's function mask says, and the mask bit that offers it.
constexpr uint32_t kOptionDefectRemovalForced = 0x100;
constexpr int32_t kFunctionDefectRemoval = 0x100;

// The glass chart, scanned as colour film.
constexpr int32_t kFilmGlassChart = 1024;

// Film kinds and formats by their bits.
bool IsColourKind(int32_t kind);
bool IsNegativeKind(int32_t kind);
bool IsUniversalOrMediumVariant(int32_t format, int32_t kind);
bool IsMediumFormat(int32_t format);

// The scan parameters of an action record (null for actions without them).
inline const TVXScanParams* ScanParamsOf(const TVXActionRecord& action) {
  return static_cast<const TVXScanParams*>(action.params);
}
bool IsFinalScan(const TVXActionRecord& action);

// The user's exposure settings (gains, analysis area, lock) are on.
bool ExposureOn(const TVXScanParams& params);

// Processing steps. The action-record forms read the record's scan
// parameters and are false when it has none.
bool FadedColourOn(const TVXScanParams& params);
bool GrainReductionOn(const TVXActionRecord& action);
bool GrainReductionOnly(const TVXActionRecord& action);
bool RestorationOn(const TVXActionRecord& action);
bool ShadowHighlightOn(const TVXScanParams& params);
bool DefectRemovalOn(const TVXScanParams& params);
bool ColourMatchingOn(const TVXScanParams& params);
// `functionMask` is the scanner's available-function mask.
bool DefectRemovalAvailable(const TVXScanParams& params, int32_t functionMask);
bool EightBitFinalScan(const ScannerExtInfo& ext, const TVXActionRecord& action);

// 4 with defect removal (red, green, blue, infrared), 3 for colour film,
// else 1.
int ChannelCount(const TVXScanParams& params);

// Indexes of the film-format and film-kind tables. A format or kind outside
// them has no index: kNoIndex, which no table accepts.
constexpr int kNoIndex = -1;
struct FilmIndexes {
  int format = kNoIndex;
  int kind = kNoIndex;
};
FilmIndexes FilmIndexesOf(int32_t format, int32_t kind);

// The sub-sampling step of a requested resolution as 8.8 fixed point: full
// resolution / requested, the whole part kept to 8 bits, the fraction
// truncated to 1/256. Only final scans keep a fraction (the device's line
// timing takes it there); resolution 337 at step 16 keeps none either. A
// requested resolution of 0 asks for the full resolution.
struct ResolutionStepValue {
  uint8_t whole = 1;
  uint8_t fraction = 0;  // 1/256 units
  uint16_t packed() const { return uint16_t(whole | fraction << 8); }
  double value() const { return whole + fraction / 256.0; }
};
ResolutionStepValue ResolutionStep(uint16_t fullResolution, bool finalScan, uint16_t requested);

// The full area's width and height divided by the step, truncated.
struct ImageSize {
  int32_t width = 0;
  int32_t height = 0;
};
ImageSize ScaledSize(const BaseImageAbility& ability, ResolutionStepValue step);

// Full resolution over the focus strips' resolution (1.0 on this scanner).
double FocusRatio(const BaseImageAbility& ability);

}  // namespace tvx::scanlib
