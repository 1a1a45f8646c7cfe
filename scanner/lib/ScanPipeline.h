// The read and the processing of one image. A time-critical reader thread
// takes the lines from the base library's image read, fills free strip
// buffers and queues full strips; the post-processing thread takes the
// strips and delivers them; a progress watch asks the program every 200 ms
// whether to cancel. All three are joined before ScanPipeline returns.
//
// A READ that fails in the middle of an image is reported by the base
// library only with its last line (the lines after the failure arrive as
// if they were good), so the strip that completes a frame (the last strip,
// or every frame of an index scan) is held back until the read has ended
// well: no block after a failure reaches the program as the end of a
// complete frame.
#pragma once

#include <cstdint>

#include "ScanJob.h"
#include "StripQueues.h"
#include "WorkerThread.h"

namespace tvx::scanlib {

// What the post-processing thread works on. It first hands the strip
// buffers to the reader (`strips` of `stripBytes` from `pool`), touching
// their pages on the way: the program's memory comes fresh for every scan,
// and the system's first touch of each page is slow enough to hold up the
// reader were it the one to make it; the base library is still preparing
// the scan meanwhile.
struct ProcessingJob {
  ScanJob* job = nullptr;
  StripBufferQueue* free = nullptr;
  StripItemQueue* items = nullptr;
  uint8_t* pool = nullptr;
  uint32_t strips = 0;
  uint32_t stripBytes = 0;
  // Set once the defect-removal stream has run: a scan streams its frame
  // through the library once, into the first stage that takes it.
  bool defectStreamed = false;
  int32_t result = 0;
};

// 0, or the first real error of the reader, the processing, the watch or
// the film's release; 8 when the program cancelled.
int32_t ScanPipeline(ScanJob& job, const TVXImageReadParams& read);

// The post-processing thread's procedure: the stages the scan's switches
// choose, then delivery.
void PostProcessingThread(CWorkerThread* worker, void* processingJob);

}  // namespace tvx::scanlib
