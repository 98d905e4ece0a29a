#pragma once
// The writing path of one log table: the bounded queue, the spool on disk and the drain between them.
//
// An item becomes a draft first: the row as far as it can be built without the database or an outside
// service (a JSON array, which is also what the spool keeps). The table's insert completes the drafts
// (places, department names) and writes them. A batch the database cannot take now (down, connection
// lost, lock wait timeout: DbError::isServerFault) goes to the spool whole; a row the table refuses for
// its own content is logged and dropped alone, the others of its batch written. What overflows the queue
// goes to the spool as well, so a request never waits for the log. One drain thread moves the spool into
// the table in order whenever the database takes rows, trying again after a pause when it does not.
//
// The stop: the writers get until a first deadline for the queue; what is still queued then goes to the
// spool; batches under way get until a second one. Rows in a batch still under way at that point are the
// only ones that can be lost, and they are counted.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audit/log_queue.hpp"
#include "audit/log_spool.hpp"
#include "frame/json.hpp"
#include "frame/log.hpp"
#include "store/db_error.hpp"
#include "store/db_pool.hpp"
#include "store/value.hpp"

namespace velmo::audit {

/// The connections of a log's writers, on `db` with `connections` of them. A locked table or a stalled
/// server fails a batch within seconds, and the batch goes to the spool, instead of holding the writer
/// for as long as the server lets it wait (a table lock, by default for a year).
inline std::unique_ptr<store::DbPool> logWriterPool(store::DbSettings db, size_t connections) {
    db.poolSize = static_cast<int>(std::max<size_t>(1, connections));
    db.lockWaitTimeoutSec = 2;
    db.ioTimeoutSec = std::min(db.ioTimeoutSec, 5);
    db.connectTimeoutSec = std::min(db.connectTimeoutSec, 2);
    db.acquireTimeoutMs = std::min(db.acquireTimeoutMs, 2000);
    return std::make_unique<store::DbPool>(std::move(db));
}

/// A row value as a draft keeps it.
inline Json toDraft(const store::Value& value) { return store::valueToJson(value); }

/// The row value of a draft's member (integers as signed numbers, as the rows build them).
inline store::Value fromDraft(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number_unsigned()) return static_cast<int64_t>(value.get<uint64_t>());
    if (value.is_number_integer()) return value.get<int64_t>();
    if (value.is_number_float()) return value.get<double>();
    return nullptr;
}

/// How a log's rows reach its table.
struct LogWriterSettings {
    size_t queueLimit = 4096;             ///< most items waiting for a writer
    size_t writers = 2;                   ///< threads building and writing batches
    size_t maxBatch = 512;                ///< most rows of one INSERT
    std::chrono::milliseconds linger{0};  ///< longest wait for a batch to fill
};

template <class Item>
class LogWriter {
  public:
    using Clock = std::chrono::steady_clock;
    /// The draft of an item: pure computation, on the producer's or a writer's thread.
    using Draft = std::function<Json(const Item&)>;
    /// Completes and inserts the drafts as one statement; throws store::DbError when it fails.
    using Insert = std::function<void(std::vector<Json>& drafts)>;

    /// `spool` may be null: rows that would go there are then dropped and counted.
    LogWriter(std::string what, LogWriterSettings settings, std::unique_ptr<LogSpool> spool, Draft draft,
              Insert insert)
        : what_(std::move(what)),
          maxBatch_(std::max<size_t>(1, settings.maxBatch)),
          spool_(std::move(spool)),
          draft_(std::move(draft)),
          insert_(std::move(insert)),
          drainer_([this] { drainLoop(); }),
          queue_(
              settings.queueLimit, settings.writers, settings.maxBatch,
              [this](std::vector<Item>& batch) { writeBatch(batch); }, settings.linger,
              [this](std::vector<Item>& items) { spoolItems(items); }, what_) {}
    ~LogWriter() {
        stopDrain();
        if (drainer_.joinable()) drainer_.join();
    }
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    /// Queues an item; never waits.
    void push(Item item) { queue_.push(std::move(item)); }

    /// Blocks until the queue is written and the spool drained (tests; a database that stays down
    /// keeps it waiting).
    void waitIdle() {
        for (;;) {
            queue_.waitIdle();
            if (spoolPending() == 0 && !draining_.load() && queue_.length() == 0 && queue_.inFlight() == 0)
                return;
            kickDrain();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    /// The first step of the stop: gives the writers until `deadline` to write the queue.
    void finish(Clock::time_point deadline) { queue_.waitIdleUntil(deadline); }
    /// The second: what is still queued goes to the spool, batches under way get until `deadline`;
    /// returns the rows not written to the table nor kept in the spool.
    uint64_t stop(Clock::time_point deadline) {
        std::vector<Item> left = queue_.close();
        const uint64_t droppedBefore = dropped_.load();
        spoolItems(left);
        queue_.waitIdleUntil(deadline);
        stopDrain();
        if (spool_) spool_->reportDrops();
        const uint64_t lost = dropped_.load() - droppedBefore + queue_.inFlight();
        if (lost > 0) VLOG_ERROR("{}: {} rows not written at the stop", what_, lost);
        if (spoolPending() > 0)
            VLOG_INFO("{}: {} rows stay in the spool for the next start", what_, spoolPending());
        return lost;
    }

    /// Items queued and not yet taken by a writer.
    size_t queueLength() const { return queue_.length(); }
    /// The queue's bound.
    size_t queueLimit() const { return queue_.limit(); }
    /// Items that overflowed the full queue so far.
    uint64_t overflowed() const { return queue_.overflowed(); }
    /// Rows inserted so far.
    uint64_t rowsWritten() const { return written_.load(); }
    /// Rows sent to the spool so far (overflow and database failures).
    uint64_t rowsSpooled() const { return spooled_.load(); }
    /// Rows lost so far: no room in the spool, or refused by the table for their content.
    uint64_t rowsDropped() const { return dropped_.load(); }
    /// Rows in the spool now.
    size_t spoolPending() const { return spool_ ? spool_->pending() : 0; }

  private:
    void writeBatch(std::vector<Item>& batch) {
        std::vector<Json> drafts = draftsOf(batch);
        std::vector<Item>().swap(batch);  // freed before the insert, which may wait
        const size_t settled = settle(drafts);
        if (settled < drafts.size()) {
            spoolDrafts(std::vector<Json>(
                std::make_move_iterator(drafts.begin() + static_cast<std::ptrdiff_t>(settled)),
                std::make_move_iterator(drafts.end())));
        }
    }

    std::vector<Json> draftsOf(const std::vector<Item>& items) {
        std::vector<Json> drafts;
        drafts.reserve(items.size());
        for (const auto& item : items) drafts.push_back(draft_(item));
        return drafts;
    }

    void spoolItems(std::vector<Item>& items) {
        if (!items.empty()) spoolDrafts(draftsOf(items));
    }

    void spoolDrafts(const std::vector<Json>& drafts) {
        const size_t kept = spool_ ? spool_->append(drafts) : 0;
        spooled_ += kept;
        if (kept < drafts.size()) {
            dropped_ += drafts.size() - kept;
            if (!spool_) VLOG_ERROR("{}: {} rows dropped (no spool)", what_, drafts.size() - kept);
        }
    }

    /// Inserts the drafts; returns how many from the front are settled: written, or refused by the table
    /// for their content and dropped. Fewer than all: the database failed at the next one.
    size_t settle(std::vector<Json>& drafts) {
        if (drafts.empty()) return 0;
        try {
            insert_(drafts);
            written_ += drafts.size();
            noteHealthy();
            return drafts.size();
        } catch (const store::DbError& e) {
            if (e.isServerFault()) return noteFault(e), 0;
            if (drafts.size() == 1) return dropRow(e), 1;
            VLOG_WARN("{}: batch of {} rows refused, writing them one by one: {}", what_, drafts.size(),
                      e.what());
        }
        // One bad row must not cost the others.
        for (size_t i = 0; i < drafts.size(); ++i) {
            std::vector<Json> one{drafts[i]};
            try {
                insert_(one);
                ++written_;
            } catch (const store::DbError& e) {
                if (e.isServerFault()) return noteFault(e), i;
                dropRow(e);
            }
        }
        return drafts.size();
    }

    void dropRow(const store::DbError& e) {
        ++dropped_;
        VLOG_ERROR("{}: row refused by the table and dropped: {}", what_, e.what());
    }

    void noteFault(const store::DbError& e) {
        if (!faulty_.exchange(true)) {
            VLOG_WARN("{}: the database takes no rows now ({}); rows go to the spool", what_, e.what());
        }
    }

    void noteHealthy() {
        if (faulty_.exchange(false)) VLOG_INFO("{}: the database takes rows again", what_);
    }

    // ---- the drain ----

    void drainLoop() {
        constexpr std::chrono::milliseconds kIdle{1000}, kFirstPause{250}, kLongestPause{4000};
        auto pause = kIdle;
        std::unique_lock lock(drainMutex_);
        while (!drainStop_) {
            drainWake_.wait_for(lock, pause, [this] { return drainStop_ || drainKick_; });
            drainKick_ = false;
            if (drainStop_ || !spool_) break;
            lock.unlock();
            const bool failed = drainSome();
            lock.lock();
            pause = failed ? std::min(pause == kIdle ? kFirstPause : pause * 2, kLongestPause) : kIdle;
        }
    }

    /// Drains until the spool is empty (false) or the database fails (true).
    bool drainSome() {
        while (!drainStopping() && spool_->pending() > 0) {
            draining_ = true;
            // Powers of two, as the writers' batches: the statement texts stay few.
            size_t take = 1;
            while (take * 2 <= std::min(spool_->pending(), maxBatch_)) take *= 2;
            std::vector<Json> front = spool_->front(take);
            std::vector<Json> drafts;
            std::vector<size_t> at;  // index in `front` of each draft
            for (size_t i = 0; i < front.size(); ++i) {
                if (front[i].is_discarded()) {
                    ++dropped_;
                    VLOG_ERROR("{}: an unreadable spooled row is dropped", what_);
                    continue;
                }
                drafts.push_back(std::move(front[i]));
                at.push_back(i);
            }
            const size_t settled = settle(drafts);
            spool_->pop(settled < drafts.size() ? at[settled] : front.size());
            draining_ = false;
            if (settled < drafts.size() || front.empty()) return settled < drafts.size();
        }
        return false;
    }

    bool drainStopping() {
        std::lock_guard lock(drainMutex_);
        return drainStop_;
    }

    void kickDrain() {
        {
            std::lock_guard lock(drainMutex_);
            drainKick_ = true;
        }
        drainWake_.notify_one();
    }

    void stopDrain() {
        {
            std::lock_guard lock(drainMutex_);
            drainStop_ = true;
        }
        drainWake_.notify_one();
    }

    const std::string what_;
    const size_t maxBatch_;
    std::unique_ptr<LogSpool> spool_;
    Draft draft_;
    Insert insert_;
    std::atomic<uint64_t> written_{0};
    std::atomic<uint64_t> spooled_{0};
    std::atomic<uint64_t> dropped_{0};
    std::atomic<bool> faulty_{false};
    std::atomic<bool> draining_{false};
    std::mutex drainMutex_;
    std::condition_variable drainWake_;
    bool drainStop_ = false;
    bool drainKick_ = false;
    std::thread drainer_;
    BatchQueue<Item> queue_;  // last: its writers stop before the rest goes
};

}  // namespace velmo::audit
