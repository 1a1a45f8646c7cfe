#include "DVEXWorkerPool.h"

#include <system_error>

bool DVEXWorkerPool::Start(int32_t workers) {
    Stop();
    stop_.store(false);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        generation_ = 0;
        pending_ = 0;
    }
    try {
        threads_.reserve(size_t(workers));
        for (int32_t i = 0; i < workers; ++i)
            threads_.emplace_back(&DVEXWorkerPool::WorkerLoop, this, i + 1);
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

bool DVEXWorkerPool::Run(Task task, void* context) {
    if (threads_.empty()) {
        task(context, 0);
        return true;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        task_ = task;
        context_ = context;
        pending_ = int32_t(threads_.size());
        ++generation_;
    }
    work_.notify_all();
    task(context, 0);
    std::unique_lock<std::mutex> lock(mutex_);
    return done_.wait_for(lock, kRowBound, [this] { return pending_ == 0; });
}

void DVEXWorkerPool::WorkerLoop(int32_t part) {
    uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // Woken by a new step or the stop flag; a second's timeout only
        // looks at both again.
        work_.wait_for(lock, std::chrono::seconds(1),
                       [&] { return stop_.load() || generation_ != seen; });
        if (stop_.load()) return;
        if (generation_ == seen) continue;
        seen = generation_;
        const Task task = task_;
        void* const context = context_;
        lock.unlock();
        task(context, part);
        lock.lock();
        if (--pending_ == 0) done_.notify_one();
    }
}
