/*
 * Decides from a scan's parameters and the preferences block what an action must read and what it
 * can take from earlier work. A frame's raw data are replayed only when storing is allowed and the
 * conditions recorded with them still match the scan; focus and restoration plans likewise rest on
 * per-frame entries of the block. That block is the only state shared between calls, and just two
 * functions here write to it, so the answers depend on when callers update it.
 */
#include "ScanDecisions.h"

#include <algorithm>
#include <iterator>

#include "ScanOptions.h"

namespace tvx::scanlib {
namespace {

struct HolderRow {
  int32_t holderState;
  uint32_t formats;   // film-format bits the holder takes
  // When false, the frame number is not compared with the holder's frame count.
  bool checkFrame;
};
constexpr uint32_t kMediumFormats = TVX_FORMAT_B645 | TVX_FORMAT_B660 | TVX_FORMAT_B670 |
                                    TVX_FORMAT_B680 | TVX_FORMAT_B690 | TVX_FORMAT_UNIB |
                                    TVX_FORMAT_UNIA;
constexpr HolderRow kHolders[] = {
    {1, TVX_FORMAT_35MM, true}, {2, TVX_FORMAT_35MM, true}, {3, kMediumFormats, true},
    {4, TVX_FORMAT_APS, true},  {5, TVX_FORMAT_35MM, false},
};

constexpr int32_t kMinimumAreaSide = 32;

// Models that take the default focus on request.
bool DefaultFocusModel(int32_t model) { return model == 11 || model == 13; }

// One side of the area: at least the minimum, and inside the frame.
void FitSide(int32_t* start, int32_t* length, int32_t frameLength) {
  *length = std::max(*length, kMinimumAreaSide);
  // Summed in 64 bits so that a large start and length cannot overflow. In a frame of 1000, start
  // 980 with length 10 grows to 32, overshoots by 12 and moves back to 968; start 10 with length
  // 1200 overshoots by 210, more than it can move back, and becomes the whole side.
  const int64_t excess = int64_t(*start) + *length - frameLength;
  if (excess > 0) {
    if (excess < *start) {
      *start -= int32_t(excess);
    } else {
      *start = 0;
      *length = frameLength;
    }
  }
}

}  // namespace

int32_t CheckHolder(const TVXStateRecord& state, int32_t format, int16_t frame) {
  const auto row = std::find_if(std::begin(kHolders), std::end(kHolders),
                                [&](const HolderRow& r) { return r.holderState == state.holderState; });
  if (row == std::end(kHolders)) return TVX_ERR_NO_HOLDER;
  // The second test refuses more than one format bit: 6 & 5 leaves 4, while a single bit such as 4
  // & 3 leaves 0. A format of 0 already fails the first test.
  if ((uint32_t(format) & row->formats) == 0 || (uint32_t(format) & (uint32_t(format) - 1)) != 0)
    return TVX_ERR_HOLDER_FORMAT;
  if (row->checkFrame && frame > state.frameCount) return TVX_ERR_NO_SUCH_FRAME;
  return 0;
}

int32_t CombineResults(int32_t own, int32_t other) {
  // A real error outranks a cancellation from either side, so an error is not hidden by the cancel
  // that may accompany it.
  if (own != 0 && own != TVX_CANCELLED) return own;
  if (other != 0 && other != TVX_CANCELLED) return other;
  return own == TVX_CANCELLED || other == TVX_CANCELLED ? TVX_CANCELLED : 0;
}

AreaRecord FrameArea(const BaseImageAbility& ability, int32_t actionCode) {
  AreaRecord a;
  a.width = actionCode == TVX_ACTION_INDEX_SCAN ? ability.index.pixelsPerLine
                                                : ability.prescan.pixelsPerLine;
  a.height = ability.prescan.lines;
  return a;
}

AreaRecord ExposureArea(const AreaRecord& requested, const AreaRecord& frame, bool mirrored) {
  AreaRecord a = requested;
  FitSide(&a.x, &a.width, frame.width);
  FitSide(&a.y, &a.height, frame.height);
  // Mirrored after fitting, so the result stays inside the frame: y 100 and height 200 in a frame
  // of 1000 lines become y 700.
  if (mirrored) a.y = frame.height - a.y - a.height;
  return a;
}

AreaRecord RequestedArea(const TVXScanParams& p) {
  return AreaRecord{p.exposureRegion[0], p.exposureRegion[1], p.exposureRegion[2],
                    p.exposureRegion[3]};
}

bool StoredExposureMatches(const TVXScanParams& p, uint8_t storedFlag,
                           const ExposureConditions& stored, const AreaRecord& frame,
                           bool mirrored) {
  if (storedFlag != (ExposureOn(p) ? 1 : 0)) return false;
  if (stored.exposureLock != p.exposureLock) return false;
  // The reference frame counts only while the lock is on; a leftover number from an unlocked scan
  // does not spoil the match.
  if (p.exposureLock && stored.exposureLockFrame != p.exposureLockFrame) return false;
  if (stored.exposureAreaFlag != p.exposureAreaFlag) return false;
  if (p.exposureAreaFlag != 1) return true;
  const AreaRecord storedArea{stored.exposureRegion[0], stored.exposureRegion[1],
                              stored.exposureRegion[2], stored.exposureRegion[3]};
  return ExposureArea(RequestedArea(p), frame, mirrored) == storedArea;
}

bool StoreAllowed(const TVXScanParams& p) {
  return !FadedColourOn(p) && !ShadowHighlightOn(p) && p.prescanFlag != 0;
}

int16_t ScanFocusCondition(const ScannerPrefsBlock& prefs, const TVXScanParams& p, int frame) {
  return p.manualFocus ? kDefaultFocus : StoredFocus(prefs, frame);
}

bool NeedsNewRawData(const ScannerPrefsBlock& prefs, const TVXActionRecord& action,
                     const AreaRecord& frame, bool mirrored) {
  const TVXScanParams* p = ScanParamsOf(action);
  if (!p || !IsStoredFrame(p->frameNumber)) return false;
  // This comes before the StoreAllowed test, so an index scan of a stored frame needs new data
  // even with options that rule out the store for other scans.
  if (action.code == TVX_ACTION_INDEX_SCAN) return true;
  // False here means that nothing is stored, not that stored data can be used. ReplayRawData
  // therefore repeats this test instead of just negating the result.
  if (!StoreAllowed(*p)) return false;
  if (p->exposureSecondFlag == 0) return true;
  if ((p->optionFlags & TVX_OPTION_FOCUS) && p->focusDone == 0) return true;
  // The index is valid only because IsStoredFrame was tested above; keep that test ahead of this
  // line.
  const RawStoreRecord& r = prefs.rawStore[p->frameNumber];
  return r.filmKind != p->filmKind || r.valid != 1 || r.width != p->width || r.lines != p->height ||
         !StoredExposureMatches(*p, r.exposureFlag, r.exposure, frame, mirrored) ||
         r.defectRemoval != (DefectRemovalOn(*p) ? 1 : 0) ||
         r.focusPosition != ScanFocusCondition(prefs, *p, p->frameNumber);
}

bool ReplayRawData(const ScannerPrefsBlock& prefs, const TVXActionRecord& action,
                   const AreaRecord& frame, bool mirrored) {
  const TVXScanParams* p = ScanParamsOf(action);
  return p && IsStoredFrame(p->frameNumber) && action.code != TVX_ACTION_INDEX_SCAN &&
         StoreAllowed(*p) && !NeedsNewRawData(prefs, action, frame, mirrored);
}

void RecordRawDataConditions(ScannerPrefsBlock* prefs, const TVXScanParams& p, int frame,
                             bool valid) {
  if (!IsStoredFrame(frame)) return;
  RawStoreRecord& r = prefs->rawStore[frame];
  // Clearing valid is enough to make NeedsNewRawData reject the record, so the exposure, focus and
  // defect-removal fields may keep old values.
  if (!valid) {
    r.width = r.lines = r.filmKind = 0;
    r.valid = 0;
    return;
  }
  r.width = p.width;
  r.lines = p.height;
  r.filmKind = p.filmKind;
  r.exposureFlag = ExposureOn(p) ? 1 : 0;
  r.exposure = ExposureConditionsOf(p);
  r.defectRemoval = DefectRemovalOn(p) ? 1 : 0;
  // Without manual focus this reads the frame's stored position, so a new position must be in the
  // block before the record is made. Stored later, it would differ at the next comparison and
  // force another scan.
  r.focusPosition = ScanFocusCondition(*prefs, p, frame);
  r.valid = 1;
}

bool ExposureAnalysisMissing(const ScannerPrefsBlock& prefs, const TVXActionRecord& action,
                             int32_t holderState) {
  const TVXScanParams* p = ScanParamsOf(action);
  if (!p || p->filmKind != TVX_FILM_COLOUR_NEGATIVE || holderState != 1 || !ExposureOn(*p))
    return false;
  const int kind = FilmIndexesOf(p->filmFormatBit, p->filmKind).kind;
  // A measured reference settles it at once; an unmeasured one does not, because the frame's own
  // entry may still serve below.
  if (p->exposureLock &&
      EntryMeasured(AnalysisEntry(prefs, AnalysisTable::kReference, kind, p->exposureLockFrame)))
    return false;
  if (action.code != TVX_ACTION_INDEX_SCAN &&
      EntryMeasured(AnalysisEntry(prefs, AnalysisTable::kFrame, kind, p->frameNumber)))
    return false;
  return true;
}

FocusSource ChooseFocusSource(const TVXScanParams& p, int32_t modelCode, bool analysisMissing) {
  // Manual focus wins over the search flag on these models. On other models the request falls
  // through, and the focus flag decides between a search and the kept position.
  if (p.manualFocus && DefaultFocusModel(modelCode)) return FocusSource::kDefault;
  if (!(p.optionFlags & TVX_OPTION_FOCUS) || analysisMissing) return FocusSource::kKept;
  return FocusSource::kSearch;
}

int16_t KeptFocus(const ScannerPrefsBlock& prefs, int frame) {
  if (IsStoredFrame(frame) && prefs.focusMeasured[frame]) return prefs.focusPosition[frame];
  return prefs.lastFocus;
}

RestorationReadPlan PlanRestorationRead(const ScannerPrefsBlock& prefs, const TVXActionRecord& action) {
  RestorationReadPlan plan;
  const TVXScanParams* p = ScanParamsOf(action);
  if (!p) return plan;
  const bool restoration = RestorationOn(action);
  const bool shadow = ShadowHighlightOn(*p);
  plan.runs = restoration || shadow;
  if (!plan.runs) return plan;
  const auto matched = [&](int32_t record) { return StatisticsMatch(prefs, p->filmKind, p->frameNumber, record); };
  const auto marked = [&](int32_t record) { return FrameMarked(prefs, p->filmKind, p->frameNumber, record); };
  // With both runs on, restoration alone decides readsDevice and firstPass; shadow/highlight can
  // still affect the window and quarterAllowed.
  const int32_t record = restoration ? kRecordRestoration : kRecordShadowHighlight;
  const bool shadowFirstPass = !matched(kRecordShadowHighlight) && !marked(kRecordShadowHighlight);
  // The order sets the priority: an unmarked restoration frame needs full resolution even if
  // shadow/highlight is on too. Once marked, a final scan with both runs reads the whole frame at
  // scan resolution; shadow/highlight alone does so only on its first pass.
  if (restoration && !marked(kRecordRestoration))
    plan.window = ReadWindowChoice::kFullResolutionFrame;
  else if (shadow && IsFinalScan(action) && (restoration || shadowFirstPass))
    plan.window = ReadWindowChoice::kWholeFrameAtScanResolution;
  plan.readsDevice = !matched(record);
  plan.firstPass = !marked(record);
  // Each active run can veto the quarter read, and a run that is off has no say. Restoration
  // alone, marked but not matched, gives a device read, no first pass and a quarter read allowed;
  // once matched, both the read and the quarter option go.
  plan.quarterAllowed = (!restoration || (!matched(kRecordRestoration) && marked(kRecordRestoration))) &&
                        (!shadow || !matched(kRecordShadowHighlight));
  if (action.code == TVX_ACTION_INDEX_SCAN) {
    // An index scan's thumbnails are made from the strip it reads; nothing
    // a frame keeps stands for them.
    plan.readsDevice = true;
    plan.firstPass = true;
    plan.quarterAllowed = false;
  }
  return plan;
}

void ForgetFrameMarks(ScannerPrefsBlock* prefs, int frame) {
  // Frames outside the block's arrays are ignored. The raw-data record is left alone;
  // RecordRawDataConditions with valid false clears that one.
  if (!IsStoredFrame(frame)) return;
  prefs->recordA.frameKind[frame] = 0;
  prefs->recordB.frameKind[frame] = 0;
  prefs->defectStatisticsKind[frame] = 0;
}

}  // namespace tvx::scanlib
