/*
 * Runs one image read through the base library's callback: the job record travels as the user
 * value, CollectLine feeds data lines to the collector, and ReadIntoCollector then judges the
 * outcome from the refusal, the line count and the library's result.
 */
#include "LineReads.h"

#include "Progress.h"

namespace tvx::scanlib {
namespace {

struct CollectorJob {
  LineCollector* collector;
  CWorkerThread* watched;
  bool forwardStatus;
  int32_t refused = 0;
};

int32_t TVX_CDECL CollectLine(int32_t abort, void* status, intptr_t user) {
  auto* job = reinterpret_cast<CollectorJob*>(user);
  if (abort != 0) return abort;
  // Checked before the data, so a line that comes after the stop is not added.
  if (job->watched && job->watched->IsStopped()) return TVX_CANCELLED;
  const TVXStatusRecord& line = *static_cast<const TVXStatusRecord*>(status);
  if (line.hasData) {
    job->refused = job->collector->AddLine(line);
    return job->refused;
  }
  if (!job->forwardStatus) return 0;
  // Setting up is shown as such, then the state goes back to what it was.
  if (line.state == TVX_STATE_SETTING_UP) {
    const int32_t previous = GetProgressState();
    SetProgressState(TVX_STATE_SETTING_UP);
    const int32_t answer = PollProgress();
    SetProgressState(previous);
    return answer;
  }
  return PollProgress();
}

}  // namespace

int32_t ReadIntoCollector(int32_t index, TVXImageReadParams* read, LineCollector* collector,
                          CWorkerThread* watched, bool forwardStatus) {
  CollectorJob job{collector, watched, forwardStatus};
  const TVXActionRecord action{TVX_ACTION_IMAGE_READ, read, CollectLine, reinterpret_cast<intptr_t>(&job)};
  const int32_t result = TVXBaseAction(index, &action);
  // The collector's own code goes ahead of whatever the library made of it.
  if (job.refused) return job.refused;
  // Success with lines lacking, such as 0 of a focus strip's 1, is still an error.
  if (result == 0 && collector->lines() != uint32_t(read->height)) return TVX_ERR_PARAMETER;
  return result;
}

}  // namespace tvx::scanlib
