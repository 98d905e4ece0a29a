#pragma once
// The log rows that could not go to their table yet (its queue was full, or the database failed), kept
// on local disk in arrival order and taken from the front once the database takes rows again.
//
// One append-only file per log table, one JSON array per line, appended a batch per write. How far the
// front has been drained is kept in a second file (<name>.pos: the byte offset), rewritten after each
// drained batch, so the next start goes on where this run stopped, after a kill -9 too (both files are
// written through the page cache; only a crash of the host can lose their last writes). A line cut short
// by a crash while it was written is cut off at open. Once everything is drained the file is emptied;
// when a batch finds no room, the drained front is cut off first.
//
// All spools of a process share one byte budget (system.logSpoolMb). Rows beyond it are dropped and
// counted, with one error line a minute giving the count.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "frame/json.hpp"

namespace velmo::frame {
class Config;
}

namespace velmo::audit {

/// Where the spools live and how large they may grow together.
struct LogSpoolSettings {
    std::filesystem::path folder = "var/spool";  ///< system.logSpoolDir
    uint64_t maxBytes = 64ull << 20;             ///< system.logSpoolMb; 0: no spool

    bool enabled() const { return maxBytes > 0 && !folder.empty(); }
    /// Reads system.logSpoolDir and system.logSpoolMb.
    static LogSpoolSettings fromConfig(const frame::Config& config);
};

/// Bytes the spool files of a process may hold together.
class SpoolBudget {
  public:
    explicit SpoolBudget(uint64_t maxBytes) : max_(maxBytes) {}
    /// Takes `n` bytes when they fit; false (nothing taken) when not.
    bool take(uint64_t n);
    /// Takes `n` bytes even beyond the bound (a file left by an earlier run with a smaller bound).
    void force(uint64_t n) { used_ += n; }
    /// Gives `n` bytes back.
    void give(uint64_t n) { used_ -= n; }
    uint64_t used() const { return used_.load(); }
    uint64_t max() const { return max_; }

  private:
    const uint64_t max_;
    std::atomic<uint64_t> used_{0};
};

/// One spool file. Thread-safe; front() and pop() are meant for one drainer at a time.
class LogSpool {
  public:
    /// Opens (creating the folder and the files when missing) `file`, named `what` in log lines, and
    /// locks it against a second process; throws std::runtime_error when that fails.
    LogSpool(std::filesystem::path file, std::shared_ptr<SpoolBudget> budget, std::string what);
    ~LogSpool();
    LogSpool(const LogSpool&) = delete;
    LogSpool& operator=(const LogSpool&) = delete;

    /// Appends the records in order with one write; returns how many it kept. The rest found no room
    /// (or the disk failed) and are dropped and counted.
    size_t append(const std::vector<Json>& records);
    /// Up to `max` records from the front, in order, without removing them. A line that cannot be read
    /// comes back as a discarded value (is_discarded()), to be skipped.
    std::vector<Json> front(size_t max);
    /// Removes the first `n` records that front() gave.
    void pop(size_t n);
    /// Records in the file not yet drained.
    size_t pending() const;
    /// Records dropped for want of room so far.
    uint64_t dropped() const;
    /// Logs the drops not reported yet (the stop does this once more, so that none goes unsaid).
    void reportDrops();

  private:
    void openFiles();
    void recover();
    void writePosition();
    bool makeRoom(uint64_t bytes);
    void compact();
    void countDrops(size_t n);

    const std::filesystem::path file_;
    const std::filesystem::path posFile_;
    const std::shared_ptr<SpoolBudget> budget_;
    const std::string what_;
    mutable std::mutex mutex_;
    int lockFd_ = -1;
    int fd_ = -1;
    int posFd_ = -1;
    uint64_t size_ = 0;                   // bytes in the file
    uint64_t readPos_ = 0;                // bytes drained from its front
    size_t pending_ = 0;                  // records after readPos_
    std::vector<uint64_t> frontLengths_;  // line lengths of the records front() gave last
    uint64_t dropped_ = 0;
    uint64_t unreported_ = 0;
    std::chrono::steady_clock::time_point lastReport_{};
};

}  // namespace velmo::audit
