#include "audit/log_page.hpp"

#include <algorithm>
#include <cctype>

namespace velmo::audit {

std::optional<LogOrder> clientLogOrder(std::string_view column, std::string_view direction,
                                       const std::vector<std::string>& allowed) {
    if (std::find(allowed.begin(), allowed.end(), column) == allowed.end()) return std::nullopt;
    std::string dir(direction);
    for (auto& c : dir) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (dir.empty() || dir == "desc") return LogOrder{std::string(column), true};
    if (dir == "asc") return LogOrder{std::string(column), false};
    return std::nullopt;
}

namespace detail {

ListTimeLimit::ListTimeLimit(store::Conn& conn, std::chrono::milliseconds limit) : conn_(conn) {
    if (limit.count() <= 0) return;
    conn_.setStatementTimeLimit(limit);
    set_ = true;
}

ListTimeLimit::~ListTimeLimit() {
    if (!set_) return;
    try {
        conn_.setStatementTimeLimit(std::chrono::milliseconds(0));
    } catch (const std::exception& e) {
        // A connection that cannot take the statement is lost; its replacement starts without a limit.
        VLOG_WARN("list time limit not taken off its connection: {}", e.what());
    }
}

namespace {

std::string orderBy(const LogListQuery& list, const std::string& qualifier) {
    const auto& key = list.counts->log().idColumn;
    const char* dir = list.order.descending ? " DESC" : " ASC";
    std::string out = store::quoteIdent(qualifier + list.order.column) + dir;
    if (list.order.column != key) out += ", " + store::quoteIdent(qualifier + std::string(key)) + dir;
    return out;
}

/// How the ids of a time-range page are read: through which index ("" leaves it to the optimizer) and
/// below which id.
struct TimeRangePlan {
    std::string index;
    std::optional<int64_t> idCeiling;
};

/// In id order the optimizer walks the primary key from the newest (or oldest) row and stops at the
/// page's end, whatever the range: right for a range that reaches the newest rows, a walk over every
/// newer row for one long ago. Descending, the walk starts at the range's id ceiling (the hours' last
/// ids), so it passes only the rows after the range within its last hour; ascending, it passes every
/// row before the range. The time index reads every row of the range; the counts tell both costs.
TimeRangePlan timeRangePlan(store::Conn& conn, const LogListQuery& list, const frame::PageReq& page,
                            int64_t total) {
    const auto& log = list.counts->log();
    // With other filters the total is counted from the table, and so are the pages: rows the counts do
    // not know yet (added by hand) are listed as they are counted.
    if (!list.onlyTimeRange || list.order.column != log.idColumn) return {};
    TimeRangePlan plan;
    int64_t passed = 0;
    if (list.order.descending && !page.endTime.empty()) {
        const auto ceiling = list.counts->idCeiling(conn, page.endTime);
        if (!ceiling) return {};
        plan.idCeiling = ceiling->id;
        passed = ceiling->newerInHour;
    } else if (!list.order.descending && !page.beginTime.empty()) {
        const auto older = list.counts->before(conn, page.beginTime);
        if (!older) return {};
        passed = *older;
    } else if (page.beginTime.empty() && page.endTime.empty()) {
        return {};
    }
    const int64_t walk = passed + page.offset() + page.pageSize;
    plan.index = walk <= total ? "PRIMARY" : std::string(log.timeIndex);
    return plan;
}

}  // namespace

store::Statement deferredPage(store::Conn& conn, const LogListQuery& list, const frame::PageReq& page,
                              int64_t total) {
    const auto& log = list.counts->log();
    const std::string key(log.idColumn);
    auto ids = list.filtered.fields({log.idColumn});
    const auto plan = timeRangePlan(conn, list, page, total);
    if (plan.idCeiling) ids = ids.whereOp(log.idColumn, "<=", *plan.idCeiling);
    if (!plan.index.empty()) ids = ids.forceIndex(plan.index);
    auto inner = ids.order(orderBy(list, "")).limit(page.pageSize, page.offset()).selectStatement();
    const std::string k = store::quoteIdent(key);
    store::Statement out;
    out.sql = "SELECT `l`.* FROM " + store::quoteIdent(log.table) + " AS `l` JOIN (" + inner.sql +
              ") AS `p` ON `l`." + k + " = `p`." + k + " ORDER BY " + orderBy(list, "l.");
    out.values = std::move(inner.values);
    return out;
}

int64_t logTotal(store::Conn& conn, const LogListQuery& list, const frame::PageReq& page) {
    if (list.onlyTimeRange) {
        if (auto total = list.counts->total(conn, page.beginTime, page.endTime)) return *total;
    }
    const auto count = list.filtered.countStatement();
    const auto rows = conn.queryFresh(count.sql, count.values);
    return rows.empty() ? 0 : store::asI64(rows.front().at(0)).value_or(0);
}

void logListFailure(std::string_view what, const store::Query& filtered, const store::DbError& e) {
    if (e.isStatementTimeout()) {
        VLOG_WARN("{} of {} stopped by database.default.listTimeoutMs: {}", what, filtered.table().name(),
                  e.what());
        return;
    }
    VLOG_ERROR("{} of {} failed: {}", what, filtered.table().name(), e.what());
}

}  // namespace detail

}  // namespace velmo::audit
