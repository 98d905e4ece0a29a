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
// spool; batches under way get until a second one. Then the stop takes over every batch under way: a
// batch whose commit was not sent yet is spooled by the stop (the drain's stays in the spool) and its
// thread commits nothing more of it; a commit already sent is waited for until the end of the stop. So
// each row is written, spooled or counted as not written, never two of these, whenever the process
// exits after the stop. Only rows the spool had no room for, and rows of a commit the database had not
// answered by the end, are counted as not written.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <iterator>
#include <list>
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

/// Runs `send`, the commit of the rows a log's insert wrote, unless the stop has taken their batch over:
/// then it sends nothing and throws, and the insert's transaction rolls back.
using LogCommit = std::function<void(const std::function<void()>& send)>;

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
    using Commit = LogCommit;
    /// Completes and inserts the drafts as one statement and commits it through `commit`; throws
    /// store::DbError when it fails.
    using Insert = std::function<void(const std::vector<Json>& drafts, const Commit& commit)>;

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
    /// The second: what is still queued goes to the spool, batches under way get until `writes` and are
    /// then taken over (see the head of this file), a commit already sent gets until `end`; returns the
    /// rows not written to the table nor kept in the spool.
    uint64_t stop(Clock::time_point writes, Clock::time_point end) {
        std::vector<Item> left = queue_.close();
        const uint64_t droppedBefore = dropped_.load();
        spoolItems(left);
        queue_.waitIdleUntil(writes);
        stopDrain();
        const uint64_t unsettled = takeOver(end);
        if (spool_) spool_->reportDrops();
        const uint64_t lost = dropped_.load() - droppedBefore + unsettled;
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
    /// A batch under way: its rows, and how many from the front are settled (written, dropped or
    /// spooled; a drained batch's also removed from the spool). Its thread settles them a step at a
    /// time (a commit, a spool write) while it holds the batch's claim; once the stop has taken the
    /// batch over, no claim is given and the stop settles the rest.
    struct Underway {
        std::vector<Json> drafts;
        bool fromSpool = false;  // the drain's: the rest stays in the spool
        size_t settled = 0;
        bool claimed = false;
        bool takenOver = false;
    };
    /// Thrown through an Insert whose batch the stop has taken over.
    struct TakenOver {};
    enum class Stage { running, takingOver, handedOver };

    void writeBatch(std::vector<Item>& batch) {
        std::vector<Json> drafts;
        try {
            drafts = draftsOf(batch);
        } catch (...) {
            forget(batch.size());
            throw;
        }
        Underway* u = enter(std::move(drafts), false);
        std::vector<Item>().swap(batch);  // freed before the insert, which may wait
        if (u == nullptr) return;         // the stop counted these rows as not written
        try {
            settle(*u);
        } catch (...) {
            dropRest(*u);  // a fault of the insert's own (logged by the queue): the rows are lost
            leave(*u);
            throw;
        }
        if (u->settled < u->drafts.size() && claim(*u)) {
            const size_t rest = u->drafts.size() - u->settled;
            spoolDrafts(std::vector<Json>(u->drafts.begin() + static_cast<std::ptrdiff_t>(u->settled),
                                          u->drafts.end()));
            release(*u, rest);
        }
        leave(*u);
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
        if (drafts.empty()) return;
        const size_t kept = spool_ ? spool_->append(drafts) : 0;
        spooled_ += kept;
        if (kept < drafts.size()) {
            dropped_ += drafts.size() - kept;
            if (!spool_) VLOG_ERROR("{}: {} rows dropped (no spool)", what_, drafts.size() - kept);
        }
    }

    // ---- batches under way and the stop's take-over ----

    /// Registers a batch; null once the stop has handed over (its rows are counted as not written, or,
    /// for the drain, stay in the spool).
    Underway* enter(std::vector<Json> drafts, bool fromSpool) {
        std::lock_guard lock(underwayMutex_);
        if (stage_ == Stage::handedOver) return nullptr;
        if (!fromSpool) enteredRows_ += drafts.size();
        Underway& u = underway_.emplace_back();
        u.drafts = std::move(drafts);
        u.fromSpool = fromSpool;
        u.takenOver = stage_ == Stage::takingOver;
        underwayChanged_.notify_all();
        return &u;
    }

    /// Rows of a batch that failed before it was registered: dropped.
    void forget(size_t rows) {
        std::lock_guard lock(underwayMutex_);
        enteredRows_ += rows;
        dropped_ += rows;
        underwayChanged_.notify_all();
    }

    /// A batch's thread is done with it; one taken over stays for the stop (which may still read it).
    void leave(Underway& u) {
        std::lock_guard lock(underwayMutex_);
        if (u.takenOver) return;
        underway_.remove_if([&u](const Underway& x) { return &x == &u; });
    }

    /// The right to settle rows of `u` now; false once the stop has taken it over.
    bool claim(Underway& u) {
        std::lock_guard lock(underwayMutex_);
        if (u.takenOver) return false;
        u.claimed = true;
        return true;
    }

    void release(Underway& u, size_t settledRows) {
        std::lock_guard lock(underwayMutex_);
        u.settled += settledRows;
        u.claimed = false;
        underwayChanged_.notify_all();
    }

    /// The commit of the next `rows` rows of `u`, as an Insert is given it.
    Commit commitOf(Underway& u, size_t rows) {
        return [this, &u, rows](const std::function<void()>& send) {
            if (!claim(u)) throw TakenOver{};
            try {
                send();
            } catch (...) {
                release(u, 0);
                throw;
            }
            written_ += rows;
            if (u.fromSpool) spool_->pop(rows);
            release(u, rows);
        };
    }

    /// Takes over every batch under way once those taken from the queue are registered and no commit
    /// or spool write of theirs is under way (or `end` has come): spools the rest of the writers'
    /// batches; returns the rows of neither (a commit still unanswered, a batch never registered).
    uint64_t takeOver(Clock::time_point end) {
        const uint64_t taken = queue_.taken();  // final: the queue is closed
        std::vector<Json> rest;
        uint64_t unsettled = 0;
        {
            std::unique_lock lock(underwayMutex_);
            stage_ = Stage::takingOver;
            for (auto& u : underway_) u.takenOver = true;
            const auto settledDown = [&] {
                return enteredRows_ == taken && std::none_of(underway_.begin(), underway_.end(),
                                                             [](const Underway& u) { return u.claimed; });
            };
            // A writer that took its batch from the queue registers it after building the drafts, and
            // that is computation alone: the wait is short (the last return of a finished batch to the
            // queue is seen by polling).
            while (!settledDown() && Clock::now() < end)
                underwayChanged_.wait_until(lock, std::min(end, Clock::now() + std::chrono::milliseconds(5)));
            unsettled = taken - std::min(taken, enteredRows_);
            for (auto& u : underway_) {
                if (u.fromSpool || u.settled >= u.drafts.size()) continue;
                if (u.claimed) {
                    unsettled += u.drafts.size() - u.settled;  // its commit or spool write is unanswered
                } else {
                    rest.insert(rest.end(), u.drafts.begin() + static_cast<std::ptrdiff_t>(u.settled),
                                u.drafts.end());
                }
            }
            stage_ = Stage::handedOver;
        }
        if (unsettled > 0)
            VLOG_ERROR(
                "{}: {} rows of batches the database or the writers had not finished by the end of the stop",
                what_, unsettled);
        spoolDrafts(rest);
        return unsettled;
    }

    /// Inserts the unsettled rows of `u`, as one statement or, when the table refuses one of them for its
    /// content, one by one; stops at the first failure of the database or once the stop took `u` over.
    void settle(Underway& u) {
        const auto& drafts = u.drafts;
        if (drafts.empty()) return;
        try {
            insert_(drafts, commitOf(u, drafts.size()));
            noteHealthy();
            return;
        } catch (const TakenOver&) {
            return;
        } catch (const store::DbError& e) {
            if (e.isServerFault()) return noteFault(e);
            if (drafts.size() == 1) return dropRow(u, e);
            VLOG_WARN("{}: batch of {} rows refused, writing them one by one: {}", what_, drafts.size(),
                      e.what());
        }
        // One bad row must not cost the others.
        for (size_t i = 0; i < drafts.size(); ++i) {
            try {
                insert_(std::vector<Json>{drafts[i]}, commitOf(u, 1));
            } catch (const TakenOver&) {
                return;
            } catch (const store::DbError& e) {
                if (e.isServerFault()) return noteFault(e);
                dropRow(u, e);
            }
        }
    }

    void dropRest(Underway& u) {
        if (!claim(u)) return;
        const size_t rest = u.drafts.size() - u.settled;
        dropped_ += rest;
        release(u, rest);
    }

    /// Drops the next row of `u`, refused by the table for its content (unless the stop took `u` over).
    void dropRow(Underway& u, const store::DbError& e) {
        if (!claim(u)) return;
        ++dropped_;
        VLOG_ERROR("{}: row refused by the table and dropped: {}", what_, e.what());
        if (u.fromSpool) spool_->pop(1);
        release(u, 1);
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
            // Powers of two, as the writers' batches: the statement texts stay few.
            size_t take = 1;
            while (take * 2 <= std::min(spool_->pending(), maxBatch_)) take *= 2;
            std::vector<Json> front = spool_->front(take);
            if (front.empty()) return false;
            // The readable rows from the front make the batch; an unreadable first one is dropped.
            const auto unreadable =
                std::find_if(front.begin(), front.end(), [](const Json& row) { return row.is_discarded(); });
            if (unreadable == front.begin()) {
                dropUnreadable();
                continue;
            }
            front.erase(unreadable, front.end());
            draining_ = true;
            Underway* u = enter(std::move(front), true);
            if (u == nullptr) {
                draining_ = false;
                return false;
            }
            settle(*u);
            const bool failed = u->settled < u->drafts.size();
            leave(*u);
            draining_ = false;
            if (failed) return true;
        }
        return false;
    }

    /// Removes the unreadable first row of the spool, unless the stop has begun taking over.
    void dropUnreadable() {
        std::lock_guard lock(underwayMutex_);
        if (stage_ != Stage::running) return;
        ++dropped_;
        VLOG_ERROR("{}: an unreadable spooled row is dropped", what_);
        spool_->pop(1);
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
    std::mutex underwayMutex_;
    std::condition_variable underwayChanged_;
    std::list<Underway> underway_;
    uint64_t enteredRows_ = 0;  // rows of the writers' batches registered so far
    Stage stage_ = Stage::running;
    BatchQueue<Item> queue_;  // last: its writers stop before the rest goes
};

}  // namespace velmo::audit
