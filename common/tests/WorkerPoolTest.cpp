// The worker pool of the restoration and defect-removal libraries: every
// item of every round runs exactly once, with that round's context, on a
// thread number the pool has, whichever thread takes it, and a round
// returns only when all its items have finished.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

}  // namespace
