// The correction pass's worker pool: every part of every row step runs
// exactly once, with that step's context, whichever thread takes it, and a
// step returns only when all its parts have finished.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "DVEXWorkerPool.h"

namespace {

struct Step {
    int32_t number = 0;
    std::vector<std::atomic<int32_t>> runs;
    std::vector<std::atomic<int32_t>> seenNumber;
    explicit Step(size_t parts) : runs(parts), seenNumber(parts) {}
};

void CountPart(void* context, int32_t part) {
    Step& step = *static_cast<Step*>(context);
    // Uneven parts, some long enough for the other side to catch up.
    if ((step.number + part) % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    step.runs[size_t(part)].fetch_add(1);
    step.seenNumber[size_t(part)].store(step.number);
}

TEST(DVEXWorkerPool, RunsEveryPartOfEveryStepOnceWithItsOwnContext) {
    for (int32_t workers : {0, 1, 3}) {
        SCOPED_TRACE(workers);
        DVEXWorkerPool pool;
        ASSERT_TRUE(workers == 0 || pool.Start(workers));
        EXPECT_EQ(pool.Workers(), workers);
        const size_t parts = size_t(workers) + 1;
        for (int32_t n = 1; n <= 3000; ++n) {
            // A fresh context at a fresh address each step: a part run late
            // with an earlier step's context would show.
            Step step(parts);
            step.number = n;
            ASSERT_TRUE(pool.Run(&CountPart, &step));
            for (size_t p = 0; p < parts; ++p) {
                ASSERT_EQ(step.runs[p].load(), 1) << "step " << n << ", part " << p;
                ASSERT_EQ(step.seenNumber[p].load(), n) << "step " << n << ", part " << p;
            }
        }
        pool.Stop();
        EXPECT_EQ(pool.Workers(), 0);
    }
}

}  // namespace
