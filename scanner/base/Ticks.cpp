#include "Ticks.h"

#include <windows.h>

namespace tvx::base {

uint32_t TickCount() { return uint32_t(uint64_t(GetTickCount()) * 6 / 100); }

void WaitTicks(uint32_t n) { Sleep(DWORD(n * 16.666666666666668)); }

namespace {

// A millisecond counter finer than the system tick count, whose steps can be
// coarser than the one-millisecond pause after each command.
uint16_t Milliseconds() {
  static const int64_t frequency = [] {
    LARGE_INTEGER f;
    return QueryPerformanceFrequency(&f) && f.QuadPart ? f.QuadPart : 1000;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return uint16_t(now.QuadPart * 1000 / frequency);
}

}  // namespace

void WaitMs(int ms) {
  const uint16_t start = Milliseconds();
  while (int(uint16_t(Milliseconds() - start)) < ms)
    // Yield rather than burn the processor.
    Sleep(ms > 2 ? 1 : 0);
}

}  // namespace tvx::base
