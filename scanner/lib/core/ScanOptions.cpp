/*
 * Decides which processing steps a scan really runs and derives its channel count, table indexes
 * and sub-sampled size. The step rules weigh the option flags against such facts as film kind and
 * image size, and the broader rules call the narrower ones: restoration asks faded colour and
 * grain reduction, while channel count asks defect removal. Nothing is kept between calls, so the
 * functions may be called in any order.
 */
#include "ScanOptions.h"

#include <algorithm>
#include <iterator>

namespace tvx::scanlib {
namespace {

bool Has(const TVXScanParams& p, uint32_t flags) { return (p.optionFlags & flags) == flags; }

// Byte 72 asks for the frame's raw data to be kept in the raw-data store;
// the steps that change the data after the store are off then.
bool KeepsRawData(const TVXScanParams& p) { return p.prescanFlag != 0; }

// Restoration and its relatives need a crop of at least this size.
bool AtLeast(const TVXScanParams& p, int32_t side) { return p.width >= side && p.height >= side; }

// The film-format bits in index order, and the film kinds in index order.
constexpr int32_t kFormatBits[] = {1, 2, 4, 8, 16, 32, 64, 128, 256};
// The position is the table index, so reordering would make stored entries answer for another film
// kind. Kinds 9 to 0x10005 get 0 to 5 and have room in the preferences block; 0x10006 onward get 6
// to 10 and are not stored there.
constexpr int32_t kFilmKinds[] = {9, 10, 5, 6, 1024, 0x10005, 0x10006, 0x10009, 0x1000A, 256, 512};

template <size_t N>
int IndexIn(const int32_t (&table)[N], int32_t value) {
  const auto it = std::find(std::begin(table), std::end(table), value);
  return it == std::end(table) ? kNoIndex : int(it - std::begin(table));
}

}  // namespace

// Kinds 5 and 6 carry bit 0x4, but the glass chart, 1024, does not and has to be named.
bool IsColourKind(int32_t kind) {
  return (kind & 0x4) != 0 || kind == kFilmGlassChart || kind == TVX_FILM_COLOUR_EXTENDED;
}

bool IsNegativeKind(int32_t kind) { return (kind & 0x2) != 0; }

bool IsUniversalOrMediumVariant(int32_t format, int32_t kind) {
  return (kind & TVX_FILM_NO_GLASS) != 0 || format == TVX_FORMAT_UNIB || format == TVX_FORMAT_UNIA;
}

bool IsMediumFormat(int32_t format) {
  switch (format) {
    case TVX_FORMAT_B645:
    case TVX_FORMAT_B660:
    case TVX_FORMAT_B670:
    case TVX_FORMAT_B680:
    case TVX_FORMAT_B690:
    case TVX_FORMAT_UNIB:
      return true;
    default:
      return false;
  }
}

bool IsFinalScan(const TVXActionRecord& action) { return action.code == TVX_ACTION_FINAL_SCAN; }

bool ExposureOn(const TVXScanParams& p) { return (p.optionFlags & TVX_OPTION_EXPOSURE) != 0; }

bool FadedColourOn(const TVXScanParams& p) {
  return Has(p, TVX_OPTION_FADED_COLOUR | TVX_OPTION_TONE_TABLES) && IsColourKind(p.filmKind) &&
         AtLeast(p, 24) && p.fadedColourAmount != 0;
}

bool GrainReductionOn(const TVXActionRecord& action) {
  const TVXScanParams* p = ScanParamsOf(action);
  return p && Has(*p, TVX_OPTION_GRAIN_REDUCTION) && IsFinalScan(action) && !KeepsRawData(*p) &&
         IsColourKind(p->filmKind) && AtLeast(*p, 24) && p->grainLevel != 0;
}

bool GrainReductionOnly(const TVXActionRecord& action) {
  const TVXScanParams* p = ScanParamsOf(action);
  return p && GrainReductionOn(action) && !FadedColourOn(*p);
}

bool RestorationOn(const TVXActionRecord& action) {
  const TVXScanParams* p = ScanParamsOf(action);
  return p && (FadedColourOn(*p) || GrainReductionOn(action));
}

bool ShadowHighlightOn(const TVXScanParams& p) {
  return Has(p, TVX_OPTION_SHADOW_HIGHLIGHT | TVX_OPTION_TONE_TABLES) &&
         IsColourKind(p.filmKind) && AtLeast(p, 16) &&
         (p.highlightLevel != 0 || p.shadowLevel != 0) && p.bytesPerSample == 1;
}

bool DefectRemovalOn(const TVXScanParams& p) {
  return Has(p, TVX_OPTION_DEFECT_REMOVAL) && IsColourKind(p.filmKind) && AtLeast(p, 64);
}

bool ColourMatchingOn(const TVXScanParams& p) {
  // Code 16 is the scanner's own space: nothing to match into. Without a
  // profile, codes 0 and 1 name no space at all.
  constexpr uint8_t kScannerSpace = 16;
  const bool target = p.profilePath ? p.colourSpace != kScannerSpace
                                    : p.colourSpace != 0 && p.colourSpace != 1 &&
                                          p.colourSpace != kScannerSpace;
  // The faded-colour flag itself turns matching off, not FadedColourOn: a frame 20 pixels wide
  // with that flag set gets neither step.
  return Has(p, TVX_OPTION_COLOUR_MATCHING) && !Has(p, TVX_OPTION_FADED_COLOUR) &&
         IsColourKind(p.filmKind) && Has(p, TVX_OPTION_TONE_TABLES) && target;
}

bool DefectRemovalAvailable(const TVXScanParams& p, int32_t functionMask) {
  return Has(p, kOptionDefectRemovalForced) ||
         (DefectRemovalOn(p) && (functionMask & kFunctionDefectRemoval) != 0);
}

bool EightBitFinalScan(const ScannerExtInfo& ext, const TVXActionRecord& action) {
  const TVXScanParams* p = ScanParamsOf(action);
  constexpr uint32_t kSixteenBitSteps =
      TVX_OPTION_DEFECT_REMOVAL | TVX_OPTION_FADED_COLOUR | TVX_OPTION_GRAIN_REDUCTION;
  // The three option bits count as requests here, so grain reduction asked for at level 0 still
  // rules out the eight-bit path.
  return p && ext.eightBitFinalScan != 0 && IsFinalScan(action) && p->bytesPerSample != 2 &&
         (p->optionFlags & kSixteenBitSteps) == 0 && !ColourMatchingOn(*p) &&
         p->filmKind != kFilmGlassChart && !KeepsRawData(*p) &&
         p->filmKind != TVX_FILM_COLOUR_NEGATIVE;
}

int ChannelCount(const TVXScanParams& p) {
  // Asks the rule, not the flag: a colour scan under 64 pixels on a side gets 3 channels even with
  // defect removal requested.
  if (DefectRemovalOn(p)) return 4;
  return IsColourKind(p.filmKind) ? 3 : 1;
}

FilmIndexes FilmIndexesOf(int32_t format, int32_t kind) {
  return FilmIndexes{IndexIn(kFormatBits, format), IndexIn(kFilmKinds, kind)};
}

ResolutionStepValue ResolutionStep(uint16_t fullResolution, bool finalScan, uint16_t requested) {
  ResolutionStepValue step;
  if (requested == 0) return step;
  // A full resolution of 5400 and a request of 2000 give 2.7: whole 2 and, in a final scan,
  // fraction 179, since 0.7 * 256 is 179.2. The whole part has to fit 8 bits, so at 5400 a request
  // must be 22 or more.
  const double value = double(fullResolution) / requested;
  const auto whole = unsigned(value);
  step.whole = uint8_t(whole);
  // Resolution 337 is a sixteenth of the full resolution in the device's
  // timing, whatever the arithmetic leaves over.
  constexpr uint16_t kSixteenthCode = 337;
  // 5400 / 337 is 16.02, which would leave a fraction of 6 without this exception.
  if (finalScan && !(requested == kSixteenthCode && step.whole == 16))
    step.fraction = uint8_t(unsigned((value - whole) * 256.0));
  return step;
}

ImageSize ScaledSize(const BaseImageAbility& ability, ResolutionStepValue step) {
  const double s = step.value();
  // The step is 0 when a request above the full resolution is made outside a final scan: the whole
  // part truncates to 0 and no fraction is kept. The empty size avoids dividing by it.
  if (s <= 0.0) return ImageSize{};
  return ImageSize{int32_t(ability.full.pixelsPerLine / s), int32_t(ability.full.lines / s)};
}

double FocusRatio(const BaseImageAbility& ability) {
  if (ability.focusResolution == 0) return 1.0;
  return double(ability.full.resolution) / ability.focusResolution;
}

}  // namespace tvx::scanlib
