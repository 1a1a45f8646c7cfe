#include "Ticks.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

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

// An environment variable's value, or an empty text.
bool Environment(const char* name, char* value, DWORD size) {
  const DWORD n = GetEnvironmentVariableA(name, value, size);
  return n > 0 && n < size;
}

}  // namespace

uint32_t SettleMs(uint32_t ms) {
  char value[16];
  if (!Environment("QS_SIMULATED_SCANNER", value, sizeof value) || std::strcmp(value, "1") != 0) return ms;
  if (!Environment("QS_SIMULATED_SETTLE_MS", value, sizeof value)) return ms;
  char* end = nullptr;
  const unsigned long limit = std::strtoul(value, &end, 10);
  if (end == value || *end != '\0') return ms;
  return limit < ms ? uint32_t(limit) : ms;
}

void WaitMs(int ms) {
  const uint16_t start = Milliseconds();
  while (int(uint16_t(Milliseconds() - start)) < ms)
    // Yield rather than burn the processor.
    Sleep(ms > 2 ? 1 : 0);
}

}  // namespace tvx::base
