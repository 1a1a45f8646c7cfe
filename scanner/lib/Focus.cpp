/*
 * Finds a frame's focus by reading one-line strips and measuring their sharpness. ExposureStrip
 * has to come first, since the strips that follow are read with the factors it derives. FocusRun
 * then lets the program's callback choose the positions, while AutoFocus leaves them to
 * SearchFocus, which reads and reports through AutoFocusPorts. Both move the film before the first
 * strip, use one buffer that each read overwrites, and release the film at the end. The position
 * found goes into the preferences, from which AutoFocus can answer later without the device.
 */
#include "Focus.h"

#include <algorithm>
#include <cstring>

#include "DeviceWait.h"
#include "FocusMeasures.h"
#include "FocusSearch.h"
#include "LineReads.h"
#include "PrefsFile.h"
#include "Progress.h"
#include "RowConversions.h"
#include "ScanOptions.h"
#include "ScannerSlots.h"
#include "TVXBaseLib.h"
#include "Ticks.h"
#include "WorkBuffers.h"

namespace tvx::scanlib {
namespace {

constexpr uint32_t kStripPixels = 256;
constexpr uint32_t kStripHalf = kStripPixels / 2;
constexpr int kRunSamples = 10;
constexpr int kExposureSamplesFew = 3;
constexpr uint32_t kPassPauseTicks = 6;
constexpr int16_t kPostScanPosition = 3;
constexpr int16_t kPostScanFrame = 4;
constexpr int32_t kSlideHolderState = 2;

// Models whose focus runs the other way round to the program's positions,
// and which take the default focus on request.
bool ReversedFocusModel(int32_t model) { return model == 11 || model == 13; }
// Models that show every strip of the automatic focus to the program.
bool ReportsEachStrip(int32_t model) { return model == 9 || model == 11 || model == 13; }

// Views the interleaved RGB bytes as three planes without copying: each starts at its channel's
// byte and steps by three, so green of pixel 10 is byte 1 + 3 * 10 = 31. The next read into the
// buffer changes what the planes show.
void StripPlanes(const uint8_t* buffer, analysis::ImagePlane planes[3]) {
  for (int c = 0; c < 3; ++c) {
    planes[c] = analysis::ImagePlane{};
    planes[c].samples = buffer + c;
    planes[c].width = kStripPixels;
    planes[c].height = 1;
    planes[c].bytesPerSample = 1;
    planes[c].pixelStep = 3;
  }
}

uint32_t Sharpness(const uint8_t* buffer) {
  analysis::ImagePlane planes[3];
  StripPlanes(buffer, planes);
  uint32_t measure = 0;
  analysis::SharpnessMeasure(planes, &measure);
  return measure;
}

ScannerExtInfo ExtInfoOf(int32_t index) {
  ScannerExtInfo ext{};
  TVXGetScannerExtInfo(index, &ext);
  return ext;
}

// The check guards the array index; a frame outside the stored range still leaves its position as
// the last focus.
void StoreFocus(ScannerPrefsBlock* prefs, int16_t frame, int16_t position) {
  if (IsStoredFrame(frame)) {
    prefs->focusPosition[frame] = position;
    prefs->focusMeasured[frame] = 1;
  }
  prefs->lastFocus = position;
}

// The automatic focus's strips: read at a position with the exposure
// strip's factors, measured, and shown to the program in the focus status
// record.
class AutoFocusPorts : public FocusSearchPorts {
 public:
  // The factors are copied, so later changes to the caller's array do not reach this object. The
  // record points at the object's own measure, which is how Report shows the latest strip without
  // being handed it.
  AutoFocusPorts(ScanJob& job, uint8_t* buffer, const StripRecord& strip, const double factors[3])
      : job_(job), buffer_(buffer), strip_(strip) {
    std::memcpy(factors_, factors, sizeof factors_);
    std::memset(&record_, 0, sizeof record_);
    record_.state = TVX_STATE_FOCUS;
    record_.totalCount = job.device.frameCount;
    record_.currentCount = job.params->frameNumber;
    record_.pixels = &measure_;
  }
  int32_t ReadStrip(int16_t position, int samples, uint32_t* measure) override {
    if (const int32_t e = scanlib::ReadStrip(job_.index, buffer_, strip_, factors_, position, samples)) return e;
    measure_ = *measure = Sharpness(buffer_);
    return 0;
  }
  int32_t Report(uint8_t percent, bool last) override {
    record_.percent = percent;
    record_.lastBlock = last ? 1 : 0;
    return Call();
  }
  void Pause() override { SleepTicks(kPassPauseTicks); }
  // The program's callback, straight on this thread: no worker runs yet.
  int32_t Call() {
    // Without a callback the search goes on; a nonzero answer becomes a cancel.
    const TVXActionRecord& a = *job_.action;
    return a.callback && a.callback(0, &record_, a.userValue) != 0 ? TVX_CANCELLED : 0;
  }

 private:
  ScanJob& job_;
  uint8_t* buffer_;
  StripRecord strip_;
  double factors_[3];
  uint32_t measure_ = 0;
  TVXStatusRecord record_;
};

}  // namespace

int32_t ReadStrip(int32_t index, uint8_t* buffer, const StripRecord& strip, const double factors[3],
                  int16_t position, int samples) {
  BaseImageAbility ability{};
  if (TVXBaseGetImageAbility(index, strip.filmFormatBit, &ability) != 0) return TVX_ERR_HOLDER_FORMAT;
  TVXImageReadParams read;
  std::memset(&read, 0, sizeof read);
  read.readKind = TVX_READ_FOCUS_STRIP;
  read.filmFormatBit = strip.filmFormatBit;
  read.filmKind = strip.filmKind;
  read.frameNumber = strip.frame;
  const int32_t width = ability.focusPixelsPerLine;
  const int32_t height = ability.focusLines;
  int32_t x = width / 2, y = height / 2;
  // One nonzero coordinate is enough to count as a point; only 0, 0 keeps the middle of the focus
  // area.
  if (strip.focusX || strip.focusY) {
    x = strip.focusX;
    y = strip.focusY;
    if (IsMediumFormat(strip.filmFormatBit)) {
      const double ratio = FocusRatio(ability);
      x = int32_t(x / ratio);
      y = int32_t(y / ratio);
    }
    // Keeps the whole 256-pixel window on the line. With a width of 4000, a point at 50 moves to
    // 128 and the window starts at 0; a point at 3990 moves to 3872 and the window covers 3744 up
    // to the line's end at 4000.
    x = std::max<int32_t>(int32_t(kStripHalf), std::min<int32_t>(x, width - int32_t(kStripHalf)));
  }
  read.x = x - int32_t(kStripHalf);
  read.y = y;
  read.width = int32_t(kStripPixels);
  read.height = 1;
  read.resolution = uint16_t(ability.focusResolution);
  read.bytesPerSample = 2;
  read.channelMode = TVX_CHANNELS_RGB;
  for (int c = 0; c < 3; ++c) read.exposureFactor[c] = read.exposureLimit[c] = factors[c];
  read.multiSampleCount = uint8_t(samples);
  // A request for the default focus counts only on the reversed models; on others the given
  // position is used.
  read.focusPosition =
      strip.defaultFocus && ReversedFocusModel(ModelCodeOf(index)) ? TVX_FOCUS_DEFAULT : position;
  LineCollector collector(buffer, kFocusStripBytes, 1, true);
  return ReadIntoCollector(index, &read, &collector, nullptr, false);
}

int32_t ExposureStrip(int32_t index, uint8_t* buffer, const StripRecord& strip, double factors[3],
                      int samples) {
  double reference[4];
  FilmReferenceFactors(strip.filmFormatBit, strip.filmKind, ExtInfoOf(index), reference);
  if (const int32_t e = ReadStrip(index, buffer, strip, reference, 0, samples)) return e;
  analysis::ImagePlane planes[3];
  StripPlanes(buffer, planes);
  double gain = 1.0;
  analysis::DisplayGain(planes, &gain);
  for (int c = 0; c < 3; ++c) factors[c] = gain * reference[c];
  return 0;
}

int32_t PostScanMove(int32_t index, const ScannerExtInfo& ext, int32_t holderState, int16_t frame) {
  if (!ext.postScanMove || holderState != kSlideHolderState || frame != kPostScanFrame) return 0;
  SleepTicks(kPassPauseTicks);
  // The holder may still be moving from the scan: wait while it is busy.
  uint32_t busySince = TickCount();
  for (;;) {
    TVXStateRecord state{};
    state.holderState = TVX_STATE_SELECTOR_PLAIN;
    if (const int32_t e = TVXBaseGetState(index, &state)) return e;
    if (state.deviceState != TVX_STATE_BUSY) break;
    // Unsigned subtraction keeps the elapsed time right when the tick count wraps: from 0xFFFFFFF0
    // to 0x10 is 32 ticks.
    if (TickCount() - busySince >= kBusyGiveUpTicks) return TVX_BUSY;
    SleepTicks(kPassPauseTicks);
  }
  return MoveFilm(index, kPostScanPosition);
}

int32_t FocusRun(int32_t index, TVXScannerContext& context, const TVXActionRecord& action) {
  auto* params = static_cast<TVXFocusRunParams*>(action.params);
  // The run ends only when the program says so.
  if (!params || !action.callback) return TVX_ERR_PARAMETER;
  if (IniSwitch(kSwitchGlassChart)) params->filmKind = kFilmGlassChart;
  TVXStateRecord state{};
  if (const int32_t e = WaitForIdleDevice(index, &state)) return e;
  if (const int32_t e = CheckHolder(state, params->filmFormatBit, params->frameNumber)) return e;
  TVXMemoryRequest buffer{};
  if (AllocateFocusStrip(index, &buffer) != 0) return TVX_ERR_MEMORY;
  // Gives the strip buffer back on every return below, errors and cancels included.
  struct StripRelease {
    int32_t index;
    TVXMemoryRequest* request;
    ~StripRelease() { ReleaseFocusStrip(index, request); }
  } hold{index, &buffer};
  auto* strip = static_cast<uint8_t*>(buffer.block);

  StartProgress(params->frameNumber, state.frameCount, action.callback, action.userValue);
  if (const int32_t e = MoveFilm(index, params->frameNumber)) return e;
  const StripRecord record{params->filmFormatBit, params->filmKind, params->frameNumber,
                           params->focusX,        params->focusY,   params->defaultFocus};
  double factors[3];
  if (const int32_t e = ExposureStrip(index, strip, record, factors, kRunSamples)) return e;

  // Reversed models take the program's positions mirrored: its 120 is read, and later stored, as
  // -120.
  const int sign = ReversedFocusModel(context.modelCode) ? -1 : 1;
  TVXFocusRecord focus{};
  int16_t position = 0;
  bool cancelled = false;
  // The first strip is read at 0; after that the callback's changes to the record set the next
  // position or end the loop. `position` stays that of the last strip read, in the scanner's
  // direction.
  while (!focus.done) {
    position = int16_t(sign * focus.position);
    if (const int32_t e = ReadStrip(index, strip, record, factors, position, kRunSamples)) return e;
    focus.sharpness = uint16_t(Sharpness(strip));
    if (action.callback(0, &focus, action.userValue) != 0) {
      cancelled = true;
      break;
    }
  }
  // A cancelled run releases the film too, and a failed release is reported ahead of the cancel.
  // In either case no position is stored.
  const int32_t released = ReleaseFilm(index);
  const ScannerExtInfo ext = ExtInfoOf(index);
  if (cancelled) {
    PostScanMove(index, ext, state.holderState, params->frameNumber);
    return released ? released : TVX_CANCELLED;
  }
  if (released) return released;
  StoreFocus(&context.prefs, params->frameNumber, position);
  return PostScanMove(index, ext, state.holderState, params->frameNumber);
}

int32_t AutoFocus(ScanJob& job, uint8_t* stripBuffer, int16_t* focus) {
  TVXScanParams& p = *job.params;
  ScannerPrefsBlock& prefs = job.context->prefs;
  // The stored answer needs a focusDone of exactly 1, a frame inside the arrays (checked before it
  // indexes them) and an earlier measurement. This path neither moves the film nor reports
  // progress.
  if (p.focusDone == 1 && IsStoredFrame(p.frameNumber) && prefs.focusMeasured[p.frameNumber]) {
    *focus = prefs.focusPosition[p.frameNumber];
    return 0;
  }
  if (const int32_t e = WaitForIdleDevice(job.index)) return e;
  SetProgressState(TVX_STATE_FILM_TRANSPORT);
  if (PollProgress() != 0) return TVX_CANCELLED;
  if (const int32_t e = MoveFilm(job.index, p.frameNumber)) return e;

  const StripRecord strip{p.filmFormatBit, p.filmKind, p.frameNumber, p.focusX, p.focusY, 0};
  double factors[3] = {1.0, 1.0, 1.0};
  // These ports only send the opening report of 0 percent; no strip is read through them, as the
  // factors are still 1.0.
  AutoFocusPorts ports(job, stripBuffer, strip, factors);
  if (ports.Report(0, false) != 0) return TVX_CANCELLED;
  const bool fewSamples = job.ext.focusSampleMode != 0;
  if (const int32_t e = ExposureStrip(job.index, stripBuffer, strip, factors,
                                      fewSamples ? kExposureSamplesFew : kRunSamples))
    return e;
  SleepTicks(kPassPauseTicks);

  // Built after ExposureStrip because the ports copy their factors: the earlier object would still
  // read with 1.0.
  AutoFocusPorts search(job, stripBuffer, strip, factors);
  FocusSearchSettings settings;
  settings.range = job.ext.focusRange;
  settings.fewSamples = fewSamples;
  settings.mediumFormat = IsMediumFormat(p.filmFormatBit);
  settings.reportEachStrip = ReportsEachStrip(job.context->modelCode);
  int16_t best = 0;
  if (const int32_t e = SearchFocus(settings, search, &best)) return e;
  *focus = best;
  // Stored before the release, so the frame keeps its position even when the release fails and its
  // error is returned.
  StoreFocus(&prefs, p.frameNumber, best);
  return ReleaseFilm(job.index);
}

}  // namespace tvx::scanlib
