/*
 * Turns a client's sort request into quoted ORDER BY text and its date bounds into query
 * conditions.
 */
#include "store/paging.hpp"

#include <algorithm>

namespace velmo::store {

std::optional<std::string> clientOrder(std::string_view column, std::string_view direction,
                                       const std::vector<std::string>& allowed) {
    // Checked first and case-sensitively, so quoteIdent() only sees a name the caller listed.
    if (std::find(allowed.begin(), allowed.end(), column) == allowed.end()) return std::nullopt;
    std::string dir(direction);
    // The cast to unsigned char keeps tolower defined for bytes above 127.
    for (auto& c : dir) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (dir.empty() || dir == "desc") return quoteIdent(column) + " DESC";
    if (dir == "asc") return quoteIdent(column) + " ASC";
    return std::nullopt;
}

Query withTimeRange(Query q, std::string_view column, const frame::PageReq& page) {
    if (!page.beginTime.empty()) q = q.whereOp(column, ">=", page.beginTime);
    if (!page.endTime.empty()) q = q.whereOp(column, "<=", page.endTime);
    return q;
}

}  // namespace velmo::store
