/*
 * Runs the upkeep of the two logs on a thread of its own. start() launches loop(), which sleeps on
 * the condition variable until the next due time or until stopping is asked for, and calls
 * runOnce(). A run takes a named database lock, removes expired rows in batches and then
 * reconciles the hourly counts. The mutex guards the stop flag, which the destructor sets and a
 * run polls between its steps.
 */
#include "audit/log_maintenance.hpp"

#include <algorithm>
#include <ctime>

#include "audit/log_counts.hpp"
#include "frame/config.hpp"
#include "frame/log.hpp"
#include "frame/time_util.hpp"
#include "store/conn.hpp"
#include "store/db_error.hpp"

namespace velmo::audit {

LogMaintenanceSettings LogMaintenanceSettings::fromConfig(const frame::Config& config) {
    LogMaintenanceSettings s;
    // More than a thousand years would put the cutoff before the first time a row can hold.
    const auto days = [&config](const char* key) {
        // A setting of -5 becomes 0, which removeExpired() takes as "keep everything", and 400000
        // becomes 365000.
        return std::clamp<int64_t>(config.getInt(key, 0), 0, 365000);
    };
    s.operLogRetentionDays = days("system.operLogRetentionDays");
    s.loginLogRetentionDays = days("system.loginLogRetentionDays");
    return s;
}

LogMaintenance::LogMaintenance(LogMaintenanceSettings settings, store::DbSettings db)
    : settings_(settings), db_(std::move(db)) {}

LogMaintenance::~LogMaintenance() {
    {
        // Setting the flag under the mutex keeps loop() from missing the wake-up between its test
        // and its sleep. The lock must be released before the join, since the thread needs it to
        // see the flag and end.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void LogMaintenance::start() {
    std::lock_guard lock(mutex_);
    // A second call changes nothing, and no thread starts once stopping has begun.
    if (thread_.joinable() || stop_) return;
    thread_ = std::thread([this] { loop(); });
}

bool LogMaintenance::stopping() const {
    std::lock_guard lock(mutex_);
    return stop_;
}

void LogMaintenance::loop() {
    auto next = std::chrono::steady_clock::now() + settings_.firstRun;
    for (;;) {
        {
            // The lock ends with this block: runOnce() calls stopping(), which takes the same
            // mutex and would deadlock.
            std::unique_lock lock(mutex_);
            if (wake_.wait_until(lock, next, [this] { return stop_; })) return;
        }
        // Set before the run, so the interval is measured from start to start; a run longer than
        // the interval is followed by the next one at once.
        next = std::chrono::steady_clock::now() + settings_.interval;
        // An exception that left the thread's function would end the process; caught here, it
        // costs one round.
        try {
            runOnce();
        } catch (const std::exception& e) {
            VLOG_ERROR("log upkeep failed, next try in {} s: {}", settings_.interval.count(), e.what());
        }
    }
}

namespace {

/// Removes the rows of `counts`' log older than `days` in batches; stops early when `stop` says so.
template <class Stop>
uint64_t removeExpired(store::Conn& conn, const LogCounts& counts, int64_t days, int64_t batch, Stop stop) {
    if (days <= 0) return 0;
    // Fixed once for all batches, so rows that expire during the run wait for the next one.
    const std::string cutoff =
        frame::timeStampToDateTime(static_cast<int64_t>(std::time(nullptr)) - days * 86400);
    uint64_t removed = 0;
    while (!stop()) {
        // Each batch is a transaction of its own. With 2500 expired rows and a batch of 1000 the
        // calls remove 1000, 1000 and 500, and a fourth finds nothing and ends the loop.
        const uint64_t n = counts.removeOlder(conn, cutoff, batch);
        removed += n;
        if (n == 0) break;
    }
    if (removed > 0) VLOG_INFO("{}: {} rows older than {} removed", counts.log().table, removed, cutoff);
    return removed;
}

}  // namespace

std::string LogMaintenance::lockName(store::Conn& conn) {
    // The hash has 32 characters however long the database name is, so the lock name stays at 43.
    const auto rows = conn.query("SELECT CONCAT('velmo.logs.', MD5(DATABASE()))");
    return rows.empty() ? std::string() : store::asText(rows[0].at(0)).value_or("");
}

std::optional<LogMaintenanceRun> LogMaintenance::runOnce() {
    store::Conn conn(db_);
    const std::string lock = lockName(conn);
    // A wait of 0 seconds returns at once: 1 means taken, 0 held by another connection. The lock
    // belongs to this connection, so the whole run must use it.
    const auto got = conn.query("SELECT GET_LOCK(?, 0)", {lock});
    if (got.empty() || store::asI64(got[0].at(0)).value_or(0) != 1) return std::nullopt;
    // Built only once the lock is taken, and declared after `conn` and `lock`, so it is destroyed
    // before them on every way out, exceptions included.
    struct Release {
        store::Conn& conn;
        const std::string& lock;
        ~Release() {
            try {
                conn.exec("DO RELEASE_LOCK(?)", {lock});
            } catch (const std::exception&) {
                // The lock ends with the connection, which closes right after.
            }
        }
    } release{conn, lock};
    const auto stop = [this] { return stopping(); };
    const auto started = std::chrono::steady_clock::now();
    LogMaintenanceRun run;
    run.operLogRemoved =
        removeExpired(conn, operLogCounts(), settings_.operLogRetentionDays, settings_.batch, stop);
    run.loginLogRemoved =
        removeExpired(conn, loginLogCounts(), settings_.loginLogRetentionDays, settings_.batch, stop);
    for (const LogCounts* counts : {&operLogCounts(), &loginLogCounts()}) {
        // A run told to stop skips the remaining logs but still returns what it has done so far.
        if (stop()) break;
        const size_t wrong = counts->reconcile(conn, stop);
        if (wrong > 0)
            VLOG_WARN(
                "{}: {} hourly counts did not match the table (rows changed outside the server), mended",
                counts->log().table, wrong);
        run.hoursCorrected += wrong;
    }
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
            .count();
    VLOG_INFO(
        "log upkeep done in {} ms: {} operation-log and {} login-log rows removed, {} hourly counts mended",
        ms, run.operLogRemoved, run.loginLogRemoved, run.hoursCorrected);
    return run;
}

}  // namespace velmo::audit
