/*
 * Runs a scan's read and the processing of its lines side by side, passing strips between threads.
 * The base library hands lines to a callback, which gathers them in buffers from a free queue and
 * passes full strips on to the processing worker, while another worker watches progress. When no
 * buffer is free the read waits, so slow processing holds back the scanner. A failed read or a
 * refused line stops all the workers. The pipeline joins the workers it started, releases the film
 * after a device read and reduces the results to one.
 */
#include "ScanPipeline.h"

#include <optional>
#include <vector>

#include "DeviceWait.h"
#include "ProcessingStages.h"
#include "Progress.h"
#include "ScanDecisions.h"
#include "ScanOptions.h"
#include "StripDelivery.h"
#include "TVXBaseLib.h"

namespace tvx::scanlib {
namespace {

// Bounds how long a reader waiting for a buffer can miss a stop: the wait ends this often to test
// the worker.
constexpr DWORD kBufferWaitMs = 500;

struct ReaderJob {
  explicit ReaderJob(const StripLayout& layout) : assembler(layout) {}
  ScanJob* job = nullptr;
  TVXImageReadParams read{};
  StripBufferQueue* free = nullptr;
  StripItemQueue* items = nullptr;
  StripAssembler assembler;
  // Set before the read starts, because the callback asks it whether to stop.
  CWorkerThread* worker = nullptr;
  std::vector<StripItem> held;   // the strips that complete a frame
  int32_t refused = 0;           // a line outside the plan
  int32_t result = 0;
};

int32_t TVX_CDECL RowCallback(int32_t abort, void* status, intptr_t user) {
  auto* r = reinterpret_cast<ReaderJob*>(user);
  if (abort != 0) {
    StopAllWorkers();
    return abort;
  }
  if (r->worker->IsStopped()) return TVX_CANCELLED;
  const TVXStatusRecord& line = *static_cast<const TVXStatusRecord*>(status);
  if (!line.hasData) {
    SetProgressState(line.state);
    return PollProgress();
  }
  if (r->assembler.AtStripStart()) {
    uint8_t* buffer = nullptr;
    while (!r->free->Take(kBufferWaitMs, &buffer))
      if (r->worker->IsStopped()) return TVX_CANCELLED;
    r->assembler.StartStrip(buffer, line);
  }
  if (const int32_t refused = r->assembler.AddLine(line)) {
    r->refused = refused;
    StopAllWorkers();
    return refused;
  }
  if (!r->assembler.StripComplete(line)) return 0;
  const StripItem item = r->assembler.FinishStrip(line);
  // These strips wait until the read is known to be whole, so a short or failed read never shows
  // the processing a finished frame. Their buffers stay out of circulation meanwhile, so an index
  // scan, which holds a strip per frame, needs a pool buffer for each. With 3 strips held of 6
  // frames, progress is 300 / 6 = 50 percent.
  if (r->job->IsIndexScan() || item.record.lastBlock) {
    r->held.push_back(item);
    if (r->job->IsIndexScan() && r->job->device.frameCount > 0)
      SetProgressPercent(uint8_t(r->held.size() * 100 / size_t(r->job->device.frameCount)));
  } else {
    r->items->Push(item);
  }
  return 0;
}

void Reader(CWorkerThread* worker, void* argument) {
  auto* r = static_cast<ReaderJob*>(argument);
  r->worker = worker;
  const TVXActionRecord read{TVX_ACTION_IMAGE_READ, &r->read, RowCallback, reinterpret_cast<intptr_t>(r)};
  int32_t result = TVXBaseAction(r->job->index, &read);
  // A refused line ends the read with the callback's answer; the base
  // library reports it as a cancel.
  if (r->refused) result = r->refused;
  // A read that ended well but short of its window never completes its
  // frame.
  if (result == 0 && r->assembler.linesReceived() != uint32_t(r->read.height)) result = TVX_ERR_PARAMETER;
  // The held strips follow those already queued, which keeps the line order. After a failure the
  // last strip never comes, so the processing has to be stopped instead.
  if (result == 0) {
    for (const StripItem& item : r->held) r->items->Push(item);
  } else {
    StopAllWorkers();
  }
  r->result = result;
}

// The first real error in this order wins over a cancel: post cancelled and reader at
// TVX_ERR_PARAMETER gives TVX_ERR_PARAMETER. A cancel from the film release alone gives 0.
int32_t CombinePipeline(int32_t post, int32_t reader, int32_t watch, int32_t release) {
  for (int32_t r : {post, reader, watch, release})
    if (r != 0 && r != TVX_CANCELLED) return r;
  return post == TVX_CANCELLED || reader == TVX_CANCELLED || watch == TVX_CANCELLED ? TVX_CANCELLED : 0;
}

}  // namespace

int32_t ScanPipeline(ScanJob& job, const TVXImageReadParams& read) {
  if (const int32_t busy = WaitForIdleDevice(job.index)) return busy;

  // A missing frame count becomes 1, which keeps the index scan's division defined.
  const uint32_t frames = job.device.frameCount > 0 ? uint32_t(job.device.frameCount) : 1;
  StripLayout layout;
  layout.width = job.window.width;
  layout.channels = job.readChannels;
  layout.bytesPerSample = job.eightBit ? 1 : 2;
  layout.windowLines = job.window.height;
  // An index scan puts one frame in each strip: 600 lines for 6 frames make strips of 100. More
  // frames than lines would give 0, which the check below refuses.
  layout.linesPerStrip = job.IsIndexScan() ? job.window.height / frames : job.strips.stripLines;
  // Rows that arrive last row first are put back in order at delivery.
  layout.keepReversed = true;
  const uint32_t stripBytes = job.strips.stripLines * job.strips.rowBytes;
  // Buffers are sized for the planned strip lines, so a longer strip would run into the next
  // buffer.
  if (!layout.linesPerStrip || layout.linesPerStrip > job.strips.stripLines ||
      !job.buffers->block(kStripPool) || uint64_t(stripBytes) * job.strips.stripCount > job.buffers->size(kStripPool))
    return TVX_ERR_MEMORY;

  StripBufferQueue free(job.strips.stripCount);
  StripItemQueue items(job.strips.stripCount);

  HostBlock folded(job.index, uint32_t(FoldedTones::StorageBytes(3)));
  if (!folded.get()) return TVX_ERR_MEMORY;
  PrepareDelivery(&job, folded.get());
  // Shadow/highlight matches its rows before the run, over the run's whole
  // frame; otherwise the delivery matches the rows it hands over.
  const bool zelMatching = ZelColourMatching(job);
  if (job.colourMatching || zelMatching) {
    const ImageSize size = zelMatching ? ShadowFrameSize(job) : ImageSize{int32_t(job.width), int32_t(job.height)};
    if (const int32_t e = ColorMatchBegin(job.index, *job.action, true, size.width, size.height)) return e;
  }

  ReaderJob reader(layout);
  reader.job = &job;
  reader.read = read;
  reader.free = &free;
  reader.items = &items;
  reader.held.reserve(job.strips.stripCount);
  ProcessingJob processing;
  processing.job = &job;
  processing.free = &free;
  processing.items = &items;
  processing.pool = static_cast<uint8_t*>(job.buffers->block(kStripPool));
  processing.strips = job.strips.stripCount;
  processing.stripBytes = stripBytes;
  ProgressWatchJob watch;

  // The workers' arguments point to locals of this function, so the workers are joined before
  // their results are read.
  int32_t released = 0;
  {
    RegisteredWorker watcher(ProgressWatch, &watch);
    // A frame whose kept whole-frame image serves the restoration is not
    // read from the device.
    std::optional<RegisteredWorker> reading;
    if (job.readsDevice) reading.emplace(Reader, &reader, kPriorityTimeCritical);
    RegisteredWorker post(PostProcessingThread, &processing);
    if (!watcher.started() || (reading && !reading->started()) || !post.started()) {
      // Without all of them nothing can finish: every one that runs stops.
      StopAllWorkers();
      watcher.worker().Stop();
      reader.result = processing.result = TVX_ERR_MEMORY;
    }
    if (reading) {
      reading->Join();
      // The film is released once the read is over, without waiting for the processing to finish.
      released = ReleaseFilm(job.index);
    }
    post.Join();
    watcher.worker().Stop();
    watcher.Join();
  }

  const bool cancelled = reader.result == TVX_CANCELLED || processing.result == TVX_CANCELLED ||
                         watch.result == TVX_CANCELLED;
  int32_t result = CombinePipeline(processing.result, reader.result, watch.result, released);
  // A cancel by any worker keeps the frame's marks, even when the result is another worker's
  // error; a failure without a cancel still drops them.
  if (job.context->lastState.holderState == 5 && !cancelled) {
    const TVXScanParams& p = *job.params;
    if (job.action->code == TVX_ACTION_FINAL_SCAN && p.prescanFlag == 0 &&
        !(GrainReductionOn(*job.action) && p.sampleMode != 0)) {
      ForgetFrameMarks(&job.context->prefs, p.frameNumber);
      const TVXActionRecord notice{TVX_ACTION_BASE_RESERVED, nullptr, nullptr, 0};
      TVXBaseAction(job.index, &notice);
    }
  }
  // Matching that was begun is ended after a failed scan too, but its own error counts only when
  // nothing failed earlier.
  if (job.colourMatching || zelMatching) {
    const int32_t ended = ColorMatchEnd();
    if (result == 0) result = ended;
  }
  return result;
}

}  // namespace tvx::scanlib
