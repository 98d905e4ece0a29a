#pragma once
// The bounded queue between a log's producers (request threads) and the rows in its table.
//
// Producers push items; a few writer threads each take a batch from the front and hand it to the batch
// writer, which builds the rows and sends one multi-row INSERT. Batches are contiguous runs of the queue,
// in queue order within each; the writers send theirs side by side, on connections of their own,
// because the database absorbs several insert streams much faster than one (about 45,000 rows a second
// in one stream on the development machine, 77,000 in four). Rows of neighbouring batches may therefore
// get their ids in either order. Batch sizes are powers of two up to maxBatch, so the statement texts
// stay few and prepared once per connection; what a batch leaves behind goes to the next writer at once.
//
// A writer that finds fewer than maxBatch items lingers for up to `linger` before it takes them, one
// writer at a time: at a moderate rate the rows of a few milliseconds share one INSERT instead of each
// costing a statement and a commit of its own.
//
// A producer never waits. When the queue holds `limit` items, the pushing thread takes the oldest batch
// out and hands it to the overflow (which spools it to disk), so memory stays bounded and the order of
// the rows is kept: what overflows is older than what stays. The first overflow of an episode logs one
// warning; the episode ends when the queue runs empty. After close() every push goes to the overflow.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "frame/log.hpp"

namespace velmo::audit {

template <class Item>
class BatchQueue {
  public:
    /// Writes one batch (items in queue order). It may throw: the error is logged and the next batch
    /// goes on.
    using BatchWriter = std::function<void(std::vector<Item>& batch)>;
    /// Takes the items that found no room, oldest first, on the pushing thread.
    using Overflow = std::function<void(std::vector<Item>& items)>;

    /// `writers` threads (at least one) serve a queue of at most `limit` items (at least one) in
    /// batches of at most `maxBatch` items (rounded down to a power of two), lingering as described
    /// above; `what` names the log in its log lines.
    BatchQueue(size_t limit, size_t writers, size_t maxBatch, BatchWriter write,
               std::chrono::milliseconds linger = std::chrono::milliseconds{0}, Overflow overflow = {},
               std::string what = "log")
        : limit_(limit == 0 ? 1 : limit),
          maxBatch_(floorPow2(maxBatch == 0 ? 1 : maxBatch)),
          linger_(linger),
          write_(std::move(write)),
          overflow_(std::move(overflow)),
          what_(std::move(what)) {
        const size_t n = writers == 0 ? 1 : writers;
        for (size_t i = 0; i < n; ++i) threads_.emplace_back([this] { work(); });
    }
    /// Stops the writers: running batches finish, items still queued are dropped.
    ~BatchQueue() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            queue_.clear();
        }
        wake_.notify_all();
        filled_.notify_all();
        for (auto& t : threads_) t.join();
    }
    BatchQueue(const BatchQueue&) = delete;
    BatchQueue& operator=(const BatchQueue&) = delete;

    /// Queues an item; never waits (see above).
    void push(Item item) {
        // While a writer lingers the item is its own: only a full batch wakes it, and no other writer
        // is woken to find nothing to take (a wake-up per item, contending for the lock with every
        // producer).
        bool wakeLingering = false;
        bool wakeIdle = false;
        std::vector<Item> spilled;
        {
            std::unique_lock lock(mutex_);
            if (closed_ || stopping_) {
                spilled.push_back(std::move(item));
            } else {
                if (queue_.size() >= limit_) {
                    const size_t n = std::min(queue_.size(), maxBatch_);
                    spilled.reserve(n);
                    for (size_t i = 0; i < n; ++i) {
                        spilled.push_back(std::move(queue_.front()));
                        queue_.pop_front();
                    }
                    overflowed_ += n;
                    if (!fullEpisode_) {
                        fullEpisode_ = true;
                        ++episodes_;
                        VLOG_WARN(
                            "{} queue is full ({} rows): the oldest go to the spool until the writers catch "
                            "up",
                            what_, limit_);
                    }
                }
                queue_.push_back(std::move(item));
                wakeLingering = lingering_ && queue_.size() == maxBatch_;
                wakeIdle = !lingering_;
            }
        }
        if (wakeLingering) filled_.notify_one();
        if (wakeIdle) wake_.notify_one();
        if (!spilled.empty() && overflow_) overflow_(spilled);
    }
    /// Blocks until the queue is empty and no batch is being written.
    void waitIdle() {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return (queue_.empty() && busyItems_ == 0) || stopping_; });
    }
    /// As waitIdle, until `deadline`; true when idle in time.
    bool waitIdleUntil(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock lock(mutex_);
        return idle_.wait_until(lock, deadline,
                                [this] { return (queue_.empty() && busyItems_ == 0) || stopping_; });
    }
    /// Ends queueing: returns what is still queued (oldest first); later pushes go to the overflow.
    std::vector<Item> close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        std::vector<Item> out(std::make_move_iterator(queue_.begin()), std::make_move_iterator(queue_.end()));
        queue_.clear();
        idle_.notify_all();
        return out;
    }
    /// Items queued and not yet taken by a writer.
    size_t length() const {
        std::lock_guard lock(mutex_);
        return queue_.size();
    }
    /// Items in batches being written now.
    size_t inFlight() const {
        std::lock_guard lock(mutex_);
        return busyItems_;
    }
    /// Items taken by the writers so far (after close(), the final count).
    uint64_t taken() const {
        std::lock_guard lock(mutex_);
        return taken_;
    }
    /// Items handed to the overflow because the queue was full, so far.
    uint64_t overflowed() const {
        std::lock_guard lock(mutex_);
        return overflowed_;
    }
    /// Episodes of a full queue so far.
    uint64_t fullEpisodes() const {
        std::lock_guard lock(mutex_);
        return episodes_;
    }
    /// The queue's bound.
    size_t limit() const { return limit_; }

  private:
    static size_t floorPow2(size_t n) {
        size_t p = 1;
        while (p * 2 <= n) p *= 2;
        return p;
    }

    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || (!queue_.empty() && !lingering_); });
            if (stopping_) return;
            if (linger_.count() > 0 && queue_.size() < maxBatch_) {
                lingering_ = true;
                filled_.wait_for(lock, linger_, [this] { return stopping_ || queue_.size() >= maxBatch_; });
                lingering_ = false;
                if (stopping_) return;
                if (queue_.empty()) continue;  // closed meanwhile
            }
            const size_t n = floorPow2(std::min(queue_.size(), maxBatch_));
            std::vector<Item> batch;
            batch.reserve(n);
            for (size_t i = 0; i < n; ++i) {
                batch.push_back(std::move(queue_.front()));
                queue_.pop_front();
            }
            busyItems_ += n;
            taken_ += n;
            if (queue_.empty() && fullEpisode_) {
                fullEpisode_ = false;
                VLOG_INFO("{} queue has room again", what_);
            }
            const bool more = !queue_.empty();
            lock.unlock();
            if (more) wake_.notify_one();

            try {
                write_(batch);
            } catch (const std::exception& e) {
                VLOG_ERROR("{} batch of {} rows failed: {}", what_, n, e.what());
            } catch (...) {
                VLOG_ERROR("{} batch of {} rows failed", what_, n);
            }

            lock.lock();
            busyItems_ -= n;
            if (queue_.empty() && busyItems_ == 0) idle_.notify_all();
        }
    }

    const size_t limit_;
    const size_t maxBatch_;
    const std::chrono::milliseconds linger_;
    BatchWriter write_;
    Overflow overflow_;
    const std::string what_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable filled_;
    std::condition_variable idle_;
    std::deque<Item> queue_;
    std::vector<std::thread> threads_;
    size_t busyItems_ = 0;
    bool stopping_ = false;
    bool closed_ = false;
    bool lingering_ = false;  // a writer waits for its batch to fill; the others leave the items to it
    bool fullEpisode_ = false;
    uint64_t taken_ = 0;
    uint64_t overflowed_ = 0;
    uint64_t episodes_ = 0;
};

}  // namespace velmo::audit
