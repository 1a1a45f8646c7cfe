// The post-processing thread: the stages a scan's switches choose, in their
// order, then delivery. The restoration runs (faded colour, grain
// reduction, shadow/highlight) and the defect-removal stream take the
// strips when those stages are on; with defect removal as well, the
// defect-removal stream feeds the first restoration pass that reads the
// device. Index scans never pass through defect removal.
#include <cstdint>

#include "ProcessingStages.h"
#include "ScanOptions.h"
#include "ScanPipeline.h"
#include "StripDelivery.h"

namespace tvx::scanlib {
namespace {

// Strips go to the program as they come; the last carries the last-block
// flag, an index scan's every frame its own.
int32_t PlainDelivery(CWorkerThread* worker, ProcessingJob& p) {
  ScanJob& job = *p.job;
  const uint64_t frames = job.IsIndexScan() && job.device.frameCount > 0 ? uint64_t(job.device.frameCount) : 1;
  const uint64_t total = uint64_t(job.height) * frames;
  uint64_t delivered = 0;
  for (;;) {
    if (worker->IsStopped()) {
      StopAllWorkers();
      return TVX_CANCELLED;
    }
    StripItem item;
    if (!p.items->Take(kItemWaitMs, &item)) continue;
    delivered += job.IsIndexScan() ? job.height : item.lines;
    const bool last = item.record.lastBlock != 0;
    const uint8_t percent = uint8_t(total ? delivered * 100 / total : 100);
    // A reversed strip's rows count from the image's end until they are
    // put in order.
    const uint32_t first = item.reversed ? job.height - item.firstLine - item.lines : item.firstLine;
    if (const int32_t e = DeliverStrip(job, item.buffer, last, item.lines, first, item.reversed != 0, percent)) {
      StopAllWorkers();
      return e;
    }
    p.free->Push(item.buffer);
    if (last) return 0;
  }
}

constexpr size_t kPageBytes = 4096;

void HandOutStripBuffers(ProcessingJob& p) {
  for (uint32_t s = 0; s < p.strips; ++s) {
    uint8_t* strip = p.pool + size_t(s) * p.stripBytes;
    for (size_t at = 0; at < p.stripBytes; at += kPageBytes) strip[at] = 0;
    p.free->Push(strip);
  }
}

}  // namespace

void PostProcessingThread(CWorkerThread* worker, void* argument) {
  auto* p = static_cast<ProcessingJob*>(argument);
  HandOutStripBuffers(*p);
  const TVXActionRecord& action = *p->job->action;
  const TVXScanParams& params = *p->job->params;
  if (RestorationOn(action)) {
    p->result = RestorationRun(worker, *p, kRestorationKapPyx);
    if (p->result == 0 && ShadowHighlightOn(params)) p->result = RestorationRun(worker, *p, kRestorationZel);
  } else if (ShadowHighlightOn(params)) {
    p->result = RestorationRun(worker, *p, kRestorationZel);
  } else if (DefectRemovalOn(params) && !p->job->IsIndexScan()) {
    p->result = DefectRemovalStream(worker, *p);
  } else {
    p->result = PlainDelivery(worker, *p);
  }
}

}  // namespace tvx::scanlib
