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

template <typename T>
class GuardedQueue {
 public:
  explicit GuardedQueue(size_t capacity) : ring_(capacity ? capacity : 1) {}
  GuardedQueue(const GuardedQueue&) = delete;
  GuardedQueue& operator=(const GuardedQueue&) = delete;

  // False when the ring is full (the queue never holds more entries than
  // it was made for).
  bool Push(const T& value) {
    {
      SemaphoreLock hold(guard_);
      if (size_ == ring_.size()) return false;
      ring_[(head_ + size_) % ring_.size()] = value;
      ++size_;
    }
    count_.Release();
    return true;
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
  std::vector<T> ring_;
  size_t head_ = 0;
  size_t size_ = 0;
};

// The free strip buffers, and the filled strips.
using StripBufferQueue = GuardedQueue<uint8_t*>;
using StripItemQueue = GuardedQueue<StripItem>;

}  // namespace tvx::scanlib
