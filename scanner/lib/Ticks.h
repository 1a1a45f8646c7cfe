// The scanner library counts time in ticks of 1/60 second.
#pragma once

#include <cstdint>

namespace tvx::scanlib {

constexpr double kMillisecondsPerTick = 1000.0 / 60.0;

// The system's millisecond counter × 0.06, truncated.
uint32_t TickCount();
// Sleeps `ticks` × 1000/60 ms (truncated); then the tick count into `now`
// when given.
void SleepTicks(uint32_t ticks, uint32_t* now = nullptr);

}  // namespace tvx::scanlib
