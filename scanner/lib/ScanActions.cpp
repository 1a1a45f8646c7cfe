#include "ScanActions.h"

#include <algorithm>

#include "DefectPlan.h"
#include "DeviceWait.h"
#include "Focus.h"
#include "FrameDelivery.h"
#include "ModelTables.h"
#include "PrefsFile.h"
#include "PrescanAnalysis.h"
#include "RawStore.h"
#include "ProcessingStages.h"
#include "Progress.h"
#include "RowConversions.h"
#include "ScanJob.h"
#include "ScanOptions.h"
#include "ScanPipeline.h"
#include "ScannerQueries.h"
#include "ScannerSlots.h"
#include "TVXBaseLib.h"
#include "WorkFiles.h"

namespace tvx::scanlib {
namespace {

TVXScanParams& ParamsOf(const TVXActionRecord& action) {
  return *static_cast<TVXScanParams*>(action.params);
}

// Models that take the default focus on request.
bool DefaultFocusModel(int32_t model) { return model == 11 || model == 13; }

// The option flags must all be functions of the scanner, and a monochrome
// positive has nothing to adjust.
int32_t CheckOptions(int32_t index, const TVXActionRecord& action) {
  const TVXScanParams& p = ParamsOf(action);
  int32_t mask = 0;
  if (!ScanFunctionMask(ModelCodeOf(index), &mask)) return TVX_ERR_PARAMETER;
  if ((p.optionFlags & ~uint32_t(mask)) != 0) return TVX_ERR_PARAMETER;
  if (ExposureOn(p) && p.filmKind == TVX_FILM_MONO_POSITIVE) return TVX_ERR_PARAMETER;
  if (NeedsUnbuiltStage(action)) return TVX_ERR_PARAMETER;
  return 0;
}

// The focus a scan reads at without searching: the default focus when
// asked for, else the frame's measured position, else the last one.
int16_t KeptFocus(const ScanJob& job) {
  const TVXScanParams& p = *job.params;
  const ScannerPrefsBlock& prefs = job.context->prefs;
  if (IsStoredFrame(p.frameNumber) && prefs.focusMeasured[p.frameNumber]) return prefs.focusPosition[p.frameNumber];
  return prefs.lastFocus;
}

int32_t CancelWithRelease(int32_t index) {
  ReleaseFilm(index);
  return TVX_CANCELLED;
}

// The frames of the holder the preferences block has room for.
int StoredFramesOf(int16_t frameCount) { return std::min<int>(std::max<int>(frameCount, 0), kStoredFrames - 1); }

int32_t ReadAndDeliver(ScanJob& job) {
  ReadParamsInputs in;
  in.eightBit = job.eightBit;
  in.channels = job.readChannels;
  in.defectRemovalAvailable = DefectRemovalAvailable(job.index, *job.params);
  in.focusPosition = job.focus;
  std::copy(std::begin(job.tones.gainA), std::end(job.tones.gainA), in.factorsA);
  std::copy(std::begin(job.tones.gainB), std::end(job.tones.gainB), in.factorsB);
  // An 8-bit final scan with shadow/highlight reads through the film
  // curve alone: the program's tables follow the shadow/highlight run.
  const ToneTableRef* deviceTones = ShadowHighlightOn(*job.params) ? job.tones.setS : job.tones.setN;
  std::copy(deviceTones, deviceTones + 3, in.tones);
  in.window = job.window;
  TVXImageReadParams read;
  FillImageReadParams(*job.action, in, &read);
  // The stored copy is made anew: until the scan has ended well, the
  // frame's record says the store holds nothing. The mark goes to disk
  // before the store file is overwritten, so that a crash mid-scan leaves a
  // file that replays nothing.
  if (job.newRawData) {
    RecordRawDataConditions(&job.context->prefs, *job.params, job.params->frameNumber, false);
    WritePrefsBlock(job.index, job.context->prefs);
  }
  return ScanPipeline(job, read);
}

// After a final scan or prescan that used the device, and the store's
// bookkeeping: the action's result. A sequence that stores the frame anew
// marked its record invalid first; it becomes valid only after success.
int32_t FinishScanAction(int32_t index, TVXScannerContext& context, const TVXActionRecord& action,
                         int32_t result, const SequenceOutcome& outcome) {
  TVXScanParams& p = ParamsOf(action);
  if (outcome.device) {
    ScannerExtInfo ext{};
    TVXGetScannerExtInfo(index, &ext);
    const int32_t moved = PostScanMove(index, ext, outcome.holderState, p.frameNumber);
    if (result == 0) result = moved;
  }
  if (outcome.newRawData && result == 0) RecordRawDataConditions(&context.prefs, p, p.frameNumber, true);
  return result;
}

// The raw-data store switches of a final scan or prescan that allows it.
void AllowStore(TVXScanParams& p, const TVXActionRecord& action) {
  if (p.sampleMode && !FadedColourOn(p) && !GrainReductionOn(action) && !ShadowHighlightOn(p))
    p.prescanFlag = p.exposureSecondFlag = 1;
}

// Final scans and prescans: a first sequence for a missing exposure
// analysis of the strip, then the frame's own.
int32_t ScanFrame(int32_t index, TVXScannerContext& context, const TVXActionRecord& action) {
  SequenceOutcome outcome;
  if (ExposureAnalysisMissing(context.prefs, action, context.lastState.holderState))
    if (const int32_t e = FrameSequence(index, action, &outcome)) return e;
  AllowStore(ParamsOf(action), action);
  outcome = SequenceOutcome{};
  const int32_t result = FrameSequence(index, action, &outcome);
  return FinishScanAction(index, context, action, result, outcome);
}

}  // namespace

bool OpenScanJob(int32_t index, const TVXActionRecord& action, ScanJob* job) {
  TVXScannerContext* context = ContextOf(index);
  if (!context) return false;
  job->index = index;
  job->context = context;
  job->action = &action;
  job->params = &ParamsOf(action);
  job->buffers = &ActionWorkBuffers();
  TVXGetScannerExtInfo(index, &job->ext);
  return TVXBaseGetImageAbility(index, job->params->filmFormatBit, &job->ability) == 0;
}

int32_t FrameSequence(int32_t index, const TVXActionRecord& action, SequenceOutcome* outcome) {
  TVXScanParams& p = ParamsOf(action);
  if (IniSwitch(kSwitchGlassChart)) p.filmKind = kFilmGlassChart;
  TVXStateRecord state{};
  if (const int32_t e = WaitForIdleDevice(index, &state)) return e;
  constexpr int32_t kApsHolderState = 4;
  if (p.filmKind == TVX_FILM_AUTO && state.holderState == kApsHolderState) p.filmKind = state.holderKind;
  outcome->holderState = state.holderState;
  if (const int32_t e = CheckHolder(state, p.filmFormatBit, p.frameNumber)) return e;
  if (const int32_t e = CheckOptions(index, action)) return e;

  ScanJob job;
  if (!OpenScanJob(index, action, &job)) return TVX_ERR_HOLDER_FORMAT;
  job.device = state;
  ScannerPrefsBlock& prefs = job.context->prefs;
  job.eightBit = EightBitFinalScan(index, action);
  // Index scans read no infrared: defect removal is for frames.
  job.readChannels = action.code == TVX_ACTION_INDEX_SCAN ? std::min(ChannelCount(p), 3) : ChannelCount(p);
  job.channels = IsColourKind(p.filmKind) ? 3 : 1;
  job.window = ScanWindow(job.ability, action, state.frameCount);
  job.width = job.IsIndexScan() ? uint32_t(job.ability.index.pixelsPerLine) : job.window.width;
  job.height = job.IsIndexScan() ? uint32_t(job.ability.prescan.lines) : job.window.height;
  // A frame its record calls stored whose file is gone, cut short or cannot
  // be read (a full disk, a crash, a folder in its place) is read from the
  // film again, as if never stored.
  if (ReplayRawData(prefs, action, job.FrameAreaOf(), job.ext.bottomUp != 0) &&
      !RawStoreHolds(p.frameNumber, uint64_t(job.width) * job.height * uint64_t(job.channels) * 2))
    RecordRawDataConditions(&prefs, p, p.frameNumber, false);
  // Defect removal below a quarter of the full resolution reads at a
  // quarter and resamples the library's output to the requested size.
  const bool defect = DefectRemovalOn(p) && !job.IsIndexScan();
  const bool defectAlone = defect && !RestorationOn(action) && !ShadowHighlightOn(p);
  job.storeAllowed = StoreAllowed(p);
  job.analysisMissing = ExposureAnalysisMissing(prefs, action, state.holderState);
  const bool restoration = RestorationOn(action);
  const bool shadow = ShadowHighlightOn(p);
  if (restoration || shadow) {
    // Kept files of other conditions go first. A work folder that cannot
    // be made ends the scan here, before the film moves or a read starts.
    if (const int32_t e = CheckWorkFiles(&prefs, action, job.FrameAreaOf(), job.ext.bottomUp != 0)) return e;
    const bool shadowFirstPass = !StatisticsMatch(prefs, p.filmKind, p.frameNumber, kRecordShadowHighlight) &&
                                 !FrameMarked(prefs, p.filmKind, p.frameNumber, kRecordShadowHighlight);
    if (restoration && !FrameMarked(prefs, p.filmKind, p.frameNumber, kRecordRestoration)) {
      // The statistics pass needs the whole frame at full resolution.
      const TVXAbilityTriple& full = job.ability.full;
      job.window = ScanWindowRecord{0, 0, uint32_t(full.pixelsPerLine), uint32_t(full.lines),
                                    uint16_t(full.resolution), TVX_READ_FINAL};
    } else if (shadow && IsFinalScan(action) && (restoration || shadowFirstPass)) {
      // The shadow/highlight statistics need the whole frame at the scan's
      // resolution.
      const ImageSize whole = ShadowFrameSize(job);
      job.window = ScanWindowRecord{0, 0, uint32_t(whole.width), uint32_t(whole.height), job.window.resolution,
                                    TVX_READ_FINAL};
    }
    job.readsDevice = restoration ? !StatisticsMatch(prefs, p.filmKind, p.frameNumber, kRecordRestoration)
                                  : !StatisticsMatch(prefs, p.filmKind, p.frameNumber, kRecordShadowHighlight);
  }
  // Defect removal below a quarter of the full resolution reads at a
  // quarter and resamples the cleaned rows to the window's size: the
  // delivered area, or the restoration run's image (a shadow/highlight
  // run's whole frame at the scan's resolution). A faded-colour or grain
  // pass reads the device at the scan's resolution only once the frame's
  // statistics are made (its first pass needs the whole frame at full
  // resolution) and while its whole frame is not kept; a shadow/highlight
  // run while its image is not kept.
  job.quarter = defect && QuarterResolutionRead(job.ability, action, true) &&
                (!restoration || (!StatisticsMatch(prefs, p.filmKind, p.frameNumber, kRecordRestoration) &&
                                  FrameMarked(prefs, p.filmKind, p.frameNumber, kRecordRestoration))) &&
                (!shadow || !StatisticsMatch(prefs, p.filmKind, p.frameNumber, kRecordShadowHighlight));
  if (job.quarter) {
    job.resampledWidth = job.window.width;
    job.resampledHeight = job.window.height;
    job.window = QuarterResolutionWindow(job.ability, job.window);
  }

  WorkBufferFacts facts;
  facts.action = &action;
  facts.ability = job.ability;
  facts.window = job.window;
  facts.frameCount = state.frameCount;
  facts.channels = job.readChannels;
  facts.eightBit = job.eightBit;
  facts.storeAllowed = job.storeAllowed;
  facts.exposureAnalysisMissing = job.analysisMissing;
  facts.budget = StripBudget(index);
  facts.restorationPlan = restoration || shadow;
  // Defect removal cleans what a restoration run reads from the device:
  // a frame whose whole image is kept is not read, and needs none.
  facts.defectPlan = facts.restorationPlan
                         ? defect && DefectStatisticsTest(job)
                         : defectAlone && !ReplayRawData(prefs, action, job.FrameAreaOf(), job.ext.bottomUp != 0);
  if (const int32_t e = PlanWorkBuffers(index, job.buffers, facts, &job.strips)) return e;
  WorkBuffersHold hold(index, job.buffers);
  if (facts.defectPlan)
    if (const int32_t e = PlanDefectBuffers(job)) return e;
  if (facts.restorationPlan && facts.defectPlan) {
    // Before the frame's first pass the processing pass cuts its input
    // from the kept frame, after the stream has ended: its output blocks
    // take the library's line buffers. Later the stream feeds the pass,
    // and the blocks need their own.
    const bool firstPass = restoration ? !FrameMarked(prefs, p.filmKind, p.frameNumber, kRecordRestoration)
                                       : !FrameMarked(prefs, p.filmKind, p.frameNumber, kRecordShadowHighlight);
    if (const int32_t e = PlanRestorationOutput(index, job.buffers, firstPass)) return e;
  }

  StartProgress(p.frameNumber, state.frameCount, action.callback, action.userValue);
  const AreaRecord frame = job.FrameAreaOf();
  const bool mirrored = job.ext.bottomUp != 0;
  outcome->device = restoration || shadow ? job.readsDevice : !ReplayRawData(prefs, action, frame, mirrored);

  if (p.manualFocus && DefaultFocusModel(job.context->modelCode)) {
    job.focus = TVX_FOCUS_DEFAULT;
  } else if (!(p.optionFlags & TVX_OPTION_FOCUS) || job.analysisMissing) {
    job.focus = KeptFocus(job);
  } else {
    const int32_t focused = AutoFocus(job, static_cast<uint8_t*>(job.buffers->block(kFocusStrip)), &job.focus);
    if (focused) {
      ReleaseFilm(index);
      return focused;
    }
    if (action.code == TVX_ACTION_PRESCAN && p.scanAfterFocus == 0) return 0;
  }

  // The store's decisions see the focus the frame has now.
  job.replay = ReplayRawData(prefs, action, frame, mirrored);
  job.newRawData = NeedsNewRawData(prefs, action, frame, mirrored);
  if (!restoration && !shadow) outcome->device = outcome->device || !job.replay;

  // A cancel leaves the film released, wherever it stands.
  SetProgressState(TVX_STATE_FILM_TRANSPORT);
  if (PollProgress() != 0) return CancelWithRelease(index);
  if (outcome->device)
    if (const int32_t e = MoveFilm(index, job.analysisMissing ? 1 : p.frameNumber)) return e;
  SetProgressState(TVX_STATE_SCANNING);
  if (PollProgress() != 0) return CancelWithRelease(index);

  // The defect-removal statistics the scan will make before its read (a
  // replayed frame is not read).
  const bool statisticsRun = facts.defectPlan && DefectStatisticsTest(job);
  AnalysisRun analysis;
  analysis.defectStatisticsNeeded = statisticsRun && !job.replay && StatisticsPrescanNeeded(job);
  if (!ExposureOn(p) && !restoration) {
    // A frame that is not analysed takes the default exposure values.
    DefaultExposureValues(p.filmFormatBit, p.filmKind, job.ext, job.exposureValues);
  } else {
    // Faded-colour restoration and grain reduction read the frame with its
    // restoration values, which the analysis finds (or keeps) also when
    // the exposure is not adjusted.
    if (const int32_t e = RunAnalysisWorker(job, &analysis)) return e;
    if (analysis.delivered || job.analysisMissing) return 0;
  }

  if (job.replay) return DeliverFrame(job, nullptr);

  if (const int32_t e = PrepareScanTones(job)) {
    if (!job.IsIndexScan()) ReleaseFilm(index);
    return e;
  }
  // The analysis' prescan of the frame (work-buffer entry 11, held until
  // the action's buffers go) gives the statistics without a second read.
  if (statisticsRun)
    if (const int32_t e = RunStatisticsWorker(job, analysis.heldPrescan)) return e;
  // Only a frame that goes to the store has its record made valid after.
  outcome->newRawData = job.newRawData;
  const int32_t result = ReadAndDeliver(job);
  // A store that could not be written stays marked as holding nothing.
  outcome->newRawData = job.newRawData;
  return result;
}

int32_t FinalScan(int32_t index, TVXScannerContext& context, const TVXActionRecord& action) {
  if (!action.params) return TVX_ERR_PARAMETER;
  return ScanFrame(index, context, action);
}

int32_t Prescan(int32_t index, TVXScannerContext& context, const TVXActionRecord& action) {
  if (!action.params) return TVX_ERR_PARAMETER;
  TVXScanParams& p = ParamsOf(action);
  // Without the store the frame's stored data and marks go.
  if (p.exposureSecondFlag == 0 && p.sampleMode == 0) {
    RecordRawDataConditions(&context.prefs, p, p.frameNumber, false);
    ForgetFrameMarks(&context.prefs, p.frameNumber);
  }
  return ScanFrame(index, context, action);
}

int32_t IndexScan(int32_t index, TVXScannerContext& context, const TVXActionRecord& action) {
  if (!action.params) return TVX_ERR_PARAMETER;
  TVXScanParams& p = ParamsOf(action);
  TVXStateRecord state{};
  if (const int32_t e = WaitForIdleDevice(index, &state)) return e;
  const int frames = StoredFramesOf(state.frameCount);
  for (int f = 0; f <= frames; ++f) {
    ForgetFrameMarks(&context.prefs, f);
    RecordRawDataConditions(&context.prefs, p, f, false);
  }
  // On disk before the thumbnails overwrite the store files (see ReadAndDeliver).
  WritePrefsBlock(index, context.prefs);
  p.frameNumber = 1;
  SequenceOutcome outcome;
  if (const int32_t e = FrameSequence(index, action, &outcome)) return e;
  for (int f = 0; f <= frames; ++f) RecordRawDataConditions(&context.prefs, p, f, true);
  return 0;
}

}  // namespace tvx::scanlib
