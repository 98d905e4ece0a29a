#pragma once
// A pool that runs queued jobs first in, first out, on at most `limit` threads started on demand.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace velmo::frame {

/// FIFO queue served by up to `limit` workers. Without a bound posting never blocks the caller; with
/// `maxQueued` > 0 a post into a full queue waits for room, so a burst cannot grow memory without limit.
/// Jobs still queued when the pool is destroyed are dropped; running ones finish first.
class WorkerPool {
  public:
    explicit WorkerPool(size_t limit, size_t maxQueued = 0);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    /// Queues a job, waiting for room in a full bounded queue. A job that throws is logged and does not
    /// stop the worker.
    void post(std::function<void()> job);
    /// Blocks until the queue is empty and no job runs (tests and orderly stops).
    void waitIdle();
    /// As waitIdle, for at most `timeout`; true when the pool became idle in time.
    bool waitIdleFor(std::chrono::milliseconds timeout);
    /// Jobs queued and not yet started.
    size_t pending() const;
    /// Threads started so far (never more than the limit).
    size_t workers() const;

  private:
    void work();

    const size_t limit_;
    const size_t maxQueued_;  ///< 0: unbounded
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable room_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> queue_;
    std::vector<std::thread> threads_;
    size_t waiting_ = 0;
    size_t running_ = 0;
    bool stopping_ = false;
};

}  // namespace velmo::frame
