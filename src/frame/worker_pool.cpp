/*
 * Runs posted jobs on threads that post starts as needed and that then loop in work until the
 * destructor stops them. mutex_ guards the queue, the thread list and the counters; wake_ tells
 * workers of jobs, room_ tells posters of free space and idle_ tells waitIdle that nothing is
 * left.
 */
#include "frame/worker_pool.hpp"

#include "frame/log.hpp"
#include "frame/network_thread.hpp"

namespace velmo::frame {

WorkerPool::WorkerPool(size_t limit, size_t maxQueued)
    : limit_(limit == 0 ? 1 : limit), maxQueued_(maxQueued) {}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    room_.notify_all();
    // The lock is released before joining, since each worker needs it to leave its wait.
    for (auto& t : threads_) t.join();
}

void WorkerPool::post(std::function<void()> job) {
    {
        std::unique_lock lock(mutex_);
        if (maxQueued_ > 0 && queue_.size() >= maxQueued_) {
            mayBlock();  // a network thread hands the request to a worker rather than wait here
            room_.wait(lock, [this] { return stopping_ || queue_.size() < maxQueued_; });
        }
        if (stopping_) return;
        queue_.push_back(std::move(job));
        // A new thread only when every started one is busy; idle ones pick the job up.
        if (waiting_ < queue_.size() && threads_.size() < limit_) {
            // The new thread blocks on mutex_ until post lets go of it, so it finds the job
            // already queued.
            threads_.emplace_back([this] { work(); });
        }
    }
    wake_.notify_one();
}

void WorkerPool::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++waiting_;
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        --waiting_;
        if (stopping_) return;
        auto job = std::move(queue_.front());
        queue_.pop_front();
        ++running_;
        // If the lock were held during a job, jobs would run one at a time and every post would
        // block.
        lock.unlock();
        if (maxQueued_ > 0) room_.notify_one();
        // An exception leaving a thread function would end the whole program.
        try {
            job();
        } catch (const std::exception& e) {
            VLOG_ERROR("worker job failed: {}", e.what());
        } catch (...) {
            VLOG_ERROR("worker job failed with an unknown exception");
        }
        lock.lock();
        --running_;
        if (queue_.empty() && running_ == 0) idle_.notify_all();
    }
}

// Must not be called from a job: that job keeps running_ above zero, so the wait would not end.
void WorkerPool::waitIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && running_ == 0; });
}

bool WorkerPool::waitIdleFor(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, timeout, [this] { return queue_.empty() && running_ == 0; });
}

size_t WorkerPool::pending() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

size_t WorkerPool::workers() const {
    std::lock_guard lock(mutex_);
    return threads_.size();
}

}  // namespace velmo::frame
