// First-in-first-out queues between the reader and the post-processing: a
// guard semaphore (count 1) around the storage and a count semaphore that
// carries the number of entries, so that a taker waits on the count and
// then takes the front under the guard. The storage is a ring sized once,
// before the threads start: nothing is allocated while lines flow.
#pragma once

#include <windows.h>

#include <cstddef>
#include <vector>

#include "SimpleSemaphore.h"
#include "StripAssembly.h"

namespace tvx::scanlib {

// How long a consumer waits for the next entry before it looks again
// whether its worker was told to stop.
constexpr DWORD kItemWaitMs = 500;

// One wait for any of several queues: every queue that carries the bell
// rings it when an entry arrives, and a consumer that found nothing to do
// sleeps until the bell has rung since it last looked (or a short time-out,
// for its stop check). Stages that feed one queue and drain others wait
// here instead of spinning over them.
class QueueBell {
 public:
  QueueBell() = default;
  QueueBell(const QueueBell&) = delete;
  QueueBell& operator=(const QueueBell&) = delete;
  void Ring() {
    AcquireSRWLockExclusive(&lock_);
    ++rings_;
    ReleaseSRWLockExclusive(&lock_);
    WakeAllConditionVariable(&rung_);
  }
  // The count to hand to Wait: taken before looking at the queues, so
  // that an entry that arrives while looking is not slept through.
  unsigned long long Rings() {
    AcquireSRWLockShared(&lock_);
    const unsigned long long n = rings_;
    ReleaseSRWLockShared(&lock_);
    return n;
  }
  // Sleeps until the bell rang after `seen` or `milliseconds` passed.
  void Wait(unsigned long long seen, DWORD milliseconds) {
    AcquireSRWLockExclusive(&lock_);
    if (rings_ == seen) SleepConditionVariableSRW(&rung_, &lock_, milliseconds, 0);
    ReleaseSRWLockExclusive(&lock_);
  }

 private:
  SRWLOCK lock_ = SRWLOCK_INIT;
  CONDITION_VARIABLE rung_ = CONDITION_VARIABLE_INIT;
  unsigned long long rings_ = 0;
};

template <typename T>
class GuardedQueue {
 public:
  explicit GuardedQueue(size_t capacity) : ring_(capacity ? capacity : 1) {}
  GuardedQueue(const GuardedQueue&) = delete;
  GuardedQueue& operator=(const GuardedQueue&) = delete;

  // False when the ring is full (the queue never holds more entries than
  // it was made for).
  bool Push(const T& value) {
    // The count and the bell go under the guard too: once SetBell has
    // taken a bell away, no push still rings it.
    SemaphoreLock hold(guard_);
    if (size_ == ring_.size()) return false;
    ring_[(head_ + size_) % ring_.size()] = value;
    ++size_;
    count_.Release();
    if (bell_) bell_->Ring();
    return true;
  }
  // The bell rung by every later push (null: none).
  void SetBell(QueueBell* bell) {
    SemaphoreLock hold(guard_);
    bell_ = bell;
  }
  // Waits up to `milliseconds` for an entry: true and the front entry, or
  // false on time-out.
  bool Take(DWORD milliseconds, T* value) {
    if (count_.Wait(milliseconds) != 0) return false;
    SemaphoreLock hold(guard_);
    *value = ring_[head_];
    head_ = (head_ + 1) % ring_.size();
    --size_;
    return true;
  }

 private:
  CSimpleSemaphore guard_{1};
  CSimpleSemaphore count_{0};
  QueueBell* bell_ = nullptr;
  std::vector<T> ring_;
  size_t head_ = 0;
  size_t size_ = 0;
};

// The free strip buffers, and the filled strips.
using StripBufferQueue = GuardedQueue<uint8_t*>;
using StripItemQueue = GuardedQueue<StripItem>;

}  // namespace tvx::scanlib
