#include "WorkerPool.h"

#include <algorithm>
#include <exception>

namespace tvx {
namespace {

// The low half of the claim word while a round's job is being written, and
// after a stop closed it.
constexpr uint32_t kClosed = 0xFFFFFFFFu;

std::atomic<WorkerPool::ItemHold> g_hold{nullptr};
std::atomic<int64_t> g_lookMs{std::chrono::milliseconds(WorkerPool::kLook).count()};

inline void Pause() {
#if defined(__i386__) || defined(__x86_64__)
  __builtin_ia32_pause();
#endif
}

template <typename Done>
bool SpinFor(Done done) {
  const auto until = std::chrono::steady_clock::now() + WorkerPool::kSpin;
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

void WorkerPool::HoldItemsForTests(ItemHold hold) { g_hold.store(hold); }

void WorkerPool::SetLookForTests(std::chrono::milliseconds look) { g_lookMs.store(look.count()); }

bool WorkerPool::Start(int32_t threads) {
  Stop();
  claim_.store(0);
  left_.store(0);
  try {
    pool_.reserve(static_cast<size_t>(std::max(threads, 0)));
    for (int32_t i = 1; i <= threads; ++i) {
      pool_.emplace_back(&WorkerPool::ThreadLoop, this, i);
      threads_.store(i);
    }
  } catch (const std::exception&) {
    // No thread (or no memory for one): the owner works alone.
    Stop();
    return false;
  }
  return true;
}

void WorkerPool::Stop() {
  if (pool_.empty()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stops_.fetch_add(1);
    stop_.store(true);
  }
  work_.notify_all();
  done_.notify_all();
  // A thread still on an item finishes it first.
  for (std::thread& thread : pool_) {
    if (thread.joinable()) thread.join();
  }
  threads_.store(0);
  pool_.clear();
  // Without threads the owner works alone.
  stop_.store(false);
}

void WorkerPool::Offer(Job job, void* context, int32_t items, int32_t chunk) {
  // The new round, closed while its job is written: a thread still in the
  // last round can no longer take an item with the new job.
  const uint32_t round = static_cast<uint32_t>(claim_.load() >> 32) + 1;
  claim_.store(static_cast<uint64_t>(round) << 32 | kClosed);
  job_.store(job);
  context_.store(context);
  items_.store(std::max(items, 0));
  chunk_.store(std::max(chunk, 1));
  left_.store(std::max(items, 0));
  stopsAtOffer_.store(stops_.load());
  // Open: from here on the threads may take its items.
  claim_.store(static_cast<uint64_t>(round) << 32);
  if (threadsSleeping_.load() > 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    work_.notify_all();
  }
}

void WorkerPool::RunRound(uint32_t round, int32_t thread) {
  const Job job = job_.load();
  void* const context = context_.load();
  const int32_t items = items_.load();
  const int32_t chunk = chunk_.load();
  const uint32_t stops = stopsAtOffer_.load();
  const ItemHold hold = thread != 0 ? g_hold.load() : nullptr;
  uint64_t state = claim_.load();
  for (;;) {
    if (static_cast<uint32_t>(state >> 32) != round) return;
    const uint32_t taken = static_cast<uint32_t>(state);
    if (taken == kClosed) return;
    if (static_cast<int64_t>(taken) >= items) return;
    // Stopped: the items not begun are left out (the owner closes the
    // round once it sees the stop).
    if (stops_.load() != stops) return;
    const int32_t first = static_cast<int32_t>(taken);
    // Smaller pieces as the round nears its end, so that no thread is
    // still on a whole chunk while the others wait for it.
    const int32_t piece = std::clamp((items - first) / (2 * Count()), 1, chunk);
    if (!claim_.compare_exchange_weak(state, state + static_cast<uint32_t>(piece))) continue;
    const int32_t last = first + piece;
    for (int32_t item = first; item < last; ++item) {
      if (hold) hold(thread, item);
      job(context, thread, item);
    }
    if (left_.fetch_sub(last - first) == last - first && ownerSleeping_.load()) {
      std::lock_guard<std::mutex> lock(mutex_);
      done_.notify_one();
    }
    state = claim_.load();
  }
}

void WorkerPool::CloseRound(uint32_t round) {
  uint64_t state = claim_.load();
  uint32_t taken = 0;
  for (;;) {
    if (static_cast<uint32_t>(state >> 32) != round) return;
    taken = static_cast<uint32_t>(state);
    if (taken == kClosed) return;
    if (claim_.compare_exchange_weak(state, static_cast<uint64_t>(round) << 32 | kClosed)) break;
  }
  // The items begun before the close end the round: nobody takes another.
  const int32_t begun = static_cast<int32_t>(std::min<int64_t>(taken, items_.load()));
  const int32_t untouched = items_.load() - begun;
  auto ended = [&] { return left_.load() <= untouched; };
  while (!SpinFor(ended)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

bool WorkerPool::Finish() {
  const uint32_t round = static_cast<uint32_t>(claim_.load() >> 32);
  RunRound(round, 0);
  const uint32_t stops = stopsAtOffer_.load();
  auto over = [&] { return left_.load() == 0 || stops_.load() != stops; };
  if (!SpinFor(over)) {
    // However long a thread is held back, the round's items are its: the
    // owner looks again and again, and only a stop ends the wait early.
    std::unique_lock<std::mutex> lock(mutex_);
    ownerSleeping_.store(true);
    while (!done_.wait_for(lock, std::chrono::milliseconds(g_lookMs.load()), over)) {
    }
    ownerSleeping_.store(false);
  }
  if (left_.load() == 0) return true;
  CloseRound(round);
  return left_.load() == 0;
}

void WorkerPool::ThreadLoop(int32_t thread) {
  uint32_t seen = 0;
  for (;;) {
    // A round counts once it is open.
    auto woken = [&] {
      const uint64_t state = claim_.load();
      return stop_.load() ||
             (static_cast<uint32_t>(state >> 32) != seen && static_cast<uint32_t>(state) != kClosed);
    };
    if (!SpinFor(woken)) {
      // Idle: sleep, looking at both again at least once a second.
      std::unique_lock<std::mutex> lock(mutex_);
      threadsSleeping_.fetch_add(1);
      const bool go = work_.wait_for(lock, std::chrono::seconds(1), woken);
      threadsSleeping_.fetch_sub(1);
      if (!go) continue;
    }
    if (stop_.load()) return;
    const uint64_t state = claim_.load();
    // A newer round being written: wait for it to open.
    if (static_cast<uint32_t>(state) == kClosed) continue;
    seen = static_cast<uint32_t>(state >> 32);
    // The round's job and context stay as they are while an item of it is
    // taken and unfinished: the owner waits for every item.
    RunRound(seen, thread);
  }
}

}  // namespace tvx
