/*
 * Lends database connections to callers and counts database errors and pool waits in the process
 * metrics. acquire() hands out an idle connection or opens a new one, and the Handle's destructor
 * passes it to release(), which wakes a waiter. One mutex guards the idle list and the open count,
 * and it is dropped around connecting, liveness checks and rollbacks, so a slow server does not
 * block other callers. A separate mutex guards the pointer to the default link.
 */
#include "store/db_pool.hpp"

#include <stdexcept>

#include "frame/log.hpp"
#include "frame/metrics.hpp"
#include "frame/network_thread.hpp"
#include "store/db_error.hpp"

namespace velmo::store {

namespace {

frame::metrics::Counter& dbErrors(const char* kind) {
    return frame::metrics::Registry::process().counter("velmo_db_errors_total", "Database errors by kind.",
                                                       {{"kind", kind}});
}

// Bound on the first call of poolFigures(), so later waits skip the registry lookup.
struct PoolFigures {
    frame::metrics::Counter& waits = frame::metrics::Registry::process().counter(
        "velmo_db_pool_waits_total", "Requests for a pooled connection that found none free.");
    frame::metrics::Histogram& waited = frame::metrics::Registry::process().histogram(
        "velmo_db_pool_wait_seconds", "Time spent waiting for a free pooled connection.");
};

PoolFigures& poolFigures() {
    static PoolFigures figures;
    return figures;
}

}  // namespace

// Runs from the DbError constructor, so an error counts when it is built, even if it is later
// caught and retried. Code 2006 counts as "connection"; 1213, and 0 from a RefusedStatement, fall
// through to "statement".
void countDbError(unsigned code) noexcept {
    static frame::metrics::Counter& pool = dbErrors("pool");
    static frame::metrics::Counter& connection = dbErrors("connection");
    static frame::metrics::Counter& statement = dbErrors("statement");
    if (code == kPoolExhausted) {
        pool.inc();
    } else if (code == kCrConnectionError || code == kCrConnHostError || code == kCrServerGoneError ||
               code == kCrServerLost || code == kErConnectionKilled) {
        connection.inc();
    } else {
        statement.inc();
    }
}

DbPool::Handle::~Handle() {
    // A moved-from handle has a null pool_, so a connection is handed back once only.
    if (pool_ != nullptr && conn_) pool_->release(std::move(conn_));
}

DbPool::DbPool(DbSettings settings) : settings_(std::move(settings)) {}

DbPool::~DbPool() = default;

DbPool::Handle DbPool::acquire() {
    // Waiting for a connection (or the database) must not stall a network thread.
    frame::mayBlock();
    // Clamped before use: a poolSize of 0 or -1 gives 1, where a bare cast of -1 would give a huge
    // limit.
    const size_t limit = static_cast<size_t>(settings_.poolSize < 1 ? 1 : settings_.poolSize);
    std::unique_lock lock(mutex_);
    // A bounded wait: a caller that holds one connection and waits for another must not hang the whole
    // pool for ever; it gets a database error, and its own connection goes back.
    const auto timeout =
        std::chrono::milliseconds(settings_.acquireTimeoutMs < 1 ? 1 : settings_.acquireTimeoutMs);
    const bool free = !idle_.empty() || open_ < limit;
    const auto waitStart = free ? std::chrono::steady_clock::time_point{} : std::chrono::steady_clock::now();
    if (!free) poolFigures().waits.inc();
    // The condition is tested again under the lock after each wake-up, because another caller may
    // have taken the connection first. A failed open also satisfies it, by lowering open_ without
    // adding an idle connection.
    const bool got =
        free || available_.wait_for(lock, timeout, [&] { return !idle_.empty() || open_ < limit; });
    if (!free) poolFigures().waited.observe(std::chrono::steady_clock::now() - waitStart);
    if (!got) {
        throw DbError(kPoolExhausted, "",
                      "no database connection became free within " + std::to_string(timeout.count()) + " ms");
    }
    if (!idle_.empty()) {
        // Takes the connection handed back last, so under light load the others stay idle and may
        // pass kCheckAfterIdle.
        std::unique_ptr<Conn> conn = std::move(idle_.back());
        idle_.pop_back();
        lock.unlock();
        if (std::chrono::steady_clock::now() - conn->lastUsed() > kCheckAfterIdle) {
            try {
                conn->ensureAlive();
            } catch (...) {
                // The connection is gone for good; its slot becomes free for a new one.
                conn.reset();
                // open_ drops only after the connection is destroyed, and the notify lets a waiter
                // open a replacement. This caller still gets the error.
                std::lock_guard relock(mutex_);
                --open_;
                available_.notify_one();
                throw;
            }
        }
        return Handle(this, std::move(conn));
    }
    // Reserves the slot before unlocking. With a limit of 4 and 3 open, one caller raises the
    // count to 4 and connects while the next one waits.
    ++open_;
    lock.unlock();
    try {
        return Handle(this, std::make_unique<Conn>(settings_));
    } catch (...) {
        std::lock_guard relock(mutex_);
        --open_;
        available_.notify_one();
        throw;
    }
}

void DbPool::release(std::unique_ptr<Conn> conn) noexcept {
    // Done before locking, while this thread is still the connection's sole owner.
    if (conn->inTransaction()) {
        // A transaction left open would leak into the next user of the connection.
        try {
            conn->rollback();
        } catch (const std::exception& e) {
            VLOG_ERROR("rollback of a transaction left open failed: {}", e.what());
        }
    }
    std::lock_guard lock(mutex_);
    // open_ stays as it is, since it counts idle connections too.
    idle_.push_back(std::move(conn));
    available_.notify_one();
}

size_t DbPool::openCount() const {
    std::lock_guard lock(mutex_);
    return open_;
}

size_t DbPool::idleCount() const {
    std::lock_guard lock(mutex_);
    return idle_.size();
}

namespace {

std::mutex defaultMutex;
std::shared_ptr<Db> defaultDb;

}  // namespace

Db::Db(DbSettings settings, std::string name) : name_(std::move(name)), pool_(std::move(settings)) {}

void Db::setDefault(std::shared_ptr<Db> db) {
    std::lock_guard lock(defaultMutex);
    defaultDb = std::move(db);
}

std::shared_ptr<Db> Db::getDefault() {
    std::lock_guard lock(defaultMutex);
    return defaultDb;
}

// Unlike getDefault(), the returned reference does not keep the link alive.
Db& db() {
    std::lock_guard lock(defaultMutex);
    if (!defaultDb) throw std::logic_error("no default database link is registered");
    return *defaultDb;
}

}  // namespace velmo::store
