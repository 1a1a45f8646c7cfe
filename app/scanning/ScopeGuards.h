// Scope guards that need no window: a minimum delay and a lock held for a
// block. (The device-context, palette, clip-region and timer guards live
// with the windows.)
#pragma once

#include <windows.h>

#include <chrono>

#include "SyncObjects.h"

// Notes the time at construction; Wait (and the destructor) sleep for what
// remains of the duration. Polling loops use it to pace themselves.
class CMinimumDelay {
public:
  explicit CMinimumDelay(DWORD milliseconds);
  CMinimumDelay(const CMinimumDelay&) = delete;
  CMinimumDelay& operator=(const CMinimumDelay&) = delete;
  ~CMinimumDelay() { Wait(); }
  void Wait();

private:
  std::chrono::steady_clock::time_point m_end;
};

// Takes a synchronisation object within the time-out and keeps whether it
// got it; releases it at the end of the scope when held.
class CScopedLock {
public:
  CScopedLock(CSyncObject* object, DWORD timeoutMs = INFINITE);
  CScopedLock(const CScopedLock&) = delete;
  CScopedLock& operator=(const CScopedLock&) = delete;
  bool IsLocked() const { return m_lock.IsLocked() != FALSE; }

private:
  CSingleLock m_lock;
};
