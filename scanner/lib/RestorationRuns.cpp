// The restoration runs of a scan's post-processing: pass 1 streams the
// scanned whole frame into its work file while the statistics pass reads
// it; pass 2 takes strips of the scan area (cut from the kept whole frame,
// or scanned) through the processing pass and delivers the finished rows.
// A frame whose whole-frame file is kept under the same conditions is not
// scanned at all. With defect removal on, the library's cleaned rows take
// the place of the scanned strips in whichever pass reads the device.
#include <algorithm>
#include <cstring>
#include <vector>

#include "ProcessingStages.h"
#include "Progress.h"
#include "RowConversions.h"
#include "ScanDecisions.h"
#include "ScanOptions.h"
#include "ScannerSlots.h"
#include "StripDelivery.h"
#include "StripQueues.h"
#include "WorkFiles.h"
#include "WorkImageStrips.h"

namespace tvx::scanlib {
namespace {

constexpr uint32_t kPixelBytes16 = 6;    // 16-bit RGB
constexpr uint32_t kChannels = 3;
// The last block of a restored frame: the run is done but for its end.
constexpr uint8_t kLastPercent = 100;
constexpr uint32_t kSplit = 4;           // buffers a pool is cut into
// Prescan pixels are this many full-resolution pixels.
constexpr int32_t kPrescanScale = 8;
// With nothing to move, a stage sleeps on its queues' bell this long at
// most before it looks at its stop request again.
constexpr DWORD kBellWaitMs = 50;

// The statistics input of mode 0 takes every second pixel and row of the
// full-resolution frame.
constexpr int32_t kSubsampling = 2;

struct Area {
  uint32_t x = 0, y = 0, width = 0, height = 0;
};

// An index scan's run takes one frame's thumbnail at a time: its whole
// image and its area.
Area IndexThumbnail(const ScanJob& job) { return Area{0, 0, job.width, job.height}; }

// The scan area at the scan's resolution.
Area ScanArea(const ScanJob& job) {
  const TVXScanParams& p = *job.params;
  if (job.IsIndexScan()) return IndexThumbnail(job);
  if (job.action->code == TVX_ACTION_PRESCAN)
    return Area{0, 0, uint32_t(job.ability.prescan.pixelsPerLine), uint32_t(job.ability.prescan.lines)};
  if (p.originX == 0 && p.originY == 0 && p.width == 0 && p.height == 0 && p.resolution == 0)
    return Area{0, 0, uint32_t(job.ability.full.pixelsPerLine), uint32_t(job.ability.full.lines)};
  return Area{uint32_t(p.originX), uint32_t(p.originY), uint32_t(p.width), uint32_t(p.height)};
}

uint16_t ScanResolution(const ScanJob& job) {
  if (job.IsIndexScan()) return uint16_t(job.ability.index.resolution);
  if (job.action->code == TVX_ACTION_PRESCAN) return uint16_t(job.ability.prescan.resolution);
  return job.params->resolution ? job.params->resolution : uint16_t(job.ability.full.resolution);
}

ImageSize FrameAtScanResolution(const ScanJob& job) {
  if (job.IsIndexScan()) return ImageSize{int32_t(job.width), int32_t(job.height)};
  const ResolutionStepValue step = ResolutionStep(uint16_t(job.ability.full.resolution),
                                                  job.action->code == TVX_ACTION_FINAL_SCAN, ScanResolution(job));
  ImageSize size = ScaledSize(job.ability, step);
  const Area area = ScanArea(job);
  // The area never reaches past the frame it is cut from.
  size.width = std::max<int32_t>(size.width, int32_t(area.x + area.width));
  size.height = std::max<int32_t>(size.height, int32_t(area.y + area.height));
  return size;
}

// Bytes per pixel of the shadow/highlight run's images: the samples the
// program asked for (1 byte in every scan that has the run).
uint32_t ShadowPixelBytes(const ScanJob& job) { return kChannels * job.DeliveredBytes(); }

uint32_t PixelBytes(const ScanJob& job, RestorationMode mode) {
  return mode == kRestorationZel ? ShadowPixelBytes(job) : kPixelBytes16;
}

int32_t SelectorOf(RestorationMode mode) {
  return mode == kRestorationZel ? kRecordShadowHighlight : kRecordRestoration;
}

int32_t DeviceBits(const ScannerExtInfo& ext) {
  static const int32_t kBits[] = {8, 10, 12, 14};
  return ext.bitsPerSampleCode >= 0 && ext.bitsPerSampleCode < 4 ? kBits[ext.bitsPerSampleCode] : 16;
}

MorvPassFacts PassFacts(const ScanJob& job, RestorationMode mode) {
  const TVXScanParams& p = *job.params;
  MorvPassFacts f;
  f.mode = mode;
  f.actionCode = job.action->code;
  f.frame = p.frameNumber;
  f.negative = IsNegativeKind(p.filmKind);
  f.fadedColour = FadedColourOn(p);
  f.grainReduction = GrainReductionOn(*job.action);
  f.bothRuns = RestorationOn(*job.action) && ShadowHighlightOn(p);
  f.kapAmount = uint32_t(std::clamp<int32_t>(p.fadedColourAmount, 0, 100));
  f.grainAmount = uint8_t(std::clamp<int32_t>(p.grainLevel, 0, 100));
  f.shadow = p.shadowLevel;
  f.highlight = p.highlightLevel;
  f.threshold = p.shadowHighlightThreshold;
  f.deviceBits = DeviceBits(job.ext);
  f.scanBytes = job.DeliveredBytes();
  if (mode == kRestorationZel) {
    // The shadow/highlight statistics: the whole frame at the scan's
    // resolution as the run's image holds it, the whole image.
    RestorationStatistics& b = job.context->prefs.recordB;
    if (IsStoredFrame(p.frameNumber))
      f.statisticsSize = job.action->code == TVX_ACTION_PRESCAN ? &b.shadowPrescanSize[p.frameNumber]
                                                                : &b.statisticsSize[p.frameNumber];
    const ImageSize whole = ShadowFrameSize(job);
    f.inputWidth = whole.width;
    f.inputHeight = whole.height;
    f.subsampling = 1;
    f.resolution = ScanResolution(job);
    return f;
  }
  const RestorationStatistics& record = job.context->prefs.recordA;
  if (IsStoredFrame(p.frameNumber)) f.statisticsSize = &job.context->prefs.recordA.statisticsSize[p.frameNumber];
  // The statistics pass: the full-resolution frame, sub-sampled.
  f.inputWidth = job.ability.full.pixelsPerLine / kSubsampling;
  f.inputHeight = job.ability.full.lines / kSubsampling;
  f.subsampling = kSubsampling;
  f.resolution = uint16_t(job.ability.full.resolution / kSubsampling);
  // The statistics region is kept in prescan pixels.
  const double scale = double(kPrescanScale) * (IsMediumFormat(p.filmFormatBit) ? FocusRatio(job.ability) : 1.0) /
                       kSubsampling;
  for (int i = 0; i < 4; ++i) f.region[i] = int32_t(record.statisticsRegion[i] * scale);
  return f;
}

// What either pass's thread is given of the scan: the library, the pass's
// facts and the images' row buffer.
MorvThreadArgs PassArgs(const ScanJob& job, RestorationMode mode) {
  MorvThreadArgs args;
  args.morv = RestorationOf(job.index);
  args.facts = PassFacts(job, mode);
  args.rowBuffer = static_cast<uint8_t*>(job.buffers->block(kRestorationRows));
  args.rowBufferSize = job.buffers->size(kRestorationRows);
  return args;
}

void ProcessingFacts(const ScanJob& job, const Area& area, MorvPassFacts* f) {
  const ImageSize frame = FrameAtScanResolution(job);
  f->resolution = ScanResolution(job);
  f->frameWidth = frame.width;
  f->frameHeight = frame.height;
  const int32_t a[4] = {int32_t(area.x + area.width), int32_t(area.x), int32_t(area.y), int32_t(area.y + area.height)};
  std::copy(a, a + 4, f->area);
}

// The whole frame is in the run's work image ("Entire.raw" or the ZEL
// image) for this frame.
bool WholeFrameKept(const ScanJob& job, RestorationMode mode) {
  const TVXScanParams& p = *job.params;
  return StatisticsMatch(job.context->prefs, p.filmKind, p.frameNumber, SelectorOf(mode));
}

int32_t WriteStripToWorkImage(const ScanJob& job, const StripItem& item, uint32_t pixels, RestorationMode mode) {
  const uint64_t rowBytes = uint64_t(pixels) * PixelBytes(job, mode);
  const int32_t kind = mode == kRestorationZel ? kWorkEntireZel : kWorkEntire;
  if (WriteWorkFile(kind, item.buffer, uint32_t(rowBytes * item.lines), int64_t(rowBytes * item.firstLine), kFromStart))
    return TVX_ERR_DISK_SPACE;
  return 0;
}

int32_t StreamToWorkImage(CWorkerThread* worker, ProcessingJob& p, MorvItemQueue& notes, RestorationMode mode) {
  const uint32_t pixels = p.job->window.width;
  for (;;) {
    if (worker->IsStopped()) return TVX_CANCELLED;
    StripItem item;
    if (!p.items->Take(kItemWaitMs, &item)) continue;
    // Rows that could not be converted must not reach the image: the run
    // would keep it for later scans of the frame.
    int32_t e = mode == kRestorationZel ? ConvertForZel(*p.job, item.buffer, pixels, item.lines) : 0;
    if (e == 0) e = WriteStripToWorkImage(*p.job, item, pixels, mode);
    if (e) {
      StopAllWorkers();
      return e;
    }
    p.free->Push(item.buffer);
    const bool last = item.record.lastBlock != 0;
    notes.Push(MorvRowItem{pixels, item.lines, item.firstLine, nullptr, last});
    if (last) return 0;
  }
}

// Pass 1 fed by defect removal: the cleaned rows go into the whole-frame
// image as the scanned strips would (a shadow/highlight run's converted
// first), and the statistics pass hears of each block.
class WorkImageSink : public DefectRowsSink {
 public:
  WorkImageSink(const ScanJob& job, MorvItemQueue& notes, RestorationMode mode)
      : job_(job), notes_(notes), mode_(mode) {}
  int32_t Rows(uint8_t* buffer, uint32_t width, uint32_t rows, uint32_t first, bool last, bool reversed,
               bool* kept) override {
    (void)reversed;
    *kept = false;
    if (mode_ == kRestorationZel)
      if (const int32_t e = ConvertForZel(job_, buffer, width, rows)) return e;
    StripItem item;
    item.buffer = buffer;
    item.lines = rows;
    item.firstLine = first;
    if (const int32_t e = WriteStripToWorkImage(job_, item, width, mode_)) return e;
    notes_.Push(MorvRowItem{width, rows, first, nullptr, last});
    return 0;
  }

 private:
  const ScanJob& job_;
  MorvItemQueue& notes_;
  RestorationMode mode_;
};

int32_t StatisticsRun(CWorkerThread* worker, ProcessingJob& p, RestorationMode mode) {
  ScanJob& job = *p.job;
  const TVXScanParams& params = *job.params;
  const bool zel = mode == kRestorationZel;
  const ImageSize whole = zel ? ShadowFrameSize(job) : ImageSize{job.ability.full.pixelsPerLine, job.ability.full.lines};
  const uint32_t fullW = uint32_t(whole.width), fullH = uint32_t(whole.height);
  if (OpenWorkFile(params.frameNumber, zel ? kWorkEntireZel : kWorkEntire, job.action->code,
                   uint64_t(fullW) * fullH * PixelBytes(job, mode))) {
    StopAllWorkers();
    return TVX_ERR_FILE_OPEN;
  }
  // A notification per strip of the whole frame may wait for the pass.
  const uint32_t stripLines = std::max<uint32_t>(job.strips.stripLines, 1);
  MorvItemQueue notes(fullH / stripLines + 2);
  MorvThreadArgs args = PassArgs(job, mode);
  args.queues.items = &notes;
  const bool kept = WholeFrameKept(job, mode);
  int32_t streamed = 0;
  {
    RegisteredWorker pass(StatisticsPassThread, &args);
    if (!pass.started()) {
      StopAllWorkers();
      return TVX_ERR_MEMORY;
    }
    if (kept) {
      notes.Push(MorvRowItem{fullW, fullH, 0, nullptr, true});
    } else {
      if (DefectStreamPending(p)) {
        WorkImageSink sink(job, notes, mode);
        streamed = DefectRemovalStream(worker, p, &sink);
      } else {
        streamed = StreamToWorkImage(worker, p, notes, mode);
      }
      if (streamed == 0)
        RecordStatisticsConditions(&job.context->prefs, *job.action, zel ? kKeepShadowImage : kKeepRestorationImage);
    }
    pass.Join();
  }
  return CombineResults(streamed, args.result);
}

void CutPool(uint8_t* pool, uint32_t poolBytes, uint32_t rowBytes, std::vector<uint8_t*>* buffers,
             uint32_t* rowsEach) {
  uint32_t count = kSplit;
  uint32_t rows = rowBytes ? (poolBytes / kSplit) / rowBytes : 0;
  if (!rows) {
    count = 1;
    rows = rowBytes ? poolBytes / rowBytes : 0;
  }
  buffers->clear();
  for (uint32_t b = 0; b < count && rows; ++b) buffers->push_back(pool + size_t(b) * rows * rowBytes);
  *rowsEach = rows;
}

// Where an index frame's finished blocks are gathered, to go to the
// program as the frame's one block.
struct IndexFrameOutput {
  uint8_t* frame = nullptr;
  uint8_t percent = 0;
};

// The processing pass's finished blocks: delivered, or, when the
// shadow/highlight run follows, converted and appended to its image.
struct PassOutput {
  PassOutput(ScanJob& j, MorvOutputQueue& f, StripBufferQueue& o) : job(j), filled(f), freeOutput(o) {}
  ScanJob& job;
  MorvOutputQueue& filled;
  StripBufferQueue& freeOutput;
  Area area;
  bool feedsShadow = false;
  uint32_t shadowRowBytes = 0;
  bool reversed = false;
  uint32_t delivered = 0;
  bool done = false;
  const IndexFrameOutput* indexFrame = nullptr;

  // Takes one block when there is one: 0 or an error.
  int32_t TakeOne(bool* moved) {
    MorvOutputBlock block;
    if (done || !filled.Take(0, &block)) return 0;
    *moved = true;
    const bool last = delivered + block.rows >= area.height;
    if (indexFrame) {
      const size_t rowBytes = size_t(area.width) * shadowRowBytes;
      const uint32_t rows = std::min(block.rows, area.height - delivered);
      std::memcpy(indexFrame->frame + delivered * rowBytes, block.buffer, rows * rowBytes);
      if (last)
        if (const int32_t e = DeliverIndexFrame(job, indexFrame->frame, indexFrame->percent)) return e;
    } else if (feedsShadow) {
      if (const int32_t e = ConvertForZel(job, block.buffer, area.width, block.rows)) return e;
      if (WriteWorkFile(kWorkEntireZel, block.buffer, block.rows * area.width * shadowRowBytes,
                        int64_t(delivered) * area.width * shadowRowBytes, kFromStart))
        return TVX_ERR_DISK_SPACE;
    } else if (const int32_t e = DeliverStrip(job, block.buffer, last, block.rows, delivered, reversed,
                                              last ? kLastPercent : kPercentUnchanged)) {
      return e;
    }
    delivered += block.rows;
    if (last) {
      done = true;
      return 0;
    }
    freeOutput.Push(block.buffer);
    return 0;
  }
};

// Pass 2 fed by defect removal: the library's cleaned buffers are the
// pass's input buffers (the pass gives each back once it has read it), and
// the pass's blocks are taken between the stream's turns.
class PassInputSink : public DefectRowsSink {
 public:
  PassInputSink(const ScanJob& job, RestorationMode mode, StripBufferQueue& freeInput, MorvItemQueue& items,
                PassOutput& output)
      : job_(job), mode_(mode), freeInput_(freeInput), items_(items), output_(output) {}
  StripBufferQueue* EmptyBuffers() override { return &freeInput_; }
  void Attach(QueueBell* bell) override { output_.filled.SetBell(bell); }
  void Detach() override { output_.filled.SetBell(nullptr); }
  int32_t Rows(uint8_t* buffer, uint32_t width, uint32_t rows, uint32_t first, bool last, bool reversed,
               bool* kept) override {
    *kept = true;
    if (mode_ == kRestorationZel)
      if (const int32_t e = ConvertForZel(job_, buffer, width, rows)) return e;
    output_.reversed = reversed;
    items_.Push(MorvRowItem{width, rows, first, buffer, last});
    return 0;
  }
  int32_t Poll(bool* moved) override { return output_.TakeOne(moved); }
  bool Finished() const override { return output_.done; }

 private:
  const ScanJob& job_;
  RestorationMode mode_;
  StripBufferQueue& freeInput_;
  MorvItemQueue& items_;
  PassOutput& output_;
};

// Where pass 2's input comes from and where its output goes.
struct ProcessingPlan {
  // The rows the pass restores: the scan area, or the whole frame at the
  // scan's resolution when it feeds the shadow/highlight run.
  Area area;
  // With shadow/highlight after it, the faded-colour and grain run restores
  // the whole frame at the scan's resolution into the shadow/highlight
  // run's image instead of delivering it.
  bool feedsShadow = false;
  // The input: cut from the kept whole frame; else the scanned strips,
  // cleaned by defect removal first when the scan has it.
  bool fromFile = false;
  bool fromDefects = false;
  uint32_t rowBytes = 0;  // of the pass's input and output blocks
};

ProcessingPlan PlanProcessing(const ScanJob& job, const ProcessingJob& p, RestorationMode mode) {
  ProcessingPlan plan;
  plan.feedsShadow = mode != kRestorationZel && ShadowHighlightOn(*job.params);
  plan.area = ScanArea(job);
  if (plan.feedsShadow) {
    const ImageSize whole = ShadowFrameSize(job);
    plan.area = Area{0, 0, uint32_t(whole.width), uint32_t(whole.height)};
  }
  plan.rowBytes = plan.area.width * PixelBytes(job, mode);
  plan.fromFile = WholeFrameKept(job, mode);
  plan.fromDefects = !plan.fromFile && DefectStreamPending(p);
  return plan;
}

// The shadow/highlight run's image the pass writes, and the kept whole
// frame it reads: 0 or the error that ends the run.
int32_t OpenPassFiles(const ScanJob& job, const ProcessingPlan& plan, RestorationMode mode) {
  const TVXScanParams& params = *job.params;
  if (plan.feedsShadow && OpenWorkFile(params.frameNumber, kWorkEntireZel, job.action->code,
                                       uint64_t(plan.area.width) * plan.area.height * ShadowPixelBytes(job)))
    return TVX_ERR_FILE_OPEN;
  if (plan.fromFile &&
      OpenWorkFile(params.frameNumber, mode == kRestorationZel ? kWorkEntireZel : kWorkEntire, job.action->code, 0))
    return TVX_ERR_FILE_OPEN;
  return 0;
}

// The pass's own buffers, cut from the action's work buffers: the kept
// frame's strips (from the strip pool) and the output blocks.
struct PassBuffers {
  std::vector<uint8_t*> inputs, outputs;
  uint32_t inputRows = 0, blockRows = 0;
};

// False when a pool has no room for a row, or there is nothing to restore.
bool CutPassBuffers(const ScanJob& job, const ProcessingPlan& plan, PassBuffers* b) {
  if (plan.fromFile)
    CutPool(static_cast<uint8_t*>(job.buffers->block(kStripPool)), job.buffers->size(kStripPool), plan.rowBytes,
            &b->inputs, &b->inputRows);
  CutPool(static_cast<uint8_t*>(job.buffers->block(kRestorationOutput)), job.buffers->size(kRestorationOutput),
          plan.rowBytes, &b->outputs, &b->blockRows);
  return !(plan.fromFile && b->inputs.empty()) && !b->outputs.empty() && plan.area.width && plan.area.height;
}

// How the kept whole frame is cut into the pass's strips.
WorkImageFacts KeptFrameFacts(const ScanJob& job) {
  WorkImageFacts cut;
  cut.actionCode = job.action->code;
  cut.fullWidth = uint32_t(job.ability.full.pixelsPerLine);
  cut.fullHeight = uint32_t(job.ability.full.lines);
  cut.fullResolution = uint16_t(job.ability.full.resolution);
  cut.resolution = ScanResolution(job);
  cut.bottomUp = job.ext.bottomUp != 0;
  cut.zelWidth = uint32_t(ShadowFrameSize(job).width);
  cut.zelBytes = job.DeliveredBytes();
  return cut;
}

WorkImageStripRequest KeptFrameRequest(const ScanJob& job, const Area& area, uint32_t rowsPerStrip) {
  WorkImageStripRequest request;
  request.rowBuffer = static_cast<uint8_t*>(job.buffers->block(kWorkImageRows));
  request.rowBufferSize = job.buffers->size(kWorkImageRows);
  request.map = static_cast<uint8_t*>(job.buffers->block(kWorkImageMap));
  request.mapSize = job.buffers->size(kWorkImageMap);
  request.rowsPerStrip = rowsPerStrip;
  request.x = area.x, request.y = area.y, request.width = area.width, request.height = area.height;
  return request;
}

// Pass 2's input when the run feeds it itself: strips cut from the kept
// whole frame into its own buffers, or the scanned strips as they come
// (converted first for a shadow/highlight run).
struct PassFeed {
  PassFeed(ScanJob& j, ProcessingJob& pj, StripBufferQueue& f, MorvItemQueue& i, PassOutput& o)
      : job(j), p(pj), ownFree(f), items(i), output(o) {}
  ScanJob& job;
  ProcessingJob& p;
  StripBufferQueue& ownFree;
  MorvItemQueue& items;
  PassOutput& output;
  RestorationMode mode = kRestorationKapPyx;
  bool fromFile = false;
  Area area;
  uint32_t inputRows = 0;
  WorkImageFacts cut;
  WorkImageStripRequest request;
  uint32_t fed = 0;

  // Hands the pass one strip when one is ready: 0 or an error.
  int32_t FeedOne(bool* moved) {
    if (fed >= area.height) return 0;
    return fromFile ? CutOne(moved) : PassOne(moved);
  }

  int32_t CutOne(bool* moved) {
    uint8_t* buffer = nullptr;
    if (!ownFree.Take(0, &buffer)) return 0;
    request.output = buffer;
    request.firstRow = fed;
    if (const int32_t e = StripFromWorkImage(cut, request, mode)) return e;
    const uint32_t rows = std::min(inputRows, area.height - fed);
    items.Push(MorvRowItem{area.width, rows, fed, buffer, fed + rows >= area.height});
    fed += rows;
    *moved = true;
    return 0;
  }

  int32_t PassOne(bool* moved) {
    StripItem item;
    if (!p.items->Take(0, &item)) return 0;
    output.reversed = item.reversed != 0;
    const uint32_t pixels = item.record.pixelsPerLine ? uint32_t(item.record.pixelsPerLine) : area.width;
    if (mode == kRestorationZel)
      if (const int32_t e = ConvertForZel(job, item.buffer, pixels, item.lines)) return e;
    items.Push(MorvRowItem{pixels, item.lines, fed, item.buffer, item.record.lastBlock != 0});
    fed += item.lines;
    *moved = true;
    return 0;
  }
};

// The run's own loop beside the pass: a strip fed when one is ready, a
// finished block taken when there is one, and a sleep on the queues' bell
// when neither moved, until the last block is out, a cancel or an error.
int32_t DrivePass(CWorkerThread* worker, PassFeed& feed, PassOutput& output, QueueBell& bell) {
  for (;;) {
    const unsigned long long seen = bell.Rings();
    bool moved = false;
    int32_t e = feed.FeedOne(&moved);
    if (e == 0 && worker->IsStopped()) e = TVX_CANCELLED;
    if (e == 0) e = output.TakeOne(&moved);
    if (e) {
      StopAllWorkers();
      return e;
    }
    if (output.done) return 0;
    if (!moved) bell.Wait(seen, kBellWaitMs);
  }
}

int32_t ProcessingRun(CWorkerThread* worker, ProcessingJob& p, RestorationMode mode,
                      const IndexFrameOutput* indexFrame) {
  ScanJob& job = *p.job;
  const ProcessingPlan plan = PlanProcessing(job, p, mode);
  PassBuffers buffers;
  int32_t result = OpenPassFiles(job, plan, mode);
  if (result == 0 && !CutPassBuffers(job, plan, &buffers)) result = TVX_ERR_MEMORY;
  if (result) {
    StopAllWorkers();
    return result;
  }

  // Input buffers in flight: the kept frame's cut of the pool, the scan's
  // strips, or the defect-removal library's line buffers.
  const uint32_t inFlight =
      std::max<uint32_t>({p.strips, kSplit, uint32_t(std::max<int16_t>(job.defect.lineBuffers, 0))});
  QueueBell bell;
  StripBufferQueue ownFree(inFlight), freeOutput(kSplit);
  MorvOutputQueue filled(kSplit);
  MorvItemQueue items(inFlight + 1);
  for (uint8_t* b : buffers.inputs) ownFree.Push(b);
  for (uint8_t* b : buffers.outputs) freeOutput.Push(b);
  StripBufferQueue* freeInput = plan.fromFile || plan.fromDefects ? &ownFree : p.free;
  // Defect removal's stream rings its own bell.
  const bool ownLoop = !plan.fromDefects;
  if (ownLoop) {
    freeInput->SetBell(&bell);
    filled.SetBell(&bell);
    if (!plan.fromFile) p.items->SetBell(&bell);
  }
  auto unhook = [&] {
    if (!ownLoop) return;
    freeInput->SetBell(nullptr);
    filled.SetBell(nullptr);
    if (!plan.fromFile) p.items->SetBell(nullptr);
  };

  MorvThreadArgs args = PassArgs(job, mode);
  ProcessingFacts(job, plan.area, &args.facts);
  args.rowsPerBlock = buffers.blockRows;
  args.queues = MorvQueues{freeInput, &freeOutput, &filled, &items};

  PassOutput output(job, filled, freeOutput);
  output.area = plan.area;
  output.feedsShadow = plan.feedsShadow;
  output.shadowRowBytes = ShadowPixelBytes(job);
  output.reversed = plan.fromFile ? job.ext.bottomUp != 0 : false;
  output.indexFrame = indexFrame;

  PassFeed feed(job, p, ownFree, items, output);
  feed.mode = mode;
  feed.fromFile = plan.fromFile;
  feed.area = plan.area;
  feed.inputRows = buffers.inputRows;
  feed.cut = KeptFrameFacts(job);
  feed.request = KeptFrameRequest(job, plan.area, buffers.inputRows);

  {
    RegisteredWorker pass(ProcessingPassThread, &args);
    if (!pass.started()) {
      StopAllWorkers();
      unhook();
      return TVX_ERR_MEMORY;
    }
    if (plan.fromDefects) {
      PassInputSink sink(job, mode, ownFree, items, output);
      result = DefectRemovalStream(worker, p, &sink);
    } else {
      result = DrivePass(worker, feed, output, bell);
    }
    pass.Join();
  }
  unhook();
  result = CombineResults(result, args.result);
  // The shadow/highlight run reads the restored frame from its image.
  if (plan.feedsShadow && result == 0)
    RecordStatisticsConditions(&job.context->prefs, *job.action, kKeepShadowImage);
  return result;
}

}  // namespace

ImageSize ShadowFrameSize(const ScanJob& job) { return FrameAtScanResolution(job); }

int32_t ConvertForZel(const ScanJob& job, uint8_t* buffer, uint32_t pixels, uint32_t rows) {
  const TVXScanParams& p = *job.params;
  const size_t count = size_t(pixels) * rows;
  const int n = int(kChannels);
  auto* samples = reinterpret_cast<uint16_t*>(buffer);
  // A preview of negative film without exposure adjustment takes the
  // exposure words' gains here, where its delivery would otherwise take
  // them: the prescan, and an index scan's thumbnails.
  const bool preview = job.action->code == TVX_ACTION_PRESCAN || job.IsIndexScan();
  if (preview && IsNegativeKind(p.filmKind) && !ExposureOn(p)) {
    double gains[3] = {1.0, 1.0, 1.0};
    ExposureGains(p.filmKind, p.exposureAdjust, p.exposureAdjust[3], false, gains);
    ApplyGains(samples, count, n, gains);
  }
  if (ColourMatchingOn(p)) {
    // The shadow/highlight run works in the program's colour space: the
    // rows are matched here, through the film curve of the conversion.
    if (const int32_t e = ColorMatchRows(job.index, *job.action, samples, job.conversion, pixels, rows)) return e;
    if (LeavesDisplayConversion(job)) {
      // A preview's rows went on into the display profile, whose
      // conversion stays open: the next block starts from the scanner's
      // profile again.
      ColorMatchEnd();
      const ImageSize whole = ShadowFrameSize(job);
      if (const int32_t e = ColorMatchBegin(job.index, *job.action, true, whole.width, whole.height)) return e;
    }
    if (job.DeliveredBytes() == 1)
      for (size_t i = 0; i < count * n; ++i) buffer[i] = uint8_t(samples[i] >> 8);
    return 0;
  }
  // An 8-bit final scan came through the film curve in the device.
  if (job.eightBit) return 0;
  const uint16_t* tables[3];
  for (int c = 0; c < 3; ++c) tables[c] = static_cast<const uint16_t*>(job.tones.setS[c].table);
  LutRows(buffer, tables, count, n, job.DeliveredBytes() == 1);
  return 0;
}

bool LeavesDisplayConversion(const ScanJob& job) {
  const TVXScanParams& p = *job.params;
  const bool preview = job.action->code == TVX_ACTION_PRESCAN || job.action->code == TVX_ACTION_INDEX_SCAN;
  return preview && p.colourSpace != 0 && p.colourSpace != 1 && p.profilePath != nullptr;
}

bool ZelColourMatching(const ScanJob& job) { return ColourMatchingOn(*job.params) && ShadowHighlightOn(*job.params); }

namespace {

int32_t RunOnce(CWorkerThread* worker, ProcessingJob& p, RestorationMode mode, const IndexFrameOutput* indexFrame) {
  ScanJob& job = *p.job;
  const TVXScanParams& params = *job.params;
  ResetWorkFileSlots();
  ResetMemoryTable(job.context->host.allocate, job.context->host.release);
  int32_t result = 0;
  if (!FrameMarked(job.context->prefs, params.filmKind, params.frameNumber, SelectorOf(mode))) {
    result = StatisticsRun(worker, p, mode);
    if (result == 0)
      RecordStatisticsConditions(&job.context->prefs, *job.action,
                                 mode == kRestorationZel ? kMarkShadowFrame : kMarkRestorationFrame);
  }
  if (result == 0) result = ProcessingRun(worker, p, mode, indexFrame);
  FreeMemoryTable();
  CloseWorkFileSlots();
  DeleteWorkImage();
  return result;
}

// One index frame through shadow/highlight: its thumbnail made (and kept in
// the raw-data store) from the strip the reader filled, then the run over
// the thumbnail alone as its whole image: the statistics pass over the
// thumbnail the strip holds, the processing pass over the thumbnail cut
// from the run's image into the same strip (free once the image holds it),
// its blocks gathered and delivered as the frame's one block.
int32_t IndexFrameRun(CWorkerThread* worker, ProcessingJob& p, const StripItem& item, uint8_t* output,
                      size_t frameBytes, uint8_t percent) {
  ScanJob& job = *p.job;
  if (const int32_t e = PrepareIndexFrame(job, item.buffer, item.lines, item.reversed != 0)) return e;
  // Nothing an earlier frame or scan kept stands for this thumbnail.
  DeleteZelWorkFiles(&job.context->prefs.recordB, job.action->code);

  StripItem thumbnail = item;
  thumbnail.lines = job.height;
  thumbnail.firstLine = 0;
  thumbnail.reversed = 0;
  thumbnail.record.lastBlock = 1;
  thumbnail.record.pixelsPerLine = int32_t(job.width);
  StripItemQueue one(1);
  StripBufferQueue given(1);
  one.Push(thumbnail);
  ProcessingJob frame = p;
  frame.items = &one;
  frame.free = &given;

  WorkBufferTable table = *job.buffers;
  table.entry[kStripPool] = TVXMemoryRequest{item.buffer, p.stripBytes, 0};
  table.entry[kRestorationOutput] = TVXMemoryRequest{output, uint32_t(frameBytes), 0};
  WorkBufferTable* const actionTable = job.buffers;
  job.buffers = &table;
  const IndexFrameOutput gathered{output + frameBytes, percent};
  const int32_t result = RunOnce(worker, frame, kRestorationZel, &gathered);
  job.buffers = actionTable;
  return result;
}

// Shadow/highlight on an index scan: each frame's thumbnail through its own
// run, as the frame's strip comes from the reader.
int32_t IndexShadowHighlight(CWorkerThread* worker, ProcessingJob& p) {
  ScanJob& job = *p.job;
  const uint32_t frames = job.device.frameCount > 0 ? uint32_t(job.device.frameCount) : 1;
  const size_t frameBytes = size_t(job.width) * job.height * ShadowPixelBytes(job);
  auto* output = static_cast<uint8_t*>(job.buffers->block(kRestorationOutput));
  const size_t rowBytes = size_t(job.width) * job.readChannels * 2;
  int32_t result = 0;
  if (!output || job.buffers->size(kRestorationOutput) < 2 * frameBytes || p.stripBytes < rowBytes * job.height)
    result = TVX_ERR_MEMORY;
  for (uint32_t f = 0; f < frames && result == 0; ++f) {
    StripItem item;
    while (result == 0 && !p.items->Take(kItemWaitMs, &item))
      if (worker->IsStopped()) result = TVX_CANCELLED;
    if (result == 0 && worker->IsStopped()) result = TVX_CANCELLED;
    if (result) break;
    result = IndexFrameRun(worker, p, item, output, frameBytes, uint8_t((f + 1) * 100 / frames));
    p.free->Push(item.buffer);
  }
  // The runs' files and marks are the thumbnails', not the frames': none is
  // kept for a later scan of a frame.
  DeleteZelWorkFiles(&job.context->prefs.recordB, job.action->code);
  if (result) StopAllWorkers();
  return result;
}

}  // namespace

int32_t RestorationRun(CWorkerThread* worker, ProcessingJob& p, RestorationMode mode) {
  if (mode == kRestorationZel && p.job->IsIndexScan()) return IndexShadowHighlight(worker, p);
  return RunOnce(worker, p, mode, nullptr);
}

}  // namespace tvx::scanlib
