// The processing stages that run on strips between the reader and the
// delivery when a scan asks for them: the restoration runs (mode 0: faded
// colour and grain reduction, mode 1: shadow/highlight) and the defect-
// removal stream, and the defect-removal statistics read of the frame scan
// sequence (the prescan analysis behind exposure adjustment is
// PrescanAnalysis.h). The defect-removal ones are in
// DefectRemovalStages.cpp, the restoration runs in RestorationRuns.cpp; the
// frame scan sequence refuses scans that need a stage not built before
// anything moves.
#pragma once

#include <cstdint>

#include "RestorationDriver.h"
#include "ScanOptions.h"
#include "ScanPipeline.h"

namespace tvx::scanlib {

// True when a scan needs a stage that is not built.
bool NeedsUnbuiltStage(const TVXActionRecord& action);

int32_t RestorationRun(CWorkerThread* worker, ProcessingJob& job, RestorationMode mode);
// The whole frame at the scan's resolution: the shadow/highlight run's
// image, and the window of a final scan that fills it.
ImageSize ShadowFrameSize(const ScanJob& job);
// The shadow/highlight run works on tone-converted samples: `rows` rows of
// 16-bit three-channel pixels become the run's samples in place (8-bit ones
// written compactly for an 8-bit scan), through the film curve of set S.
// A prescan of negative film without exposure adjustment takes the
// exposure gains first. 0.
int32_t ConvertForZel(const ScanJob& job, uint8_t* buffer, uint32_t pixels, uint32_t rows);
int32_t DefectRemovalStream(CWorkerThread* worker, ProcessingJob& job);
// The statistics worker: the defect-removal statistics of the frame from a
// prescan read before the scan, when the frame has none for its film kind.
int32_t RunStatisticsWorker(ScanJob& job);

// Defect removal's part of a scan: on, and the restoration statistics it
// would otherwise share are not kept for the frame.
bool DefectStatisticsTest(const ScanJob& job);
// The defect-removal buffers (entries 16, 17, 19, 20, 21 and the strip
// pool) with the library's answers, and the strip plan: 0, 7 or 23.
int32_t PlanDefectBuffers(ScanJob& job);
// Reads the prescan `prescan` describes (four channels, `factors` as both
// factor sets) into `buffer`, then releases the film.
int32_t ReadStatisticsPrescan(ScanJob& job, const TVXActionRecord& prescan, const double factors[4],
                              uint8_t* buffer, CWorkerThread* worker);

}  // namespace tvx::scanlib
