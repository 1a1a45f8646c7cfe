/*
 * Drives a two-stage image engine through a host's callbacks, one pass at a time: a statistics
 * pass measures the image, and a processing pass reads those statistics back and writes the
 * output. Init copies and checks the host's settings, configures an engine holder, works out the
 * area and asks the host for band memory. Begin then starts the worker threads and, for grain
 * reduction, the margin image. Repeated Process calls advance the pass within a time budget, and
 * End gives everything back. The process type derived from config_ selects the phases, buffers and
 * input image, so config_ must be filled before any of them is chosen.
 */
#include "MorvSession.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "BlobScrambler.h"
#include "EngineState.h"
#include "MorvClock.h"
#include "PassTiming.h"
#include "SessionSetup.h"

namespace morv {

namespace {

constexpr int32_t kChannels = 3;

// Every gray-level gain lies in [0, 2] (a NaN in none).
bool GainsInRange(const float (&gains)[3]) {
  for (float gain : gains) {
    // Written as a negated "inside" test because both comparisons are false for a NaN; testing for
    // "below 0 or above 2" would let one through.
    if (!(gain >= 0.0f && gain <= 2.0f)) return false;
  }
  return true;
}

// Also bounds the shift in DescribeImage: the largest depth, 16, gives 65536 levels.
bool ValidBits(int32_t bits) {
  return bits == 8 || bits == 10 || bits == 12 || bits == 14 || bits == 16;
}

// Clamps instead of truncating, so a request of exactly 4 GiB becomes 0xFFFFFFFF bytes and not 0.
uint32_t SaturatedU32(uint64_t v) { return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(v); }

// Sum of the buffer sizes of every phase of a process type.
uint64_t PhaseBufferBytes(uint32_t type) {
  // Starts zeroed, so if the call fills nothing in, the phase count is 0 and so is the sum.
  MORVProcessInstructions instructions{};
  GetMORVProcessInstructions(type, &instructions);
  uint64_t total = 0;
  for (int p = 0; p < instructions.phaseCount; ++p) {
    const MORVPhaseEntry& e = instructions.phases[p];
    if (!e.hasBuffers) continue;
    // Buffers count whether or not their keep flag is set, so the sum covers all phases holding
    // their buffers at once.
    for (int b = 0; b < e.bufferCount; ++b) total += e.bufferSizes[b];
  }
  return total;
}

}  // namespace

// The order of the tests is the priority when several switches are on: zelOn with kapOn and pyxOn
// gives 8, not 6. kapOn alone falls through to 5, as would no switch at all, which
// SetUpProcessingPass refuses beforehand.
uint32_t ProcessingType(const EngineConfig& config) {
  if (config.zelOn) return 8;
  if (config.localColourOn) return 7;
  if (config.kapOn && config.pyxOn) return 6;
  if (config.pyxOn) return 4;
  return 5;
}

// The two types ProcessingType picks when pyxOn decides: 4 without kapOn, 6 with it. Run then
// feeds the step the margin image in place of the processing input.
bool WorksOnMarginImage(uint32_t type) { return type == 4 || type == 6; }

CMorvSession::CMorvSession() = default;

// Threads go first, since they may still be working on the engine, the bands or the buffers. Work
// memory goes back through the host's freeProc, so the host's callbacks must still be callable
// when a session that holds any is destroyed.
CMorvSession::~CMorvSession() {
  StopWorkers();
  ReleaseEngine();
  FreeWorkMemory();
  DeleteBands();
}

int32_t CMorvSession::UseDefaultParameters() {
  config_.gains[0] = config_.gains[1] = config_.gains[2] = 1.0f;
  return 0;
}

int32_t CMorvSession::SetFloatParameter(int32_t id, float value) {
  if (id < MORV_PARAMETER_GAIN_1 || id > MORV_PARAMETER_GAIN_3) return MORV_ERR_PARAMETER_ID;
  // Identifiers count from 1 and the array from 0. The value is stored unchecked; Init refuses the
  // pass with MORV_ERR_GAIN if it lies out of range.
  config_.gains[id - 1] = value;
  return 0;
}

int32_t CMorvSession::CreateEngine() {
  // The old holder goes before the new one is made, so two never exist together. If MakeHolder
  // returns null, holderExists_ stays false and Begin refuses to start.
  ReleaseEngine();
  holder_ = MakeHolder();
  if (!holder_) return MORV_ERR_MEMORY;
  holderExists_ = true;
  return 0;
}

void CMorvSession::ReleaseEngine() {
  holder_.reset();
  holderExists_ = false;
}

int32_t CMorvSession::CreateBands() {
  DeleteBands();
  statisticsBand_.reset(new (std::nothrow) CMorvBand);
  inputBand_.reset(new (std::nothrow) CMorvBand);
  outputBand_.reset(new (std::nothrow) CMorvBand);
  // Bands that were made stay in place on failure; DeleteBands copes with a partial set because it
  // skips null ones.
  if (!statisticsBand_ || !inputBand_ || !outputBand_) return MORV_ERR_MEMORY;
  // The gate keeps a raw pointer to this session, which owns the bands, so they must not outlive
  // it. The statistics band gets no gate.
  inputBand_->SetRowsGate(&CMorvSession::MarginGate, this);
  outputBand_->SetRowsGate(&CMorvSession::MarginGate, this);
  return 0;
}

void CMorvSession::DeleteBands() {
  for (auto* band : {&statisticsBand_, &inputBand_, &outputBand_}) {
    if (*band) (*band)->Release();
    band->reset();
  }
}

// Takes the pointer by reference and clears it, so a second call on the same block does nothing.
void CMorvSession::FreeBlock(void*& block) {
  if (block) {
    settings_.freeProc(block);
    block = nullptr;
  }
}

int32_t CMorvSession::FreeWorkMemory() {
  // Until Init has validated the settings, freeProc may be null, so nothing may be returned
  // through it.
  if (!hostCallbacksKnown_) return 0;
  EndMarginImage();
  // Walks all 20 slots rather than phaseCount; ResetPass zeroes the table at the start of each
  // pass, so slots that were not used since are empty.
  for (int p = 0; p < kMorvMaxPhases; ++p) FreePhaseBuffers(instructions_.phases[p], true);
  int32_t result = 0;
  if (statisticsBuffer_) {
    ForgetStatisticsData();
    // Only the result of this free reaches the caller.
    result = settings_.freeProc(statisticsBuffer_);
    statisticsBuffer_ = nullptr;
    statisticsBufferSize_ = 0;
  }
  return result;
}

int32_t CMorvSession::ValidateSettings(const MORVSettings& s) const {
  // The first failing test decides the code when several fields are wrong. Fields that a short
  // host record did not cover are zero by now, so a record ending before the callback pointers
  // cannot pass.
  if (!ValidBits(s.bitsPerSample)) return MORV_ERR_BITS;
  if (s.colourLayout != 1 && s.colourLayout != 2) return MORV_ERR_COLOUR_LAYOUT;
  if (s.mustBeOne != 1) return MORV_ERR_WORD_8;
  if (s.negativeFilm != 0 && s.negativeFilm != 1) return MORV_ERR_NEGATIVE_FLAG;
  // Every pass reads, writes and allocates through the host: without the
  // callbacks nothing can run.
  if (!s.readRowsProc || !s.writeRowsProc || !s.allocProc || !s.freeProc ||
      !s.bandMemoryProc) {
    return MORV_ERR_CALLBACK;
  }
  return 0;
}

uint32_t CMorvSession::StatisticsType() const {
  // Variant flags in the order 0, 1, 3, 2 give the process types 0 to 3.
  for (uint32_t i = 0; i < 4; ++i) {
    // The lowest set flag wins. With none set the result is 0, the same as for the first flag.
    if (config_.variantFlags[i]) return i;
  }
  return 0;
}

// Keeps the host's own code for Process and End to hand out through their error argument, while
// the caller gets the general MORV_ERR_CALLBACK.
int32_t CMorvSession::HostFailure(int32_t result) {
  lastCallbackResult_ = result;
  return MORV_ERR_CALLBACK;
}

// The host record must not be null, but info may be. The host's info is written only by the last
// step, so a failed Init leaves it as it was.
int32_t CMorvSession::Init(const MORVSettings* host, MORVSetupInfo* info, int32_t* error) {
  (void)error;
  TakeSettings(*host, info);
  if (const int32_t result = ValidateSettings(settings_)) return result;
  // Set only after validation, because from here on FreeWorkMemory will call the host's freeProc.
  hostCallbacksKnown_ = true;
  const bool statisticsPass = settings_.passSelector == MORV_PASS_STATISTICS;
  // A processing pass keeps the engine an earlier pass of the session
  // made; a statistics pass starts from a fresh one.
  if (!holderExists_ || statisticsPass) {
    if (const int32_t result = CreateEngine()) return result;
  }
  DescribeImage();
  if (!GainsInRange(config_.gains)) return MORV_ERR_GAIN;
  ResetPass();

  WorkArea work;
  // Must come before Configure and the sizing below: it sets the switches in config_ that they and
  // the process type depend on.
  const int32_t chosen = statisticsPass ? SetUpStatisticsPass(&work) : SetUpProcessingPass(&work);
  if (chosen != 0) return chosen;
  imageInfo_.width = static_cast<uint16_t>(work.columns);
  imageInfo_.height = static_cast<uint16_t>(work.rows);
  if (const int32_t result = holder_->Configure(imageInfo_, config_, statisticsPass)) {
    return result;
  }

  // Beside the bands, the host's memory holds the statistics image (a
  // statistics pass's to write, a processing pass's read whole) and the
  // phases' buffers.
  uint64_t extra = 0;
  if (statisticsPass) {
    extra = SizeStatisticsImage();
  } else if (const int32_t result = LoadBlobFixedPart(&extra)) {
    return result;
  }
  if (const int32_t result = TakeBandMemory(work, extra, statisticsPass)) return result;
  WriteSetupInfo(info);
  return 0;
}

void CMorvSession::TakeSettings(const MORVSettings& host, const MORVSetupInfo* info) {
  // The copy: at most the record's own size, the rest cleared. Nothing is
  // held with the host at this point (MORVEnd returned it all).
  hostCallbacksKnown_ = false;
  std::memset(&settings_, 0, sizeof settings_);
  // The host's stated length caps the copy, so a shorter record is not read past its end and a
  // longer one does not overrun settings_.
  const uint16_t taken = std::min<uint16_t>(host.length, MORV_SETTINGS_SIZE);
  std::memcpy(&settings_, &host, taken);
  settings_.length = taken;
  std::memset(&info_, 0, sizeof info_);
  info_.length = info ? info->length : 0;
  lastCallbackResult_ = 0;
}

void CMorvSession::DescribeImage() {
  // Three colour channels whatever the layout.
  config_.channelWord = kChannels;
  config_.secondWord = kChannels;
  imageInfo_ = MorvImageInfoRecord{};
  imageInfo_.channels = kChannels;
  imageInfo_.bitsPerSample = static_cast<uint8_t>(settings_.bitsPerSample);
  imageInfo_.levelCount = 1u << settings_.bitsPerSample;
  imageInfo_.resolution = static_cast<uint16_t>(settings_.resolution);
}

void CMorvSession::ResetPass() {
  static const struct {
    int32_t type;
    int32_t mode;
  } kModes[] = {{MORV_TYPE_MODEL8, 5}, {MORV_TYPE_MODEL9, 11}, {MORV_TYPE_PTZ8, 12}};
  for (const auto& m : kModes) {
    // A host type that is not in the table leaves coreMode at its earlier value.
    if (m.type == hostType_) config_.coreMode = m.mode;
  }
  config_.negativeFilm = settings_.negativeFilm;
  invertOutput_ = settings_.invertOutput != 0;
  // The pointer is dropped, not freed, so FreeWorkMemory must have run since the last pass or the
  // block is lost.
  statisticsBuffer_ = nullptr;
  statisticsBufferSize_ = 0;
  std::memset(&instructions_, 0, sizeof instructions_);
  resume_ = ResumeState{};
  passComplete_ = false;
  availableInputRow_ = settings_.lastAvailableInputRow;
}

int32_t CMorvSession::SetUpStatisticsPass(WorkArea* work) {
  const MORVImageDesc& a = settings_.statisticsInput;
  SelectStatisticsVariant(settings_.statisticsVariant, config_.variantFlags);
  // The measurements depend on this request alone: the preview flag is
  // the pass's own, and the switches an earlier processing pass of this
  // session took do not reach the engine (the processing pass applies its
  // own again after loading the statistics).
  config_.zelPreview = settings_.zelPreview;
  config_.pyxOn = 0;
  config_.kapOn = 0;
  config_.zelOn = 0;
  config_.localColourOn = 0;
  if (AvailableRowOutside(settings_.lastAvailableInputRow, a.height)) return MORV_ERR_INPUT;
  rowsConsumed_ = 0;
  if (const int32_t result = CheckStatisticsInput(a, settings_.statisticsVariant)) return result;
  currentInputRow_ = currentOutputRow_ = a.top;
  // Bottom is exclusive and the last row inclusive: top 0 and bottom 100 give last row 99 and 100
  // work rows.
  lastInputRow_ = lastOutputRow_ = a.bottom - 1;
  work->columns = a.right - a.left;
  work->rows = a.bottom - a.top;
  return 0;
}

int32_t CMorvSession::SetUpProcessingPass(WorkArea* work) {
  const MORVImageDesc& c = settings_.processingInput;
  const MORVImageDesc& d = settings_.processingMargin;
  const MORVImageDesc& f = settings_.processingOutput;
  std::memset(completion_, 0, sizeof completion_);
  if (AvailableRowOutside(settings_.lastAvailableInputRow, c.height)) return MORV_ERR_INPUT;
  // The variants still set are those of the session's statistics pass.
  const bool grainMargin = config_.AnyVariant() || settings_.pyxOn;
  if (const int32_t result = CheckProcessingImages(c, d, f, grainMargin)) return result;
  lastInputRow_ = c.bottom - 1;
  currentOutputRow_ = f.top;
  lastOutputRow_ = f.bottom - 1;
  currentInputRow_ = c.top;
  // At least one kind of processing must be asked for; otherwise ProcessingType would fall back to
  // 5 and run a pass nobody requested.
  if (!settings_.kapOn && !settings_.pyxOn && !settings_.zelOn && !settings_.levellingOn) {
    return MORV_ERR_INPUT;
  }
  // Cleared only now because grainMargin above still needed the statistics pass's flags.
  for (int32_t& flag : config_.variantFlags) flag = 0;
  config_.pyxOn = settings_.pyxOn;
  // The level is turned into what remains: level 30 gives residue 70, and level 100 gives 0.
  config_.residue = static_cast<uint8_t>(100 - settings_.pyxLevel);
  config_.grainControl1 = settings_.grainControl1;
  config_.grainControl2 = settings_.grainControl2;
  config_.kapOn = settings_.kapOn;
  // Maps the host's amount so that 50 becomes 1.0 and 100 becomes 2.0.
  config_.kapAmount = static_cast<float>(settings_.kapAmount) * 0.02f;
  config_.zelOn = settings_.zelOn;
  config_.sb = settings_.zelSB;
  config_.gt = settings_.zelGT;
  config_.dh = settings_.zelDH;
  config_.localColourOn = settings_.levellingOn;
  config_.zelPreview = settings_.zelPreview;
  // Grain reduction works on the margin image whole.
  if (settings_.pyxOn) {
    work->columns = d.width;
    work->rows = d.height;
  } else {
    work->columns = c.right - c.left;
    work->rows = c.bottom - c.top;
  }
  return 0;
}

uint64_t CMorvSession::SizeStatisticsImage() {
  // W samples wide, just high enough for the blob.
  const uint32_t type = StatisticsType();
  statisticsWidth_ = settings_.statisticsInput.right;
  statisticsHeight_ = StatisticsImageRows(SizeofNormalizeStatistics(type, 0), statisticsWidth_);
  // Two bytes per 16-bit sample; the 2ull carries the product in 64 bits, so a large image does
  // not wrap before TakeBandMemory checks it.
  return 2ull * statisticsWidth_ * statisticsHeight_ + PhaseBufferBytes(type);
}

// Reads just enough rows of the statistics image into a temporary host buffer to load the blob's
// fixed part. On success it sets extra to the bytes of the whole image plus the phase buffers; on
// failure extra is left alone.
int32_t CMorvSession::LoadBlobFixedPart(uint64_t* extra) {
  const uint32_t type = ProcessingType(config_);
  const MORVImageDesc& e = settings_.processingStatistics;
  BlobFixedRead read;
  if (const int32_t result = PlanBlobFixedRead(e, &read)) return result;
  void* buffer = nullptr;
  if (const int32_t result = settings_.allocProc(&buffer, read.bytes)) {
    return HostFailure(result);
  }
  MORVRect rect{e.right, e.left, e.top, e.top + static_cast<int32_t>(read.rows)};
  if (const int32_t result = settings_.readRowsProc(&rect, static_cast<uint16_t*>(buffer),
                                                    e.hostImage)) {
    settings_.freeProc(buffer);
    return HostFailure(result);
  }
  // Only the fixed part is unscrambled, although whole rows were read and the buffer may hold
  // more.
  UnscrambleBlob(static_cast<uint8_t*>(buffer), kMorvBlobFixedSize);
  ClearNormalizeStatistics();
  const int32_t loaded = SetNormalizeStatisticsChecked(buffer, kMorvBlobFixedSize,
                                                       static_cast<int32_t>(type), 1);
  // Freed before the load result is looked at, so neither error return below leaks the buffer.
  settings_.freeProc(buffer);
  if (loaded == kMorvBlobDownsizedTooSmall) return MORV_ERR_BLOB_TOO_SMALL;
  if (loaded != 0) return MORV_ERR_BLOB;
  *extra = 2ull * static_cast<uint64_t>(e.width) * static_cast<uint64_t>(e.height) +
           PhaseBufferBytes(type);
  return 0;
}

int32_t CMorvSession::TakeBandMemory(const WorkArea& work, uint64_t extra, bool statisticsPass) {
  const BandMemoryRequest request = PlanBandMemory(work.columns, work.rows, extra, statisticsPass);
  // The minimum cannot be clamped like the other two figures: a smaller number would ask for less
  // than the pass needs.
  if (request.minimum > 0xFFFFFFFFu) return MORV_ERR_MEMORY;
  uint32_t granted = 0;
  if (const int32_t result = settings_.bandMemoryProc(
          static_cast<uint32_t>(request.minimum), SaturatedU32(request.preferred),
          SaturatedU32(request.maximum), &granted)) {
    return HostFailure(result);
  }
  // The host may report success and still grant too little.
  if (granted < request.minimum) return MORV_ERR_MEMORY;
  bandRows_ = BandRowsOf(request, granted, extra);
  return 0;
}

void CMorvSession::WriteSetupInfo(MORVSetupInfo* info) const {
  // Only within the capacity the host gave.
  if (!info) return;
  // Read before the record is cleared below, since the length is part of it.
  const uint16_t capacity = info->length;
  const uint16_t written = std::min<uint16_t>(capacity, MORV_SETUP_INFO_SIZE);
  uint8_t out[MORV_SETUP_INFO_SIZE] = {};
  MORVSetupInfo copy = info_;
  copy.length = written;
  copy.statisticsWidth = statisticsWidth_;
  copy.statisticsHeight = statisticsHeight_;
  std::memcpy(out, &copy, sizeof out);
  // Clears all the host declared, then copies what fits. A record longer than MORV_SETUP_INFO_SIZE
  // ends in zeros, and a shorter one gets only its first bytes, with length set to the number
  // written.
  std::memset(info, 0, capacity);
  std::memcpy(info, out, written);
}

int32_t CMorvSession::Begin(int32_t* error) {
  if (begun_) return MORV_ERR_BEGUN;
  // End drops the holder and the bands, so each pass needs both made again before it can begin.
  if (!hostCallbacksKnown_ || !holderExists_ || !inputBand_) return MORV_ERR_INPUT;
  workerCount_ = RestoreWorkerCount();
  // The workers of a pass that will work tile rows apart help it set up;
  // a statistics pass's wait for its later phases.
  const bool statistics = settings_.passSelector == MORV_PASS_STATISTICS;
  if (MayWorkApart(statistics ? StatisticsType() : ProcessingType(config_), statistics)) {
    StartWorkers();
  }
  if (settings_.passSelector != MORV_PASS_STATISTICS && settings_.pyxOn) {
    const int32_t result = StartMarginImage(settings_.processingInput, settings_.processingMargin);
    if (error) *error = result;
    if (result != 0) {
      EndMarginImage();
      // The pass never began: MORVEnd will not join its workers.
      StopWorkers();
      // Kept even when the caller passed no error pointer, so a later Process call can still
      // report it.
      lastCallbackResult_ = result;
      return MORV_ERR_CALLBACK;
    }
  }
  begun_ = true;
  finished_ = false;
  lastStepResult_ = 0;
  ResetTimer(0);
  return 0;
}

void CMorvSession::StartWorkers() {
  // With a count of 1, or if the allocation below fails, there are no workers and RunChannelJobs
  // does its jobs on the calling thread; neither case is an error.
  if (workers_ || workerCount_ <= 1) return;
  workers_.reset(new (std::nothrow) TileWorkers);
  if (!workers_) return;
  workers_->Start(workerCount_ - 1);
  rowsRunner_.reset(new (std::nothrow) TileWorkers);
  if (rowsRunner_ && !rowsRunner_->Start(1)) rowsRunner_.reset();
  // The tone tables' set-up divides by channel.
  colour::lendChannelRunner(&CMorvSession::RunChannelJobs, this);
}

void CMorvSession::StopWorkers() {
  // The runner is taken back first, so no channel job can be sent to workers that are being
  // destroyed. With nothing started, the resets do nothing.
  colour::takeBackChannelRunner(this);
  rowsRunner_.reset();
  workers_.reset();
}

// Adapts a per-channel job to the workers' item signature. The lambda captures nothing; job and
// context travel in share, which sits on this stack frame, so Run must finish every item before it
// returns.
void CMorvSession::RunChannelJobs(void* runner, colour::ChannelJob job, void* context, int count) {
  struct Share {
    colour::ChannelJob job;
    void* context;
  } share{job, context};
  const auto item = [](void* shared, int32_t, int32_t channel) {
    const Share& s = *static_cast<const Share*>(shared);
    s.job(s.context, channel);
  };
  CMorvSession& session = *static_cast<CMorvSession*>(runner);
  // The workers take one round at a time: the bands' first touch, when it
  // is still under way, ends first.
  session.FinishTouch();
  if (session.workers_) {
    session.workers_->Run(item, &share, count, 1);
    return;
  }
  for (int c = 0; c < count; ++c) job(context, c);
}

void CMorvSession::StartTimer(int index) { timers_[index].start = TickCount(); }

void CMorvSession::StopTimer(int index) {
  timers_[index].total += TickCount() - timers_[index].start;
}

// Unsigned subtraction stays right across the counter's wrap: a start of 0xFFFFFFF0 and a current
// tick of 0x10 give 32 ms.
uint32_t CMorvSession::Elapsed(int index) const { return TickCount() - timers_[index].start; }

bool CMorvSession::IsDone() const {
  if (finished_ || passComplete_) return true;
  const int32_t bottom = settings_.passSelector == MORV_PASS_STATISTICS
                             ? settings_.statisticsInput.bottom
                             : settings_.processingOutput.bottom;
  // Bottom is exclusive, so with bottom 100 the pass is done once the current row reaches 100.
  return currentOutputRow_ >= bottom;
}

bool CMorvSession::NeedsInput() const {
  // A processing pass waits until the last input row is available.
  if (settings_.passSelector != MORV_PASS_STATISTICS) return availableInputRow_ < lastInputRow_;
  // A statistics pass runs as soon as its band can be filled. With 64 band rows and none consumed,
  // it waits while row 62 is the last available and runs at row 63; after 64 rows are consumed it
  // waits for row 127, or for the last input row if that comes first.
  return availableInputRow_ < lastInputRow_ && availableInputRow_ + 1 < bandRows_ + rowsConsumed_;
}

int32_t CMorvSession::Run() {
  StartTimer(0);
  // An error sticks: after a failed step every further call returns the same code without doing
  // any work, until Begin clears it.
  if (lastStepResult_ != 0) {
    StopTimer(0);
    return lastStepResult_;
  }
  if (!finished_) {
    StartTimer(1);
    const bool statisticsPass = settings_.passSelector == MORV_PASS_STATISTICS;
    // A negative budget counts as 0. Time is checked only between steps, so one long step can
    // overrun, and with budget 0 steps still run while less than a millisecond has passed.
    const uint32_t budget = static_cast<uint32_t>(std::max(budgetMs_, 0));
    bool firstStep = true;
    for (;;) {
      if (IsDone() || NeedsInput()) break;
      if (Elapsed(1) > budget) break;
      const uint32_t type = statisticsPass ? StatisticsType() : ProcessingType(config_);
      // Taken afresh on the first step of each call, not once per pass; a call that stops before
      // any step leaves the phase index and count as they were.
      if (firstStep) {
        MORVProcessInstructions list{};
        GetMORVProcessInstructions(type, &list);
        phaseIndex_ = 0;
        phaseCount_ = list.phaseCount;
        firstStep = false;
      }
      int32_t result;
      if (statisticsPass) {
        result = StatisticsStep(type, settings_.statisticsInput, settings_.statisticsImage,
                                imageInfo_);
      } else {
        const MORVImageDesc& input =
            WorksOnMarginImage(type) ? settings_.processingMargin : settings_.processingInput;
        result = ProcessingStep(type, input, input, settings_.processingOutput,
                                settings_.processingStatistics, imageInfo_, true,
                                &completion_[type]);
      }
      lastStepResult_ = result;
      if (result != 0) break;
      // Latches the end, so later calls return at once with the last result, 0.
      finished_ = IsDone();
      if (finished_) break;
    }
  }
  StopTimer(0);
  return lastStepResult_;
}

int32_t CMorvSession::Process(int32_t budgetMs, uint32_t* percent, int32_t* error) {
  int32_t result;
  // Covers a call before Begin, after End, or after a Begin that failed.
  if (!begun_) {
    // Nothing was set up to run: the host skipped MORVInit or MORVBegin.
    result = lastStepResult_ != 0 ? lastStepResult_ : MORV_ERR_INPUT;
  } else {
    budgetMs_ = budgetMs;
    result = Run();
  }
  if (percent) {
    uint32_t value = 0;
    // With a last row of 0 the figure stays 0, which also keeps the division below from dividing
    // by zero.
    if (lastOutputRow_ >= 1) {
      // Widened to 64 bits so the product cannot overflow. With last row 99, row 50 gives 50; the
      // finished row 100 gives 101, which is cut to 100.
      const int64_t p = static_cast<int64_t>(currentOutputRow_) * 100 / lastOutputRow_;
      value = (p < 0 || p > 100) ? 100u : static_cast<uint32_t>(p);
    }
    *percent = value;
  }
  // Reports the last host failure since Init, or 0, whatever this call returned.
  if (error) *error = lastCallbackResult_;
  return result;
}

int32_t CMorvSession::End(int32_t* error) {
  // Without a begun pass this does nothing, leaves error untouched and returns 0, so a second End
  // has no effect.
  if (begun_) {
    begun_ = false;
    PrintPassTiming(workerCount_);
    // No thread of the pass outlives it.
    StopWorkers();
    touching_ = false;
    // A pass that failed between working a tile row apart and storing it
    // leaves that row pending; it belongs to this pass only, and the next
    // pass must not store it (its workers do not exist yet).
    for (RowWork& work : rowWork_) work.pending = false;
    round_ = RowRound{};
    // Engine, buffers and bands go only after the workers have stopped, because a running tile job
    // could still be using them.
    ReleaseEngine();
    FreeWorkMemory();
    DeleteBands();
    if (error) *error = lastCallbackResult_;
  }
  return 0;
}

// The three session classes choose the matching engine holder here. A failed allocation gives
// null, which CreateEngine turns into MORV_ERR_MEMORY.
std::unique_ptr<CMorvEngineHolder> CMorvSession202::MakeHolder() const {
  return std::unique_ptr<CMorvEngineHolder>(new (std::nothrow) CMorvEngineHolder202);
}
std::unique_ptr<CMorvEngineHolder> CMorvSession203::MakeHolder() const {
  return std::unique_ptr<CMorvEngineHolder>(new (std::nothrow) CMorvEngineHolder203);
}
std::unique_ptr<CMorvEngineHolder> CMorvSession204::MakeHolder() const {
  return std::unique_ptr<CMorvEngineHolder>(new (std::nothrow) CMorvEngineHolder204);
}

}  // namespace morv
