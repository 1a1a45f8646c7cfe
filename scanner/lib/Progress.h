// The progress of the running action and its delivery to the program's
// callback. One state for the whole process (one action runs at a time);
// every call of the callback from the library's threads goes through the
// progress lock, so the program sees one call at a time.
#pragma once

#include <cstdint>

#include "TVXTypes.h"

namespace tvx::scanlib {

class CWorkerThread;

// A stage hands this percent to mean "unchanged"; the delivery puts the
// last percent in its place, so the program never sees it.
constexpr uint8_t kPercentUnchanged = 255;

// Resets the state for an action: counts, callback, percent 0, state 2
// (scanning), no last block yet. Called before any worker starts.
void StartProgress(int16_t current, int16_t total, TVXActionCallback callback, intptr_t user);
// Plain writes and reads: a concurrent poll may see a new state with an old
// percent.
void SetProgressState(int32_t state);
int32_t GetProgressState();
void SetProgressPercent(uint8_t percent);
uint8_t GetProgressPercent();

// Hands a status or data record to the program (after taking its counts,
// percent, state and last-block flag into the state). 8 when the program
// answers non-zero, else 0.
int32_t DeliverStatus(TVXStatusRecord record);
// Asks the program, with a status-only record of the state, whether to go
// on; after the last block nothing is asked. 8 when the program answers
// non-zero, else 0.
int32_t PollProgress();

// The progress watch that runs beside an action's workers: asks the program
// every 12 ticks (200 ms), and on a cancel stops every registered worker.
struct ProgressWatchJob {
  int32_t result = 0;   // 8 after a cancel
};
void ProgressWatch(CWorkerThread* worker, void* job);

}  // namespace tvx::scanlib
