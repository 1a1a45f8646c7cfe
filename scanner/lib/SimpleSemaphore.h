// A counting semaphore of this process: a lock (initial count 1) or a count
// of queued items (initial count 0), up to 65,535.
#pragma once

#include <windows.h>

#include <cstdint>

namespace tvx::scanlib {

class CSimpleSemaphore {
 public:
  explicit CSimpleSemaphore(LONG initialCount);
  virtual ~CSimpleSemaphore();
  CSimpleSemaphore(const CSimpleSemaphore&) = delete;
  CSimpleSemaphore& operator=(const CSimpleSemaphore&) = delete;

  // Adds 1 to the count.
  virtual void Release();
  // Takes 1 from the count within `milliseconds` (INFINITE: no limit): 0,
  // or -1 on time-out.
  virtual int32_t Wait(DWORD milliseconds);

 private:
  SRWLOCK lock_ = SRWLOCK_INIT;
  CONDITION_VARIABLE available_ = CONDITION_VARIABLE_INIT;
  LONG count_;
};

// Holds a semaphore used as a lock for a scope (the wait has no limit).
class SemaphoreLock {
 public:
  explicit SemaphoreLock(CSimpleSemaphore& s) : s_(s) { s_.Wait(INFINITE); }
  ~SemaphoreLock() { s_.Release(); }
  SemaphoreLock(const SemaphoreLock&) = delete;
  SemaphoreLock& operator=(const SemaphoreLock&) = delete;

 private:
  CSimpleSemaphore& s_;
};

// The process-wide locks: one action at a time, one call of the program's
// callback at a time (with the progress fields), and the worker registry.
// The worker-list lock is always taken before a worker's own lock.
CSimpleSemaphore& ActionLock();
CSimpleSemaphore& ProgressLock();
CSimpleSemaphore& WorkerListLock();

}  // namespace tvx::scanlib
