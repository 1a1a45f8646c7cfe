// The worker threads of one frame's correction pass. The engine splits each
// row step into parts (column bands); the caller and the workers each take
// the next part nobody has taken yet until none is left, so a worker that
// the system has not woken or has put aside (a busy machine) holds up only
// a part it already took, and the caller does the others itself. Which
// thread runs a part does not change what the part computes. The pool is
// started when a frame begins and joined when it ends (or the set-up is
// released); no worker outlives the frame.
// A row step's parts take a fraction of a millisecond, far less than
// waking a sleeping thread through the system (under Wine a round trip
// through its server), so both sides first spin on atomics for a short
// while and only then sleep on a condition variable. Every wait is
// bounded: workers look for the stop flag at least once a second, and a
// row step whose parts do not finish within the row bound is reported as
// failed.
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

    // Runs task(context, part) for parts 0..Workers(), each once, here and
    // on the workers, and returns when all have finished. False when a part
    // did not finish within the row bound.
    bool Run(Task task, void* context);

    // The longest a row step may take before it counts as failed.
    static constexpr std::chrono::seconds kRowBound{60};
    // How long either side spins before it sleeps.
    static constexpr std::chrono::microseconds kSpin{300};

 private:
    void WorkerLoop();
    // Takes the next part of row step `step` that nobody has taken: true
    // and its number, or false when the step has none left (or is over).
    bool Claim(uint32_t step, int32_t* part);
    // Runs the parts of row step `step` that are left, one after another.
    void RunParts(uint32_t step, Task task, void* context);
    // Spins until done() or kSpin has passed; true when done().
    template <typename Done>
    static bool SpinFor(Done done);

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable done_;
    // The current row step (high 32 bits) and its next part to take (low 32
    // bits), and its parts not finished. The hot path takes no lock: the
    // mutex is only taken to sleep and to wake a sleeper, which each side
    // announces in its sleeping count before it looks at the other side's
    // atomic a last time.
    std::atomic<uint64_t> claim_{0};
    std::atomic<int32_t> pending_{0};
    int32_t parts_ = 1;
    std::atomic<int32_t> workersSleeping_{0};
    std::atomic<int32_t> callerSleeping_{0};
    // Of the current step; written before the step is raised in claim_.
    std::atomic<Task> task_{nullptr};
    std::atomic<void*> context_{nullptr};
    std::atomic<bool> stop_{false};
};
