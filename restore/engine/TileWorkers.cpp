#include "TileWorkers.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace morv {
namespace {

constexpr int32_t kMostWorkers = 64;
// Items taken at once: a tile of the grain phases takes some microseconds,
// so four keep the shared counter cool without leaving a thread idle long
// at a row's end.
constexpr int32_t kChunk = 4;
// A tile row takes a millisecond or less on several threads, far less than
// waking a sleeping thread through the system (under Wine a round trip
// through its server): both sides spin this long before they sleep.
constexpr std::chrono::microseconds kSpin{300};
// The low half of the claim word while a round's job is being written.
constexpr uint32_t kClosed = 0xFFFFFFFFu;

inline void Pause() {
#if defined(__i386__) || defined(__x86_64__)
  __builtin_ia32_pause();
#endif
}

template <typename Done>
bool SpinFor(Done done) {
  const auto until = std::chrono::steady_clock::now() + kSpin;
  for (uint32_t i = 1;; ++i) {
    if (done()) return true;
    Pause();
    if (i % 64 == 0) {
      if (std::chrono::steady_clock::now() >= until) return done();
      // On a busy machine the thread waited for may need this core.
      std::this_thread::yield();
    }
  }
}

}  // namespace

bool ReadProcessVariable(const char* name, char* text, size_t size) {
#if defined(_WIN32)
  const DWORD length = GetEnvironmentVariableA(name, text, static_cast<DWORD>(size));
  return length > 0 && length < size;
#else
  const char* value = std::getenv(name);
  if (!value || std::strlen(value) >= size) return false;
  std::strcpy(text, value);
  return true;
#endif
}

int32_t RestoreWorkerCount() {
  char text[16];
  if (ReadProcessVariable("TVX_RESTORE_THREADS", text, sizeof text)) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end != text && *end == '\0' && value >= 1 && value <= kMostWorkers) {
      return static_cast<int32_t>(value);
    }
  }
  const unsigned processors = std::thread::hardware_concurrency();
  return static_cast<int32_t>(std::clamp<unsigned>(processors, 1, kMostWorkers));
}

bool TileWorkers::Begin(int32_t workers) {
  Stop();
  stop_.store(false);
  claim_.store(0);
  left_.store(0);
  chunk_ = kChunk;
  try {
    threads_.reserve(static_cast<size_t>(std::max(workers - 1, 0)));
    for (int32_t i = 1; i < workers; ++i) threads_.emplace_back(&TileWorkers::WorkerLoop, this, i);
  } catch (const std::exception&) {
    // No thread (or no memory for one): the caller works alone.
    Stop();
    return false;
  }
  return true;
}

void TileWorkers::Stop() {
  if (threads_.empty()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_.store(true);
  }
  work_.notify_all();
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
  threads_.clear();
}

void TileWorkers::Start(Job job, void* context, int32_t items) {
  // The new round, closed while its job is written: a thread still in the
  // last round can no longer take an item with the new job.
  const uint32_t round = static_cast<uint32_t>(claim_.load() >> 32) + 1;
  claim_.store(static_cast<uint64_t>(round) << 32 | kClosed);
  job_.store(job);
  context_.store(context);
  items_.store(items);
  left_.store(items);
  // Open: from here on the threads may take its items.
  claim_.store(static_cast<uint64_t>(round) << 32);
  if (workersSleeping_.load() > 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    work_.notify_all();
  }
}

void TileWorkers::WorkRound(uint32_t round, int32_t worker) {
  const Job job = job_.load();
  void* const context = context_.load();
  const int32_t items = items_.load();
  uint64_t state = claim_.load();
  for (;;) {
    if (static_cast<uint32_t>(state >> 32) != round) return;
    const uint32_t taken = static_cast<uint32_t>(state);
    if (taken == kClosed) return;
    const int64_t first64 = static_cast<int64_t>(taken) * chunk_;
    if (first64 >= items) return;
    const int32_t first = static_cast<int32_t>(first64);
    if (!claim_.compare_exchange_weak(state, state + 1)) continue;
    const int32_t last = std::min(first + chunk_, items);
    for (int32_t item = first; item < last; ++item) job(context, worker, item);
    if (left_.fetch_sub(last - first) == last - first && callerSleeping_.load()) {
      std::lock_guard<std::mutex> lock(mutex_);
      done_.notify_one();
    }
    state = claim_.load();
  }
}

void TileWorkers::Finish() {
  WorkRound(static_cast<uint32_t>(claim_.load() >> 32), 0);
  auto finished = [this] { return left_.load() == 0; };
  if (SpinFor(finished)) return;
  std::unique_lock<std::mutex> lock(mutex_);
  callerSleeping_.store(true);
  done_.wait(lock, finished);
  callerSleeping_.store(false);
}

void TileWorkers::WorkerLoop(int32_t worker) {
  uint32_t seen = 0;
  for (;;) {
    // A round counts once it is open.
    auto woken = [&] {
      const uint64_t state = claim_.load();
      return stop_.load() ||
             (static_cast<uint32_t>(state >> 32) != seen && static_cast<uint32_t>(state) != kClosed);
    };
    if (!SpinFor(woken)) {
      std::unique_lock<std::mutex> lock(mutex_);
      workersSleeping_.fetch_add(1);
      work_.wait(lock, woken);
      workersSleeping_.fetch_sub(1);
    }
    if (stop_.load()) return;
    const uint64_t state = claim_.load();
    // A newer round being written: wait for it to open.
    if (static_cast<uint32_t>(state) == kClosed) continue;
    seen = static_cast<uint32_t>(state >> 32);
    // The round's job and context stay as they are while an item of it is
    // taken and unfinished: the caller waits for every item.
    WorkRound(seen, worker);
  }
}

}  // namespace morv
