/*
 * Seconds add up per slot during a pass, then are printed and reset at its end. A PassTimer hands
 * its elapsed time to AddPassTime when stopped or destroyed, and PrintPassTiming walks the slots
 * in enum order. The totals have no lock, so adding and printing must not overlap across threads.
 */
#include "PassTiming.h"

#include <cstdio>

#include "TileWorkers.h"

namespace morv {
namespace {

double g_seconds[kTimeSlots] = {};

// Indexed by slot, so the order must follow PassTimingSlot; the assert below checks only the
// count.
const char* const kNames[] = {"margin image: host reads",  "margin image: mirroring",
                              "margin image: host writes", "bands: host reads",
                              "bands: host writes",        "statistics pass set-up",
                              "processing pass set-up",    "rows worked apart: rounds",
                              "rows beside host transfers",
                              "  of it waiting for the rows"};
static_assert(sizeof kNames / sizeof kNames[0] == kTimePhaseFirst, "a name for every fixed slot");

}  // namespace

bool PassTimingOn() {
  static const bool on = [] {
    char text[8];
    return ReadProcessVariable("TVX_RESTORE_TIMING", text, sizeof text);
  }();
  return on;
}

void AddPassTime(int32_t slot, double seconds) {
  if (slot >= 0 && slot < kTimeSlots) g_seconds[slot] += seconds;
}

void PrintPassTiming(int32_t workers) {
  if (!PassTimingOn()) return;
  std::fprintf(stderr, "restoration pass on %d threads (seconds; phases include their band moves):\n",
               int(workers));
  for (int32_t slot = 0; slot < kTimeSlots; ++slot) {
    if (g_seconds[slot] <= 0) continue;
    if (slot < kTimePhaseFirst) {
      std::fprintf(stderr, "  %-28s %8.3f\n", kNames[slot], g_seconds[slot]);
    } else if (slot < kTimeStatisticsPhaseFirst) {
      std::fprintf(stderr, "  processing phase %-11d %8.3f\n", int(slot - kTimePhaseFirst), g_seconds[slot]);
    } else {
      // Statistics slots start at 10 + 40 = 50, so slot 53 prints as phase 3.
      std::fprintf(stderr, "  statistics phase %-11d %8.3f\n", int(slot - kTimeStatisticsPhaseFirst),
                   g_seconds[slot]);
    }
    // Zeroed so the next pass's report doesn't include this one's time.
    g_seconds[slot] = 0;
  }
  std::fflush(stderr);
}

}  // namespace morv
