// The defect-removal stages of a scan: the buffers it plans with the
// library's answers, the statistics worker that gives a frame its
// statistics from a prescan before a final scan, and the post-processing
// stream that feeds the library's streaming thread and delivers (and, for
// a quarter-resolution read, resamples) its output.
#include <algorithm>
#include <cstring>

#include "DefectRemoval.h"
#include "DefectResample.h"
#include "DeviceWait.h"
#include "LineReads.h"
#include "ProcessingStages.h"
#include "RowConversions.h"
#include "ScanDecisions.h"
#include "ScanOptions.h"
#include "ScannerQueries.h"
#include "StripDelivery.h"
#include "WorkBuffers.h"

namespace tvx::scanlib {
namespace {

constexpr uint32_t kInputPixelBytes = 8;    // R, G, B, IR
constexpr uint32_t kOutputPixelBytes = 6;   // R, G, B
// Strips beyond the library's minimum keep the reader going while the
// library works; its queue holds no more than this.
constexpr uint32_t kMostStrips = 64;
// With nothing to move, the stream sleeps on its queues' bell (a strip from
// the reader or processed output rings it) this long at most before it
// looks at its stop request again.
constexpr DWORD kIdleWaitMs = 50;

int32_t Allocate(ScanJob& job, int entry, uint32_t size) {
  uint32_t sizes[kWorkBufferEntries] = {};
  sizes[entry] = size;
  return AllocateWorkBuffers(job.index, job.buffers, sizes);
}

// Gives back one entry (and nothing else) of the action's table.
void ReleaseEntry(ScanJob& job, int entry) {
  WorkBufferTable one{};
  one.entry[entry] = job.buffers->entry[entry];
  job.buffers->entry[entry] = TVXMemoryRequest{};
  ReleaseWorkBuffers(job.index, &one);
}

int32_t AllocateEntries(ScanJob& job, const DefectBufferSizes& s) {
  const std::pair<int, uint32_t> entries[] = {
      {kStripPool, s.pool}, {kDefectLineBuffers, s.lineBuffers}, {kDefectResampled, s.resampled}};
  for (const auto& [entry, size] : entries) {
    if (!size) continue;
    if (Allocate(job, entry, size)) return TVX_ERR_MEMORY;
  }
  return 0;
}

void FillStripPlan(ScanJob& job, const DVEXResult& answer, uint32_t lines) {
  DefectStripPlan& plan = job.defect;
  plan.stripLines = int32_t(lines);
  plan.stripCount = int16_t(answer.minInputBuffers);
  plan.lineBuffers = int16_t(answer.minOutputBuffers);
  plan.stripBytes = int32_t(answer.inputBufferBytes);
  plan.strips = job.buffers->entry[kStripPool];
  plan.lines = job.buffers->entry[kDefectLineBuffers];
  // The reader's cut of the pool: as many strips of the library's size as
  // it holds, at least the library's minimum.
  StripPlan& strips = job.strips;
  strips.result = 0;
  strips.rowBytes = job.window.width * kInputPixelBytes;
  strips.stripLines = lines;
  strips.poolBytes = plan.strips.size;
  const uint32_t fit = answer.inputBufferBytes ? plan.strips.size / answer.inputBufferBytes : 0;
  strips.stripCount = std::max<uint32_t>(answer.minInputBuffers, std::min(fit, kMostStrips));
}

struct StatisticsJob {
  ScanJob* job = nullptr;
  uint16_t* heldPrescan = nullptr;
  int32_t result = 0;
};

// A test switch: the statistics prescan is read from the device even when
// the analysis holds the frame's prescan, as it once was.
bool ReadsStatisticsPrescanAgain() {
  return GetEnvironmentVariableA("TVX_DEFECT_STATISTICS_READ_AGAIN", nullptr, 0) != 0;
}

void StatisticsRead(CWorkerThread* worker, void* argument) {
  auto& s = *static_cast<StatisticsJob*>(argument);
  ScanJob& job = *s.job;
  // The frame as a prescan: the prescan area, no focus point.
  TVXScanParams prescan = *job.params;
  const TVXAbilityTriple& area = job.ability.prescan;
  prescan.originX = prescan.originY = 0;
  prescan.width = area.pixelsPerLine;
  prescan.height = area.lines;
  prescan.resolution = uint16_t(area.resolution);
  prescan.focusX = prescan.focusY = 0;
  const TVXActionRecord action{TVX_ACTION_PRESCAN, &prescan, nullptr, 0};
  const uint64_t pixels = uint64_t(area.pixelsPerLine) * uint32_t(area.lines);
  const uint64_t bytes = pixels * kInputPixelBytes;
  uint16_t* image = nullptr;
  if (s.heldPrescan && job.buffers->block(kPrescanImage) == s.heldPrescan &&
      job.buffers->size(kPrescanImage) >= bytes && !ReadsStatisticsPrescanAgain()) {
    // The analysis read the frame with the film's reference factors; the
    // gains of set A over them make it the prescan a read with set A gives.
    image = s.heldPrescan;
    ApplyExposureValues(prescan, job.ext, job.tones.gainA, image, size_t(pixels));
  } else {
    auto* pool = static_cast<uint8_t*>(job.buffers->block(kStripPool));
    if (!pool || job.buffers->size(kStripPool) < bytes) {
      s.result = TVX_ERR_MEMORY;
      return;
    }
    s.result = ReadStatisticsPrescan(job, action, job.tones.gainA, pool, worker);
    if (s.result) return;
    image = reinterpret_cast<uint16_t*>(pool);
  }
  s.result = DefectWholeImage(job, image, nullptr);
  if (s.result) return;
  // The library is set up for the scan again.
  DVEXResult answer;
  s.result = DefectSetup(job, false, false, job.window.width, job.window.height, job.window.resolution,
                         uint32_t(job.defect.stripLines), &answer);
}

}  // namespace

bool DefectStatisticsTest(const ScanJob& job) {
  const TVXScanParams& p = *job.params;
  if (!DefectRemovalOn(p)) return false;
  const ScannerPrefsBlock& prefs = job.context->prefs;
  if (FadedColourOn(p) || GrainReductionOn(*job.action))
    return !StatisticsMatch(prefs, p.filmKind, p.frameNumber, kRecordRestoration);
  if (ShadowHighlightOn(p)) return !StatisticsMatch(prefs, p.filmKind, p.frameNumber, kRecordShadowHighlight);
  return true;
}

int32_t PlanDefectBuffers(ScanJob& job) {
  const TVXScanParams& p = *job.params;
  const bool prescanRead = job.window.mode == TVX_READ_PRESCAN;
  const bool haveStatistics = HasDefectStatistics(job.context->prefs, p.filmKind, p.frameNumber);
  const uint32_t w = job.window.width, h = job.window.height;
  const uint16_t res = job.window.resolution;
  DVEXResult answer;
  DefectBufferSizes sizes;
  if (prescanRead) {
    if (const int32_t e = DefectSetup(job, false, true, w, h, res, h, &answer)) return e;
    if (!DefectSizesFromAnswer(answer, 0, h, 0, &sizes)) return TVX_ERR_DEFECT_REMOVAL;
    if (AllocateEntries(job, sizes)) return TVX_ERR_MEMORY;
    FillStripPlan(job, answer, h);
    return 0;
  }
  const BaseImageAbility& a = job.ability;
  // A quarter-resolution read's resampler keeps its own rows; only the
  // resampled rows of one output buffer come from the table.
  const uint32_t resampledRow = job.quarter ? job.resampledWidth * kOutputPixelBytes : 0;
  // Before the frame has its statistics, the pool first holds the whole
  // statistics prescan.
  uint32_t minimum = 0;
  if (!haveStatistics) {
    const TVXAbilityTriple& pre = a.prescan;
    if (const int32_t e = DefectSetup(job, true, true, uint32_t(pre.pixelsPerLine), uint32_t(pre.lines),
                                      uint16_t(pre.resolution), uint32_t(pre.lines), &answer))
      return e;
    minimum = uint32_t(std::min<uint64_t>(uint64_t(answer.minInputBuffers) * answer.inputBufferBytes, UINT32_MAX));
  }
  for (const uint32_t lines : kDefectStripHeights) {
    if (const int32_t e = DefectSetup(job, false, false, w, h, res, lines, &answer)) return e;
    if (!DefectSizesFromAnswer(answer, minimum, lines, resampledRow, &sizes)) return TVX_ERR_DEFECT_REMOVAL;
    if (AllocateEntries(job, sizes) == 0) {
      FillStripPlan(job, answer, lines);
      return 0;
    }
    for (int entry : {int(kStripPool), int(kDefectLineBuffers), int(kDefectResampled)}) ReleaseEntry(job, entry);
  }
  return TVX_ERR_MEMORY;
}

int32_t ReadStatisticsPrescan(ScanJob& job, const TVXActionRecord& prescan, const double factors[4],
                              uint8_t* buffer, CWorkerThread* worker) {
  if (const int32_t busy = WaitForIdleDevice(job.index)) return busy;
  const TVXScanParams& p = *ScanParamsOf(prescan);
  ReadParamsInputs in;
  in.channels = ChannelCount(p);
  in.defectRemovalAvailable = DefectRemovalAvailable(job.index, p);
  in.focusPosition = job.focus;
  std::copy(factors, factors + 4, in.factorsA);
  std::copy(factors, factors + 4, in.factorsB);
  in.window.x = uint32_t(p.originX);
  in.window.y = uint32_t(p.originY);
  in.window.width = uint32_t(p.width);
  in.window.height = uint32_t(p.height);
  in.window.resolution = p.resolution;
  in.window.mode = TVX_READ_PRESCAN;
  TVXImageReadParams read;
  FillImageReadParams(prescan, in, &read);
  const size_t bytes = size_t(p.width) * uint32_t(p.height) * kInputPixelBytes;
  LineCollector collector(buffer, bytes, uint32_t(p.height), false);
  const int32_t result = ReadIntoCollector(job.index, &read, &collector, worker, true);
  const int32_t released = ReleaseFilm(job.index);
  return result ? result : released;
}

bool StatisticsPrescanNeeded(const ScanJob& job) {
  const TVXScanParams& p = *job.params;
  if (HasDefectStatistics(job.context->prefs, p.filmKind, p.frameNumber)) return false;
  return job.action->code != TVX_ACTION_PRESCAN || FadedColourOn(p);
}

int32_t RunStatisticsWorker(ScanJob& job, uint16_t* heldPrescan) {
  if (!StatisticsPrescanNeeded(job)) return 0;
  StatisticsJob s;
  s.job = &job;
  s.heldPrescan = heldPrescan;
  RegisteredWorker worker(StatisticsRead, &s, kPriorityTimeCritical);
  if (!worker.started()) return TVX_ERR_MEMORY;
  worker.Join();
  return s.result;
}

bool DefectStreamPending(const ProcessingJob& p) {
  const ScanJob& job = *p.job;
  return !p.defectStreamed && DefectRemovalOn(*job.params) && job.defect.lines.block && job.defect.lineBuffers > 0 &&
         job.defect.stripLines > 0;
}

int32_t DefectRemovalStream(CWorkerThread* worker, ProcessingJob& p, DefectRowsSink* sink) {
  ScanJob& job = *p.job;
  p.defectStreamed = true;
  const DefectStripPlan& plan = job.defect;
  const uint32_t buffers = uint32_t(std::max<int16_t>(plan.lineBuffers, 0));
  auto* pool = static_cast<uint8_t*>(plan.lines.block);
  if (!buffers || !pool || plan.stripLines <= 0) {
    StopAllWorkers();
    return TVX_ERR_DEFECT_REMOVAL;
  }
  DefectBufferQueue ownEmpty(buffers), processed(buffers), filled(std::max<uint32_t>(p.strips, 1));
  // A restoration pass that takes the cleaned rows as its input gives the
  // buffers back on its own free queue once it has read them.
  DefectBufferQueue* emptyOut = sink && sink->EmptyBuffers() ? sink->EmptyBuffers() : &ownEmpty;
  const uint32_t each = plan.lines.size / buffers;
  for (uint32_t b = 0; b < buffers; ++b) emptyOut->Push(pool + size_t(b) * each);

  DefectStreamJob stream;
  stream.job = &job;
  stream.plan = plan;
  stream.emptied = p.free;
  stream.filled = &filled;
  stream.emptyOut = emptyOut;
  stream.processed = &processed;

  const uint32_t lines = job.window.height;       // of the library's image
  const uint32_t width = job.window.width;
  const uint32_t stripLines = uint32_t(plan.stripLines);
  DefectResampler resampler;
  uint8_t* resampled = nullptr;
  // A quarter-resolution read (the frame scan sequence decides it) is
  // resampled to the window it stands for before the rows go on.
  const bool quarter = job.quarter;
  const uint32_t outWidth = quarter ? job.resampledWidth : width;
  const uint32_t outLines = quarter ? job.resampledHeight : lines;
  if (quarter) {
    resampled = static_cast<uint8_t*>(job.buffers->block(kDefectResampled));
    if (!resampled) {
      StopAllWorkers();
      return TVX_ERR_MEMORY;
    }
    resampler.Begin(job.window.width, lines, job.window.resolution, outWidth, outLines, job.params->resolution);
  }

  int32_t result = 0;
  {
    RegisteredWorker streaming(DefectStreamThread, &stream, kPriorityTimeCritical);
    if (!streaming.started()) {
      StopAllWorkers();
      return TVX_ERR_MEMORY;
    }
    uint32_t fed = 0, received = 0, delivered = 0;
    bool reversed = false, streamDone = false;
    QueueBell bell;
    processed.SetBell(&bell);
    p.items->SetBell(&bell);
    if (sink) sink->Attach(&bell);
    for (;;) {
      const unsigned long long seen = bell.Rings();
      if (worker->IsStopped()) {
        StopAllWorkers();
        result = TVX_CANCELLED;
        break;
      }
      bool moved = false;
      StripItem item;
      if (fed < lines && p.items->Take(0, &item)) {
        filled.Push(item.buffer);
        fed += item.lines;
        reversed = item.reversed != 0;
        moved = true;
      }
      uint8_t* buffer = nullptr;
      if (!streamDone && processed.Take(0, &buffer)) {
        moved = true;
        const uint32_t rows = std::min(stripLines, lines - received);
        received += rows;
        const bool streamEnd = received >= lines;
        bool last = streamEnd;
        uint8_t* block = buffer;
        uint32_t out = rows;
        if (quarter) {
          out = resampler.Feed(reinterpret_cast<const uint16_t*>(buffer), rows, reinterpret_cast<uint16_t*>(resampled));
          block = resampled;
          last = resampler.outputRows() >= outLines;
        }
        if (sink) {
          // A restoration pass keeps the library's buffer as its input: the
          // resampled rows go back into it (fewer and narrower rows than the
          // quarter read's).
          bool kept = false;
          if (quarter && out) {
            if (size_t(out) * outWidth * kOutputPixelBytes > plan.lines.size / buffers) {
              StopAllWorkers();
              result = TVX_ERR_MEMORY;
              break;
            }
            std::memcpy(buffer, resampled, size_t(out) * outWidth * kOutputPixelBytes);
          }
          const int32_t e = out ? sink->Rows(buffer, outWidth, out, delivered, last, reversed, &kept) : 0;
          if (e) {
            StopAllWorkers();
            result = e;
            break;
          }
          delivered += out;
          if (!kept) emptyOut->Push(buffer);
        } else {
          if (out) {
            const uint32_t at = reversed ? job.height - delivered - out : delivered;
            delivered += out;
            const uint8_t percent = uint8_t(uint64_t(delivered) * 100 / std::max<uint32_t>(job.height, 1));
            if (const int32_t e = DeliverStrip(job, block, last, out, at, reversed, percent)) {
              StopAllWorkers();
              result = e;
              break;
            }
          }
          emptyOut->Push(buffer);
        }
        streamDone = last || streamEnd;
      }
      if (sink) {
        if (const int32_t e = sink->Poll(&moved)) {
          StopAllWorkers();
          result = e;
          break;
        }
      }
      if (streamDone && (!sink || sink->Finished())) break;
      if (!moved) bell.Wait(seen, kIdleWaitMs);
    }
    p.items->SetBell(nullptr);
    if (sink) sink->Detach();
    streaming.Join();
    processed.SetBell(nullptr);
  }
  return CombineResults(result, stream.result);
}

}  // namespace tvx::scanlib
