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
// The pause a device gets to settle (after a firmware check, after the
// carriage went home, before calibration): ms, or with the simulated
// scanner in use (QS_SIMULATED_SCANNER=1) and QS_SIMULATED_SETTLE_MS set,
// at most that many milliseconds. Tests use it to spare the simulated
// device's settle times; a real device always gets the full pause.
uint32_t SettleMs(uint32_t ms);

}  // namespace tvx::base
