#include "SharedDeviceLock.h"

#include "Ticks.h"

namespace tvx::base {
namespace {

constexpr uint32_t kProgramWaitTicks = 6;   // 100 ms
constexpr uint32_t kPollerWaitTicks = 60;   // 1 s

}  // namespace

void ProgramAcquire(SharedDeviceLock& lock) {
  InterlockedExchange(&lock.programHolds, 1);
  // A poller that announced itself before it saw this flag finishes its
  // call (or backs off) and clears its flag; it never waits for us with its
  // flag set.
  while (Holds(lock.pollerHolds)) WaitTicks(kProgramWaitTicks);
}

void ProgramRelease(SharedDeviceLock& lock) { InterlockedExchange(&lock.programHolds, 0); }

void PollerAcquire(SharedDeviceLock& lock) {
  // Set, check again, back off: the poller's flag is clear whenever it waits,
  // so a program that starts meanwhile is never held up by it.
  for (;;) {
    if (PollerTryAcquire(lock)) return;
    WaitTicks(kPollerWaitTicks);
  }
}

bool PollerTryAcquire(SharedDeviceLock& lock) {
  if (Holds(lock.programHolds)) return false;
  InterlockedExchange(&lock.pollerHolds, 1);
  if (!Holds(lock.programHolds)) return true;
  // A program announced itself between the two looks; it goes first.
  InterlockedExchange(&lock.pollerHolds, 0);
  return false;
}

void PollerRelease(SharedDeviceLock& lock) { InterlockedExchange(&lock.pollerHolds, 0); }

}  // namespace tvx::base
