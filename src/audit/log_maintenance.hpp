#pragma once
// The logs' built-in upkeep: rows older than their log's retention removed in small batches, then the
// hourly counts checked against the tables (which mends rows deleted or added by hand in SQL). Runs
// once soon after start and then every hour. With several server processes on one database only one
// runs it at a time: the run holds a database lock of its own (GET_LOCK), and a process that cannot
// take it at once leaves that round to the holder.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "store/db_settings.hpp"

namespace velmo::frame {
class Config;
}

namespace velmo::store {
class Conn;
}

namespace velmo::audit {

/// When and how much the upkeep removes.
struct LogMaintenanceSettings {
    int64_t operLogRetentionDays = 0;   ///< system.operLogRetentionDays: 0 keeps every row
    int64_t loginLogRetentionDays = 0;  ///< system.loginLogRetentionDays: 0 keeps every row
    std::chrono::seconds firstRun{30};  ///< after start
    std::chrono::seconds interval{3600};
    int64_t batch = 1000;  ///< rows removed per transaction: short locks, writers never wait long

    /// Reads system.operLogRetentionDays and system.loginLogRetentionDays (negative reads as 0).
    static LogMaintenanceSettings fromConfig(const frame::Config& config);
};

/// What one run did.
struct LogMaintenanceRun {
    uint64_t operLogRemoved = 0;
    uint64_t loginLogRemoved = 0;
    size_t hoursCorrected = 0;  ///< hourly counts that did not match their table
};

/// The upkeep's schedule and its runs. Thread-safe.
class LogMaintenance {
  public:
    /// Runs connect with `db` (a connection of their own, which holds the lock).
    LogMaintenance(LogMaintenanceSettings settings, store::DbSettings db);
    /// Stops the schedule, waiting for a run in progress to end its current step.
    ~LogMaintenance();
    LogMaintenance(const LogMaintenance&) = delete;
    LogMaintenance& operator=(const LogMaintenance&) = delete;

    /// Starts the schedule (once).
    void start();
    /// One run now; nullopt when another process holds the lock. Throws store::DbError on failure.
    std::optional<LogMaintenanceRun> runOnce();
    /// The name of the database lock of the runs on the database of `conn`. Locks are server-wide, so the
    /// name carries the database: servers of other databases on the same server run their own.
    static std::string lockName(store::Conn& conn);

  private:
    void loop();
    bool stopping() const;

    LogMaintenanceSettings settings_;
    store::DbSettings db_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace velmo::audit
