// The driver of the infrared defect-removal library: its set-up, a whole
// prescan image in one call, and the streaming thread that, during a scan,
// takes filled strips from the pipeline, prepares them (infrared masking
// outside the film, the glass chart, the diagnostic dumps), queues them to
// the library and hands its processed line buffers on. The library is
// called from one thread at a time only; its state is one image.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "DefectPlan.h"
#include "InfraredMask.h"
#include "ScanJob.h"
#include "StripQueues.h"
#include "WorkerThread.h"

namespace tvx::scanlib {

using DefectBufferQueue = GuardedQueue<uint8_t*>;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using DumpFile = std::unique_ptr<std::FILE, FileCloser>;

// What one image's strips share: the film's edges in the window (derived at
// the first strip), the edge ramp, and the open dumps.
struct DefectImageState {
  FilmEdges edges;
  EdgeRamp ramp;
  bool masking = false;        // the frame has a border record
  DumpFile rawDump;            // "RGBD%04d.raw", when the switch is on
  DumpFile chartDump;          // "Image%04d.raw" of a glass chart
  std::unique_ptr<uint8_t[]> chartRow;
};

// The image a strip belongs to: its window and its frame's border record.
struct DefectImage {
  ScanJob* job = nullptr;
  ScanWindowRecord window;     // of the read
  bool statisticsPass = false; // the image is a prescan read
  uint8_t* border = nullptr;   // the frame's FilmBorderRecord, or null (no room for the frame)
  DefectImageState state;
};

// A strip handed to PrepareDefectStrip.
struct DefectStrip {
  bool wholeImage = false;     // a whole-image run without output: no glass-chart dump
  uint16_t* pixels = nullptr;  // R, G, B, IR interleaved
  uint32_t firstLine = 0;
  uint32_t lines = 0;
};

// The frame's border record in the scratch area; null for frames the area
// has no room for (APS frames above 6).
uint8_t* FrameBorderRecord(ScannerPrefsBlock* prefs, int32_t frame);

// Fills the set-up record for the job's image and calls DVEXInit: 0, 7 or
// 23. `wholeImage`: the whole prescan, statistics only. `stripLines`: rows
// per buffer otherwise. The answer is left in `answer`.
int32_t DefectSetup(ScanJob& job, bool wholeImage, bool prescanRead, uint32_t width, uint32_t height,
                    uint16_t resolution, uint32_t stripLines, DVEXResult* answer);

// Defect removal over one prescan image (the prescan area): four 16-bit
// channels in; three out into `output`, or none (statistics only) when it
// is null. 0, 7 or 23.
int32_t DefectWholeImage(ScanJob& job, uint16_t* input, uint16_t* output);

// Plane descriptors, the glass chart, the border measurement (statistics
// pass), the masking and the diagnostic dump of one input strip.
void PrepareDefectStrip(DefectImage& image, const DefectStrip& strip);

// The streaming thread's argument.
struct DefectStreamJob {
  ScanJob* job = nullptr;
  DefectStripPlan plan;
  int32_t result = 0;
  StripBufferQueue* emptied = nullptr;    // input strips back to the reader
  DefectBufferQueue* filled = nullptr;    // filled input strips
  DefectBufferQueue* emptyOut = nullptr;  // empty output buffers
  DefectBufferQueue* processed = nullptr; // processed output buffers
};

// The streaming thread's procedure; the result is left in the job.
void DefectStreamThread(CWorkerThread* worker, void* streamJob);

}  // namespace tvx::scanlib
