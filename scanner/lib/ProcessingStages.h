// The processing stages that run on strips between the reader and the
// delivery when a scan asks for them: the restoration runs (mode 0: faded
// colour and grain reduction, mode 1: shadow/highlight) and the defect-
// removal stream, and the defect-removal statistics read of the frame scan
// sequence (the prescan analysis behind exposure adjustment is
// PrescanAnalysis.h). The defect-removal ones are in
// DefectRemovalStages.cpp, the restoration runs in RestorationRuns.cpp.
#pragma once

#include <cstdint>

#include "RestorationDriver.h"
#include "ScanOptions.h"
#include "ScanPipeline.h"

namespace tvx::scanlib {

// A restoration run of the scan. Shadow/highlight on an index scan runs
// once for each frame's thumbnail, each delivered as the frame's block.
int32_t RestorationRun(CWorkerThread* worker, ProcessingJob& job, RestorationMode mode);
// The whole frame at the scan's resolution: the shadow/highlight run's
// image, and the window of a final scan that fills it.
ImageSize ShadowFrameSize(const ScanJob& job);
// The shadow/highlight run works on tone-converted samples: `rows` rows of
// 16-bit three-channel pixels become the run's samples in place (8-bit ones
// written compactly for an 8-bit scan), through the film curve of set S.
// A prescan of negative film without exposure adjustment takes the
// exposure gains first. 0.
// With colour matching on, the rows are matched instead (through the
// conversion's film curve) and reduced to their high bytes for an 8-bit
// scan. 0 or the colour-matching error.
int32_t ConvertForZel(const ScanJob& job, uint8_t* buffer, uint32_t pixels, uint32_t rows);
// Shadow/highlight with colour matching: the rows are matched before the
// run (ConvertForZel), over a conversion begun for the run's whole frame.
bool ZelColourMatching(const ScanJob& job);
// A preview's row conversion that goes on into the display profile and
// leaves that conversion open.
bool LeavesDisplayConversion(const ScanJob& job);
// Where the defect-removal stream's cleaned rows go when a restoration run
// takes them instead of the delivery: pass 1 writes them into the run's
// whole-frame image, pass 2 hands them to the processing pass as its input
// and delivers what the pass gives back.
class DefectRowsSink {
 public:
  virtual ~DefectRowsSink() = default;
  // The queue the library's empty output buffers wait on; null: a queue
  // of the stream's own (the stream gives every buffer back itself).
  virtual StripBufferQueue* EmptyBuffers() { return nullptr; }
  // The bell the stream sleeps on, for queues of the sink's own.
  virtual void Attach(QueueBell* bell) { (void)bell; }
  virtual void Detach() {}
  // The cleaned rows `first` to `first + rows` of `width` pixels (16-bit
  // RGB) in `buffer`; `last` on the image's last rows. `kept` is set when
  // the sink keeps the buffer, which then comes back on EmptyBuffers().
  virtual int32_t Rows(uint8_t* buffer, uint32_t width, uint32_t rows, uint32_t first, bool last, bool reversed,
                       bool* kept) = 0;
  // Work of the sink's own between the stream's turns: 0 or an error;
  // `moved` set when something was done.
  virtual int32_t Poll(bool* moved) {
    (void)moved;
    return 0;
  }
  // True once the sink has done all it has to after the last rows.
  virtual bool Finished() const { return true; }
};

// The defect-removal stream of a scan: filled strips to the library's
// streaming thread, its cleaned rows to the delivery or, with `sink`, to a
// restoration run. 0 or a result code.
int32_t DefectRemovalStream(CWorkerThread* worker, ProcessingJob& job, DefectRowsSink* sink = nullptr);
// True while the scan's defect-removal stream has not run yet: the plan
// gave it its buffers, and the first restoration pass that reads the
// device takes its rows from it.
bool DefectStreamPending(const ProcessingJob& job);
// Whether the statistics worker has statistics to make: the frame has none
// for its film kind, and the scan is not a prescan without faded-colour
// restoration (whose defect removal makes them from its own image).
bool StatisticsPrescanNeeded(const ScanJob& job);
// The statistics worker: the defect-removal statistics of the frame from
// its prescan before the scan, when StatisticsPrescanNeeded. The prescan is
// `heldPrescan` (the analysis read's image, in the action's prescan buffer)
// with the scan's gain set A applied; without it the prescan is read.
int32_t RunStatisticsWorker(ScanJob& job, uint16_t* heldPrescan);

// Defect removal's part of a scan: on, and the restoration statistics it
// would otherwise share are not kept for the frame.
bool DefectStatisticsTest(const ScanJob& job);
// The defect-removal buffers (entries 19, 21 and the strip pool) with the
// library's answers, trying strips of 50 lines down to 10; a try that
// cannot have them all gives back what it got, and only that. Then the
// strip plan: 0, 7 or 23.
int32_t PlanDefectBuffers(ScanJob& job);
// Reads the prescan `prescan` describes (four channels, `factors` as both
// factor sets) into `buffer`, then releases the film.
int32_t ReadStatisticsPrescan(ScanJob& job, const TVXActionRecord& prescan, const double factors[4],
                              uint8_t* buffer, CWorkerThread* worker);

}  // namespace tvx::scanlib
