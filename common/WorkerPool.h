// Threads that share the items of a round with the thread that owns them:
// the owner offers items 0 .. n - 1 (Offer), may do other work meanwhile,
// then takes items itself until none is left and waits for the rest
// (Finish). Items are taken a few at a time from a shared counter, so a
// thread that a busy machine holds back delays only the items it took, and
// the others do the rest. Which thread runs an item does not change what
// the item computes; each job is told its thread (0 is the owner), so that
// scratch can be kept per thread.
//
// The owner starts the threads and stops and joins them; between rounds
// they spin a short while, then sleep. A round's items take a millisecond
// or less, far less than waking a sleeping thread through the system
// (under Wine a round trip through its server), so both sides first spin
// on atomics and only then sleep on a condition variable. Every wait is
// bounded: a sleeping thread looks for the stop flag at least once a
// second, and Finish gives up on a round that has not ended within
// kRoundBound.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace tvx {

class WorkerPool {
 public:
  // Runs item `item` on thread `thread` (0 is the owner's).
  using Job = void (*)(void* context, int32_t thread, int32_t item);

  // The longest a round may take before Finish reports it failed.
  static constexpr std::chrono::seconds kRoundBound{60};
  // How long either side spins before it sleeps.
  static constexpr std::chrono::microseconds kSpin{300};

  WorkerPool() = default;
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  ~WorkerPool() { Stop(); }

  // Starts `threads` threads beside the owner. False, with none left
  // running, when a thread cannot be made.
  bool Start(int32_t threads);
  // Stops and joins every thread; nothing to do when none runs.
  void Stop();
  // Threads beside the owner, and with it.
  int32_t Threads() const { return static_cast<int32_t>(threads_.size()); }
  int32_t Count() const { return Threads() + 1; }

  // Offers items 0 .. items - 1, taken `chunk` at a time (fewer towards
  // the round's end); returns at once.
  // The job and its context must stay valid until Finish has returned true.
  void Offer(Job job, void* context, int32_t items, int32_t chunk = 1);
  // Runs the items nobody has taken on the owner's thread and returns when
  // every item of the last Offer is done: true, or false when the round has
  // not ended within kRoundBound.
  bool Finish();
  bool Run(Job job, void* context, int32_t items, int32_t chunk = 1) {
    Offer(job, context, items, chunk);
    return Finish();
  }

 private:
  void ThreadLoop(int32_t thread);
  // Runs the items of round `round` still free; returns when the round is
  // over or has none left.
  void RunRound(uint32_t round, int32_t thread);

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable done_;
  // The round (high 32 bits) and its next free item (low 32 bits); the
  // job, context, item count and chunk are written while the low half
  // reads kClosed, before the round opens. The hot path takes no lock: the
  // mutex is only taken to sleep and to wake a sleeper, which each side
  // announces in its sleeping count before it looks at the other side's
  // atomic a last time.
  std::atomic<uint64_t> claim_{0};
  std::atomic<int32_t> left_{0};
  std::atomic<Job> job_{nullptr};
  std::atomic<void*> context_{nullptr};
  std::atomic<int32_t> items_{0};
  std::atomic<int32_t> chunk_{1};
  std::atomic<int32_t> threadsSleeping_{0};
  std::atomic<bool> ownerSleeping_{false};
  std::atomic<bool> stop_{false};
};

}  // namespace tvx
