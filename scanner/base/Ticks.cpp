#include "Ticks.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace tvx::base {

uint32_t TickCount() { return uint32_t(uint64_t(GetTickCount()) * 6 / 100); }

void WaitTicks(uint32_t n) { Sleep(DWORD(n * 16.666666666666668)); }

namespace {

int64_t CounterFrequency() {
  static const int64_t frequency = [] {
    LARGE_INTEGER f;
    return QueryPerformanceFrequency(&f) && f.QuadPart ? f.QuadPart : 1000;
  }();
  return frequency;
}

int64_t Counter() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

// A millisecond counter finer than the system tick count, whose steps can be
// coarser than the one-millisecond pause after each command.
int64_t Milliseconds() { return Counter() * 1000 / CounterFrequency(); }

// The system's sleep of a given number of 100-ns units, and its timer's
// current step in the same units (both from ntdll; null where missing).
using DelayFn = LONG(WINAPI*)(BOOLEAN alertable, LARGE_INTEGER* interval);
using TimerResolutionFn = LONG(WINAPI*)(ULONG* coarsest, ULONG* finest, ULONG* current);
struct SystemSleep {
  DelayFn delay = nullptr;
  TimerResolutionFn resolution = nullptr;
};

const SystemSleep& Sleeper() {
  static const SystemSleep sleeper = [] {
    SystemSleep s;
    if (HMODULE ntdll = GetModuleHandleA("ntdll.dll")) {
      s.delay = reinterpret_cast<DelayFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "NtDelayExecution")));
      s.resolution = reinterpret_cast<TimerResolutionFn>(
          reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQueryTimerResolution")));
    }
    return s;
  }();
  return sleeper;
}

// Whether a sleep shorter than a millisecond ends near its time: the system
// timer runs at a millisecond or finer (always under Wine; on Windows when a
// program has asked for it). Otherwise a short sleep lasts a whole timer
// step, up to 15.6 ms.
constexpr ULONG kFineTimerStep = 10000;  // 1 ms in 100-ns units
bool FineTimer(const SystemSleep& s) {
  ULONG coarsest = 0, finest = 0, current = 0;
  return s.delay && s.resolution && s.resolution(&coarsest, &finest, &current) == 0 && current != 0 &&
         current <= kFineTimerStep;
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
  if (ms <= 0) return;
  const int64_t start = Milliseconds();
  const int64_t frequency = CounterFrequency();
  // The first counter value at which the pause is over.
  const int64_t due = ((start + ms) * frequency + 999) / 1000;
  const SystemSleep& sleeper = Sleeper();
  const bool fine = FineTimer(sleeper);
  for (int64_t now = Counter(); now < due; now = Counter()) {
    if (fine) {
      // Sleep through the rest: a loop of yields would keep the processor
      // busy for the whole pause, after every command.
      LARGE_INTEGER interval;
      interval.QuadPart = -std::max<int64_t>(1, (due - now) * 10000000 / frequency);
      sleeper.delay(FALSE, &interval);
    } else {
      // A sleep would last a whole timer step: yield instead.
      Sleep(ms > 2 ? 1 : 0);
    }
  }
}

}  // namespace tvx::base
