/*
 * Reports whether an action asks for restoration or shadow/highlight, and answers a restoration
 * run with the parameter error.
 */
#include "ProcessingStages.h"

#include "ScanOptions.h"

namespace tvx::scanlib {

bool NeedsUnbuiltStage(const TVXActionRecord& action) {
  const TVXScanParams& p = *ScanParamsOf(action);
  return RestorationOn(action) || ShadowHighlightOn(p);
}

int32_t RestorationRun(CWorkerThread*, ProcessingJob&, RestorationMode) { return TVX_ERR_PARAMETER; }

}  // namespace tvx::scanlib
