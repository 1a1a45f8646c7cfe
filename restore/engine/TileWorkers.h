// The worker threads of a processing pass. A tile row's tiles are worked
// apart from their stores: the caller hands the row to the workers
// (Start), does the row before's stores and band moves on its own thread
// meanwhile, then takes tiles itself until none is left and waits for the
// rest (Finish). Tiles are taken a few at a time from a shared counter, so
// a worker that a busy machine holds back delays only the tiles it took.
// Which thread works a tile does not change what the tile computes.
//
// The session that runs the pass owns the workers: they are started with
// the pass's first parallel tile row and stopped and joined when the pass
// ends (MORVEnd, MORVAbort or the session's destruction). Between the
// slices of MORVProcess they sleep.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace morv {

// Workers for a pass: TVX_RESTORE_THREADS when it holds a whole number from
// 1 to 64, else the processor count (at most 64). Counted with the caller.
int32_t RestoreWorkerCount();

// The variable as the process has it now, when it fits `size` with its
// end: on Windows from the process's environment block, which a host
// changes with SetEnvironmentVariable or _putenv whatever C runtime it was
// built with.
bool ReadProcessVariable(const char* name, char* text, size_t size);

class TileWorkers {
 public:
  // Works item `item` on worker `worker` (0 is the caller).
  using Job = void (*)(void* context, int32_t worker, int32_t item);

  TileWorkers() = default;
  TileWorkers(const TileWorkers&) = delete;
  TileWorkers& operator=(const TileWorkers&) = delete;
  ~TileWorkers() { Stop(); }

  // Starts workers - 1 threads beside the caller. False, with none left
  // running, when a thread cannot be made.
  bool Begin(int32_t workers);
  // Stops and joins every thread; nothing to do when none runs.
  void Stop();
  // Threads and the caller.
  int32_t Count() const { return static_cast<int32_t>(threads_.size()) + 1; }

  // Offers items 0 .. items - 1 to the threads; returns at once.
  void Start(Job job, void* context, int32_t items);
  // Works the items nobody has taken on the caller's thread and returns
  // when every item of the last Start is done.
  void Finish();

 private:
  void WorkerLoop(int32_t worker);
  // Works the items of round `round` still free; false when the round is
  // over or has none left.
  void WorkRound(uint32_t round, int32_t worker);

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable done_;
  // The round (high 32 bits) and its next free item (low 32 bits); the
  // job, context and item count are written before the round is raised.
  std::atomic<uint64_t> claim_{0};
  std::atomic<int32_t> left_{0};
  std::atomic<Job> job_{nullptr};
  std::atomic<void*> context_{nullptr};
  std::atomic<int32_t> items_{0};
  std::atomic<int32_t> workersSleeping_{0};
  std::atomic<bool> callerSleeping_{false};
  std::atomic<bool> stop_{false};
  int32_t chunk_ = 1;
};

}  // namespace morv
