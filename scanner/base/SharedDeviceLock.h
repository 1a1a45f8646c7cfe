// The cross-process device lock: two flags in a data section that every
// process loading this library shares. A scanning program holds the device
// from its start to its end; the push-button poller holds it only inside
// each of its calls. The program has priority: it announces itself and waits
// for a poller's call to end, while the poller waits for the program, or
// gives up, with its own flag clear, so the two can never wait for each
// other. The flags change only through interlocked operations, which also
// order each announcement before the look at the other flag.
#pragma once

#include <windows.h>

namespace tvx::base {

struct SharedDeviceLock {
  volatile LONG programHolds;  // a scanning program has the library started
  volatile LONG pollerHolds;   // the poller is inside one of its calls
};

// The process's view of the shared record.
SharedDeviceLock& DeviceLock();

// Scanning program: announce, then wait in 100 ms steps while the poller is
// inside a call.
void ProgramAcquire(SharedDeviceLock& lock);
void ProgramRelease(SharedDeviceLock& lock);

// Poller at its start: wait in one-second steps while a program holds the
// device, with the poller's flag clear during each wait; returns holding.
void PollerAcquire(SharedDeviceLock& lock);
// Poller in a push-button call: holds the device and returns true when no
// program holds it; otherwise gives up at once with its flag clear.
bool PollerTryAcquire(SharedDeviceLock& lock);
void PollerRelease(SharedDeviceLock& lock);

inline bool Holds(volatile LONG& flag) { return InterlockedCompareExchange(&flag, 0, 0) != 0; }

}  // namespace tvx::base
