// The processing stages that run on strips between the reader and the
// delivery when a scan asks for them: the restoration runs (mode 0: faded
// colour and grain reduction, mode 1: shadow/highlight) and the defect-
// removal stream, and the defect-removal statistics read of the frame scan
// sequence (the prescan analysis behind exposure adjustment is
// PrescanAnalysis.h). They are not built yet: each answers 2
// (not available), and the frame scan sequence refuses scans that need them
// before anything moves.
#pragma once

#include <cstdint>

#include "ScanPipeline.h"

namespace tvx::scanlib {

enum RestorationMode : int32_t { kRestorationKapPyx = 0, kRestorationZel = 1 };

// True when a scan needs a stage that is not built.
bool NeedsUnbuiltStage(const TVXActionRecord& action);

int32_t RestorationRun(CWorkerThread* worker, ProcessingJob& job, RestorationMode mode);
int32_t DefectRemovalStream(CWorkerThread* worker, ProcessingJob& job);
// The statistics worker: the defect-removal statistics of the frame.
int32_t RunStatisticsWorker(ScanJob& job);

}  // namespace tvx::scanlib
