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

// The option flags must all be functions of the scanner, and a monochrome
// positive has nothing to adjust.
int32_t CheckOptions(int32_t index, const TVXActionRecord& action) {
  const TVXScanParams& p = ParamsOf(action);
  int32_t mask = 0;
  if (!ScanFunctionMask(ModelCodeOf(index), &mask)) return TVX_ERR_PARAMETER;
  if ((p.optionFlags & ~uint32_t(mask)) != 0) return TVX_ERR_PARAMETER;
  if (ExposureOn(p) && p.filmKind == TVX_FILM_MONO_POSITIVE) return TVX_ERR_PARAMETER;
  return 0;
}

int32_t CancelWithRelease(int32_t index) {
  ReleaseFilm(index);
  return TVX_CANCELLED;
}

// The frames of the holder the preferences block has room for.
int StoredFramesOf(int16_t frameCount) { return std::min<int>(std::max<int>(frameCount, 0), kStoredFrames - 1); }

// The stored copy is made anew: until the scan has ended well, the frame's
// record says the store holds nothing. The mark goes to disk before
// anything (the analysis' delivery of the whole frame, the strips) writes
// the store file, so that a crash mid-scan leaves a file that replays
// nothing. When the block on disk cannot be replaced, it still calls the
// old copy valid: the store file is left as it is and the frame is not
// stored (false), as when the store file itself cannot be written.
bool MarkStoreEmptyOnDisk(ScanJob& job) {
  RecordRawDataConditions(&job.context->prefs, *job.params, job.params->frameNumber, false);
  return WritePrefsBlock(job.index, job.context->prefs) == 0;
}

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

bool Mirrored(const ScanJob& job) { return job.ext.bottomUp != 0; }

// The frame's raw data are delivered from the store instead of read.
bool Replays(const ScanJob& job) {
  return ReplayRawData(job.context->prefs, *job.action, job.FrameAreaOf(), Mirrored(job));
}

// The device idle, the film kind an automatic choice leaves to an APS
// holder, and the holder and the options able to serve the action.
int32_t ReadyDevice(int32_t index, const TVXActionRecord& action, TVXStateRecord* state,
                    SequenceOutcome* outcome) {
  TVXScanParams& p = ParamsOf(action);
  if (IniSwitch(kSwitchGlassChart)) p.filmKind = kFilmGlassChart;
  if (const int32_t e = WaitForIdleDevice(index, state)) return e;
  constexpr int32_t kApsHolderState = 4;
  if (p.filmKind == TVX_FILM_AUTO && state->holderState == kApsHolderState) p.filmKind = state->holderKind;
  outcome->holderState = state->holderState;
  if (const int32_t e = CheckHolder(*state, p.filmFormatBit, p.frameNumber)) return e;
  return CheckOptions(index, action);
}

// The read as the scan asks for it: its samples, channels and window, and
// the size of what is delivered.
void DescribeRead(ScanJob& job, const TVXStateRecord& state) {
  const TVXActionRecord& action = *job.action;
  const TVXScanParams& p = *job.params;
  job.device = state;
  job.eightBit = EightBitFinalScan(job.index, action);
  // Index scans read no infrared: defect removal is for frames.
  job.readChannels = job.IsIndexScan() ? std::min(ChannelCount(p), 3) : ChannelCount(p);
  job.channels = IsColourKind(p.filmKind) ? 3 : 1;
  job.window = ScanWindow(job.ability, action, state.frameCount);
  job.width = job.IsIndexScan() ? uint32_t(job.ability.index.pixelsPerLine) : job.window.width;
  job.height = job.IsIndexScan() ? uint32_t(job.ability.prescan.lines) : job.window.height;
}

// A frame its record calls stored whose file is gone, cut short or cannot
// be read (a full disk, a crash, a folder in its place) is read from the
// film again, as if never stored.
void ForgetLostRawData(const ScanJob& job) {
  const TVXScanParams& p = *job.params;
  if (Replays(job) && !RawStoreHolds(p.frameNumber, uint64_t(job.width) * job.height * uint64_t(job.channels) * 2))
    RecordRawDataConditions(&job.context->prefs, p, p.frameNumber, false);
}

// What the restoration runs ask of the read, once the kept work files are
// checked: the window they need, and whether the device reads at all.
int32_t PlanRunsRead(ScanJob& job, RestorationReadPlan* plan) {
  ScannerPrefsBlock& prefs = job.context->prefs;
  if (RestorationOn(*job.action) || ShadowHighlightOn(*job.params)) {
    // Kept files of other conditions go first. A work folder that cannot
    // be made ends the scan here, before the film moves or a read starts.
    if (const int32_t e = CheckWorkFiles(&prefs, *job.action, job.FrameAreaOf(), Mirrored(job))) return e;
  }
  *plan = PlanRestorationRead(prefs, *job.action);
  if (!plan->runs) return 0;
  if (plan->window == ReadWindowChoice::kFullResolutionFrame) {
    const TVXAbilityTriple& full = job.ability.full;
    job.window = ScanWindowRecord{0, 0, uint32_t(full.pixelsPerLine), uint32_t(full.lines),
                                  uint16_t(full.resolution), TVX_READ_FINAL};
  } else if (plan->window == ReadWindowChoice::kWholeFrameAtScanResolution) {
    const ImageSize whole = ShadowFrameSize(job);
    job.window = ScanWindowRecord{0, 0, uint32_t(whole.width), uint32_t(whole.height), job.window.resolution,
                                  TVX_READ_FINAL};
  }
  job.readsDevice = plan->readsDevice;
  return 0;
}

// Defect removal below a quarter of the full resolution reads at a
// quarter and resamples the cleaned rows to the window's size: the
// delivered area, or the restoration run's image (a shadow/highlight
// run's whole frame at the scan's resolution), when the runs allow it.
void PlanQuarterRead(ScanJob& job, bool defect, const RestorationReadPlan& runs) {
  job.quarter = defect && QuarterResolutionRead(job.ability, *job.action, true) && runs.quarterAllowed;
  if (!job.quarter) return;
  job.resampledWidth = job.window.width;
  job.resampledHeight = job.window.height;
  job.window = QuarterResolutionWindow(job.ability, job.window);
}

WorkBufferFacts BufferFactsOf(const ScanJob& job, bool defect, bool runs) {
  WorkBufferFacts facts;
  facts.action = job.action;
  facts.ability = job.ability;
  facts.window = job.window;
  facts.frameCount = job.device.frameCount;
  facts.channels = job.readChannels;
  facts.eightBit = job.eightBit;
  facts.storeAllowed = job.storeAllowed;
  facts.exposureAnalysisMissing = job.analysisMissing;
  facts.budget = StripBudget(job.index);
  facts.restorationPlan = runs;
  // Defect removal cleans what a restoration run reads from the device:
  // a frame whose whole image is kept is not read, and needs none. Without
  // a run, a replayed frame is not read either.
  facts.defectPlan = defect && (runs ? DefectStatisticsTest(job) : !Replays(job));
  return facts;
}

// The buffers of the stages beyond the work buffers' plan.
int32_t PlanStageBuffers(ScanJob& job, const WorkBufferFacts& facts, const RestorationReadPlan& runs) {
  if (!facts.defectPlan) return 0;
  if (const int32_t e = PlanDefectBuffers(job)) return e;
  if (!facts.restorationPlan) return 0;
  // Before the frame's first pass the processing pass cuts its input
  // from the kept frame, after the stream has ended: its output blocks
  // take the library's line buffers. Later the stream feeds the pass,
  // and the blocks need their own.
  return PlanRestorationOutput(job.index, job.buffers, runs.firstPass);
}

// The focus the frame is read at: the default, the kept one, or one
// searched now. A prescan asked only to focus ends with the search
// (*focusOnly).
int32_t SetFocus(ScanJob& job, bool* focusOnly) {
  const TVXScanParams& p = *job.params;
  switch (ChooseFocusSource(p, job.context->modelCode, job.analysisMissing)) {
    case FocusSource::kDefault:
      job.focus = TVX_FOCUS_DEFAULT;
      return 0;
    case FocusSource::kKept:
      job.focus = KeptFocus(job.context->prefs, p.frameNumber);
      return 0;
    case FocusSource::kSearch:
      break;
  }
  if (const int32_t e = AutoFocus(job, static_cast<uint8_t*>(job.buffers->block(kFocusStrip)), &job.focus)) {
    ReleaseFilm(job.index);
    return e;
  }
  *focusOnly = job.action->code == TVX_ACTION_PRESCAN && p.scanAfterFocus == 0;
  return 0;
}

// The film to the frame when the device reads (to frame 1 for a strip's
// missing exposure analysis). A cancel leaves the film released, wherever
// it stands.
int32_t TransportFilm(const ScanJob& job, bool device) {
  SetProgressState(TVX_STATE_FILM_TRANSPORT);
  if (PollProgress() != 0) return CancelWithRelease(job.index);
  if (device)
    if (const int32_t e = MoveFilm(job.index, job.analysisMissing ? 1 : job.params->frameNumber)) return e;
  SetProgressState(TVX_STATE_SCANNING);
  if (PollProgress() != 0) return CancelWithRelease(job.index);
  return 0;
}

// The frame's exposure values. The sequence ends here (*finished) when the
// analysis delivered the frame itself, or when it only made the strip's
// missing analysis.
int32_t FindExposure(ScanJob& job, AnalysisRun* analysis, bool* finished) {
  const TVXScanParams& p = *job.params;
  if (!ExposureOn(p) && !RestorationOn(*job.action)) {
    // A frame that is not analysed takes the default exposure values.
    DefaultExposureValues(p.filmFormatBit, p.filmKind, job.ext, job.exposureValues);
    return 0;
  }
  // Faded-colour restoration and grain reduction read the frame with its
  // restoration values, which the analysis finds (or keeps) also when
  // the exposure is not adjusted.
  if (const int32_t e = RunAnalysisWorker(job, analysis)) return e;
  *finished = analysis->delivered || job.analysisMissing;
  return 0;
}

// The frame read (or replayed) and delivered with the action's buffers
// held: focus, film transport, exposure, then the read.
int32_t ScanPlannedFrame(ScanJob& job, const WorkBufferFacts& facts, SequenceOutcome* outcome) {
  const TVXScanParams& p = *job.params;
  const bool runs = facts.restorationPlan;
  StartProgress(p.frameNumber, job.device.frameCount, job.action->callback, job.action->userValue);
  outcome->device = runs ? job.readsDevice : !Replays(job);

  bool focusOnly = false;
  if (const int32_t e = SetFocus(job, &focusOnly)) return e;
  if (focusOnly) return 0;
  // The store's decisions see the focus the frame has now.
  job.replay = Replays(job);
  job.newRawData = NeedsNewRawData(job.context->prefs, *job.action, job.FrameAreaOf(), Mirrored(job));
  if (job.newRawData) job.newRawData = MarkStoreEmptyOnDisk(job);
  if (!runs) outcome->device = outcome->device || !job.replay;
  if (const int32_t e = TransportFilm(job, outcome->device)) return e;

  // The defect-removal statistics the scan will make before its read (a
  // replayed frame is not read).
  const bool statisticsRun = facts.defectPlan && DefectStatisticsTest(job);
  AnalysisRun analysis;
  analysis.defectStatisticsNeeded = statisticsRun && !job.replay && StatisticsPrescanNeeded(job);
  bool finished = false;
  if (const int32_t e = FindExposure(job, &analysis, &finished)) return e;
  // A frame the analysis delivered went to the store there.
  if (analysis.delivered) outcome->newRawData = job.newRawData;
  if (finished) return 0;

  if (job.replay) return DeliverFrame(job, nullptr);

  if (const int32_t e = PrepareScanTones(job)) {
    if (!job.IsIndexScan()) ReleaseFilm(job.index);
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
  TVXStateRecord state{};
  if (const int32_t e = ReadyDevice(index, action, &state, outcome)) return e;
  ScanJob job;
  if (!OpenScanJob(index, action, &job)) return TVX_ERR_HOLDER_FORMAT;
  DescribeRead(job, state);
  ForgetLostRawData(job);
  job.storeAllowed = StoreAllowed(*job.params);
  job.analysisMissing = ExposureAnalysisMissing(job.context->prefs, action, state.holderState);
  RestorationReadPlan runs;
  if (const int32_t e = PlanRunsRead(job, &runs)) return e;
  // Defect removal is for frames, not an index scan's thumbnails.
  const bool defect = DefectRemovalOn(*job.params) && !job.IsIndexScan();
  PlanQuarterRead(job, defect, runs);

  const WorkBufferFacts facts = BufferFactsOf(job, defect, runs.runs);
  if (const int32_t e = PlanWorkBuffers(index, job.buffers, facts, &job.strips)) return e;
  WorkBuffersHold hold(index, job.buffers);
  if (const int32_t e = PlanStageBuffers(job, facts, runs)) return e;
  return ScanPlannedFrame(job, facts, outcome);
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
  // The frame sequence puts these marks on disk before the thumbnails
  // overwrite the store files (MarkStoreEmptyOnDisk).
  p.frameNumber = 1;
  SequenceOutcome outcome;
  if (const int32_t e = FrameSequence(index, action, &outcome)) return e;
  // Stores the sequence could not mark, or write, stay marked as empty.
  if (!outcome.newRawData) return 0;
  for (int f = 0; f <= frames; ++f) RecordRawDataConditions(&context.prefs, p, f, true);
  return 0;
}

}  // namespace tvx::scanlib
