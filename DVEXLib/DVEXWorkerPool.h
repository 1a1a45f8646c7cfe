// The worker threads of one frame's correction pass. The engine splits each
// row step into parts (column bands): part 0 runs on the caller's thread,
// part i on worker i. The pool is started when a frame begins and joined
// when it ends (or the set-up is released); no worker outlives the frame.
// Every wait is bounded: workers look for the stop flag at least once a
// second, and a row step whose parts do not finish within the row bound
// is reported as failed.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class DVEXWorkerPool {
 public:
    // One part of a row step; `context` is the caller's.
    using Task = void (*)(void* context, int32_t part);

    DVEXWorkerPool() = default;
    DVEXWorkerPool(const DVEXWorkerPool&) = delete;
    DVEXWorkerPool& operator=(const DVEXWorkerPool&) = delete;
    ~DVEXWorkerPool() { Stop(); }

    // Starts `workers` threads. False, with none left running, when a
    // thread cannot be made.
    bool Start(int32_t workers);
    // Stops and joins every worker; nothing to do when none runs.
    void Stop();
    int32_t Workers() const { return int32_t(threads_.size()); }

    // Runs task(context, part) for parts 0..Workers(): part 0 here, the
    // others on the workers, and returns when all have finished. False
    // when a part did not finish within the row bound.
    bool Run(Task task, void* context);

    // The longest a row step may take before it counts as failed.
    static constexpr std::chrono::seconds kRowBound{60};

 private:
    void WorkerLoop(int32_t part);

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable done_;
    uint64_t generation_ = 0;      // row steps handed out; guarded by mutex_
    int32_t pending_ = 0;          // parts of the current step not finished
    Task task_ = nullptr;
    void* context_ = nullptr;
    std::atomic<bool> stop_{false};
};
