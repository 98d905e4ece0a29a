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

}  // namespace

store::Statement deferredPage(const LogListQuery& list, const frame::PageReq& page) {
    const auto& log = list.counts->log();
    const std::string key(log.idColumn);
    auto ids =
        list.filtered.fields({log.idColumn}).order(orderBy(list, "")).limit(page.pageSize, page.offset());
    auto inner = ids.selectStatement();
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
    return list.filtered.count(conn);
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
