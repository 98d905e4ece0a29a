#pragma once
// Exact row counts of a log table kept per hour of its time column in sys_log_count, so that the total
// of an unfiltered or time-range list is a sum over a few thousand rows plus an indexed count of the
// partial hours at its edges, however large the log grows.
//
// Every change of the log goes through here in one transaction with its count: rows written (added()),
// rows deleted (removeIds()), the table emptied (clear()). Rows changed behind the server's back (by
// hand in SQL) are mended by reconcile(), which recounts every hour from the table.
//
// Lock order, so that writers, deleters and the reconciliation never deadlock and never lose a change:
// a writer or deleter first changes its log rows, then its count rows (in ascending hour order) and
// commits; the reconciliation locks a count row first and then counts the hour's committed rows (READ
// COMMITTED). A writer whose rows it could not see yet adds them after it, relative to its absolute
// value; a writer that got the count row first has committed before the recount reads.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/conn.hpp"

namespace velmo::audit {

/// One log table: its name, the id column and the time column its rows are counted by (and the name
/// of that column's index).
struct LogTable {
    std::string_view table;
    std::string_view idColumn;
    std::string_view timeColumn;
    std::string_view timeIndex;
};

/// Rows per hour start ("YYYY-MM-DD hh:00:00").
using HourCounts = std::map<std::string, int64_t>;

/// Where the ids of a time range that ends at a given time lie, for a page read down the ids.
struct IdCeiling {
    int64_t id = 0;           ///< no row of the range has a larger id
    int64_t newerInHour = 0;  ///< rows after the end within its hour, which the walk may pass
};

/// The counts of one log table. Stateless apart from the table; thread-safe.
class LogCounts {
  public:
    explicit LogCounts(LogTable log) : log_(log) {}

    const LogTable& log() const { return log_; }

    /// The hour a row with this time text is counted in: "YYYY-MM-DD hh:00:00" for a time from
    /// 1000-01-01 01:00:00 on, else (no time, or an earlier or unreadable one) the hour
    /// 1000-01-01 00:00:00.
    static std::string hourOf(std::string_view time);
    /// Adds `rows` to `counts` under the hour of `time`.
    static void note(HourCounts& counts, std::string_view time, int64_t rows = 1);

    /// Adds the rows just inserted on `tx` (a connection inside an open transaction) to their hours,
    /// and raises the hours' last ids to the largest id the transaction sees (its own rows included).
    void added(store::Conn& tx, const HourCounts& counts) const;
    /// The number of rows whose time is within [begin, end] (an empty bound is open), read from the
    /// counts; nullopt when a bound is not a plain "YYYY-MM-DD" or "YYYY-MM-DD hh:mm:ss" text between
    /// the years 1000 and 9999 (the caller then counts the rows themselves).
    std::optional<int64_t> total(store::Conn& conn, std::string_view begin, std::string_view end) const;
    /// The number of rows whose time is after `end`, read from the counts; nullopt as for total().
    std::optional<int64_t> after(store::Conn& conn, std::string_view end) const;
    /// The number of rows whose time is before `begin`, read from the counts; nullopt as for total().
    std::optional<int64_t> before(store::Conn& conn, std::string_view begin) const;
    /// The largest id a row with a time up to `end` can have (from the hours' last ids) and the rows
    /// after `end` within its hour; nullopt as for total(). Rows added by hand with larger ids count
    /// once the reconciliation has seen them.
    std::optional<IdCeiling> idCeiling(store::Conn& conn, std::string_view end) const;
    /// Deletes the rows with these ids and takes them off their hours, in one transaction on `conn`;
    /// returns the rows deleted.
    uint64_t removeIds(store::Conn& conn, const std::vector<int64_t>& ids) const;
    /// Deletes at most `limit` of the oldest rows whose time is before `cutoff` (and the rows without a
    /// time), as removeIds(); returns the rows deleted (0: none left).
    uint64_t removeOlder(store::Conn& conn, const std::string& cutoff, int64_t limit) const;
    /// Empties the table (TRUNCATE, which restarts the numbering) and its counts.
    void clear(store::Conn& conn) const;
    /// Recounts every hour that has rows or a count, in ascending order, until `stop` returns true;
    /// returns the hours whose count was wrong.
    size_t reconcile(store::Conn& conn, const std::function<bool()>& stop = {}) const;
    /// Recounts one hour (as hourOf() gives it); returns whether its count was wrong.
    bool reconcileHour(store::Conn& conn, const std::string& hour) const;

  private:
    int64_t countRange(store::Conn& conn, const std::string& from, bool fromInclusive,
                       const std::optional<std::string>& to, bool toInclusive) const;
    std::optional<std::string> nextHour(store::Conn& conn, const std::string& from) const;

    LogTable log_;
};

/// The counts of sys_oper_log.
const LogCounts& operLogCounts();
/// The counts of sys_login_log.
const LogCounts& loginLogCounts();

}  // namespace velmo::audit
