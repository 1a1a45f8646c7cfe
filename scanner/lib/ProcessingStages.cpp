#include "ProcessingStages.h"

#include "ScanOptions.h"

namespace tvx::scanlib {

bool NeedsUnbuiltStage(const TVXActionRecord& action) {
  const TVXScanParams& p = *ScanParamsOf(action);
  return RestorationOn(action) || ShadowHighlightOn(p) || DefectRemovalOn(p);
}

int32_t RestorationRun(CWorkerThread*, ProcessingJob&, RestorationMode) { return TVX_ERR_PARAMETER; }
int32_t DefectRemovalStream(CWorkerThread*, ProcessingJob&) { return TVX_ERR_PARAMETER; }
int32_t RunStatisticsWorker(ScanJob&) { return TVX_ERR_PARAMETER; }

}  // namespace tvx::scanlib
