#include "SimpleSemaphore.h"

namespace tvx::scanlib {
namespace {

constexpr LONG kMaximumCount = 65535;

}  // namespace

// The count lives in the process under a slim lock: taking and giving it
// back costs no call into the system unless a thread has to sleep, which
// matters for the strip queues (three semaphore operations a strip).
CSimpleSemaphore::CSimpleSemaphore(LONG initialCount)
    : count_(initialCount < 0 ? 0 : (initialCount > kMaximumCount ? kMaximumCount : initialCount)) {}

CSimpleSemaphore::~CSimpleSemaphore() = default;

void CSimpleSemaphore::Release() {
  AcquireSRWLockExclusive(&lock_);
  const bool added = count_ < kMaximumCount;
  if (added) ++count_;
  ReleaseSRWLockExclusive(&lock_);
  if (added) WakeConditionVariable(&available_);
}

int32_t CSimpleSemaphore::Wait(DWORD milliseconds) {
  const ULONGLONG start = GetTickCount64();
  AcquireSRWLockExclusive(&lock_);
  while (count_ == 0) {
    DWORD remaining = INFINITE;
    if (milliseconds != INFINITE) {
      const ULONGLONG waited = GetTickCount64() - start;
      if (waited >= milliseconds) {
        ReleaseSRWLockExclusive(&lock_);
        return -1;
      }
      remaining = DWORD(milliseconds - waited);
    }
    // Wakes on a release, a spurious wake or the time limit; the loop
    // checks the count and the time again either way.
    SleepConditionVariableSRW(&available_, &lock_, remaining, 0);
  }
  --count_;
  ReleaseSRWLockExclusive(&lock_);
  return 0;
}

CSimpleSemaphore& ActionLock() {
  static CSimpleSemaphore lock(1);
  return lock;
}

CSimpleSemaphore& ProgressLock() {
  static CSimpleSemaphore lock(1);
  return lock;
}

CSimpleSemaphore& WorkerListLock() {
  static CSimpleSemaphore lock(1);
  return lock;
}

}  // namespace tvx::scanlib
