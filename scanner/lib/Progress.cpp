#include "Progress.h"

#include <windows.h>

#include <atomic>
#include <cstring>

#include "SimpleSemaphore.h"
#include "Ticks.h"
#include "WorkerThread.h"

namespace tvx::scanlib {
namespace {

constexpr uint32_t kWatchTicks = 12;

struct ProgressState {
  std::atomic<int32_t> state{TVX_STATE_SCANNING};
  std::atomic<uint8_t> percent{0};
  // Below: guarded by the progress lock once workers run.
  int16_t current = 0;
  int16_t total = 0;
  uint8_t lastBlockDelivered = 0;
  // The program answered a call with a cancel: its answer stands for the
  // rest of the action, and it is not called again (threads that were
  // about to call it when the cancel came see the answer instead).
  bool cancelled = false;
  TVXActionCallback callback = nullptr;
  intptr_t user = 0;
};

ProgressState& Progress() {
  static ProgressState progress;
  return progress;
}

int32_t Call(ProgressState& p, TVXStatusRecord& record) {
  if (p.cancelled) return TVX_CANCELLED;
  if (!p.callback) return 0;
  p.cancelled = p.callback(0, &record, p.user) != 0;
  return p.cancelled ? TVX_CANCELLED : 0;
}

}  // namespace

void StartProgress(int16_t current, int16_t total, TVXActionCallback callback, intptr_t user) {
  ProgressState& p = Progress();
  p.current = current;
  p.total = total;
  p.callback = callback;
  p.user = user;
  p.percent = 0;
  p.state = TVX_STATE_SCANNING;
  p.lastBlockDelivered = 0;
  p.cancelled = false;
}

void SetProgressState(int32_t state) { Progress().state = state; }
int32_t GetProgressState() { return Progress().state; }
void SetProgressPercent(uint8_t percent) { Progress().percent = percent; }
uint8_t GetProgressPercent() { return Progress().percent; }

int32_t DeliverStatus(TVXStatusRecord record) {
  SemaphoreLock hold(ProgressLock());
  ProgressState& p = Progress();
  if (p.cancelled) return TVX_CANCELLED;
  p.current = record.currentCount;
  p.total = record.totalCount;
  if (record.percent == kPercentUnchanged) record.percent = p.percent;
  else p.percent = record.percent;
  p.state = record.state;
  p.lastBlockDelivered = record.lastBlock;
  return Call(p, record);
}

int32_t PollProgress() {
  SemaphoreLock hold(ProgressLock());
  ProgressState& p = Progress();
  if (p.cancelled) return TVX_CANCELLED;
  if (p.lastBlockDelivered) return 0;
  TVXStatusRecord record;
  std::memset(&record, 0, sizeof record);
  record.state = p.state;
  record.percent = p.percent;
  record.totalCount = p.total;
  record.currentCount = p.current;
  return Call(p, record);
}

void ProgressWatch(CWorkerThread* worker, void* argument) {
  auto* job = static_cast<ProgressWatchJob*>(argument);
  job->result = 0;
  uint32_t last = 0;
  while (!worker->IsStopped()) {
    uint32_t now = TickCount();
    const uint32_t since = now - last;
    if (since < kWatchTicks) {
      // The sleep ends early when the pass's end stops the watch, which
      // then asks the program once more, as it did after a whole sleep:
      // a program sees that last call at the end of every pass.
      worker->Sleep(DWORD((kWatchTicks - since) * kMillisecondsPerTick));
      // The poll's time is after the sleep: taken before it, the next round
      // would find 12 ticks gone and poll again at once.
      now = TickCount();
    }
    if (PollProgress() != 0) {
      StopAllWorkers();
      job->result = TVX_CANCELLED;
      return;
    }
    last = now;
  }
}

}  // namespace tvx::scanlib
