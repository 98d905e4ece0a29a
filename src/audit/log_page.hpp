#pragma once
// One page of a log list at any size of the log: the total from the hourly counts when only the time
// range filters, else from an indexed count; the rows by a deferred join (the offset skips over ids
// alone, then only the page's rows are read); every statement bounded by database.default.listTimeoutMs.
// The counts and the page are prepared afresh for every call (Conn::queryFresh): a kept statement of a
// log can lose its index-only plan to the wide reads of the same table in between.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audit/log_counts.hpp"
#include "frame/api_error.hpp"
#include "frame/log.hpp"
#include "frame/record.hpp"
#include "store/db_error.hpp"
#include "store/db_pool.hpp"
#include "store/mapping.hpp"
#include "store/paging.hpp"
#include "store/query.hpp"

namespace velmo::audit {

/// The order of a log list: a column of the log and its direction (the id breaks ties the same way).
struct LogOrder {
    std::string column;
    bool descending = true;
};

/// The client's order: `column` must be one of `allowed` and `direction` "asc", "desc" (any letter
/// case) or empty (descending); nullopt otherwise.
std::optional<LogOrder> clientLogOrder(std::string_view column, std::string_view direction,
                                       const std::vector<std::string>& allowed);

/// What one list asks of its log.
struct LogListQuery {
    const LogCounts* counts = nullptr;  ///< the log's counts
    store::Query filtered;              ///< every filter of the list, the time range included
    bool onlyTimeRange = false;         ///< whether the time range is the only filter
    LogOrder order;
};

namespace detail {

/// Sets the list's statement time limit on a connection and takes it off again.
class ListTimeLimit {
  public:
    ListTimeLimit(store::Conn& conn, std::chrono::milliseconds limit);
    ~ListTimeLimit();
    ListTimeLimit(const ListTimeLimit&) = delete;
    ListTimeLimit& operator=(const ListTimeLimit&) = delete;

  private:
    store::Conn& conn_;
    bool set_ = false;
};

/// The page's statement: the ids of the page in order (only they pass the offset), joined back to
/// their rows. `total` is the list's total.
store::Statement deferredPage(store::Conn& conn, const LogListQuery& list, const frame::PageReq& page,
                              int64_t total);

/// The total of the list.
int64_t logTotal(store::Conn& conn, const LogListQuery& list, const frame::PageReq& page);

/// Logs a failed list statement: a statement stopped by the time limit is a warning, not a fault.
void logListFailure(std::string_view what, const store::Query& filtered, const store::DbError& e);

}  // namespace detail

/// One page of the list; ApiError "获取总行数失败" when the total cannot be read, "获取数据失败" when
/// the rows cannot.
template <class Record>
store::Page<Record> readLogPage(const LogListQuery& list, frame::PageReq page) {
    page.normalize();
    store::Page<Record> out;
    out.currentPage = page.pageNum;
    std::optional<store::DbPool::Handle> conn;
    std::optional<detail::ListTimeLimit> limit;
    try {
        conn.emplace(store::db().acquire());
        limit.emplace(**conn, std::chrono::milliseconds(store::db().pool().settings().listTimeoutMs));
        out.total = detail::logTotal(**conn, list, page);
    } catch (const store::DbError& e) {
        detail::logListFailure("count", list.filtered, e);
        throw frame::ApiError(std::string(store::kCountFailed));
    }
    try {
        const auto statement = detail::deferredPage(**conn, list, page, out.total);
        out.rows = store::fromRows<Record>((*conn)->queryFresh(statement.sql, statement.values));
    } catch (const store::DbError& e) {
        detail::logListFailure("page read", list.filtered, e);
        throw frame::ApiError(std::string(store::kReadFailed));
    }
    return out;
}

}  // namespace velmo::audit
