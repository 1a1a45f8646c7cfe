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
// on atomics and only then sleep on a condition variable. A sleeping
// thread looks for the stop flag at least once a second.
//
// Finish never returns while an item of its round runs: the job's context
// (often on the owner's stack) and the round's count must outlive every
// item, however long a thread is held back (a busy machine, a laptop's
// suspend, a debugger's stop). Only the stop flag ends a round early: no
// thread takes another item, and Finish returns once the items already
// begun have finished.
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

  // How long the owner sleeps between looks at an unfinished round.
  static constexpr std::chrono::seconds kLook{1};
  // How long either side spins before it sleeps.
  static constexpr std::chrono::microseconds kSpin{300};

  WorkerPool() = default;
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  ~WorkerPool() { Stop(); }

  // Starts `threads` threads beside the owner. False, with none left
  // running, when a thread cannot be made.
  bool Start(int32_t threads);
  // Stops and joins every thread; nothing to do when none runs. Called
  // from another thread while the owner is in Finish (an abort), it ends
  // that round: see Finish.
  void Stop();
  // Threads beside the owner, and with it.
  int32_t Threads() const { return threads_.load(); }
  int32_t Count() const { return Threads() + 1; }

  // Offers items 0 .. items - 1, taken `chunk` at a time (fewer towards
  // the round's end); returns at once.
  // The job and its context must stay valid until Finish has returned.
  void Offer(Job job, void* context, int32_t items, int32_t chunk = 1);
  // Runs the items nobody has taken on the owner's thread and returns when
  // every item of the last Offer is done: true. False when Stop ended the
  // round first: the items nobody had begun were left out, and those
  // begun have finished. Either way no item of the round runs any more.
  bool Finish();
  bool Run(Job job, void* context, int32_t items, int32_t chunk = 1) {
    Offer(job, context, items, chunk);
    return Finish();
  }

  // Tests only, process-wide: a hold on the threads beside the owner,
  // called before each item such a thread runs, and a shorter look.
  using ItemHold = void (*)(int32_t thread, int32_t item);
  static void HoldItemsForTests(ItemHold hold);
  static void SetLookForTests(std::chrono::milliseconds look);

 private:
  void ThreadLoop(int32_t thread);
  // Runs the items of round `round` still free; returns when the round is
  // over, has none left or the stop flag is set.
  void RunRound(uint32_t round, int32_t thread);
  // After a stop: closes the round to further takers and waits for the
  // items begun.
  void CloseRound(uint32_t round);

  std::vector<std::thread> pool_;
  std::atomic<int32_t> threads_{0};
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
  // Counts the calls of Stop: a round that saw it change was stopped, even
  // when the flag is already clear again.
  std::atomic<uint32_t> stops_{0};
  // stops_ when the round was offered.
  std::atomic<uint32_t> stopsAtOffer_{0};
};

}  // namespace tvx
