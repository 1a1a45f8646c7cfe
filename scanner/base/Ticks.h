// Time in the library's units: ticks of a sixtieth of a second for the lock
// and device waits, milliseconds for the pause after each command.
#pragma once

#include <cstdint>

namespace tvx::base {

// The system millisecond count times 0.06, truncated.
uint32_t TickCount();
// Sleeps n sixtieths of a second (6 ticks = 100 ms, 60 ticks = 1 s).
void WaitTicks(uint32_t n);
// Waits until the 16-bit difference of the millisecond counter reaches ms.
void WaitMs(int ms);

}  // namespace tvx::base
