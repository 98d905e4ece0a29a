/*
 * Turns time texts into hour keys and runs the SQL that keeps a log's count rows in step with the
 * log itself. Writers gather rows per hour with note() and hand the map to added() inside their
 * open transaction; removeOlder() picks ids and passes them to removeIds(), which deletes and
 * subtracts together. Reads build on total(), which sums whole hours from the counts and counts
 * partial hours in the log; after() and before() only shift a bound and call it. reconcile() steps
 * through the hours with nextHour() and sets each right with reconcileHour().
 */
#include "audit/log_counts.hpp"

#include <algorithm>
#include <cstdio>

#include "audit/log_count_dao.hpp"
#include "store/query.hpp"
#include "store/tx.hpp"

namespace velmo::audit {

namespace {

constexpr int64_t kHour = 3600;

// Wall-clock times as seconds on a zone-free calendar: the log stores wall-clock texts without a zone,
// and its hours are the hours of those texts.

int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
    // The year is taken to start in March, so the leap day falls at its end and January and
    // February belong to the year before. An era is 400 years of 146097 days, and 719468 moves day
    // 0 to 1970-01-01. For that date y = 1969, era = 4, yoe = 369, doy = 306 and doe = 135080, and
    // 584388 + 135080 - 719468 = 0.
    y -= m <= 2 ? 1 : 0;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The inverse of daysFromCivil(), with the time of day added.
std::string formatSeconds(int64_t t) {
    // Rounds down before 1970 too, so that secs stays within 0 to 86399: t = -1 gives day -1 and
    // second 86399, which is 1969-12-31 23:59:59. Plain division would give day 0 and a negative
    // second.
    int64_t days = t >= 0 ? t / 86400 : (t - 86399) / 86400;
    int64_t secs = t - days * 86400;
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t doe = days - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp + (mp < 10 ? 3 : -9);
    const int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    char out[80];
    std::snprintf(out, sizeof out, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld", static_cast<long long>(y),
                  static_cast<long long>(m), static_cast<long long>(d), static_cast<long long>(secs / 3600),
                  static_cast<long long>(secs / 60 % 60), static_cast<long long>(secs % 60));
    return out;
}

// Reads the n characters from `at` as a number, nullopt when one of them is not a digit. The
// bounds are not checked here: the caller must know that the text reaches that far.
std::optional<int64_t> digits(std::string_view text, size_t at, size_t n) {
    int64_t v = 0;
    for (size_t i = at; i < at + n; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        v = v * 10 + (text[i] - '0');
    }
    return v;
}

/// Seconds of "YYYY-MM-DD" or "YYYY-MM-DD hh:mm:ss" (a valid date of the years 1000 to 9999).
std::optional<int64_t> parseSeconds(std::string_view text) {
    // The length is tested first because the checks below read fixed positions of the text.
    if (text.size() != 10 && text.size() != 19) return std::nullopt;
    if (text[4] != '-' || text[7] != '-') return std::nullopt;
    const auto y = digits(text, 0, 4), m = digits(text, 5, 2), d = digits(text, 8, 2);
    if (!y || !m || !d || *y < 1000 || *m < 1 || *m > 12 || *d < 1) return std::nullopt;
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (*y % 4 == 0 && *y % 100 != 0) || *y % 400 == 0;
    // The table gives February 29 days, so 30 February fails the first test and 29 February of a
    // common year the second (1900 is a common year, 2000 a leap year).
    if (*d > kDays[*m - 1] || (*m == 2 && *d == 29 && !leap)) return std::nullopt;
    int64_t secs = 0;
    if (text.size() == 19) {
        if (text[10] != ' ' || text[13] != ':' || text[16] != ':') return std::nullopt;
        const auto h = digits(text, 11, 2), mi = digits(text, 14, 2), s = digits(text, 17, 2);
        if (!h || !mi || !s || *h > 23 || *mi > 59 || *s > 59) return std::nullopt;
        secs = *h * 3600 + *mi * 60 + *s;
    }
    return daysFromCivil(*y, *m, *d) * 86400 + secs;
}

// The next two constants are computed from this one, and such values are initialized in the order
// they stand in the source, so it must stay above them.
const int64_t kFirstSecond = daysFromCivil(1000, 1, 1) * 86400;
/// The hour that holds the rows without a time (and those before its end).
const std::string kNoTimeHour = formatSeconds(kFirstSecond);
/// The first hour of rows with a time.
const int64_t kFirstTimedHour = kFirstSecond + kHour;

// The remainder of a negative t is negative in C++, and years before 1970 are negative here;
// adding kHour and reducing again brings it to 0 to 3599. For t = -1 the remainder becomes 3599
// and the result -3600.
int64_t floorHour(int64_t t) { return t - ((t % kHour) + kHour) % kHour; }
// A full hour stays as it is: 3600 gives 3600, while 3601 gives 7200.
int64_t ceilHour(int64_t t) { return floorHour(t + kHour - 1); }

std::string q(std::string_view name) { return store::quoteIdent(name); }

// Takes the single value of an aggregate query; a result without rows or columns, or a value that
// does not read as a number, counts as 0.
int64_t firstNumber(const std::vector<store::Row>& rows) {
    if (rows.empty() || rows[0].size() == 0) return 0;
    return store::asI64(rows[0].at(0)).value_or(0);
}

}  // namespace

std::string LogCounts::hourOf(std::string_view time) {
    // Anything after the seconds is cut off, so "2024-05-01 13:45:10.250" is counted under
    // "2024-05-01 13:00:00".
    const auto secs = parseSeconds(time.substr(0, std::min<size_t>(time.size(), 19)));
    if (!secs || *secs < kFirstTimedHour) return kNoTimeHour;
    return formatSeconds(floorHour(*secs));
}

// An hour not yet in the map starts at 0, so repeated calls add up: rows at 13:05 and 13:50 leave
// one entry of 2 for 13:00.
void LogCounts::note(HourCounts& counts, std::string_view time, int64_t rows) {
    counts[hourOf(time)] += rows;
}

void LogCounts::added(store::Conn& tx, const HourCounts& counts) const {
    // A plain read inside the transaction: it sees the transaction's own rows and locks nothing.
    const int64_t lastId =
        firstNumber(tx.query("SELECT COALESCE(MAX(" + q(log_.idColumn) + "), 0) FROM " + q(log_.table)));
    // The new rows are added to the stored number inside the statement, so concurrent writers of
    // one hour do not overwrite each other. GREATEST keeps the last id from falling when a
    // transaction with smaller ids comes later.
    const std::string sql = "INSERT INTO " + q(sysLogCountDao().table().name()) +
                            " (`log_name`, `hour_start`, `row_count`, `last_id`) VALUES (?, ?, ?, ?) "
                            "ON DUPLICATE KEY UPDATE `row_count` = `row_count` + VALUES(`row_count`), "
                            "`last_id` = GREATEST(`last_id`, VALUES(`last_id`))";
    // Ascending hours (the map's order): every writer locks its count rows in the same order.
    for (const auto& [hour, rows] : counts) {
        // All hours get the same last id, even if that row lies in another hour: the column
        // promises an upper bound, not the exact largest id.
        if (rows != 0) tx.exec(sql, {std::string(log_.table), hour, rows, lastId});
    }
}

// Counts log rows between two time texts. An empty `from` leaves the start open and a missing `to`
// the end, but one of them must be given, or the WHERE would stand without a condition. Rows whose
// time is NULL match neither comparison and are not counted.
int64_t LogCounts::countRange(store::Conn& conn, const std::string& from, bool fromInclusive,
                              const std::optional<std::string>& to, bool toInclusive) const {
    const std::string time = q(log_.timeColumn);
    std::string sql = "SELECT COUNT(*) FROM " + q(log_.table) + " WHERE ";
    std::vector<store::Value> values;
    if (!from.empty()) {
        sql += time + (fromInclusive ? " >= ?" : " > ?");
        values.emplace_back(from);
    }
    if (to) {
        if (!from.empty()) sql += " AND ";
        sql += time + (toInclusive ? " <= ?" : " < ?");
        values.emplace_back(*to);
    }
    // Prepared afresh: a count of the log kept between calls may lose its index-only plan (see
    // Conn::queryFresh).
    return firstNumber(conn.queryFresh(sql, values));
}

std::optional<int64_t> LogCounts::total(store::Conn& conn, std::string_view begin,
                                        std::string_view end) const {
    const std::string sum = "SELECT COALESCE(SUM(`row_count`), 0) FROM " +
                            q(sysLogCountDao().table().name()) + " WHERE `log_name` = ?";
    const std::string table(log_.table);
    // Without bounds the hour of the rows without a time is part of the sum; with a bound on
    // either side that hour is left out, as its count mixes those rows with rows that have a time.
    if (begin.empty() && end.empty()) return firstNumber(conn.query(sum, {table}));
    std::optional<int64_t> lo, hi;
    // A date alone reads as midnight at the start of that day, for the end as well as the begin.
    if (!begin.empty() && !(lo = parseSeconds(begin))) return std::nullopt;
    if (!end.empty() && !(hi = parseSeconds(end))) return std::nullopt;
    if (lo && hi && *lo > *hi) return 0;
    const std::string from = lo ? formatSeconds(*lo) : std::string();
    // Whole hours inside the range come from the counts, the partial hours at its edges from the table.
    const int64_t firstWhole = std::max(lo ? ceilHour(*lo) : kFirstTimedHour, kFirstTimedHour);
    // The end is inclusive, so one second is added before rounding down. An end of 13:59:59 gives
    // 14:00:00 and hour 13 counts as whole; an end of 13:30:00 gives 13:00:00 and leaves hour 13
    // partial.
    const std::optional<int64_t> endWhole = hi ? std::optional(floorHour(*hi + 1)) : std::nullopt;
    // No whole hour fits, as in 10:20:00 to 10:40:00, where firstWhole is 11:00:00 and endWhole
    // 10:00:00: one count in the log covers the range.
    if (endWhole && firstWhole >= *endWhole) return countRange(conn, from, true, formatSeconds(*hi), true);
    std::string sql = sum + " AND `hour_start` >= ?";
    std::vector<store::Value> values{table, formatSeconds(firstWhole)};
    if (endWhole) {
        sql += " AND `hour_start` < ?";
        values.emplace_back(formatSeconds(*endWhole));
    }
    int64_t n = firstNumber(conn.query(sql, values));
    // The part before the first whole hour. For 10:20:00 to 13:30:00 the counts give hours 11 and
    // 12, this adds 10:20:00 up to but not including 11:00:00, and the next step adds 13:00:00 to
    // 13:30:00. With an open start it counts the timed rows before the first timed hour.
    if (!lo || *lo < firstWhole) n += countRange(conn, from, true, formatSeconds(firstWhole), false);
    if (endWhole && *endWhole <= *hi)
        n += countRange(conn, formatSeconds(*endWhole), true, formatSeconds(*hi), true);
    return n;
}

std::optional<int64_t> LogCounts::after(store::Conn& conn, std::string_view end) const {
    const auto t = parseSeconds(end);
    if (!t) return std::nullopt;
    // Times are counted in whole seconds, so "after end" starts one second later. From the last
    // second of the year 9999 this gives a year of five digits, which total() cannot read and
    // answers with nullopt.
    return total(conn, formatSeconds(*t + 1), "");
}

std::optional<int64_t> LogCounts::before(store::Conn& conn, std::string_view begin) const {
    const auto t = parseSeconds(begin);
    if (!t) return std::nullopt;
    // One second less would fall in the year 999, which total() rejects; the answer here is a
    // plain 0 instead.
    if (*t <= kFirstSecond) return 0;
    return total(conn, "", formatSeconds(*t - 1));
}

std::optional<IdCeiling> LogCounts::idCeiling(store::Conn& conn, std::string_view end) const {
    const auto t = parseSeconds(end);
    if (!t) return std::nullopt;
    // The hours up to the end's, the hour of the rows without a time included: those before the
    // first timed hour are within any range open at its start.
    const auto rows =
        conn.query("SELECT COALESCE(MAX(`last_id`), 0) FROM " + q(sysLogCountDao().table().name()) +
                       " WHERE `log_name` = ? AND `hour_start` <= ?",
                   {std::string(log_.table), hourOf(formatSeconds(*t))});
    IdCeiling out;
    out.id = firstNumber(rows);
    // The ceiling covers the end's whole hour, so ids of later rows in that hour may lie below it.
    // For an end of 13:45:00 they are counted from 13:45:01 up to 14:00:00; for 13:59:59 there are
    // none and the query is skipped.
    const int64_t hourEnd = floorHour(*t) + kHour;
    if (*t + 1 < hourEnd)
        out.newerInHour = countRange(conn, formatSeconds(*t + 1), true, formatSeconds(hourEnd), false);
    return out;
}

uint64_t LogCounts::removeIds(store::Conn& conn, const std::vector<int64_t>& ids) const {
    if (ids.empty()) return 0;
    const auto byId = store::Cond::in(log_.idColumn, ids);
    store::Tx tx(conn);
    // The lock holds the rows until the commit, so the times read here are still the ones they are
    // counted under when they are deleted. Ids that no longer exist return no row and are not
    // subtracted.
    const auto rows = conn.query("SELECT " + q(log_.idColumn) + ", " + q(log_.timeColumn) + " FROM " +
                                     q(log_.table) + " WHERE " + byId.sql + " FOR UPDATE",
                                 byId.values);
    if (rows.empty()) {
        tx.commit();
        return 0;
    }
    HourCounts removed;
    std::vector<store::Value> found;
    found.reserve(rows.size());
    for (const auto& row : rows) {
        found.push_back(row.at(0));
        note(removed, row.getTime(log_.timeColumn).value_or(""));
    }
    // Deletes by the ids just found and locked, not by those asked for: a row that appears under
    // one of the other ids in between would otherwise go without being subtracted.
    const auto locked = store::Cond::in(log_.idColumn, std::move(found));
    const uint64_t deleted =
        conn.exec("DELETE FROM " + q(log_.table) + " WHERE " + locked.sql, locked.values).affected;
    const std::string sql = "UPDATE " + q(sysLogCountDao().table().name()) +
                            " SET `row_count` = `row_count` - ? WHERE `log_name` = ? AND `hour_start` = ?";
    // The map yields ascending hours, the same order in which added() locks them. The last ids
    // stay, since they remain upper bounds after a delete.
    for (const auto& [hour, n] : removed) conn.exec(sql, {n, std::string(log_.table), hour});
    tx.commit();
    return deleted;
}

uint64_t LogCounts::removeOlder(store::Conn& conn, const std::string& cutoff, int64_t limit) const {
    // Picks the oldest rows without locking them. Rows that someone else deletes before
    // removeIds() locks them are not counted in the result, which can thus be smaller than the
    // number picked.
    const auto rows =
        conn.queryFresh("SELECT " + q(log_.idColumn) + " FROM " + q(log_.table) + " WHERE " +
                            q(log_.timeColumn) + " < ? ORDER BY " + q(log_.timeColumn) + " LIMIT ?",
                        {cutoff, limit});
    std::vector<int64_t> ids;
    ids.reserve(rows.size());
    for (const auto& row : rows) ids.push_back(store::asI64(row.at(0)).value_or(0));
    return removeIds(conn, ids);
}

void LogCounts::clear(store::Conn& conn) const {
    // TRUNCATE commits on its own in MySQL, so it cannot share a transaction with the delete of
    // the counts.
    conn.exec("TRUNCATE " + q(log_.table));
    conn.exec("DELETE FROM " + q(sysLogCountDao().table().name()) + " WHERE `log_name` = ?",
              {std::string(log_.table)});
    // Rows written between the two statements lost their counts with the second; the table is all but
    // empty now, so counting it again costs next to nothing.
    reconcile(conn);
}

// Finds the next hour to recount at or after `from`. It asks both tables, because an hour may have
// rows without a count or a count without rows: with a first log row at 12:20 and a first count at
// 11:00 it returns 11:00.
std::optional<std::string> LogCounts::nextHour(store::Conn& conn, const std::string& from) const {
    const auto rows =
        conn.query("SELECT (SELECT MIN(" + q(log_.timeColumn) + ") FROM " + q(log_.table) + " WHERE " +
                       q(log_.timeColumn) + " >= ?), (SELECT MIN(`hour_start`) FROM " +
                       q(sysLogCountDao().table().name()) + " WHERE `log_name` = ? AND `hour_start` >= ?)",
                   {from, std::string(log_.table), from});
    std::optional<std::string> next;
    for (size_t i = 0; i < 2 && !rows.empty(); ++i) {
        if (auto t = store::asText(rows[0].at(i))) {
            std::string hour = hourOf(*t);
            // Hour texts have a fixed width, so comparing them as strings compares them in time.
            if (!next || hour < *next) next = std::move(hour);
        }
    }
    return next;
}

bool LogCounts::reconcileHour(store::Conn& conn, const std::string& hour) const {
    const std::string table(log_.table);
    const std::string key = " WHERE `log_name` = ? AND `hour_start` = ?";
    // The count row must exist before it is locked, or a writer could create it beside the recount.
    conn.exec("INSERT IGNORE INTO " + q(sysLogCountDao().table().name()) +
                  " (`log_name`, `hour_start`, `row_count`) VALUES (?, ?, 0)",
              {table, hour});
    // Without SESSION this holds for the next transaction alone, so it must come directly before
    // the Tx, and `conn` must not be inside a transaction already.
    conn.exec("SET TRANSACTION ISOLATION LEVEL READ COMMITTED");
    store::Tx tx(conn);
    const auto stored = conn.query(
        "SELECT `row_count`, `last_id` FROM " + q(sysLogCountDao().table().name()) + key + " FOR UPDATE",
        {table, hour});
    const std::string time = q(log_.timeColumn);
    std::string where;
    std::vector<store::Value> values;
    // This hour also takes the rows whose time is NULL, which no range comparison would find; its
    // key must match what hourOf() returns for them.
    if (hour == kNoTimeHour) {
        where = time + " IS NULL OR " + time + " < ?";
        values = {formatSeconds(kFirstTimedHour)};
    } else {
        where = time + " >= ? AND " + time + " < ?";
        values = {hour, formatSeconds(*parseSeconds(hour) + kHour)};
    }
    // Prepared afresh, as the counts of the lists (see Conn::queryFresh).
    const auto found = conn.queryFresh("SELECT COUNT(*), COALESCE(MAX(" + q(log_.idColumn) + "), 0) FROM " +
                                           q(log_.table) + " WHERE " + where,
                                       values);
    const auto number = [](const std::vector<store::Row>& rows, size_t column) {
        return rows.empty() ? 0 : store::asI64(rows[0].at(column)).value_or(0);
    };
    const int64_t actual = number(found, 0), lastId = number(found, 1);
    const bool wrong = actual != number(stored, 0);
    // A writer whose rows this read could not see yet raises the last id again after it.
    if (wrong || lastId != number(stored, 1))
        conn.exec(
            "UPDATE " + q(sysLogCountDao().table().name()) + " SET `row_count` = ?, `last_id` = ?" + key,
            {actual, lastId, table, hour});
    tx.commit();
    // The lock is gone after the commit, and a writer may have added rows since; the test on
    // `row_count` then keeps its count row.
    if (actual == 0)
        conn.exec("DELETE FROM " + q(sysLogCountDao().table().name()) + key + " AND `row_count` = 0",
                  {table, hour});
    return wrong;
}

size_t LogCounts::reconcile(store::Conn& conn, const std::function<bool()>& stop) const {
    // The hour without a time is done apart, before `stop` is first asked, as the walk below
    // starts at the first timed hour.
    size_t wrong = reconcileHour(conn, kNoTimeHour) ? 1 : 0;
    std::string from = formatSeconds(kFirstTimedHour);
    while (!(stop && stop())) {
        const auto hour = nextHour(conn, from);
        if (!hour) break;
        if (reconcileHour(conn, *hour)) ++wrong;
        // Goes on right after the hour just done; nextHour() jumps over empty stretches, so after
        // 12:00 a next row at 15:20 leads straight to 15:00.
        from = formatSeconds(*parseSeconds(*hour) + kHour);
        if (from.size() != 19) break;  // past the last hour a time can hold
    }
    return wrong;
}

const LogCounts& operLogCounts() {
    // The last two names are the time column and its index, which bear the same name. The views
    // point to string literals, so they stay valid as long as the program runs.
    static const LogCounts counts({"sys_oper_log", "oper_id", "oper_time", "oper_time"});
    return counts;
}

const LogCounts& loginLogCounts() {
    static const LogCounts counts({"sys_login_log", "info_id", "login_time", "login_time"});
    return counts;
}

}  // namespace velmo::audit
