/*
 * Converts between 1/60-second ticks and the milliseconds that the Win32 counter and Sleep take.
 */
#include "Ticks.h"

#include <windows.h>

namespace tvx::scanlib {

uint32_t TickCount() { return uint32_t(double(GetTickCount()) * 0.06); }

void SleepTicks(uint32_t ticks, uint32_t* now) {
  Sleep(DWORD(ticks * kMillisecondsPerTick));
  if (now) *now = TickCount();
}

}  // namespace tvx::scanlib
