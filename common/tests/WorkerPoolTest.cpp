// The worker pool of the restoration and defect-removal libraries: every
// item of every round runs exactly once, with that round's context, on a
// thread number the pool has, whichever thread takes it, and a round
// returns only when all its items have finished, however long a thread is
// held back; only a stop ends a round early, and never while an item runs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "WorkerPool.h"

namespace {

struct Round {
  int32_t number = 0;
  int32_t threads = 0;
  std::vector<std::atomic<int32_t>> runs;
  std::vector<std::atomic<int32_t>> seenNumber;
  std::atomic<int32_t> badThread{0};
  explicit Round(size_t items) : runs(items), seenNumber(items) {}
};

void CountItem(void* context, int32_t thread, int32_t item) {
  Round& round = *static_cast<Round*>(context);
  // Uneven items, some long enough for the other side to catch up.
  if ((round.number + item) % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
  if (thread < 0 || thread > round.threads) round.badThread.fetch_add(1);
  round.runs[size_t(item)].fetch_add(1);
  round.seenNumber[size_t(item)].store(round.number);
}

TEST(WorkerPool, RunsEveryItemOfEveryRoundOnceWithItsOwnContext) {
  struct Case {
    int32_t threads, chunk;
  };
  // One item per thread (the defect-removal library's column bands), and
  // rows of tiles taken a few at a time (the restoration library's).
  for (const Case c : {Case{0, 1}, Case{1, 1}, Case{3, 1}, Case{3, 4}}) {
    SCOPED_TRACE(testing::Message() << c.threads << " threads, chunk " << c.chunk);
    tvx::WorkerPool pool;
    ASSERT_TRUE(c.threads == 0 || pool.Start(c.threads));
    EXPECT_EQ(pool.Threads(), c.threads);
    for (int32_t n = 1; n <= 3000; ++n) {
      // A fresh context at a fresh address each round: an item run late
      // with an earlier round's context would show.
      const size_t items = c.chunk == 1 ? size_t(pool.Count()) : size_t(n % 23);
      Round round(items);
      round.number = n;
      round.threads = c.threads;
      ASSERT_TRUE(pool.Run(&CountItem, &round, int32_t(items), c.chunk));
      ASSERT_EQ(round.badThread.load(), 0) << "round " << n;
      for (size_t p = 0; p < items; ++p) {
        ASSERT_EQ(round.runs[p].load(), 1) << "round " << n << ", item " << p;
        ASSERT_EQ(round.seenNumber[p].load(), n) << "round " << n << ", item " << p;
      }
    }
    pool.Stop();
    EXPECT_EQ(pool.Threads(), 0);
  }
}

// A hold on the first item a thread beside the owner takes once armed:
// far longer than the owner's look at the round, as a suspended laptop or
// a debugger holds a thread.
constexpr auto kHeld = std::chrono::milliseconds(400);
std::atomic<bool> g_armed{false};
std::atomic<bool> g_holding{false};
std::atomic<bool> g_released{false};

void HoldOnce(int32_t, int32_t) {
  if (!g_armed.exchange(false)) return;
  g_holding.store(true);
  std::this_thread::sleep_for(kHeld);
  g_released.store(true);
}

struct HeldWorkers {
  HeldWorkers() {
    g_armed = false;
    g_holding = false;
    g_released = false;
    tvx::WorkerPool::SetLookForTests(std::chrono::milliseconds(5));
    tvx::WorkerPool::HoldItemsForTests(&HoldOnce);
  }
  ~HeldWorkers() {
    tvx::WorkerPool::HoldItemsForTests(nullptr);
    tvx::WorkerPool::SetLookForTests(tvx::WorkerPool::kLook);
  }
};

void SlowItem(void* context, int32_t thread, int32_t item) {
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  CountItem(context, thread, item);
}

// A round whose item a thread holds long past the owner's look is waited
// for: Finish returns only once that item ran, and the following rounds
// (whose count would be off by a late item) are right.
TEST(WorkerPool, ARoundHeldBackIsWaitedForAndTheNextRoundsAreRight) {
  HeldWorkers held;
  tvx::WorkerPool pool;
  ASSERT_TRUE(pool.Start(3));
  // Items of a millisecond: the threads beside the owner surely take some.
  g_armed = true;
  int32_t n = 1;
  for (; !g_holding.load() && n < 200; ++n) {
    Round round(32);
    round.number = n;
    round.threads = 3;
    ASSERT_TRUE(pool.Run(&SlowItem, &round, 32, 1));
    EXPECT_EQ(g_holding.load(), g_released.load()) << "Finish returned while an item was held";
    for (size_t p = 0; p < 32; ++p) ASSERT_EQ(round.runs[p].load(), 1) << "round " << n << ", item " << p;
  }
  ASSERT_TRUE(g_released.load()) << "no thread beside the owner took an item";
  for (int32_t next = n; next < n + 500; ++next) {
    const size_t items = size_t(next % 23);
    Round round(items);
    round.number = next;
    round.threads = 3;
    ASSERT_TRUE(pool.Run(&CountItem, &round, int32_t(items), 4));
    for (size_t p = 0; p < items; ++p) {
      ASSERT_EQ(round.runs[p].load(), 1) << "round " << next << ", item " << p;
      ASSERT_EQ(round.seenNumber[p].load(), next) << "round " << next << ", item " << p;
    }
  }
}

// An abort stops the pool from another thread while the owner is in a
// round: the round ends without the items nobody had begun, but only after
// the held item has finished; the pool started again runs whole rounds.
TEST(WorkerPool, AStopEndsARoundOnlyAfterTheItemsBegunHaveFinished) {
  HeldWorkers held;
  tvx::WorkerPool pool;
  ASSERT_TRUE(pool.Start(1));
  constexpr int32_t kItems = 3000;
  auto round = std::make_unique<Round>(size_t(kItems));
  round->number = 1;
  round->threads = 1;
  g_armed = true;
  std::thread abort([&] {
    while (!g_holding.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    pool.Stop();
  });
  const bool whole = pool.Run(&SlowItem, round.get(), kItems, 1);
  const bool released = g_released.load();
  abort.join();
  EXPECT_TRUE(released) << "Finish returned while an item was held";
  EXPECT_FALSE(whole);
  int32_t ran = 0;
  for (const auto& runs : round->runs) {
    ASSERT_LE(runs.load(), 1);
    ran += runs.load();
  }
  EXPECT_LT(ran, kItems);
  // Nothing of the stopped round runs late.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  int32_t later = 0;
  for (const auto& runs : round->runs) later += runs.load();
  EXPECT_EQ(later, ran);

  ASSERT_TRUE(pool.Start(2));
  for (int32_t n = 2; n < 200; ++n) {
    Round next(size_t(n % 19));
    next.number = n;
    next.threads = 2;
    ASSERT_TRUE(pool.Run(&CountItem, &next, int32_t(next.runs.size()), 2));
    for (const auto& runs : next.runs) ASSERT_EQ(runs.load(), 1) << "round " << n;
  }
}

}  // namespace
