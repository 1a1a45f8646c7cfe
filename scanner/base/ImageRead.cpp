#include "ImageRead.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "DeviceCodes.h"
#include "DeviceSetup.h"
#include "ExposureControl.h"
#include "Helpers.h"
#include "ImageDataReader.h"
#include "ModelOps.h"
#include "ReadLineArithmetic.h"
#include "ScannerObject.h"
#include "Ticks.h"

namespace tvx::base {
namespace {

constexpr int32_t kApsFormatBit = 64;
constexpr int32_t kStripFormatBit = 1;
constexpr uint8_t kNoHolderState = 0xFF;
constexpr int kApsHolderCode = 4;
constexpr int kFourFrameHolderCode = 2;
constexpr int kSixFrameHolderCode = 1;

// After the carriage has been sent home it needs time to settle before the
// holder moves to the frame.
constexpr uint32_t kSettleTicks = 180;

// Line buffers of the scanner object the read works in.
constexpr int kLineBuffer = 0;
constexpr int kSumBuffer = 2;
constexpr int kDarkReferenceBuffer = 3;
constexpr int kWhiteReferenceBuffer = 4;

// Reference lines: the CCD line, or the APS holder's part of it.
constexpr uint32_t kApsReferencePixels = 2136;

// Index reads: reads whose position in the period falls here are dropped
// (the strip's gaps between frames), positions divisible by the doubling
// step are delivered twice, which keeps the output lines per frame.
constexpr uint32_t kDroppedPositions[] = {1, 2, 659, 660};
constexpr uint32_t kDoublingStep = 165;

constexpr char kDiagnosticsSection[] = "TVXBaseLib";
constexpr int kTextOutNames = 10000;  // "Image0000.txt" to "Image9999.txt"

// Channels per pixel by channel mode 0 to 5 (reference lines are handled
// apart); grey with infrared reads four samples and hands on two.
constexpr ChannelLayout kLayouts[] = {{0, 0}, {0, 0}, {3, 3}, {4, 4}, {1, 1}, {2, 4}};

constexpr IndexSchedule kSixFrameSchedule = {4020, 4010, 670};
constexpr IndexSchedule kFourFrameSchedule = {4188, 3801, 1047};

DeviceLineSource g_lineSource = ReadDeviceData;
ImageReadCounters g_counters = {};

bool IsMonochromeFilm(int32_t filmKind) { return filmKind == 9 || filmKind == 10; }
bool IsNegativeFilmKind(int32_t filmKind) { return filmKind == 6 || filmKind == 10; }
bool ReadsInfrared(int32_t channelMode) {
  return channelMode == TVX_CHANNELS_RGB_INFRARED || channelMode == TVX_CHANNELS_GREY_INFRARED;
}
bool IsGreyMode(int32_t channelMode) {
  return channelMode == TVX_CHANNELS_GREY || channelMode == TVX_CHANNELS_GREY_INFRARED;
}

tvx::base::ToneTableRef ExposureTable(const ::ToneTableRef& t) {
  tvx::base::ToneTableRef r;
  r.table = t.table;
  r.sizeCode = t.inputDepth;
  r.sixteenBit = t.outputDepth;
  return r;
}

}  // namespace

ChannelLayout LayoutOfChannelMode(int32_t channelMode) {
  if (channelMode < 0 || channelMode >= int32_t(std::size(kLayouts))) return {0, 0};
  return kLayouts[channelMode];
}

IndexSchedule IndexScheduleFor(int holderCode) {
  return holderCode == kFourFrameHolderCode ? kFourFrameSchedule : kSixFrameSchedule;
}

DeviceLineSource SetDeviceLineSource(DeviceLineSource source) {
  const DeviceLineSource previous = g_lineSource;
  g_lineSource = source ? source : ReadDeviceData;
  return previous;
}

ImageReadCounters LastImageReadCounters() { return g_counters; }

bool DiagnosticSwitch(const char* key) {
  char path[MAX_PATH];
  if (IniFilePath(path, sizeof path) != 0) return false;
  return GetPrivateProfileIntA(kDiagnosticsSection, key, 0, path) != 0;
}

void WriteDiagnosticText(const char* name, const std::string& text, bool append) {
  FILE* file = std::fopen(name, append ? "a" : "w");
  if (!file) return;
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

int32_t HolderCheckResult(const DeviceStatus& status, const TVXImageReadParams& read) {
  const uint8_t frames = status.frameCount();
  switch (status.holderState()) {
    case 1:
      if (read.filmFormatBit != kApsFormatBit || read.filmKind == 0) return TVX_ERR_HOLDER_FORMAT;
      if (frames == 0) return TVX_ERR_APS_NO_FILM;
      return frames < read.frameNumber ? TVX_ERR_NO_SUCH_FRAME : 0;
    case 2:
    case 3:
      if (read.filmFormatBit != kStripFormatBit) return TVX_ERR_HOLDER_FORMAT;
      return frames < read.frameNumber ? TVX_ERR_NO_SUCH_FRAME : 0;
    case kNoHolderState:
      return TVX_ERR_NO_HOLDER;
    default:
      return 0;
  }
}

ScanWindow BuildReadWindow(const TVXImageReadParams& read, const BaseImageAbility& ability,
                           int holderCode, int frameCount) {
  ScanWindow w = {};
  w.flags = kWinLongForm | kWinResolutionsGiven | kWinUnit2400;
  const bool sixteen = read.bytesPerSample == 2;
  if (IsGreyMode(read.channelMode) && !ReadsInfrared(read.channelMode)) {
    w.composition = 2;
    w.bits = sixteen ? 16 : 8;
  } else {
    // Grey with infrared is scanned in colour; the read picks its samples.
    w.composition = 4;
    w.bits = sixteen ? 48 : 24;
  }
  if (ReadsInfrared(read.channelMode)) w.flags |= kWinInfrared;

  uint32_t resolution = read.resolution, width = uint32_t(read.width), height = uint32_t(read.height);
  if (read.readKind == TVX_READ_PRESCAN) {
    resolution = uint16_t(ability.prescan.resolution);
    width = uint32_t(ability.prescan.pixelsPerLine);
    height = uint32_t(ability.prescan.lines);
  } else if (read.readKind == TVX_READ_INDEX) {
    resolution = uint16_t(ability.index.resolution);
    width = uint32_t(ability.index.pixelsPerLine);
    // The whole strip: its frames with the gaps between them.
    const uint32_t lines = uint32_t(ability.index.lines);
    if (holderCode == kSixFrameHolderCode)
      height = (lines + ability.indexGapSixFrame) * 6 - ability.indexGapSixFrame;
    else if (holderCode == kFourFrameHolderCode)
      height = (lines + ability.indexGapOther) * 4 - ability.indexGapOther;
    else
      height = lines;
  }
  w.x = uint16_t(read.x);
  w.y = uint16_t(read.y);
  w.width = w.pixels = uint16_t(width);
  w.height = w.lines = uint16_t(height);
  w.xResolution = w.yResolution = uint16_t(resolution);
  const uint8_t samples = read.multiSampleCount;
  if (samples > 1 && read.readKind != TVX_READ_FOCUS_STRIP) {
    w.flags |= kWinMultiSample;
    w.multiSampleCount = samples;
  }
  w.halftone = 1;
  w.byteA = 255;
  w.percent[0] = w.percent[1] = w.percent[2] = 0xFFFF;
  w.infraredPercent = 100;
  w.focusPosition = read.focusPosition;

  const double* f = read.exposureFactor;
  if (IsGreyMode(read.channelMode)) {
    w.percent[1] = f[0] != 0.0 ? ExposurePercent(f[0]) : 0;
  } else {
    for (int c = 0; c < 3; ++c)
      if (f[c] != 0.0) w.percent[c] = ExposurePercent(f[c]);
  }
  if (ReadsInfrared(read.channelMode) && f[3] != 0.0)
    w.infraredPercent = uint8_t(std::min<uint16_t>(ExposurePercent(f[3]), 255));

  w.aps = read.filmFormatBit == kApsFormatBit;
  w.negative = IsNegativeFilmKind(read.filmKind);
  w.focusRead = read.readKind == TVX_READ_FOCUS_STRIP;
  w.index = read.readKind == TVX_READ_INDEX;
  w.final = read.readKind == TVX_READ_FINAL;
  w.image = read.readKind >= TVX_READ_FINAL && read.readKind <= TVX_READ_INDEX;
  w.infraredOn = read.defectRemoval != 0;
  w.noFocus = w.focusRead && read.focusPosition == kNoFocusValue;

  if (w.index) {
    // Where in the strip the frame lies, for the device's transport.
    if (read.frameNumber == frameCount) {
      w.flags |= kWinIndexBit2;
    } else {
      if (read.frameNumber != 1) w.flags |= kWinIndexBit2;
      if (read.frameNumber % 2 == 0) w.flags |= kWinIndexBit1;
    }
  } else {
    w.flags |= kWinNormalOrder;
  }
  return w;
}

int ToneTablesToSend(const TVXImageReadParams& read, ToneTableSend out[3]) {
  if (read.bytesPerSample != 1) return 0;
  const bool monochrome = IsMonochromeFilm(read.filmKind);
  int n = 0;
  for (int c = 0; c < 3; ++c) {
    const ::ToneTableRef& t = read.toneTable[monochrome ? 0 : c];
    if (t.table) out[n++] = ToneTableSend{uint16_t(c), static_cast<const uint8_t*>(t.table), t.inputDepth};
  }
  return n;
}

int SendToneTables(int index, const TVXImageReadParams& read) {
  ToneTableSend sends[3];
  const int n = ToneTablesToSend(read, sends);
  for (int i = 0; i < n; ++i) {
    uint16_t entries[kToneEntries];
    uint8_t wire[kToneTableBytes];
    BuildToneEntries(sends[i].table, sends[i].sizeCode, entries);
    EncodeToneEntries(entries, wire);
    if (!Send10(index, kTypeToneTable, sends[i].qualifier, int(sizeof wire), wire)) return 0;
  }
  return 1;
}

// ---------------------------------------------------------------------------
// The action
// ---------------------------------------------------------------------------

ImageRead::ImageRead(CFilmScanDevice& device, const TVXActionRecord& action)
    : device_(device),
      read_(*static_cast<TVXImageReadParams*>(action.params)),
      callback_(action.callback),
      user_(action.userValue),
      index_(device.index_),
      layout_(LayoutOfChannelMode(read_.channelMode)),
      sampleBytes_(read_.bytesPerSample) {
  // A count of 0 has no meaning of its own: each line is read once.
  samples_ = std::max<uint32_t>(1, read_.multiSampleCount);
}

int32_t ImageRead::Run() {
  g_counters = {};
  if (read_.channelMode == TVX_CHANNELS_WHITE_REFERENCE ||
      read_.channelMode == TVX_CHANNELS_DARK_REFERENCE)
    return ReferenceLine();
  if (!ValidBlock()) return TVX_ERR_PARAMETER;

  if (int32_t result = Prepare()) return result;
  int32_t result = TVX_ERR_PARAMETER;
  const int32_t kind = read_.readKind;
  switch (kind) {
    case TVX_READ_FINAL:
    case TVX_READ_PRESCAN: result = ReadImage(); break;
    case TVX_READ_INDEX: result = ReadIndex(); break;
    case TVX_READ_FOCUS_STRIP: result = ReadFocusStrip(); break;
    default: break;
  }
  if (result == 0) device_.scanDirection_ = device_.model_->NextDirection(kind, device_.scanDirection_);
  return result;
}

int32_t ImageRead::ReferenceLine() {
  CScanModel& model = *device_.model_;
  LineFormatRecord format;
  model.LineFormat(&format);
  const int channels = model.ChannelCount();
  const bool aps = read_.filmFormatBit == kApsFormatBit;
  const uint32_t pixels = aps ? kApsReferencePixels : format.ccdPixels;
  TVXMemoryRequest& dark = device_.lineBuffers_[kDarkReferenceBuffer];
  TVXMemoryRequest& white = device_.lineBuffers_[kWhiteReferenceBuffer];
  const uint32_t bytes = uint32_t(format.ccdPixels) * channels * 2;
  if (!dark.block || !white.block || dark.size < bytes || white.size < bytes) return TVX_ERR_MEMORY;
  if (!CallCopyReference(index_, static_cast<uint16_t*>(dark.block),
                         static_cast<uint16_t*>(white.block), aps ? 1 : 0))
    return Map();
  layout_ = {channels, channels};
  sampleBytes_ = 2;
  pixels_ = pixels;
  uint8_t* line = static_cast<uint8_t*>(
      read_.channelMode == TVX_CHANNELS_WHITE_REFERENCE ? white.block : dark.block);
  return Hand(line, 0, true) ? TVX_CANCELLED : 0;
}

// The block comes from the scanner library; one that would make a line
// larger than the scanner object's line buffers, or that names no sample
// size or channel layout, is refused before the device is touched.
bool ImageRead::ValidBlock() const {
  if (read_.bytesPerSample != 1 && read_.bytesPerSample != 2) return false;
  if (layout_.read == 0) return false;
  if (read_.x < 0 || read_.y < 0 || read_.width <= 0 || read_.height <= 0) return false;
  if (read_.x > 0xFFFF || read_.y > 0xFFFF || read_.width > 0xFFFF || read_.height > 0xFFFF)
    return false;
  return device_.lineBuffers_[kLineBuffer].block && device_.lineBuffers_[kSumBuffer].block;
}

int32_t ImageRead::Prepare() {
  const int32_t kind = read_.readKind;
  const bool runOfReads = kind == TVX_READ_INDEX || kind == TVX_READ_FOCUS_STRIP;
  // A run of index or focus reads is prepared once.
  if (runOfReads && device_.scanDirection_ != 0) return 0;
  prepared_ = true;
  ResetGains();

  DeviceStatus status;
  if (!ReadDeviceStatus(index_, &status)) return Map();
  if (int32_t result = HolderCheckResult(status, read_)) return result;

  // A cancel or a device failure while positioning waits for the rest of
  // the preparation, whose own failures come first.
  int32_t deferred = 0;
  const auto position = [&](bool wanted) -> bool {
    if (!wanted) return true;
    const Outcome o = Position(status);
    deferred = o.result;
    return !o.final;
  };
  if (kind == TVX_READ_FINAL) {
    if (!position(true)) return deferred;
    if (!ReadExposureData(index_)) return Map();
    Exposure();
    if (device_.scanDirection_ != 0) {
      if (!WaitAndPosition(index_)) {
        const int32_t result = Map();
        if (result != TVX_BUSY) return result;
      }
      device_.scanDirection_ = 0;
    }
    if (int32_t result = MeasureDark(IsGreyMode(read_.channelMode))) return result;
  } else if (kind == TVX_READ_PRESCAN) {
    if (!position(!device_.normalOrder_)) return deferred;
    Exposure();
    if (int32_t result = MeasureDark(false)) return result;
  } else if (kind == TVX_READ_INDEX) {
    if (!position(read_.frameNumber == 1)) return deferred;
    Exposure();
    if (int32_t result = MeasureDark(false)) return result;
  }
  TakeHolderCode();
  if (CheckWindow(index_, read_, frameCount_) != 0) return TVX_ERR_PARAMETER;
  return deferred;
}

// The holder as HolderCode reads it from the device, and its frame count.
void ImageRead::TakeHolderCode() {
  holderCode_ = device_.HolderCode();
  frameCount_ = holderCode_ == kFourFrameHolderCode ? 4 : 6;
}

void ImageRead::ResetGains() {
  std::fill(std::begin(device_.readGains_), std::end(device_.readGains_), 1.0);
}

ImageRead::Outcome ImageRead::Position(const DeviceStatus& status) {
  // A film cartridge positions itself.
  if (HolderCodeFromState(status.holderState()) == kApsHolderCode) return {0, false};
  uint8_t& setup = device_.setupState_;
  if (!CallCalibrationState(index_, 2, &setup)) return {Map(), false};
  if (setup == 0) setup = 1;
  if (setup != 1 && setup != 3 && setup != 4) return {0, false};
  // A full calibration is left to the device's own pace: no reports, and the
  // holder stays where it is.
  const bool full = setup == 4;
  if (!full && Report(TVX_STATE_SETTING_UP) != 0) return {TVX_CANCELLED, false};
  if (int32_t result = device_.PrepareDevice()) return {result, true};
  if (full) return {0, false};
  if (!WaitAndPosition(index_)) {
    const int32_t result = Map();
    if (result != TVX_BUSY) return {result, false};
  }
  Sleep(SettleMs(uint32_t(kSettleTicks * 1000 / 60)));
  device_.scanDirection_ = 0;
  if (!MoveHolder(index_, uint8_t(read_.frameNumber))) return {Map(), false};
  if (Report(TVX_STATE_SCANNING) != 0) return {TVX_CANCELLED, false};
  return {0, false};
}

void ImageRead::Exposure() {
  ExposureRequest request;
  request.readKind = read_.readKind;
  request.filmKind = read_.filmKind;
  request.feedsDefectRemoval = read_.defectRemoval != 0;
  for (int c = 0; c < 4; ++c) {
    request.factors[c] = read_.exposureFactor[c];
    request.limits[c] = read_.exposureLimit[c];
  }
  for (int c = 0; c < 3; ++c) request.toneTables[c] = ExposureTable(read_.toneTable[c]);
  SaturationTimes times;
  LoadSaturationTimes(static_cast<const uint8_t*>(device_.exposureStore_.block),
                      device_.exposureStore_.size, &times);
  const ExposureOutcome outcome =
      ComputeExposure(request, times, uint32_t(device_.scanDirection_), device_.readGains_);
  // The window carries the factors as the computation left them.
  for (int c = 0; c < 4; ++c) read_.exposureFactor[c] = request.factors[c];
  if (outcome.colourFilm && read_.readKind != TVX_READ_FOCUS_STRIP && DiagnosticSwitch("ExpTime"))
    WriteDiagnosticText("ExpTime.txt", ExpTimeText(times, outcome, request.factors), true);
}

int32_t ImageRead::MeasureDark(bool greyFactors) {
  const double* f = read_.exposureFactor;
  const double red = greyFactors ? 0.0 : f[0];
  const double green = greyFactors ? f[0] : f[1];
  const double blue = greyFactors ? 0.0 : f[2];
  // The computation's exposure result is always 0.
  if (!CallMeasureDark(index_, red, green, blue, 0, ReadsInfrared(read_.channelMode) ? 1 : 0))
    return Map();
  return 0;
}

int32_t ImageRead::ReadWindowFor(ScanWindow* window) {
  if (!prepared_) TakeHolderCode();
  BaseImageAbility ability = {};
  if (device_.GetImageAbility(read_.filmFormatBit, &ability) != 0) return TVX_ERR_PARAMETER;
  *window = BuildReadWindow(read_, ability, holderCode_, frameCount_);
  device_.normalOrder_ = (window->flags & kWinNormalOrder) != 0;
  return UseLine(window->pixels, 1);
}

// The line the read hands on; its device samples and their 32-bit sums must
// fit the scanner object's line buffers.
int32_t ImageRead::UseLine(uint32_t pixels, uint32_t lines) {
  pixels_ = pixels;
  lineBytes_ = pixels * uint32_t(layout_.delivered) * sampleBytes_ * lines;
  readBytes_ = pixels * uint32_t(layout_.read) * sampleBytes_ * lines;
  line_ = static_cast<uint8_t*>(device_.lineBuffers_[kLineBuffer].block);
  sums_ = static_cast<uint32_t*>(device_.lineBuffers_[kSumBuffer].block);
  const uint64_t sumBytes = uint64_t(readBytes_) / sampleBytes_ * 4;
  if (readBytes_ > device_.lineBuffers_[kLineBuffer].size ||
      sumBytes > device_.lineBuffers_[kSumBuffer].size)
    return TVX_ERR_PARAMETER;
  return 0;
}

int32_t ImageRead::SetUpRead(const ScanWindow& window) {
  const double factors[3] = {read_.exposureFactor[0], read_.exposureFactor[1],
                             read_.exposureFactor[2]};
  if (!SetUpWindow(index_, window, factors)) return Map();
  if (!SendToneTables(index_, read_)) return Map();
  return 0;
}

// Final reads and prescans: one callback per line of the window.
int32_t ImageRead::ReadImage() {
  ScanWindow window;
  if (int32_t result = ReadWindowFor(&window)) return result;
  const uint32_t lines = window.lines;
  const bool reverse =
      device_.model_->ReverseLines(read_.readKind, device_.scanDirection_) != 0;
  if (int32_t result = SetUpRead(window)) return result;
  if (!StartScan(index_)) return FailAndEnd();
  for (uint32_t n = 1; n <= lines; ++n) {
    if (!ReadLine()) return FailAndEnd();
    ApplyReadGains();
    if (n == 1) WriteTextOut();
    const int32_t lineIndex = int32_t(reverse ? lines - n : n - 1);
    if (Hand(line_, lineIndex, n == lines)) return EndAfterCancel();
  }
  if (!EndReservation(index_)) return Map();
  return 0;
}

// Index reads: the whole strip in one window; the gaps between the frames
// are dropped and a few lines doubled so that every frame keeps its lines,
// and lines of zeros make up the rest once the window is read.
int32_t ImageRead::ReadIndex() {
  ScanWindow window;
  if (int32_t result = ReadWindowFor(&window)) return result;
  const IndexSchedule schedule = IndexScheduleFor(holderCode_);
  if (int32_t result = SetUpRead(window)) return result;
  if (!StartScan(index_)) return FailAndEnd();
  uint32_t delivered = 0;
  uint32_t reads = 0;
  while (delivered < schedule.totalLines) {
    uint32_t copies = 1;
    if (delivered < schedule.readLimit) {
      if (!ReadLine()) return FailAndEnd();
      ++reads;
      const uint32_t r = reads % schedule.period;
      if (std::find(std::begin(kDroppedPositions), std::end(kDroppedPositions), r) !=
          std::end(kDroppedPositions))
        continue;
      ApplyReadGains();
      if (r % kDoublingStep == 0) copies = 2;
    } else {
      std::memset(line_, 0, lineBytes_);
    }
    for (uint32_t k = 0; k < copies && delivered < schedule.totalLines; ++k) {
      ++delivered;
      if (Hand(line_, int32_t(delivered - 1), delivered == schedule.totalLines))
        return EndAfterCancel();
    }
  }
  if (!EndReservation(index_)) return Map();
  if (!MoveHolder(index_, uint8_t(frameCount_))) return Map();
  return 0;
}

// Focus strips: the first strip of a run is read whole through a window of
// its own; the later ones through one repeated-strip window that stays
// reserved until the run's Release.
int32_t ImageRead::ReadFocusStrip() {
  if (!device_.focusStripPending_) return ReadFocusLines();
  ResetGains();
  Exposure();
  ScanWindow window;
  if (int32_t result = ReadWindowFor(&window)) return result;
  window.flags |= kWinForcedFocus | kWinNormalOrder;
  window.height = window.lines = 1;
  device_.normalOrder_ = 0;
  // One read of the whole strip.
  if (int32_t result = UseLine(pixels_, uint32_t(read_.height))) return result;
  if (int32_t result = SetUpRead(window)) return result;
  if (!StartScan(index_)) return FailAndEnd();
  const uint32_t samples = samples_;
  samples_ = 1;
  const bool read = ReadLine();
  samples_ = samples;
  if (!read) return FailAndEnd();
  if (!EndReservation(index_)) return Map();
  ApplyReadGains();
  if (Hand(line_, 0, true)) return TVX_CANCELLED;
  device_.focusStripPending_ = 0;
  device_.focusWindowPending_ = 1;
  return 0;
}

int32_t ImageRead::ReadFocusLines() {
  if (device_.focusWindowPending_) {
    ResetGains();
    Exposure();
    ScanWindow window;
    if (int32_t result = ReadWindowFor(&window)) return result;
    window.flags |= kWinIndexBit2 | kWinNormalOrder | kWinRepeatedStrip;
    window.stripLines = uint16_t(read_.height);
    window.stripCount = uint8_t(samples_);
    window.height = window.lines = 1;
    if (int32_t result = SetUpRead(window)) return result;
    if (!StartScan(index_)) return FailAndEnd();
    device_.focusWindowPending_ = 0;
  } else if (int32_t result = UseLine(uint32_t(read_.width), 1)) {
    return result;
  }
  if (read_.focusPosition != kNoFocusValue) SendFocus(index_, read_.focusPosition, 0);
  const uint32_t lines = uint32_t(read_.height);
  for (uint32_t n = 1; n <= lines; ++n) {
    if (!ReadLine()) {
      // The scan is ended: the next strip sets its window up again.
      device_.focusWindowPending_ = 1;
      return FailAndEnd();
    }
    ApplyReadGains();
    if (Hand(line_, int32_t(n - 1), n == lines)) {
      device_.focusWindowPending_ = 1;
      return EndAfterCancel();
    }
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Lines
// ---------------------------------------------------------------------------

bool ImageRead::Deliver(uint32_t bytes) {
  ++g_counters.deliveries;
  return g_lineSource(index_, line_, bytes) != 0;
}

// One line, multi-sampled: the sums of the deliveries in 32-bit counters,
// then their truncated mean. Grey with infrared keeps green and infrared.
bool ImageRead::ReadLine() {
  ++g_counters.lineReads;
  const size_t samples = size_t(readBytes_) / sampleBytes_;
  if (samples_ <= 1) {
    if (!Deliver(readBytes_)) return false;
  } else {
    std::memset(sums_, 0, samples * sizeof(uint32_t));
    for (uint32_t k = 0; k < samples_; ++k) {
      if (!Deliver(readBytes_)) return false;
      AccumulateSamples(sums_, line_, samples, sampleBytes_);
    }
    AverageSamples(sums_, samples, samples_, line_, sampleBytes_);
  }
  if (layout_.read != layout_.delivered) {
    const size_t pixels = samples / size_t(layout_.read);
    for (size_t p = 0; p < pixels; ++p) {
      if (sampleBytes_ == 2) {
        auto* s = reinterpret_cast<uint16_t*>(line_);
        const uint16_t green = s[p * 4 + 1], infrared = s[p * 4 + 3];
        s[p * 2] = green;
        s[p * 2 + 1] = infrared;
      } else {
        const uint8_t green = line_[p * 4 + 1], infrared = line_[p * 4 + 3];
        line_[p * 2] = green;
        line_[p * 2 + 1] = infrared;
      }
    }
  }
  return true;
}

void ImageRead::ApplyReadGains() {
  const double* g = device_.readGains_;
  // Grey reads carry the first channel's gain; infrared keeps its own.
  const double grey[4] = {g[0], g[3], 1.0, 1.0};
  const bool greyWithInfrared = read_.channelMode == TVX_CHANNELS_GREY_INFRARED;
  const uint32_t pixels = lineBytes_ / (uint32_t(layout_.delivered) * sampleBytes_);
  ApplyGains(line_, pixels, layout_.delivered, sampleBytes_, greyWithInfrared ? grey : g);
}

void ImageRead::WriteTextOut() const {
  if (read_.readKind != TVX_READ_FINAL || sampleBytes_ != 2 || !DiagnosticSwitch("TextOut"))
    return;
  char name[32];
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int n = 0; n < kTextOutNames && file == INVALID_HANDLE_VALUE; ++n) {
    std::snprintf(name, sizeof name, "Image%04d.txt", n);
    // A name is taken only when no file has it; an existing file is never
    // overwritten.
    file = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return;
  }
  if (file == INVALID_HANDLE_VALUE) return;
  std::string text;
  const auto* s = reinterpret_cast<const uint16_t*>(line_);
  const int channels = layout_.delivered;
  char number[16];
  for (uint32_t p = 0; p < pixels_; ++p)
    for (int c = 0; c < channels; ++c) {
      // A text file of the system: lines end in CR LF, as the diagnostics
      // written through text-mode streams do.
      std::snprintf(number, sizeof number, c + 1 < channels ? "%d, " : "%d\r\n",
                    int(s[size_t(p) * channels + c]));
      text += number;
    }
  DWORD written = 0;
  WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr);
  CloseHandle(file);
}

// ---------------------------------------------------------------------------
// Callbacks and endings
// ---------------------------------------------------------------------------

int32_t ImageRead::Report(int32_t state) {
  TVXStatusRecord record;
  std::memset(&record, 0, sizeof record);
  record.state = state;
  return callback_ ? callback_(0, &record, user_) : 0;
}

int32_t ImageRead::Hand(uint8_t* pixels, int32_t firstLine, bool last) {
  TVXStatusRecord record;
  std::memset(&record, 0, sizeof record);
  record.state = TVX_STATE_SCANNING;
  record.lastBlock = last ? 1 : 0;
  record.hasData = 1;
  record.firstLine = firstLine;
  record.pixels = pixels;
  record.pixelsPerLine = int32_t(pixels_);
  record.lineCount = 1;
  record.bytesPerSample = sampleBytes_;
  record.channels = uint8_t(layout_.delivered);
  return callback_ ? callback_(0, &record, user_) : 0;
}

int32_t ImageRead::Map() { return MapLastDeviceCode(device_.setupState_); }

// A device failure mid-read: its code is taken before the end of the scan
// can record another.
int32_t ImageRead::FailAndEnd() {
  const int32_t result = Map();
  EndReservation(index_);
  return result;
}

int32_t ImageRead::EndAfterCancel() {
  if (!EndReservation(index_)) return Map();
  return TVX_CANCELLED;
}

}  // namespace tvx::base
