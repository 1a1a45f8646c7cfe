// Where a pass's time goes, for tuning the engine: with TVX_RESTORE_TIMING
// set (to anything) the session adds up the seconds of the margin image's
// parts, of the host's row transfers and of every phase, and prints them to
// standard error when the pass ends. Unset, each timer costs one test of a
// flag read once. Only the thread that calls MORVProcess adds times.
#pragma once

#include <chrono>
#include <cstdint>

namespace morv {

enum PassTimingSlot : int32_t {
  kTimeMarginRead,
  kTimeMarginMirror,
  kTimeMarginWrite,
  kTimeBandRead,
  kTimeBandWrite,
  kTimeStatisticsSetup,
  kTimeProcessingSetup,
  kTimeRowRounds,
  kTimeRowsBeside,
  kTimeBesideWait,
  kTimePhaseFirst,  // + phase id for the processing pass
  kTimeStatisticsPhaseFirst = kTimePhaseFirst + 40,  // + phase id
  kTimeSlots = kTimeStatisticsPhaseFirst + 40,
};

bool PassTimingOn();
void AddPassTime(int32_t slot, double seconds);
// Prints the slots that hold time, with the worker count, and clears them.
void PrintPassTiming(int32_t workers);

class PassTimer {
 public:
  explicit PassTimer(int32_t slot) : slot_(PassTimingOn() ? slot : -1) {
    if (slot_ >= 0) start_ = std::chrono::steady_clock::now();
  }
  ~PassTimer() { Stop(); }
  PassTimer(const PassTimer&) = delete;
  PassTimer& operator=(const PassTimer&) = delete;
  void Stop() {
    if (slot_ < 0) return;
    AddPassTime(slot_, std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count());
    slot_ = -1;
  }

 private:
  int32_t slot_;
  std::chrono::steady_clock::time_point start_{};
};

}  // namespace morv
