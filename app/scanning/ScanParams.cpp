/*
 * Turns scan options, scanner abilities and a frame's settings into the parameter blocks for index
 * scans, prescans, final scans and focus runs. Each builder clears its block and then fills in the
 * parts its kind of scan needs, so a field that is not set stays 0; in the scan blocks, bits in
 * optionFlags tell which optional parts are in use. The style in the options (Main, Easy or
 * Launcher) selects where focus, exposure lock and restoration levels come from. After a
 * successful scan the caller passes the frame to NoteSuccessfulPrescan or NoteSuccessfulFinalScan,
 * whose flags let a later scan reuse the exposure and focus.
 */
#include "ScanParams.h"

#include <cstring>

#include "FilmGeometry.h"
#include "FrameSetting.h"
#include "Preferences.h"

namespace {

// Selects the source of size and resolution in FillHeader, and in FillExposure whether an earlier
// exposure measurement may be reused.
enum class ScanKind { Index, Prescan, Final };

struct SampleCountRow {
  int32_t preference;
  uint8_t count;
};

// Preference word 20; any other non-zero value sends 1.
constexpr SampleCountRow kSampleCounts[] = {{1, 2}, {2, 4}, {3, 8}, {4, 16}};

// Preference word 23, the output colour space, to the library's code;
// space 9 (the custom profile) has code 16 only on models with the
// extended colour space; anything else is 0.
constexpr uint8_t kColourSpaceCodes[] = {24, 18, 23, 22, 20, 17, 25, 21, 19};
constexpr int32_t kCustomProfileSpace = 9;
constexpr uint8_t kCustomProfileCode = 16;

constexpr int32_t kDefectRemovalLevel = 10;
constexpr int32_t kFadedColourScale = 20;
constexpr double kShadowScale = 1.3;
constexpr int32_t kAutoFocusFunction = 2;

// The easy-mode style's restoration levels: its frames hold none.
constexpr int32_t kEasyFadedColourAmount = 50;
constexpr uint8_t kEasyShadowLevel = 80;
constexpr uint8_t kEasyHighlightLevel = 0;
constexpr uint8_t kEasyShadowHighlightThreshold = 127;

bool Easy(const ScanParamContext& context) { return context.options.style == ScanParamStyle::Easy; }
bool Launcher(const ScanParamContext& context) { return context.options.style == ScanParamStyle::Launcher; }

// Brings a measurement region taken at half size back to full size. The scanner type decides
// whether to double, by the program's own rule if doubleForType is set and by DoubleForHighResType
// otherwise.
int32_t DoubleIfHalfSize(const ScanParamContext& context, int32_t value) {
  if (!context.options.exposureRegionHalved) return value;
  const auto rule = context.options.doubleForType ? context.options.doubleForType : DoubleForHighResType;
  return rule(context.scannerType, value);
}

bool SixteenBits(const ScanParamContext& context) {
  return context.options.colourDepth == 1 || context.options.colourDepth == 2;
}

void FillHeader(const ScanParamContext& context, const CFrameSetting& frame, ScanKind kind,
                TVXScanParams& p) {
  p.filmFormatBit = GetFilmFormatBit(context.format);
  // The film kind follows the film type of the context, while the colour film options further down
  // follow the type stored in the frame.
  p.filmKind = CurrentFilmKind(context);
  // Entry 1 of the ability triples describes the prescan and entry 2 the index scan.
  // PreviewPointToDevicePoint takes its input resolution from entry 0.
  const TVXAbilityTriple& prescan = context.ability.triple[1];
  const TVXAbilityTriple& index = context.ability.triple[2];
  switch (kind) {
    case ScanKind::Index:
      p.frameNumber = 1;
      p.width = index.pixelsPerLine;
      p.height = index.lines;
      p.resolution = uint16_t(index.resolution);
      p.bytesPerSample = 1;
      break;
    case ScanKind::Prescan:
      p.frameNumber = int16_t(frame.m_frameNumber);
      p.width = prescan.pixelsPerLine;
      p.height = prescan.lines;
      p.resolution = uint16_t(prescan.resolution);
      p.bytesPerSample = 1;
      p.prescanFlag = 1;
      break;
    case ScanKind::Final: {
      const GeometryRequest& g = frame.m_area.Geometry();
      p.frameNumber = int16_t(frame.m_frameNumber);
      // Only a final scan has an origin; for the other kinds it stays 0 from Clear.
      p.originX = frame.m_scanOriginX;
      p.originY = frame.m_scanOriginY;
      p.width = int32_t(g.pixelWidth);
      p.height = int32_t(g.pixelHeight);
      p.resolution = g.inputResolution;
      p.bytesPerSample = SixteenBits(context) ? 2 : 1;
      // A batch scan (mode 2) sets the prescan flag although size, resolution and sample depth are
      // those of a final scan.
      p.prescanFlag = context.scanMode == 2 ? 1 : 0;
      break;
    }
  }
  const CExposureAdjust& e = frame.m_exposure;
  p.exposureAdjust[0] = e.m_red;
  p.exposureAdjust[1] = e.m_green;
  p.exposureAdjust[2] = e.m_blue;
  p.exposureAdjust[3] = e.m_master;
  p.exposureSecondFlag = e.m_previewAdjust;
}

void FillExposure(const ScanParamContext& context, const CFrameSetting& frame, ScanKind kind,
                  bool freshExposure, TVXScanParams& p) {
  // With auto exposure off, the exposure is reported as already measured and the option bit stays
  // clear, so region and lock fields remain 0.
  if (!IsAutoExposureActive(context, frame)) {
    p.exposureMeasured = 1;
    return;
  }
  p.optionFlags |= TVX_OPTION_EXPOSURE;
  // The scanner's order: y, x, height, width.
  const CScanArea& area = frame.m_area;
  // All four values go through the same doubling. A region at x 10, y 20, 300 wide and 200 high is
  // sent as 20, 10, 200, 300, or as 40, 20, 400, 600 when doubled.
  p.exposureRegion[0] = DoubleIfHalfSize(context, area.m_measureY);
  p.exposureRegion[1] = DoubleIfHalfSize(context, area.m_measureX);
  p.exposureRegion[2] = DoubleIfHalfSize(context, area.m_measureHeight);
  p.exposureRegion[3] = DoubleIfHalfSize(context, area.m_measureWidth);
  if (Easy(context) || Launcher(context)) {
    // The frame's own exposure option bytes; no lock frame.
    p.exposureLockFrame = 0;
    p.exposureLock = uint8_t(frame.m_exposureOptionA);
  } else {
    // The reference counts from 0 and the lock frame from 1, so reference 0 is sent as 1. A
    // reference of -1 gives 0, the value for no lock frame.
    p.exposureLockFrame = int16_t(context.options.exposureLockReference + 1);
    p.exposureLock = uint8_t(context.options.exposureLock);
  }
  // Index scans and prescans send 0 and so measure anew. A final scan reuses the frame's earlier
  // measurement unless the request asks for a fresh one.
  p.exposureMeasured = kind == ScanKind::Final && !freshExposure ? frame.m_exposureMeasured : 0;
  p.exposureAreaFlag = uint8_t(frame.m_exposureAreaCheck);
}

// The easy-mode style's index scans and prescans ask for no focus: the
// measurement point's mode word alone.
void FillNoMeasurementPoint(TVXScanParams& p) { p.focusDone = 1; }

// The easy-mode style's final scan: the preview point (-1, -1 stands for
// 0, 0, converted like any other point) as the measurement point.
void FillMeasurementPoint(const ScanParamContext& context, const CFrameSetting& frame,
                          const ScanFocusRequest& focus, TVXScanParams& p) {
  // Both coordinates have to be -1 to count as no point; a pair such as (-1, 5) is converted as it
  // is.
  const bool none = focus.x == -1 && focus.y == -1;
  const POINT device = PreviewPointToDevicePoint(context.scannerType, context.ability, frame,
                                                 none ? 0 : focus.x, none ? 0 : focus.y);
  p.optionFlags |= TVX_OPTION_FOCUS;
  p.focusX = device.x;
  p.focusY = device.y;
  p.focusDone = 1;
  p.manualFocus = uint8_t(focus.pointOption);
  p.scanAfterFocus = 1;
}

void FillIndexFocus(const ScanParamContext& context, bool pair2, TVXScanParams& p) {
  if (Easy(context)) return FillNoMeasurementPoint(p);
  if (pair2 && IsAutoFocusAtScan(context)) {
    p.optionFlags |= TVX_OPTION_FOCUS;
    return;  // focus already done and manual focus stay 0
  }
  // No focusing is requested here: the option bit stays clear and focus counts as done. Any
  // non-zero dial value becomes 1.
  p.focusDone = 1;
  p.manualFocus = context.options.manualFocusDial != 0;
}

// Sets the point first and then takes the first case that applies: a focus point, a measurement
// region, autofocus at scan, or no focusing. The order matters when a request has several of these
// set, since a focus point must win over a region. The Launcher style leaves early for a region
// and otherwise shares the cases below.
void FillScanFocus(const ScanParamContext& context, const CFrameSetting& frame,
                   const ScanFocusRequest& focus, TVXScanParams& p) {
  if (Launcher(context)) {
    // Every point converted, (-1, -1) as (0, 0); a measurement region
    // reuses no focus.
    const bool none = focus.x == -1 && focus.y == -1;
    const POINT device = PreviewPointToDevicePoint(context.scannerType, context.ability, frame,
                                                   none ? 0 : focus.x, none ? 0 : focus.y);
    p.focusX = device.x;
    p.focusY = device.y;
    // Lasts only for a region, which returns below; without one, the dial sets this field again
    // after the branch.
    p.manualFocus = 0;
    p.scanAfterFocus = 1;
    if (focus.region) {
      p.optionFlags |= TVX_OPTION_FOCUS;
      p.focusDone = 0;
      return;
    }
  } else if (focus.x != -1 || focus.y != -1) {
    // The device has no point 0, 0: it stands for no point.
    const bool origin = focus.x == 0 && focus.y == 0;
    const POINT device = PreviewPointToDevicePoint(context.scannerType, context.ability, frame,
                                                   origin ? 1 : focus.x, origin ? 1 : focus.y);
    p.focusX = device.x;
    p.focusY = device.y;
  }
  p.manualFocus = context.options.manualFocusDial != 0;
  p.scanAfterFocus = 1;
  // A chosen point is focused anew even if the frame was focused before, hence focusDone 0. This
  // is the one case where an option, and not a fixed 1, sets scanAfterFocus.
  if (focus.focusPoint) {
    p.optionFlags |= TVX_OPTION_FOCUS;
    p.focusDone = 0;
    p.manualFocus = 0;
    p.scanAfterFocus = uint8_t(context.options.prescanAfterPointFocus);
  } else if (focus.region) {
    p.optionFlags |= TVX_OPTION_FOCUS;
    // Sent as done, unlike the Launcher style's region above, which sends 0.
    p.focusDone = 1;
  } else if (IsAutoFocusAtScan(context)) {
    p.optionFlags |= TVX_OPTION_FOCUS;
    // 0 until a scan with focusing has succeeded, then 1, so that later scans of the frame keep
    // the focus found.
    p.focusDone = frame.m_focusDone;
    p.manualFocus = 0;
  } else {
    p.focusDone = 1;
  }
}

// The option bit is set even for null tables, which is how index scans and prescans call it. The
// block stores only the pointers, so a frame's tables must stay valid and unchanged until the scan
// has used them.
void FillToneTables(const uint8_t* red, const uint8_t* green, const uint8_t* blue, TVXScanParams& p) {
  p.optionFlags |= TVX_OPTION_TONE_TABLES;
  const uint8_t* tables[3] = {red, green, blue};
  for (int c = 0; c < 3; ++c) p.toneTable[c].table = const_cast<uint8_t*>(tables[c]);
}

void FillSampleCount(const ScanParamContext& context, TVXScanParams& p) {
  const int32_t preference = context.options.sampleCount;
  // 0 leaves both the option bit and the count at 0. Otherwise 3 gives 8 samples, and a value
  // outside the table, such as 5, gives 1.
  if (preference == 0) return;
  p.optionFlags |= TVX_OPTION_SAMPLE_COUNT;
  p.sampleCount = 1;
  for (const SampleCountRow& row : kSampleCounts)
    if (row.preference == preference) p.sampleCount = row.count;
}

void FillColourMatching(const ScanParamContext& context, TVXScanParams& p) {
  const ScanOptions& o = context.options;
  if (o.colourMatching == 0) return;
  p.optionFlags |= TVX_OPTION_COLOUR_MATCHING;
  const int32_t space = o.outputColourSpace;
  p.colourSpace = 0;
  // The space is the index into the table: 2 gives 23. The custom space 9 lies just past the nine
  // entries, so this line and the next never both apply; 9 without the extended colour space keeps
  // code 0, and the option bit stays set.
  if (space >= 0 && space < int32_t(sizeof kColourSpaceCodes)) p.colourSpace = kColourSpaceCodes[space];
  if (space == kCustomProfileSpace && context.extendedColourSpace == 1) p.colourSpace = kCustomProfileCode;
  const char* path = o.profilePath;
  // A null or empty path is sent as null. The block takes the pointer and not the text, so the
  // options' path has to live as long as the block is in use.
  p.profilePath = o.useProfileFile && path && path[0] ? path : nullptr;
}

// The switches come from the options in all three styles, but the levels do not: Easy sends
// constants, Launcher the levels of the options, and Main those stored in the frame.
void FillRestoration(const ScanParamContext& context, const CFrameSetting& frame, TVXScanParams& p) {
  const ScanOptions& o = context.options;
  if (o.defectRemoval) {
    p.optionFlags |= TVX_OPTION_DEFECT_REMOVAL;
    // Only the value 1 asks for level 10; any other non-zero value sets the option bit with level
    // 0.
    p.defectRemovalLevel = o.defectRemoval == 1 ? kDefectRemovalLevel : 0;
  }
  if (Easy(context)) {
    // Fixed levels; the sample mode stays 0.
    if (o.fadedColour) {
      p.optionFlags |= TVX_OPTION_FADED_COLOUR;
      p.fadedColourAmount = kEasyFadedColourAmount;
    }
    if (o.grainReduction) {
      p.optionFlags |= TVX_OPTION_GRAIN_REDUCTION;
      p.grainLevel = o.grainLevel;
    }
    if (o.shadowHighlight) {
      p.optionFlags |= TVX_OPTION_SHADOW_HIGHLIGHT;
      p.shadowLevel = kEasyShadowLevel;
      p.highlightLevel = kEasyHighlightLevel;
      p.shadowHighlightThreshold = kEasyShadowHighlightThreshold;
    }
    return;
  }
  if (Launcher(context)) {
    // The preferences' levels, the main program's scales; the sample mode
    // stays 0.
    if (o.fadedColour) {
      p.optionFlags |= TVX_OPTION_FADED_COLOUR;
      p.fadedColourAmount = o.fadedColourLevel * kFadedColourScale;
    }
    if (o.grainReduction) {
      p.optionFlags |= TVX_OPTION_GRAIN_REDUCTION;
      p.grainLevel = o.grainLevel;
    }
    if (o.shadowHighlight) {
      p.optionFlags |= TVX_OPTION_SHADOW_HIGHLIGHT;
      p.shadowLevel = uint8_t(int32_t(o.shadowLevel * kShadowScale));
      p.highlightLevel = uint8_t(o.highlightLevel);
      p.shadowHighlightThreshold = uint8_t(o.shadowHighlightThreshold);
    }
    return;
  }
  // Remembers whether one of the three frame-level corrections is on. Defect removal alone does
  // not send the frame's sample mode.
  bool sampleMode = false;
  if (o.fadedColour) {
    p.optionFlags |= TVX_OPTION_FADED_COLOUR;
    // Level 3 is sent as 60.
    p.fadedColourAmount = frame.m_fadedColourLevel * kFadedColourScale;
    sampleMode = true;
  }
  if (o.grainReduction) {
    p.optionFlags |= TVX_OPTION_GRAIN_REDUCTION;
    p.grainLevel = frame.m_grainLevel;
    sampleMode = true;
  }
  if (o.shadowHighlight) {
    p.optionFlags |= TVX_OPTION_SHADOW_HIGHLIGHT;
    // The product is cut to a whole number, so level 55 gives 71.5 and is sent as 71. Levels up to
    // 196 fit the byte after scaling (254.8, sent as 254).
    p.shadowLevel = uint8_t(int32_t(frame.m_shadowLevel * kShadowScale));
    p.highlightLevel = uint8_t(frame.m_highlightLevel);
    p.shadowHighlightThreshold = uint8_t(frame.m_shadowHighlightThreshold);
    sampleMode = true;
  }
  if (sampleMode) p.sampleMode = uint8_t(frame.m_sampleMode);
}

// Colour matching, defect removal, restoration, grain reduction and
// shadow/highlight work on colour film only.
void FillColourFilmOptions(const ScanParamContext& context, const CFrameSetting& frame, TVXScanParams& p) {
  if (!IsColorFilmType(FrameFilmType(context, frame))) return;
  FillColourMatching(context, p);
  FillRestoration(context, frame, p);
}

// The fill functions add their bits to optionFlags with "|=" and skip fields that do not apply, so
// a block from an earlier scan must be zeroed before any of them runs.
void Clear(TVXScanParams& p) { std::memset(&p, 0, sizeof p); }

}  // namespace

ScanOptions ReadScanOptions(const CPreferences& preferences, const ScanOptionWords& words) {
  ScanOptions o;
  o.style = words.style;
  // Each row pairs a member pointer with a preference word, so one more row is enough to read
  // another option. An option without a row keeps the default of ScanOptions.
  for (int i = 0; i < words.wordCount; ++i) o.*words.words[i].option = preferences.Word(words.words[i].word);
  o.profilePath = preferences.Text(words.profilePathText);
  return o;
}

namespace {

constexpr ScanOptionWord kMainOptionWords[] = {
    {&ScanOptions::autoExposureSlides, kPrefAutoExposureSlides},
    {&ScanOptions::negativeExposureManual, kPrefNegativeExposureManual},
    {&ScanOptions::autofocusAtScan, kPrefAutofocusAtScan},
    {&ScanOptions::defectRemoval, kPrefDefectRemoval},
    {&ScanOptions::fadedColour, kPrefFadedColour},
    {&ScanOptions::grainReduction, kPrefGrainReduction},
    {&ScanOptions::shadowHighlight, kPrefShadowHighlight},
    {&ScanOptions::colourDepth, kPrefColourDepth},
    {&ScanOptions::sampleCount, kPrefSampleCount},
    {&ScanOptions::colourMatching, kPrefColourMatching},
    {&ScanOptions::useProfileFile, kPrefUseProfileFile},
    {&ScanOptions::outputColourSpace, kPrefOutputColourSpace},
    {&ScanOptions::exposureLock, kPrefExposureLock},
    {&ScanOptions::exposureLockReference, kPrefExposureLockReference},
    {&ScanOptions::manualFocusDial, kPrefManualFocusDial},
    {&ScanOptions::prescanAfterPointFocus, kPrefPrescanAfterPointFocus},
    {&ScanOptions::postScanCorrection, kPrefAutoEnhance},
};

constexpr ScanOptionWords kMainWords = {ScanParamStyle::Main, kMainOptionWords,
                                        int(sizeof kMainOptionWords / sizeof kMainOptionWords[0]),
                                        kPrefProfilePath};

}  // namespace

const ScanOptionWords& MainScanOptionWords() { return kMainWords; }

ScanOptions MainScanOptions(const CPreferences& preferences) {
  ScanOptions o = ReadScanOptions(preferences, kMainWords);
  // Set outside the table because the word is turned into a yes or no: any non-zero value counts
  // as halved.
  o.exposureRegionHalved = preferences.Word(kPrefSmallPrescan) != 0;
  return o;
}

int32_t GetFilmFormatBit(FilmFormatCode format) {
  return format == kFormatApss ? TVX_FORMAT_APS : ScanAreaFormatBit(format);
}

// The film type now selected, with automatic replaced by the detected type. FrameFilmType does the
// same for the type stored in the frame, and the two can differ when the selection changed after
// the frame was set up.
FilmTypeCode EffectiveFilmType(const ScanParamContext& context) {
  return context.filmType == kFilmAuto ? context.detectedType : context.filmType;
}

int32_t CurrentFilmKind(const ScanParamContext& context) {
  return FilmKindOf(context.format, context.glassOption, EffectiveFilmType(context));
}

FilmTypeCode FrameFilmType(const ScanParamContext& context, const CFrameSetting& frame) {
  const FilmTypeCode type = frame.m_area.GetFilmType();
  return type == kFilmAuto ? context.detectedType : type;
}

bool IsColorFilmType(FilmTypeCode type) {
  return type == kFilmColourNegative || type == kFilmColourPositive || type == kFilmColourExtended;
}

bool IsNegativeFilmType(FilmTypeCode type) {
  return type == kFilmColourNegative || type == kFilmMonoNegative;
}

// Compares the frame's film with the current one before looking at the option. A mono negative
// frame needs mono negative as the current film, while a colour negative frame is ruled out only
// by the extended colour film. The two options work in opposite senses: negatives measure when
// negativeExposureManual is 0, colour positives when autoExposureSlides is not 0. Other frame
// types never use auto exposure.
bool IsAutoExposureActive(const ScanParamContext& context, const CFrameSetting& frame) {
  const FilmTypeCode frameType = FrameFilmType(context, frame);
  const FilmTypeCode current = EffectiveFilmType(context);
  if (IsNegativeFilmType(frameType)) {
    if (frameType == kFilmColourNegative && current == kFilmColourExtended) return false;
    if (frameType == kFilmMonoNegative && current != kFilmMonoNegative) return false;
    return context.options.negativeExposureManual == 0;
  }
  if (frameType == kFilmColourPositive)
    return current != kFilmColourExtended && current != kFilmMonoExtended &&
           context.options.autoExposureSlides != 0;
  return false;
}

bool IsAutoFocusAtScan(const ScanParamContext& context) {
  // The preference alone is not enough; the scanner must also report the function bit.
  // scanFunctions 3 contains bit 2 and passes, 4 does not.
  return context.options.autofocusAtScan != 0 && (context.scanFunctions & kAutoFocusFunction) != 0;
}

// Borrows the output geometry conversion: the point goes in as if it were a crop origin, and the
// resulting origin is the device point. The frame's zoom offset is included, so a point in a
// zoomed preview lands on the right place of the film.
POINT PreviewPointToDevicePoint(uint32_t scannerType, const TVXImageAbility& ability,
                                const CFrameSetting& frame, int32_t x, int32_t y) {
  const GeometryRequest& g = frame.m_area.Geometry();
  OutputOriginRequest request{};
  request.scannerType = scannerType;
  request.filmFormatBit = g.filmFormatBit;
  request.inputResolution = uint16_t(ability.triple[0].resolution);
  request.previewResolution = g.previewResolution;
  // The point in the crop origin's places: y first, then x.
  request.cropOrigin[0] = uint16_t(y);
  request.cropOrigin[1] = uint16_t(x);
  request.offsetX = frame.m_zoomX;
  request.offsetY = frame.m_zoomY;
  // A failed conversion gives 0, 0, the position that FillScanFocus treats as no point.
  if (!ConvertOutputGeometry(request)) return POINT{0, 0};
  return POINT{request.originX, request.originY};
}

void BuildIndexScanParams(const ScanParamContext& context, const CFrameSetting& frame, bool pair2,
                          TVXScanParams& p) {
  Clear(p);
  FillHeader(context, frame, ScanKind::Index, p);
  // Replaces only the width and height that FillHeader took from the index entry; the resolution
  // stays that of the index entry.
  if (pair2) {
    p.width = context.ability.triple[1].pixelsPerLine;
    p.height = context.ability.triple[1].lines;
  }
  FillExposure(context, frame, ScanKind::Index, false, p);
  FillIndexFocus(context, pair2, p);
  FillToneTables(nullptr, nullptr, nullptr, p);
  // Index scans take colour matching alone, so FillColourFilmOptions, which would add the
  // restoration options, is not used here.
  if (IsColorFilmType(FrameFilmType(context, frame))) FillColourMatching(context, p);
}

void BuildPrescanParams(const ScanParamContext& context, const CFrameSetting& frame,
                        const ScanFocusRequest& focus, TVXScanParams& p) {
  Clear(p);
  FillHeader(context, frame, ScanKind::Prescan, p);
  FillExposure(context, frame, ScanKind::Prescan, false, p);
  if (Easy(context))
    FillNoMeasurementPoint(p);
  else
    FillScanFocus(context, frame, focus, p);
  FillToneTables(nullptr, nullptr, nullptr, p);
  FillSampleCount(context, p);
  FillColourFilmOptions(context, frame, p);
}

void BuildFinalScanParams(const ScanParamContext& context, const CFrameSetting& frame,
                          const ScanFocusRequest& focus, TVXScanParams& p) {
  Clear(p);
  FillHeader(context, frame, ScanKind::Final, p);
  FillExposure(context, frame, ScanKind::Final, focus.freshExposure != FALSE, p);
  if (Easy(context))
    FillMeasurementPoint(context, frame, focus, p);
  else
    FillScanFocus(context, frame, focus, p);
  const ScanOptions& o = context.options;
  // Depth 0 is sent as one byte per sample with the frame's tone tables and depth 1 as two bytes
  // with them. Depth 2 has two bytes and no tables, and its option bit stays clear.
  if (o.colourDepth == 0 || o.colourDepth == 1)
    FillToneTables(frame.ToneTable(0), frame.ToneTable(1), frame.ToneTable(2), p);
  // A batch scan samples each line once unless restoration or grain
  // reduction (in the easy-mode program also shadow/highlight) wants the
  // extra samples.
  if (context.scanMode != 2 || o.fadedColour || o.grainReduction || (Easy(context) && o.shadowHighlight))
    FillSampleCount(context, p);
  FillColourFilmOptions(context, frame, p);
}

// Converts the point as it is given, with no replacement for (-1, -1) or (0, 0) as in the scan
// builders, so the caller has to pass a real preview point.
void BuildFocusRunParams(const ScanParamContext& context, const CFrameSetting& frame, int32_t x,
                         int32_t y, TVXFocusRunParams& p) {
  std::memset(&p, 0, sizeof p);
  p.filmFormatBit = GetFilmFormatBit(context.format);
  p.filmKind = CurrentFilmKind(context);
  p.frameNumber = int16_t(frame.m_frameNumber);
  const POINT device = PreviewPointToDevicePoint(context.scannerType, context.ability, frame, x, y);
  p.focusX = device.x;
  p.focusY = device.y;
  p.defaultFocus = context.options.manualFocusDial != 0;
}

// Call it only after the prescan succeeded, with the context and focus request that built its
// parameters: the conditions repeat those under which exposure and focus were asked for. Neither
// this function nor NoteSuccessfulFinalScan clears a flag, so a frame that needs new measurements
// has to be reset elsewhere.
void NoteSuccessfulPrescan(const ScanParamContext& context, const ScanFocusRequest& focus,
                           CFrameSetting& frame) {
  if (IsAutoExposureActive(context, frame)) frame.m_exposureMeasured = 1;
  if (focus.focusPoint || focus.region || IsAutoFocusAtScan(context)) frame.m_focusDone = 1;
}

void NoteSuccessfulFinalScan(const ScanParamContext& context, CFrameSetting& frame) {
  if (IsAutoExposureActive(context, frame)) frame.m_exposureMeasured = 1;
  // Only autofocus at scan counts here; a focus point or region of the final scan's request is not
  // recorded in the frame.
  if (!frame.m_focusDone && IsAutoFocusAtScan(context)) frame.m_focusDone = 1;
}
