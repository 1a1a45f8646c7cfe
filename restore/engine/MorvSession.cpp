#include "MorvSession.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "BlobScrambler.h"
#include "EngineState.h"
#include "MorvClock.h"
#include "PassTiming.h"

namespace morv {

namespace {

constexpr int32_t kChannels = 3;

// The largest image side taken. The largest frame of any holder is 5,328 x
// 7,920 pixels at the highest resolution; a margin image adds 48 to each
// side, and even a frame turned on its side fits twice over. At this size
// the three 16-bit planes of a whole image stay below 2 GB.
constexpr int64_t kMaximumSide = 16384;
static_assert(kMaximumSide * kMaximumSide * kChannels * 2 <= (int64_t(1) << 31),
              "a whole image at the largest side fits in 2 GB");

// Rows and columns of a descriptor's rectangle, in 64 bits: the host's
// fields are checked only after these are taken, and any pair of 32-bit
// values may arrive.
int64_t Rows(const MORVImageDesc& d) { return int64_t(d.bottom) - d.top; }
int64_t Columns(const MORVImageDesc& d) { return int64_t(d.right) - d.left; }

// The last available input row must lie in the image: compared as the
// unsigned value of height - 1, so that an empty image admits any row, as
// the 32-bit arithmetic of the original interface does (without its
// overflow at the most negative height).
bool AvailableRowOutside(int32_t lastAvailable, int32_t height) {
  return static_cast<uint32_t>(lastAvailable) > static_cast<uint32_t>(int64_t(height) - 1);
}

bool SideTooLarge(const MORVImageDesc& d) {
  return d.width > kMaximumSide || d.height > kMaximumSide;
}

bool ValidBits(int32_t bits) {
  return bits == 8 || bits == 10 || bits == 12 || bits == 14 || bits == 16;
}

uint32_t SaturatedU32(uint64_t v) { return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(v); }

// Sum of the buffer sizes of every phase of a process type.
uint64_t PhaseBufferBytes(uint32_t type) {
  MORVProcessInstructions instructions{};
  GetMORVProcessInstructions(type, &instructions);
  uint64_t total = 0;
  for (int p = 0; p < instructions.phaseCount; ++p) {
    const MORVPhaseEntry& e = instructions.phases[p];
    if (!e.hasBuffers) continue;
    for (int b = 0; b < e.bufferCount; ++b) total += e.bufferSizes[b];
  }
  return total;
}

}  // namespace

uint32_t ProcessingType(const EngineConfig& config) {
  if (config.zelOn) return 8;
  if (config.localColourOn) return 7;
  if (config.kapOn && config.pyxOn) return 6;
  if (config.pyxOn) return 4;
  return 5;
}

CMorvSession::CMorvSession() = default;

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
  config_.gains[id - 1] = value;
  return 0;
}

int32_t CMorvSession::CreateEngine() {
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
  if (!statisticsBand_ || !inputBand_ || !outputBand_) return MORV_ERR_MEMORY;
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

void CMorvSession::FreeBlock(void*& block) {
  if (block) {
    settings_.freeProc(block);
    block = nullptr;
  }
}

int32_t CMorvSession::FreeWorkMemory() {
  if (!hostCallbacksKnown_) return 0;
  EndMarginImage();
  for (int p = 0; p < kMorvMaxPhases; ++p) FreePhaseBuffers(instructions_.phases[p], true);
  int32_t result = 0;
  if (statisticsBuffer_) {
    ForgetStatisticsData();
    result = settings_.freeProc(statisticsBuffer_);
    statisticsBuffer_ = nullptr;
    statisticsBufferSize_ = 0;
  }
  return result;
}

int32_t CMorvSession::ValidateSettings(const MORVSettings& s) const {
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
    if (config_.variantFlags[i]) return i;
  }
  return 0;
}

int32_t CMorvSession::HostFailure(int32_t result) {
  lastCallbackResult_ = result;
  return MORV_ERR_CALLBACK;
}

int32_t CMorvSession::Init(const MORVSettings* host, MORVSetupInfo* info, int32_t* error) {
  (void)error;
  // 1. The copy: at most the record's own size, the rest cleared. Nothing is
  // held with the host at this point (MORVEnd returned it all).
  hostCallbacksKnown_ = false;
  std::memset(&settings_, 0, sizeof settings_);
  const uint16_t taken = std::min<uint16_t>(host->length, MORV_SETTINGS_SIZE);
  std::memcpy(&settings_, host, taken);
  settings_.length = taken;
  std::memset(&info_, 0, sizeof info_);
  info_.length = info ? info->length : 0;
  lastCallbackResult_ = 0;

  // 2.
  if (const int32_t result = ValidateSettings(settings_)) return result;
  hostCallbacksKnown_ = true;
  const bool statisticsPass = settings_.passSelector == MORV_PASS_STATISTICS;
  if (!holderExists_ || statisticsPass) {
    if (const int32_t result = CreateEngine()) return result;
  }

  // 3. Three colour channels whatever the layout.
  config_.channelWord = kChannels;
  config_.secondWord = kChannels;
  imageInfo_ = MorvImageInfoRecord{};
  imageInfo_.channels = kChannels;
  imageInfo_.bitsPerSample = static_cast<uint8_t>(settings_.bitsPerSample);
  imageInfo_.levelCount = 1u << settings_.bitsPerSample;
  imageInfo_.resolution = static_cast<uint16_t>(settings_.resolution);

  // 4.
  for (float gain : config_.gains) {
    if (!(gain >= 0.0f && gain <= 2.0f)) return MORV_ERR_GAIN;
  }

  // 5.
  static const struct {
    int32_t type;
    int32_t mode;
  } kModes[] = {{MORV_TYPE_MODEL8, 5}, {MORV_TYPE_MODEL9, 11}, {MORV_TYPE_PTZ8, 12}};
  for (const auto& m : kModes) {
    if (m.type == hostType_) config_.coreMode = m.mode;
  }
  config_.negativeFilm = settings_.negativeFilm;
  invertOutput_ = settings_.invertOutput != 0;
  statisticsBuffer_ = nullptr;
  statisticsBufferSize_ = 0;
  std::memset(&instructions_, 0, sizeof instructions_);
  resume_ = ResumeState{};
  passComplete_ = false;
  availableInputRow_ = settings_.lastAvailableInputRow;

  int32_t workColumns = 0;
  int32_t workRows = 0;
  if (statisticsPass) {
    // 6.
    const MORVImageDesc& a = settings_.statisticsInput;
    const int32_t v = settings_.statisticsVariant;
    for (int32_t& flag : config_.variantFlags) flag = 0;
    if (v == 0) config_.variantFlags[0] = 1;
    if (v == 1) config_.variantFlags[1] = 1;
    if (v == 3) config_.variantFlags[2] = 1;
    if (v == 2) config_.variantFlags[3] = 1;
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
    const int32_t minimum = (v == 0 || v == 1 || v == 3) ? 512 : 16;
    if (Rows(a) < minimum || Columns(a) < minimum || a.bottom > a.height || a.right > a.width ||
        a.left < 0 || a.top < 0 || SideTooLarge(a) || a.samplesPerPixel != kChannels) {
      return MORV_ERR_RECTANGLE;
    }
    currentInputRow_ = currentOutputRow_ = a.top;
    lastInputRow_ = lastOutputRow_ = a.bottom - 1;
    workColumns = static_cast<int32_t>(Columns(a));
    workRows = static_cast<int32_t>(Rows(a));
  } else {
    // 7.
    const MORVImageDesc& c = settings_.processingInput;
    const MORVImageDesc& d = settings_.processingMargin;
    const MORVImageDesc& f = settings_.processingOutput;
    std::memset(completion_, 0, sizeof completion_);
    if (AvailableRowOutside(settings_.lastAvailableInputRow, c.height)) return MORV_ERR_INPUT;
    // Grain reduction mirrors 24 rows and columns inward from each edge of
    // the input, so it needs at least 24 of them.
    const int32_t m = (config_.AnyVariant() || settings_.pyxOn) ? 24 : 16;
    const int64_t margin = 24;
    if (Rows(c) < m || Columns(c) < m || c.bottom > c.height || c.right > c.width ||
        c.left < 0 || c.top < 0 || Rows(d) < m || Columns(d) < m ||
        d.bottom > d.height - margin || d.top < margin || d.right > d.width - margin ||
        d.left < margin || Rows(d) != Rows(c) || Columns(d) != Columns(c) || SideTooLarge(d) ||
        SideTooLarge(c) || c.samplesPerPixel != kChannels || d.samplesPerPixel != kChannels ||
        f.samplesPerPixel != kChannels) {
      return MORV_ERR_RECTANGLE;
    }
    if (Rows(f) != Rows(d) || Columns(f) != Columns(d)) return MORV_ERR_OUTPUT_SIZE;
    lastInputRow_ = c.bottom - 1;
    currentOutputRow_ = f.top;
    lastOutputRow_ = f.bottom - 1;
    currentInputRow_ = c.top;
    if (!settings_.kapOn && !settings_.pyxOn && !settings_.zelOn && !settings_.levellingOn) {
      return MORV_ERR_INPUT;
    }
    for (int32_t& flag : config_.variantFlags) flag = 0;
    config_.pyxOn = settings_.pyxOn;
    config_.residue = static_cast<uint8_t>(100 - settings_.pyxLevel);
    config_.grainControl1 = settings_.grainControl1;
    config_.grainControl2 = settings_.grainControl2;
    config_.kapOn = settings_.kapOn;
    config_.kapAmount = static_cast<float>(settings_.kapAmount) * 0.02f;
    config_.zelOn = settings_.zelOn;
    config_.sb = settings_.zelSB;
    config_.gt = settings_.zelGT;
    config_.dh = settings_.zelDH;
    config_.localColourOn = settings_.levellingOn;
    config_.zelPreview = settings_.zelPreview;
    if (settings_.pyxOn) {
      workColumns = d.width;
      workRows = d.height;
    } else {
      workColumns = static_cast<int32_t>(Columns(c));
      workRows = static_cast<int32_t>(Rows(c));
    }
  }
  imageInfo_.width = static_cast<uint16_t>(workColumns);
  imageInfo_.height = static_cast<uint16_t>(workRows);

  // 8.
  if (const int32_t result = holder_->Configure(imageInfo_, config_, statisticsPass)) {
    return result;
  }

  uint64_t extra = 0;
  if (statisticsPass) {
    // 9. The statistics image: W samples wide, just high enough for the blob.
    const uint32_t type = StatisticsType();
    const uint32_t size = SizeofNormalizeStatistics(type, 0);
    const int32_t w = settings_.statisticsInput.right;
    int32_t h = static_cast<int32_t>(size / static_cast<uint32_t>(w) / 2);
    while (2ull * w * h < size) ++h;
    statisticsWidth_ = w;
    statisticsHeight_ = h;
    extra = 2ull * w * h + PhaseBufferBytes(type);
  } else {
    // 10. The fixed part of the statistics blob.
    const uint32_t type = ProcessingType(config_);
    const MORVImageDesc& e = settings_.processingStatistics;
    if (e.width <= 0 || e.height <= 0 || SideTooLarge(e)) return MORV_ERR_BLOB;
    const uint32_t rowBytes = 2u * static_cast<uint32_t>(e.width);
    const uint32_t rows = kMorvBlobFixedSize / rowBytes + 1;
    if (static_cast<uint32_t>(e.height) < rows || int64_t(e.top) + rows > INT32_MAX) {
      return MORV_ERR_BLOB;
    }
    void* buffer = nullptr;
    // The host fills every plane it says the image has.
    const uint64_t planes = static_cast<uint64_t>(std::max(e.samplesPerPixel, 1));
    if (static_cast<uint64_t>(rowBytes) * rows * planes > 0xFFFFFFFFu) return MORV_ERR_BLOB;
    const uint32_t bufferBytes = static_cast<uint32_t>(rowBytes * rows * planes);
    if (const int32_t result = settings_.allocProc(&buffer, bufferBytes)) {
      return HostFailure(result);
    }
    MORVRect rect{e.right, e.left, e.top, e.top + static_cast<int32_t>(rows)};
    if (const int32_t result = settings_.readRowsProc(&rect, static_cast<uint16_t*>(buffer),
                                                      e.hostImage)) {
      settings_.freeProc(buffer);
      return HostFailure(result);
    }
    UnscrambleBlob(static_cast<uint8_t*>(buffer), kMorvBlobFixedSize);
    ClearNormalizeStatistics();
    const int32_t loaded = SetNormalizeStatisticsChecked(buffer, kMorvBlobFixedSize,
                                                         static_cast<int32_t>(type), 1);
    settings_.freeProc(buffer);
    if (loaded == kMorvBlobDownsizedTooSmall) return MORV_ERR_BLOB_TOO_SMALL;
    if (loaded != 0) return MORV_ERR_BLOB;
    extra = 2ull * static_cast<uint64_t>(e.width) * static_cast<uint64_t>(e.height) +
            PhaseBufferBytes(type);
  }

  // 11. Band memory.
  const uint64_t k = statisticsPass ? 1 : 2;
  const uint64_t rowBytes = 2ull * workColumns * kChannels;
  const uint64_t minimum = k * rowBytes * 96 + extra;
  const uint64_t preferred = k * rowBytes * (workRows >= 388 ? workRows / 4 : 96) + extra;
  const uint64_t maximum = k * static_cast<uint64_t>(std::max(workRows, 96)) * rowBytes + extra;
  if (minimum > 0xFFFFFFFFu) return MORV_ERR_MEMORY;
  uint32_t granted = 0;
  if (const int32_t result = settings_.bandMemoryProc(
          static_cast<uint32_t>(minimum), SaturatedU32(preferred), SaturatedU32(maximum),
          &granted)) {
    return HostFailure(result);
  }
  if (granted < minimum) return MORV_ERR_MEMORY;
  bandRows_ = static_cast<int32_t>((granted - extra) / rowBytes / k);

  // 12. The set-up record: only within the capacity the host gave.
  if (info) {
    const uint16_t capacity = info->length;
    const uint16_t written = std::min<uint16_t>(capacity, MORV_SETUP_INFO_SIZE);
    uint8_t out[MORV_SETUP_INFO_SIZE] = {};
    MORVSetupInfo copy = info_;
    copy.length = written;
    copy.statisticsWidth = statisticsWidth_;
    copy.statisticsHeight = statisticsHeight_;
    std::memcpy(out, &copy, sizeof out);
    std::memset(info, 0, capacity);
    std::memcpy(info, out, written);
  }
  return 0;
}

int32_t CMorvSession::Begin(int32_t* error) {
  if (begun_) return MORV_ERR_BEGUN;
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
  colour::takeBackChannelRunner(this);
  rowsRunner_.reset();
  workers_.reset();
}

bool CMorvSession::RunChannelJobs(void* runner, colour::ChannelJob job, void* context, int count) {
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
  if (session.FinishTouch() != 0 || !session.workers_) return false;
  return session.workers_->Run(item, &share, count, 1);
}

void CMorvSession::StartTimer(int index) { timers_[index].start = TickCount(); }

void CMorvSession::StopTimer(int index) {
  timers_[index].total += TickCount() - timers_[index].start;
}

uint32_t CMorvSession::Elapsed(int index) const { return TickCount() - timers_[index].start; }

bool CMorvSession::IsDone() const {
  if (finished_ || passComplete_) return true;
  const int32_t bottom = settings_.passSelector == MORV_PASS_STATISTICS
                             ? settings_.statisticsInput.bottom
                             : settings_.processingOutput.bottom;
  return currentOutputRow_ >= bottom;
}

bool CMorvSession::NeedsInput() const {
  if (settings_.passSelector != MORV_PASS_STATISTICS) return availableInputRow_ < lastInputRow_;
  return availableInputRow_ < lastInputRow_ && availableInputRow_ + 1 < bandRows_ + rowsConsumed_;
}

int32_t CMorvSession::Run() {
  StartTimer(0);
  if (lastStepResult_ != 0) {
    StopTimer(0);
    return lastStepResult_;
  }
  if (!finished_) {
    StartTimer(1);
    const bool statisticsPass = settings_.passSelector == MORV_PASS_STATISTICS;
    const uint32_t budget = static_cast<uint32_t>(std::max(budgetMs_, 0));
    bool firstStep = true;
    for (;;) {
      if (IsDone() || NeedsInput()) break;
      if (Elapsed(1) > budget) break;
      const uint32_t type = statisticsPass ? StatisticsType() : ProcessingType(config_);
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
            (type == 4 || type == 6) ? settings_.processingMargin : settings_.processingInput;
        result = ProcessingStep(type, input, input, settings_.processingOutput,
                                settings_.processingStatistics, imageInfo_, true,
                                &completion_[type]);
      }
      lastStepResult_ = result;
      if (result != 0) break;
      finished_ = IsDone();
      if (finished_) break;
    }
  }
  StopTimer(0);
  return lastStepResult_;
}

int32_t CMorvSession::Process(int32_t budgetMs, uint32_t* percent, int32_t* error) {
  int32_t result;
  if (!begun_) {
    // Nothing was set up to run: the host skipped MORVInit or MORVBegin.
    result = lastStepResult_ != 0 ? lastStepResult_ : MORV_ERR_INPUT;
  } else {
    budgetMs_ = budgetMs;
    result = Run();
  }
  if (percent) {
    uint32_t value = 0;
    if (lastOutputRow_ >= 1) {
      const int64_t p = static_cast<int64_t>(currentOutputRow_) * 100 / lastOutputRow_;
      value = (p < 0 || p > 100) ? 100u : static_cast<uint32_t>(p);
    }
    *percent = value;
  }
  if (error) *error = lastCallbackResult_;
  return result;
}

int32_t CMorvSession::End(int32_t* error) {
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
    ReleaseEngine();
    FreeWorkMemory();
    DeleteBands();
    if (error) *error = lastCallbackResult_;
  }
  return 0;
}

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
