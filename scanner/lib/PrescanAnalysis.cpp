#include "PrescanAnalysis.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

#include "ByteOrder.h"
#include "DeviceWait.h"
#include "FilmBorder.h"
#include "FrameAnalysis.h"
#include "FrameDelivery.h"
#include "ProcessingStages.h"
#include "Progress.h"
#include "RowConversions.h"
#include "ScanDecisions.h"
#include "ScanOptions.h"
#include "StripDelivery.h"
#include "StripQueues.h"
#include "TVXBaseLib.h"
#include "WorkBuffers.h"
#include "WorkFiles.h"
#include "WorkerThread.h"

namespace tvx::scanlib {
namespace {

using analysis::AnalysisFrame;
using analysis::FrameAnalysisInput;
using analysis::FrameAnalysisResult;
using analysis::ImagePlane;

constexpr int kStripFrames = 6;
constexpr DWORD kReadPollMs = 10;
constexpr size_t kRegionOffset = 128;       // table 1: the analysis region
constexpr size_t kWholeGainsOffset = 144;   // table 1: the whole frame's gains
constexpr int32_t kMediumFormatBit = 0x10000;
constexpr uint32_t kFilmBaseMeasureWidth = 100;

// One frame image read: its slot of the analysis buffer, the lines it holds
// and whether it completed the read.
struct AnalysisItem {
  uint8_t* slot = nullptr;
  uint32_t lines = 0;
  bool last = false;
};
using AnalysisItemQueue = GuardedQueue<AnalysisItem>;

// What the reader thread and its line callback share with the analysis.
struct AnalysisReadJob {
  ScanJob* job = nullptr;
  TVXImageReadParams read{};
  uint8_t* slots[kStripFrames] = {};
  uint32_t slotCount = 0;
  size_t slotBytes = 0;
  uint32_t width = 0;
  uint32_t channels = 3;
  uint32_t lineBytes = 0;
  uint32_t linesPerSlot = 0;
  uint32_t linesRead = 0;
  uint32_t slot = 0;
  AnalysisItemQueue* queue = nullptr;
  CWorkerThread* analysisWorker = nullptr;
  int32_t refused = 0;
  int32_t result = 0;
  std::atomic<bool> done{false};
};

// The line callback: each line into the current slot; a full slot (or the
// read's last line) becomes an item. A line that does not fit the slot ends
// the read rather than write past the analysis buffer.
int32_t TVX_CDECL AnalysisLineCallback(int32_t abort, void* status, intptr_t user) {
  auto* r = reinterpret_cast<AnalysisReadJob*>(user);
  if (abort != 0) {
    StopAllWorkers();
    return abort;
  }
  if (r->analysisWorker->IsStopped()) return TVX_CANCELLED;
  const TVXStatusRecord& line = *static_cast<const TVXStatusRecord*>(status);
  if (!line.hasData) {
    SetProgressState(line.state);
    return PollProgress();
  }
  const bool fits = line.pixels && line.lineCount == 1 && line.bytesPerSample == 2 &&
                    line.pixelsPerLine >= 0 && uint32_t(line.pixelsPerLine) == r->width &&
                    line.channels == r->channels && r->slot < r->slotCount &&
                    r->linesRead < r->linesPerSlot &&
                    size_t(r->linesRead + 1) * r->lineBytes <= r->slotBytes;
  if (!fits) {
    r->refused = TVX_ERR_PARAMETER;
    StopAllWorkers();
    return TVX_ERR_PARAMETER;
  }
  std::memcpy(r->slots[r->slot] + size_t(r->linesRead) * r->lineBytes, line.pixels, r->lineBytes);
  ++r->linesRead;
  if (r->linesRead == r->linesPerSlot || line.lastBlock) {
    r->queue->Push(AnalysisItem{r->slots[r->slot], r->linesRead, line.lastBlock != 0});
    if (!line.lastBlock) {
      r->linesRead = 0;
      ++r->slot;
    }
  }
  return 0;
}

void AnalysisReader(CWorkerThread*, void* argument) {
  auto* r = static_cast<AnalysisReadJob*>(argument);
  const TVXActionRecord read{TVX_ACTION_IMAGE_READ, &r->read, AnalysisLineCallback,
                             reinterpret_cast<intptr_t>(r)};
  int32_t result = TVXBaseAction(r->job->index, &read);
  if (r->refused) result = r->refused;
  const int32_t released = ReleaseFilm(r->job->index);
  if (result == 0) result = released;
  if (result != 0 && result != TVX_CANCELLED) StopAllWorkers();
  r->result = result;
  r->done = true;
}

// The colour planes of an interleaved 16-bit image of `samples` samples
// per pixel (an infrared sample after the colour ones is passed over).
AnalysisFrame FrameOf(const uint16_t* pixels, uint32_t width, uint32_t height, int channels, int samples) {
  AnalysisFrame f;
  for (int c = 0; c < 3; ++c) {
    ImagePlane& p = f.planes[c];
    p.samples = pixels + (c < channels ? c : 0);
    p.width = width;
    p.height = height;
    p.bytesPerSample = 2;
    p.pixelStep = samples * 2;
    p.rowStep = int32_t(width) * samples * 2;
  }
  f.region = {0, 0, width, height};
  return f;
}

// The analysis' view of one action.
struct AnalysisContext {
  ScanJob* job = nullptr;
  ImagePlane levelLine[3];
  ImagePlane profileLine[3];
  double factors[4] = {1.0, 1.0, 1.0, 1.0};
  int kindIndex = kNoIndex;
  bool mirrored = false;
  // Stored values stand in, yet the frame or strip is read and delivered:
  // nothing is analysed and the reference lines are not needed.
  bool readAnyway = false;
};

AreaRecord FrameAreaOf(const ScanJob& job) { return job.FrameAreaOf(); }

AreaRecord AnalysisArea(const ScanJob& job) {
  const TVXScanParams& p = *job.params;
  const AreaRecord frame = FrameAreaOf(job);
  if (p.exposureAreaFlag == 1) return ExposureArea(RequestedArea(p), frame, job.ext.bottomUp != 0);
  return frame;
}

// The result's gains times the film's reference factors (monochrome: the
// first gain by the second factor).
void ScaleGains(const ScanJob& job, const double factors[4], FrameAnalysisResult* r) {
  if (IsColourKind(job.params->filmKind)) {
    for (int c = 0; c < 3; ++c) r->gain[c] *= factors[c];
  } else {
    r->gain[0] *= factors[1];
  }
}

void UseResult(ScanJob& job, const FrameAnalysisResult& scaled) {
  job.analysisResult = scaled;
  for (int c = 0; c < 3; ++c) job.exposureValues[c] = scaled.gain[c];
  if (!IsColourKind(job.params->filmKind)) job.exposureValues[1] = job.exposureValues[2] = scaled.gain[0];
}

void StoreEntry(uint8_t* entry, const FrameAnalysisResult& r) {
  if (entry) analysis::StoreFrameAnalysisResult(r, entry);
}

FrameAnalysisInput InputOf(const AnalysisContext& a, bool plainPass) {
  const ScanJob& job = *a.job;
  FrameAnalysisInput in;
  in.filmKind = job.params->filmKind & ~kMediumFormatBit;
  for (int c = 0; c < 3; ++c) {
    in.levelLine[c] = a.levelLine[c];
    in.profileLine[c] = a.profileLine[c];
  }
  in.modelCode = job.context->modelCode;
  in.plainPass = plainPass ? 1 : 0;
  return in;
}

// One frame's exposure: analysed over the user area (or the frame), the
// values kept in tables 1 and 2; with a user area the whole frame's gains as
// well. 0 or 1.
int32_t AnalyseExposure(AnalysisContext& a, const AnalysisFrame& image, bool plainPass) {
  ScanJob& job = *a.job;
  ScannerPrefsBlock& prefs = job.context->prefs;
  const TVXScanParams& p = *job.params;
  const int n = p.frameNumber;
  FrameAnalysisInput in = InputOf(a, plainPass);
  FrameAnalysisResult results[7];
  const bool strip = in.filmKind == TVX_FILM_COLOUR_NEGATIVE && job.device.holderState == 1 && !plainPass;
  if (strip) {
    in.extendedAnalysis = in.noSummaries = 1;
    std::copy(prefs.filmBase, prefs.filmBase + 3, in.filmBase);
    for (int k = 1; k <= kStripFrames; ++k)
      if (const uint8_t* e = AnalysisEntry(prefs, AnalysisTable::kFrame, a.kindIndex, k))
        results[k] = analysis::LoadFrameAnalysisResult(e);
  }
  // The item always takes slot 1: the others hold the strip's remembered
  // results only for the merge.
  const int slot = strip && n >= 1 && n <= kStripFrames ? n : 1;
  AnalysisFrame frame = image;
  const AreaRecord area = plainPass ? AreaRecord{0, 0, int32_t(image.region.width), int32_t(image.region.height)}
                                    : AnalysisArea(job);
  frame.region = {uint32_t(area.x), uint32_t(area.y), uint32_t(area.width), uint32_t(area.height)};
  const AnalysisFrame* frames[7] = {};
  frames[slot] = &frame;
  const FrameAnalysisResult remembered = results[slot];
  if (analysis::AnalyseFrames(&in, frames, results) != 0) return 1;
  FrameAnalysisResult scaled = results[slot];
  ScaleGains(job, a.factors, &scaled);
  UseResult(job, scaled);
  job.hasWholeFrameGains = false;
  if (plainPass) return 0;

  // Frames or kinds the tables have no room for are analysed, not stored.
  uint8_t* entry1 = AnalysisEntry(&prefs, AnalysisTable::kPrescan, a.kindIndex, n);
  StoreEntry(entry1, scaled);
  StoreEntry(AnalysisEntry(&prefs, AnalysisTable::kReference, a.kindIndex, n), scaled);
  if (entry1) {
    StoreLE32(entry1 + kRegionOffset, uint32_t(area.x));
    StoreLE32(entry1 + kRegionOffset + 4, uint32_t(area.y));
    StoreLE32(entry1 + kRegionOffset + 8, uint32_t(area.width));
    StoreLE32(entry1 + kRegionOffset + 12, uint32_t(area.height));
    for (int c = 0; c < 3; ++c) StoreLEDouble(entry1 + kWholeGainsOffset + 8 * c, 0.0);
  }
  if (p.exposureAreaFlag == 1) {
    FrameAnalysisInput whole = InputOf(a, false);
    whole.extendedAnalysis = in.extendedAnalysis;
    whole.noSummaries = in.noSummaries;
    std::copy(prefs.filmBase, prefs.filmBase + 3, whole.filmBase);
    results[slot] = remembered;
    frame.region = image.region;
    const AreaRecord f = FrameAreaOf(job);
    frame.region = {0, 0, uint32_t(f.width), uint32_t(f.height)};
    if (analysis::AnalyseFrames(&whole, frames, results) != 0) return 1;
    FrameAnalysisResult w = results[slot];
    ScaleGains(job, a.factors, &w);
    std::copy(w.gain, w.gain + 3, job.wholeFrameGains);
    job.hasWholeFrameGains = true;
    if (entry1)
      for (int c = 0; c < 3; ++c) StoreLEDouble(entry1 + kWholeGainsOffset + 8 * c, w.gain[c]);
  }
  return 0;
}

// The values the restored rows are read with: those of the frame's
// analysis block in restoration record A. After an exposure analysis its
// tone parameters stay (the film curve is built from them).
void UseRestorationValues(ScanJob& job, const FrameAnalysisResult& scaled, bool keepAnalysis) {
  if (!keepAnalysis) {
    UseResult(job, scaled);
    return;
  }
  const analysis::FrameAnalysisResult kept = job.analysisResult;
  UseResult(job, scaled);
  job.analysisResult = kept;
}

// With faded-colour restoration or grain reduction: the frame's restoration
// values, kept in its analysis block of restoration record A with the
// statistics region the border search finds in the prescan. A block
// measured for a final scan (or one that may use the raw-data store)
// stands. 0 or 1.
int32_t AnalyseForRestoration(AnalysisContext& a, const AnalysisFrame& image, bool exposureAnalysed) {
  ScanJob& job = *a.job;
  const TVXScanParams& p = *job.params;
  ScannerPrefsBlock& prefs = job.context->prefs;
  const int n = p.frameNumber;
  uint8_t* block = IsStoredFrame(n) ? prefs.recordA.frameAnalysis[n] : nullptr;
  if (EntryMeasured(block) && (IsFinalScan(*job.action) || p.sampleMode != 0)) {
    UseRestorationValues(job, analysis::LoadFrameAnalysisResult(block), exposureAnalysed);
    return 0;
  }
  FrameAnalysisInput in = InputOf(a, false);
  in.perChannelPositiveGains = 1;
  FrameAnalysisResult results[7];
  const bool strip = in.filmKind == TVX_FILM_COLOUR_NEGATIVE && job.device.holderState == 1;
  const int slot = strip && n >= 1 && n <= kStripFrames ? n : 1;
  if (strip) {
    in.extendedAnalysis = in.noSummaries = 1;
    std::copy(prefs.filmBase, prefs.filmBase + 3, in.filmBase);
    if (const uint8_t* e = AnalysisEntry(prefs, AnalysisTable::kFrame, a.kindIndex, n))
      results[slot] = analysis::LoadFrameAnalysisResult(e);
  }
  AnalysisFrame frame = image;
  const AreaRecord area = FrameAreaOf(job);
  frame.region = {0, 0, std::min(uint32_t(area.width), image.region.width),
                  std::min(uint32_t(area.height), image.region.height)};
  const AnalysisFrame* frames[7] = {};
  frames[slot] = &frame;
  if (analysis::AnalyseFrames(&in, frames, results) != 0) return 1;
  const FrameAnalysisResult unscaled = results[slot];
  FrameAnalysisResult scaled = unscaled;
  ScaleGains(job, a.factors, &scaled);
  StoreEntry(block, scaled);
  UseRestorationValues(job, scaled, exposureAnalysed);
  // The statistics region: the picture inside the film's borders, found
  // with the gains the prescan was read without.
  ImagePlane planes[4] = {image.planes[0], image.planes[1], image.planes[2], image.planes[0]};
  double values[3];
  for (int c = 0; c < 3; ++c) values[c] = unscaled.gain[IsColourKind(p.filmKind) ? c : 0];
  int32_t region[4];
  if (analysis::ComputeStatisticsRegion(planes, job.device.holderState, values, region) == 0)
    std::copy(region, region + 4, prefs.recordA.statisticsRegion);
  return 0;
}

// Table 2's entry of the reference frame when the exposure is adjusted, the
// reference is on and it is measured, else null. The reference is one of
// the exposure's settings: an unadjusted frame takes its own values.
const uint8_t* StandingReference(const ScanJob& job) {
  const TVXScanParams& p = *job.params;
  if (!ExposureOn(p) || !p.exposureLock) return nullptr;
  const int f = FilmIndexesOf(p.filmFormatBit, p.filmKind).kind;
  const uint8_t* reference = AnalysisEntry(job.context->prefs, AnalysisTable::kReference, f, p.exposureLockFrame);
  return EntryMeasured(reference) ? reference : nullptr;
}

// Record B keeps the shadow/highlight image of this film format, kind and
// frame.
bool ShadowStatisticsMade(const ScanJob& job) {
  const TVXScanParams& p = *job.params;
  const RestorationStatistics& b = job.context->prefs.recordB;
  return b.filmFormat == p.filmFormatBit &&
         StatisticsMatch(job.context->prefs, p.filmKind, p.frameNumber, kRecordShadowHighlight);
}

// One frame of a prescan or final scan (or a quick look, the plain pass):
// its exposure unless faded-colour restoration works on the frame or a
// reference frame stands in, then the values of its restoration. 0 or 1.
int32_t AnalyseSingleFrame(AnalysisContext& a, const AnalysisFrame& image, bool plainPass) {
  ScanJob& job = *a.job;
  const TVXScanParams& p = *job.params;
  if (plainPass) return AnalyseExposure(a, image, true);
  const bool faded = FadedColourOn(p);
  const uint8_t* reference = StandingReference(job);
  const bool exposure = !faded && !reference;
  if (exposure && AnalyseExposure(a, image, false) != 0) return 1;
  if (!exposure && reference) UseResult(job, analysis::LoadFrameAnalysisResult(reference));
  if (faded || GrainReductionOn(*job.action)) return AnalyseForRestoration(a, image, exposure || reference);
  return 0;
}

// The six frames of a strip together, each result kept in tables 1, 2 and
// 3. 0 or 1.
int32_t AnalyseFrameSet(AnalysisContext& a, AnalysisFrame frames[7], int count,
                        FrameAnalysisResult results[7]) {
  ScanJob& job = *a.job;
  ScannerPrefsBlock& prefs = job.context->prefs;
  FrameAnalysisInput in = InputOf(a, false);
  in.extendedAnalysis = 1;
  std::copy(prefs.filmBase, prefs.filmBase + 3, in.filmBase);
  const AreaRecord area = FrameAreaOf(job);
  const AnalysisFrame* slots[7] = {};
  for (int k = 1; k <= count; ++k) {
    frames[k].region = {0, 0, uint32_t(area.width), uint32_t(area.height)};
    slots[k] = &frames[k];
  }
  // The grouping needs every frame of the strip.
  if (count < kStripFrames) in.noSummaries = 1;
  if (analysis::AnalyseFrames(&in, slots, results) != 0) return 1;
  for (int k = 1; k <= count; ++k) {
    StoreEntry(AnalysisEntry(&prefs, AnalysisTable::kFrame, a.kindIndex, k), results[k]);
    ScaleGains(job, a.factors, &results[k]);
    uint8_t* entry1 = AnalysisEntry(&prefs, AnalysisTable::kPrescan, a.kindIndex, k);
    StoreEntry(entry1, results[k]);
    if (entry1) {
      StoreLE32(entry1 + kRegionOffset, uint32_t(area.x));
      StoreLE32(entry1 + kRegionOffset + 4, uint32_t(area.y));
      StoreLE32(entry1 + kRegionOffset + 8, uint32_t(area.width));
      StoreLE32(entry1 + kRegionOffset + 12, uint32_t(area.height));
    }
    StoreEntry(AnalysisEntry(&prefs, AnalysisTable::kReference, a.kindIndex, k), results[k]);
  }
  return 0;
}

// A reference line as the base library hands it: the sensor's whole width
// (wider than the frame) and all its channels.
struct ReferenceRead {
  uint8_t* buffer = nullptr;
  size_t capacity = 0;
  CWorkerThread* worker = nullptr;
  uint32_t width = 0;
  uint32_t channels = 0;
  bool received = false;
};

int32_t TVX_CDECL ReferenceLineCallback(int32_t abort, void* status, intptr_t user) {
  auto* r = reinterpret_cast<ReferenceRead*>(user);
  if (abort != 0) return abort;
  if (r->worker && r->worker->IsStopped()) return TVX_CANCELLED;
  const TVXStatusRecord& line = *static_cast<const TVXStatusRecord*>(status);
  if (!line.hasData) return 0;
  const size_t bytes = size_t(std::max(line.pixelsPerLine, 0)) * line.channels * 2;
  if (!line.pixels || line.lineCount != 1 || line.bytesPerSample != 2 || line.channels == 0 ||
      bytes == 0 || bytes > r->capacity || r->received)
    return TVX_ERR_PARAMETER;
  std::memcpy(r->buffer, line.pixels, bytes);
  r->width = uint32_t(line.pixelsPerLine);
  r->channels = line.channels;
  r->received = true;
  return 0;
}

// One reference line (kind 0: the level line, 1: the profile line) into
// `buffer`; its planes on the colour channels (monochrome film: green).
int32_t ReadReferenceLine(ScanJob& job, int kind, uint8_t* buffer, size_t capacity,
                          CWorkerThread* worker, ImagePlane planes[3]) {
  TVXImageReadParams read{};
  read.readKind = TVX_READ_PRESCAN;
  read.filmFormatBit = job.params->filmFormatBit;
  read.filmKind = job.params->filmKind;
  read.frameNumber = job.params->frameNumber;
  read.width = job.ability.full.pixelsPerLine;
  read.height = 1;
  read.resolution = uint16_t(job.ability.full.resolution);
  read.bytesPerSample = 2;
  read.channelMode = kind;
  read.multiSampleCount = 1;
  read.focusPosition = job.focus;
  ReferenceRead r{buffer, capacity, worker};
  const TVXActionRecord action{TVX_ACTION_IMAGE_READ, &read, ReferenceLineCallback,
                               reinterpret_cast<intptr_t>(&r)};
  if (const int32_t e = TVXBaseAction(job.index, &action)) return e;
  if (!r.received) return TVX_ERR_PARAMETER;
  const bool colour = IsColourKind(job.params->filmKind);
  for (int c = 0; c < 3; ++c) {
    const uint32_t channel = std::min<uint32_t>(colour ? uint32_t(c) : 1u, r.channels - 1);
    planes[c] = ImagePlane{buffer + channel * 2, r.width, 1, 2, int32_t(r.channels * 2), 0};
  }
  return 0;
}

// A quarter-size preview of an index frame, analysed on its own and shown
// at once (before the strip's analysis).
int32_t IndexQuickLook(AnalysisContext& a, const uint16_t* frame) {
  ScanJob& job = *a.job;
  const int n = job.channels;
  const uint32_t w = job.width / 4, h = job.height / 4;
  auto* quarter = static_cast<uint16_t*>(job.buffers->block(kThumbnail));
  if (!quarter || job.buffers->size(kThumbnail) < size_t(w) * h * n * 2) return TVX_ERR_MEMORY;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      for (int c = 0; c < n; ++c)
        quarter[(size_t(y) * w + x) * n + c] = frame[(size_t(y) * 4 * job.width + size_t(x) * 4) * n + c];
  // Read anyway, the preview shows with the values that stand in.
  if (!a.readAnyway && AnalyseSingleFrame(a, FrameOf(quarter, w, h, n, n), true) != 0) return TVX_ERR_UNKNOWN;
  // The preview goes out at its own size and is not stored.
  const uint32_t width = job.width, height = job.height;
  const bool store = job.newRawData;
  job.width = w, job.height = h, job.newRawData = false;
  const int32_t result = DeliverFrame(job, quarter);
  job.width = width, job.height = height, job.newRawData = store;
  return result;
}

// The two reference lines, in blocks of the program's memory that hold the
// widest sensor line of four channels.
constexpr uint32_t kReferenceLineBytes = 8192 * 4 * 2;

int32_t ReadReferences(AnalysisContext& a, CWorkerThread* worker, HostBlock& level, HostBlock& profile) {
  ScanJob& job = *a.job;
  if (!level.get() || !profile.get()) return TVX_ERR_MEMORY;
  if (const int32_t e = ReadReferenceLine(job, TVX_CHANNELS_WHITE_REFERENCE, static_cast<uint8_t*>(level.get()),
                                          kReferenceLineBytes, worker, a.levelLine))
    return e;
  return ReadReferenceLine(job, TVX_CHANNELS_DARK_REFERENCE, static_cast<uint8_t*>(profile.get()),
                           kReferenceLineBytes, worker, a.profileLine);
}

// Whether the level line holds nothing but zeros: the base library hands out
// its calibration references, which are empty until its first calibration.
bool LineEmpty(const ImagePlane planes[3]) {
  for (int c = 0; c < 3; ++c) {
    const auto* bytes = static_cast<const uint8_t*>(planes[c].samples);
    for (uint32_t i = 0; i < planes[c].width; ++i)
      if (LoadLE16(bytes + size_t(i) * uint32_t(planes[c].pixelStep)) != 0) return false;
  }
  return true;
}

// Waits, a tick at a time, for the analysis read to end: 0, or 8 when the
// analysis is stopped meanwhile.
int32_t AwaitRead(const AnalysisReadJob& r, CWorkerThread* worker) {
  while (!r.done) {
    if (worker->IsStopped()) return TVX_CANCELLED;
    Sleep(kReadPollMs);
  }
  return 0;
}

// The analysis read's parameters and the cut of the analysis buffer.
bool PlanAnalysisRead(ScanJob& job, bool strip, AnalysisReadJob* r) {
  const TVXScanParams& p = *job.params;
  const bool colour = IsColourKind(p.filmKind);
  TVXImageReadParams& read = r->read;
  read.filmFormatBit = p.filmFormatBit;
  read.filmKind = p.filmKind;
  read.frameNumber = p.frameNumber;
  read.bytesPerSample = 2;
  // A frame that goes on to defect removal (its delivery or its statistics)
  // is read with its infrared channel; a strip never.
  const bool infrared = !strip && DefectRemovalOn(p);
  read.channelMode = infrared ? TVX_CHANNELS_RGB_INFRARED : colour ? TVX_CHANNELS_RGB : TVX_CHANNELS_GREY;
  read.multiSampleCount = 1;
  read.focusPosition = job.focus;
  double factors[4];
  FilmReferenceFactors(p.filmFormatBit, p.filmKind, job.ext, factors);
  for (int c = 0; c < 4; ++c) read.exposureFactor[c] = read.exposureLimit[c] = colour ? factors[c] : factors[1];
  auto* buffer = static_cast<uint8_t*>(job.buffers->block(kPrescanImage));
  const size_t size = job.buffers->size(kPrescanImage);
  if (!buffer) return false;
  r->channels = infrared ? 4 : colour ? 3 : 1;
  if (strip) {
    const uint32_t frames = uint32_t(std::clamp<int16_t>(job.device.frameCount, 1, kStripFrames));
    read.readKind = TVX_READ_INDEX;
    read.frameNumber = 1;
    read.width = job.ability.index.pixelsPerLine;
    read.resolution = uint16_t(job.ability.index.resolution);
    const uint32_t gap = frames == 6 ? uint32_t(job.ability.indexGapSixFrame) : uint32_t(job.ability.indexGapOther);
    r->linesPerSlot = uint32_t(job.ability.index.lines) + gap;
    read.height = int32_t(r->linesPerSlot * frames);
    r->slotCount = frames;
    r->slotBytes = size / frames;
    for (uint32_t i = 0; i < frames; ++i) r->slots[i] = buffer + i * r->slotBytes;
  } else {
    read.readKind = TVX_READ_PRESCAN;
    read.width = job.ability.prescan.pixelsPerLine;
    read.height = job.ability.prescan.lines;
    read.resolution = uint16_t(job.ability.prescan.resolution);
    r->linesPerSlot = uint32_t(read.height);
    r->slotCount = 1;
    r->slotBytes = size;
    r->slots[0] = buffer;
  }
  r->width = uint32_t(std::max(read.width, 0));
  r->lineBytes = r->width * r->channels * 2;
  return r->lineBytes != 0 && size_t(r->lineBytes) * r->linesPerSlot <= r->slotBytes;
}

// A prescan with shadow/highlight alone is finished from its analysis
// image when that image is the frame the shadow/highlight run works on.
bool FinishesShadowPrescan(const ScanJob& job, uint32_t width, uint32_t height) {
  const TVXScanParams& p = *job.params;
  if (job.action->code != TVX_ACTION_PRESCAN || !ShadowHighlightOn(p) || FadedColourOn(p) ||
      GrainReductionOn(*job.action) || job.channels != 3)
    return false;
  // A test switch: the frame is read again for the run, as it once was.
  if (GetEnvironmentVariableA("TVX_ZEL_PRESCAN_READ_AGAIN", nullptr, 0) != 0) return false;
  const ImageSize whole = ShadowFrameSize(job);
  return width == job.width && height == job.height && int32_t(width) == whole.width &&
         int32_t(height) == whole.height;
}

struct AnalysisTask {
  ScanJob* job = nullptr;
  AnalysisRun* run = nullptr;
  int32_t result = 0;
};

int32_t PrescanAnalysis(CWorkerThread* worker, AnalysisTask& task) {
  ScanJob& job = *task.job;
  TVXScanParams& p = *job.params;
  ScannerPrefsBlock& prefs = job.context->prefs;
  if (const int32_t e = WaitForIdleDevice(job.index)) return e;

  AnalysisRun& run = *task.run;
  bool readAnyway = false;
  if (FindStoredAnalysis(job, run.defectStatisticsNeeded, &readAnyway)) {
    if (job.replay) {
      run.delivered = true;
      return DeliverFrame(job, nullptr);
    }
    if (!readAnyway) return 0;
  }

  AnalysisContext a;
  a.job = &job;
  a.readAnyway = readAnyway;
  FilmReferenceFactors(p.filmFormatBit, p.filmKind, job.ext, a.factors);
  a.kindIndex = FilmIndexesOf(p.filmFormatBit, p.filmKind).kind;
  // Until the reader takes over, an early end releases the film itself.
  HostBlock level(job.index, kReferenceLineBytes), profile(job.index, kReferenceLineBytes);
  if (!readAnyway)
    if (const int32_t e = ReadReferences(a, worker, level, profile)) {
      ReleaseFilm(job.index);
      return e;
    }

  // Before the base library's first calibration the lines are empty; the
  // analysis read calibrates when it positions the film, so they are read
  // again once that read has ended, before the first frame is analysed.
  bool linesPending = !readAnyway && LineEmpty(a.levelLine);

  const bool stripAnalysis = job.analysisMissing;
  const bool index = job.IsIndexScan();
  const bool stripRead = stripAnalysis || index;
  AnalysisItemQueue queue(kStripFrames);
  AnalysisReadJob r;
  r.job = &job;
  r.queue = &queue;
  r.analysisWorker = worker;
  if (!PlanAnalysisRead(job, stripRead, &r)) {
    ReleaseFilm(job.index);
    return TVX_ERR_MEMORY;
  }

  AnalysisFrame frames[7];
  int kept = 0;
  uint16_t* held = nullptr;
  bool filmBaseFound = false;
  uint16_t filmBase[3];
  std::copy(prefs.filmBase, prefs.filmBase + 3, filmBase);
  int32_t own = 0;
  const int n = job.channels;
  {
    RegisteredWorker reader(AnalysisReader, &r, kPriorityTimeCritical);
    if (!reader.started()) {
      ReleaseFilm(job.index);
      return TVX_ERR_MEMORY;
    }
    for (int k = 1;; ++k) {
      AnalysisItem item;
      bool got = false;
      for (;;) {
        if (queue.Take(kItemWaitMs, &item)) {
          got = true;
          break;
        }
        if (worker->IsStopped()) {
          own = TVX_CANCELLED;
          break;
        }
        // A read that ended without its last item ends the analysis.
        if (r.done) {
          got = queue.Take(0, &item);
          if (!got) own = r.result ? r.result : TVX_ERR_PARAMETER;
          break;
        }
      }
      if (!got) break;
      // A READ that fails is reported only with the image's last line (the
      // lines after the failure arrive as if they were good): nothing of
      // this read goes to the program or into the store before the read
      // has ended well, as the scan pipeline holds back its frames. A frame
      // read alone (analysed, stored, delivered or kept as the
      // shadow/highlight image) and an index frame (its quick look goes to
      // the program) wait for it; a strip analysis keeps its frames and
      // film base aside until then.
      if (linesPending || index || !stripAnalysis)
        if ((own = AwaitRead(r, worker)) != 0 || r.result != 0) break;
      if (linesPending) {
        linesPending = false;
        if ((own = ReadReferences(a, worker, level, profile)) != 0) break;
      }
      auto* pixels = reinterpret_cast<uint16_t*>(item.slot);
      if (stripAnalysis && (k % 2) == 1 && !filmBaseFound) {
        filmBaseFound = MeasureFilmBase(job.ability, pixels, filmBase);
        if (k == 5 && !filmBaseFound) std::fill(filmBase, filmBase + 3, uint16_t(0));
      }
      if (stripRead) {
        const uint32_t rows = std::min<uint32_t>(item.lines, uint32_t(job.ability.index.lines));
        if (BuildIndexThumbnail(job.index, p.filmFormatBit, p.filmKind, pixels,
                                static_cast<uint16_t*>(job.buffers->block(kThumbnail)),
                                static_cast<int32_t*>(job.buffers->block(kThumbnailTemporary)), rows) != 0)
          break;
      }
      // A strip frame is its thumbnail (the index width, the prescan's
      // lines); otherwise the prescan as read.
      const uint32_t width = stripRead ? uint32_t(job.ability.index.pixelsPerLine) : r.width;
      const uint32_t height = stripRead ? uint32_t(job.ability.prescan.lines) : item.lines;
      // A frame the analysis delivers must have the delivery's size.
      if (!stripRead && AnalysisDeliversFrame(*job.action) && (width != job.width || height != job.height)) {
        own = TVX_ERR_PARAMETER;
        break;
      }
      const AnalysisFrame image = FrameOf(pixels, width, height, n, stripRead ? n : int(r.channels));
      if (stripAnalysis) {
        if (index) {
          if ((own = IndexQuickLook(a, pixels)) != 0) break;
          if (k < kStripFrames) ++p.frameNumber;
        }
        if (k <= kStripFrames) frames[++kept] = image;
      } else {
        if (!readAnyway && (own = AnalyseSingleFrame(a, image, false)) != 0) {
          own = TVX_ERR_UNKNOWN;
          break;
        }
        if (AnalysisDeliversFrame(*job.action)) {
          if ((own = DeliverFrame(job, pixels)) != 0) break;
          run.delivered = true;
          if (index && !item.last) ++p.frameNumber;
        } else if (FinishesShadowPrescan(job, width, height)) {
          // The shadow/highlight run takes the frame from its image: the
          // scan pipeline reads nothing more.
          if ((own = FinishZelPrescan(job, pixels)) != 0) break;
          job.readsDevice = false;
        } else if (item.last && r.channels == 4 && height == uint32_t(job.ability.prescan.lines)) {
          // Neither delivered nor finished from it, the whole prescan stays
          // as read: the frame's defect-removal statistics can be made
          // from it.
          held = pixels;
        }
      }
      if (item.last) break;
    }
    if (own != 0) StopAllWorkers();
    reader.Join();
  }
  if (own == 0 && r.result == 0 && stripAnalysis) {
    std::copy(filmBase, filmBase + 3, prefs.filmBase);
    FrameAnalysisResult results[7];
    if (!readAnyway && AnalyseFrameSet(a, frames, kept, results) != 0) {
      own = TVX_ERR_UNKNOWN;
    } else if (index) {
      // Read anyway, every frame goes out with the values that stand in.
      for (int k = 1; k <= kept && own == 0; ++k) {
        p.frameNumber = int16_t(k);
        if (!readAnyway) UseResult(job, results[k]);
        job.hasWholeFrameGains = false;
        own = DeliverFrame(job, const_cast<uint16_t*>(static_cast<const uint16_t*>(frames[k].planes[0].samples)));
      }
      run.delivered = own == 0;
    } else if (!readAnyway && p.frameNumber >= 1 && p.frameNumber <= kept) {
      UseResult(job, results[p.frameNumber]);
    }
  }
  if (own == 0 && r.result == 0) run.heldPrescan = held;
  return CombineResults(r.result, own);
}

void AnalysisWorkerProc(CWorkerThread* worker, void* argument) {
  auto* task = static_cast<AnalysisTask*>(argument);
  task->result = PrescanAnalysis(worker, *task);
}

}  // namespace

int32_t FinishZelPrescan(ScanJob& job, uint16_t* analysisImage) {
  uint8_t* image = nullptr;
  if (const int32_t e = FinishFrame(job, analysisImage, &image)) return e;
  const TVXScanParams& p = *job.params;
  RestorationStatistics& b = job.context->prefs.recordB;
  // Until the new image is whole, record B keeps nothing of the frame: an
  // image half written, or statistics of the image before, are stale.
  b.filmKind = 0;
  if (IsStoredFrame(p.frameNumber)) b.frameKind[p.frameNumber] = 0;
  const uint64_t bytes = uint64_t(job.width) * job.height * 3 * job.DeliveredBytes();
  ResetWorkFileSlots();
  int32_t result = 0;
  if (OpenWorkFile(p.frameNumber, kWorkEntireZel, TVX_ACTION_PRESCAN, bytes) != 0)
    result = TVX_ERR_FILE_OPEN;
  else if (bytes > UINT32_MAX || WriteWorkFile(kWorkEntireZel, image, uint32_t(bytes), 0, kFromStart) != 0)
    result = TVX_ERR_DISK_SPACE;
  CloseWorkFileSlots();
  if (result == 0) RecordStatisticsConditions(&job.context->prefs, *job.action, kKeepShadowImage);
  return result;
}

bool AnalysisDeliversFrame(const TVXActionRecord& action) {
  const TVXScanParams& p = *ScanParamsOf(action);
  return (action.code == TVX_ACTION_PRESCAN || action.code == TVX_ACTION_INDEX_SCAN) && ExposureOn(p) &&
         !FadedColourOn(p) && !GrainReductionOn(action) && !ShadowHighlightOn(p);
}

bool ExposureAreaMatches(const ScanJob& job, const uint8_t* entry) {
  const AreaRecord stored{int32_t(LoadLE32(entry + kRegionOffset)), int32_t(LoadLE32(entry + kRegionOffset + 4)),
                          int32_t(LoadLE32(entry + kRegionOffset + 8)),
                          int32_t(LoadLE32(entry + kRegionOffset + 12))};
  return AnalysisArea(job) == stored;
}

bool FindStoredAnalysis(ScanJob& job, bool defectStatisticsNeeded, bool* readAnyway) {
  const TVXScanParams& p = *job.params;
  const TVXActionRecord& action = *job.action;
  *readAnyway = false;
  const ScannerPrefsBlock& prefs = job.context->prefs;
  const int f = FilmIndexesOf(p.filmFormatBit, p.filmKind).kind;
  const int n = p.frameNumber;
  const bool finalScan = IsFinalScan(action);
  const uint8_t* own = AnalysisEntry(prefs, AnalysisTable::kPrescan, f, n);
  const uint8_t* reference = StandingReference(job);
  // The frame's defect-removal statistics come from its prescan, which the
  // analysis then reads: unless a reference frame stands in, the frame is
  // analysed again on the way.
  if (defectStatisticsNeeded && !reference) return false;
  auto take = [&](const uint8_t* entry, bool wholeGains) {
    UseResult(job, analysis::LoadFrameAnalysisResult(entry));
    job.hasWholeFrameGains = false;
    if (wholeGains && p.exposureAreaFlag == 1 && LoadLEDouble(entry + kWholeGainsOffset) != 0.0) {
      for (int c = 0; c < 3; ++c) job.wholeFrameGains[c] = LoadLEDouble(entry + kWholeGainsOffset + 8 * c);
      job.hasWholeFrameGains = true;
    }
  };
  if (job.replay) {
    if (!EntryMeasured(own)) return false;
    take(own, true);
    return true;
  }
  // The restored rows are read with the values the frame's restoration
  // statistics were made with.
  const uint8_t* restoration = IsStoredFrame(n) ? prefs.recordA.frameAnalysis[n] : nullptr;
  const bool restorationKept = EntryMeasured(restoration) && (finalScan || p.sampleMode != 0);
  if (FadedColourOn(p)) {
    if (!restorationKept) return false;
    take(restoration, false);
    return true;
  }
  if (GrainReductionOn(action)) {
    if (!restorationKept) return false;
    const FrameAnalysisResult values = analysis::LoadFrameAnalysisResult(restoration);
    // The exposure's own result stays for the film curve; the rows are
    // read with the restoration values.
    const uint8_t* exposure = reference;
    if (!exposure && p.exposureMeasured && EntryMeasured(own) && ExposureAreaMatches(job, own)) exposure = own;
    if (exposure) take(exposure, exposure == own);
    else take(restoration, false);
    UseRestorationValues(job, values, true);
    return !ExposureOn(p) || exposure != nullptr;
  }
  if (p.exposureLock) {
    if (!reference) return false;
    take(reference, false);
    // Shadow/highlight statistics made for the frame need no image; else a
    // prescan or index scan still needs its image: the frame (or strip) is
    // read and delivered with these values, without an analysis. So is the
    // prescan a final scan makes its defect-removal statistics from.
    if (ShadowHighlightOn(p) && ShadowStatisticsMade(job)) return true;
    const int32_t code = action.code;
    *readAnyway = code == TVX_ACTION_PRESCAN || code == TVX_ACTION_INDEX_SCAN || (finalScan && defectStatisticsNeeded);
    return true;
  }
  if (ShadowHighlightOn(p)) {
    if (!EntryMeasured(own) || !(finalScan || ShadowStatisticsMade(job))) return false;
    take(own, true);
    return true;
  }
  if (p.exposureMeasured && EntryMeasured(own) && finalScan && ExposureAreaMatches(job, own)) {
    take(own, true);
    return true;
  }
  return false;
}

bool MeasureFilmBase(const BaseImageAbility& stripAbility, const uint16_t* slot, uint16_t filmBase[3]) {
  const uint32_t w = uint32_t(std::max(stripAbility.index.pixelsPerLine, 0));
  const uint32_t h = uint32_t(std::max(stripAbility.index.lines, 0));
  const uint32_t g = uint32_t(std::max<int32_t>(stripAbility.indexGapSixFrame, 0));
  if (g == 0 || w < kFilmBaseMeasureWidth) return false;
  const uint32_t first = (w - kFilmBaseMeasureWidth) / 2;
  uint32_t best[3] = {};
  for (uint32_t line = h; line < h + g; ++line) {
    const uint16_t* row = slot + (size_t(line) * w + first) * 3;
    uint32_t sum[3] = {};
    for (uint32_t x = 0; x < kFilmBaseMeasureWidth; ++x)
      for (int c = 0; c < 3; ++c) sum[c] += row[x * 3 + c];
    for (int c = 0; c < 3; ++c) best[c] = std::max(best[c], sum[c] / kFilmBaseMeasureWidth);
  }
  for (uint32_t b : best)
    if (b < analysis::kFilmBaseLowest) return false;
  for (int c = 0; c < 3; ++c) filmBase[c] = uint16_t(best[c]);
  return true;
}

// What the analysis may change in the preferences block: the exposure store
// and the film-base levels, as they stood before the action.
struct ExposureStore {
  uint8_t analysis1[kAnalysisEntries][kAnalysisEntry1Size];
  uint8_t analysis2[kAnalysisEntries][kAnalysisEntrySize];
  uint8_t analysis3[kAnalysisEntries][kAnalysisEntrySize];
  uint16_t filmBase[3];
};

void CopyExposureStore(const ScannerPrefsBlock& from, ExposureStore* to) {
  std::memcpy(to->analysis1, from.analysis1, sizeof to->analysis1);
  std::memcpy(to->analysis2, from.analysis2, sizeof to->analysis2);
  std::memcpy(to->analysis3, from.analysis3, sizeof to->analysis3);
  std::memcpy(to->filmBase, from.filmBase, sizeof to->filmBase);
}

void RestoreExposureStore(const ExposureStore& from, ScannerPrefsBlock* to) {
  std::memcpy(to->analysis1, from.analysis1, sizeof from.analysis1);
  std::memcpy(to->analysis2, from.analysis2, sizeof from.analysis2);
  std::memcpy(to->analysis3, from.analysis3, sizeof from.analysis3);
  std::memcpy(to->filmBase, from.filmBase, sizeof from.filmBase);
}

int32_t RunAnalysisWorker(ScanJob& job, AnalysisRun* run) {
  AnalysisTask task;
  task.job = &job;
  task.run = run;
  run->delivered = false;
  run->heldPrescan = nullptr;
  // A cancel may reach the program at any callback, also one between the
  // analysis storing its results and the frame going out: a cancelled action
  // leaves the store as it found it.
  ExposureStore before;
  CopyExposureStore(job.context->prefs, &before);
  ProgressWatchJob watch;
  {
    RegisteredWorker watcher(ProgressWatch, &watch);
    RegisteredWorker analyser(AnalysisWorkerProc, &task, kPriorityTimeCritical);
    if (!watcher.started() || !analyser.started()) {
      StopAllWorkers();
      watcher.worker().Stop();
      task.result = TVX_ERR_MEMORY;
    }
    analyser.Join();
    watcher.worker().Stop();
    watcher.Join();
  }
  const int32_t result = CombineResults(task.result, watch.result);
  if (result == TVX_CANCELLED) RestoreExposureStore(before, &job.context->prefs);
  if (result != 0) run->heldPrescan = nullptr;
  return result;
}

}  // namespace tvx::scanlib
