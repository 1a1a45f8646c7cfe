#include "DVEXWorkerPool.h"

#include <system_error>

namespace {

inline void Pause() {
#if defined(__i386__) || defined(__x86_64__)
    __builtin_ia32_pause();
#endif
}

}  // namespace

template <typename Done>
bool DVEXWorkerPool::SpinFor(Done done) {
    const auto until = std::chrono::steady_clock::now() + kSpin;
    for (uint32_t i = 1;; ++i) {
        if (done()) return true;
        Pause();
        if (i % 64 == 0) {
            if (std::chrono::steady_clock::now() >= until) return done();
            // On a busy machine the thread we wait for may need this core.
            std::this_thread::yield();
        }
    }
}

bool DVEXWorkerPool::Start(int32_t workers) {
    Stop();
    stop_.store(false);
    claim_.store(0);
    pending_.store(0);
    parts_ = workers + 1;
    try {
        threads_.reserve(size_t(workers));
        for (int32_t i = 0; i < workers; ++i) threads_.emplace_back(&DVEXWorkerPool::WorkerLoop, this);
    } catch (const std::exception&) {
        // No thread (or no memory for one): the caller works alone.
        Stop();
        return false;
    }
    return true;
}

void DVEXWorkerPool::Stop() {
    if (threads_.empty()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_.store(true);
    }
    work_.notify_all();
    for (std::thread& thread : threads_)
        if (thread.joinable()) thread.join();
    threads_.clear();
}

bool DVEXWorkerPool::Claim(uint32_t step, int32_t* part) {
    uint64_t state = claim_.load();
    for (;;) {
        if (uint32_t(state >> 32) != step) return false;
        const uint32_t next = uint32_t(state);
        if (next >= uint32_t(parts_)) return false;
        if (claim_.compare_exchange_weak(state, state + 1)) {
            *part = int32_t(next);
            return true;
        }
    }
}

void DVEXWorkerPool::RunParts(uint32_t step, Task task, void* context) {
    int32_t part = 0;
    while (Claim(step, &part)) {
        task(context, part);
        if (pending_.fetch_sub(1) == 1 && callerSleeping_.load()) {
            std::lock_guard<std::mutex> lock(mutex_);
            done_.notify_one();
        }
    }
}

bool DVEXWorkerPool::Run(Task task, void* context) {
    if (threads_.empty()) {
        task(context, 0);
        return true;
    }
    task_.store(task);
    context_.store(context);
    pending_.store(parts_);
    // The new step with none of its parts taken: from here on the workers
    // may take them.
    const uint32_t step = uint32_t(claim_.load() >> 32) + 1;
    claim_.store(uint64_t(step) << 32);
    if (workersSleeping_.load() > 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        work_.notify_all();
    }
    RunParts(step, task, context);
    auto finished = [this] { return pending_.load() == 0; };
    if (SpinFor(finished)) return true;
    std::unique_lock<std::mutex> lock(mutex_);
    callerSleeping_.store(1);
    const bool done = done_.wait_for(lock, kRowBound, finished);
    callerSleeping_.store(0);
    return done;
}

void DVEXWorkerPool::WorkerLoop() {
    uint32_t seen = 0;
    for (;;) {
        auto woken = [&] { return stop_.load() || uint32_t(claim_.load() >> 32) != seen; };
        if (!SpinFor(woken)) {
            // Idle: sleep, looking at both again at least once a second.
            std::unique_lock<std::mutex> lock(mutex_);
            workersSleeping_.fetch_add(1);
            const bool go = work_.wait_for(lock, std::chrono::seconds(1), woken);
            workersSleeping_.fetch_sub(1);
            if (!go) continue;
        }
        if (stop_.load()) return;
        seen = uint32_t(claim_.load() >> 32);
        // The step's task and context stay as they are while a part of it
        // is taken and unfinished: the caller waits for every part.
        RunParts(seen, task_.load(), context_.load());
    }
}
