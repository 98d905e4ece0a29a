#pragma once
// The paging rule of every list: count the filtered rows, then read one page of them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/api_error.hpp"
#include "frame/log.hpp"
#include "frame/record.hpp"
#include "store/db_error.hpp"
#include "store/db_pool.hpp"
#include "store/mapping.hpp"
#include "store/query.hpp"

namespace velmo::store {

inline constexpr std::string_view kCountFailed = "获取总行数失败";
inline constexpr std::string_view kReadFailed = "获取数据失败";

/// One page of a list: the page number used, the count of all matching rows and the page's rows.
template <class Record>
struct Page {
    int64_t currentPage = 1;
    int64_t total = 0;
    std::vector<Record> rows;

    /// The reply of the page in `layout` (by default {"currentPage", "total", "list"}), rows in JSON form.
    Json toJson(const frame::PageLayout& layout = frame::kPageLayout) const {
        return frame::pageReply(layout, currentPage, total, store::toJson(rows));
    }
    /// The schema of toJson's reply in `layout`, for the API description.
    static Json schema(const frame::PageLayout& layout = frame::kPageLayout) {
        return frame::pageSchema(layout, schemaOf<Record>());
    }
};

/// Applies the paging defaults to `page`, counts `filtered`, then reads the page ordered as `filtered`
/// is, both on one pooled connection: taken once, so that a busy pool is waited for once per page and
/// not again between the count and the rows. Database errors (no connection free in time included) are
/// logged and become ApiError with `countFailed` / `readFailed`.
template <class Record>
Page<Record> readPage(const Query& filtered, frame::PageReq page, std::string_view countFailed = kCountFailed,
                      std::string_view readFailed = kReadFailed) {
    page.normalize();
    Page<Record> out;
    out.currentPage = page.pageNum;
    std::optional<DbPool::Handle> conn;
    try {
        conn.emplace(db().acquire());
        out.total = filtered.count(**conn);
    } catch (const DbError& e) {
        VLOG_ERROR("count of {} failed: {}", filtered.table().name(), e.what());
        throw frame::ApiError(std::string(countFailed));
    }
    try {
        out.rows = fromRows<Record>(filtered.limit(page.pageSize, page.offset()).all(**conn));
    } catch (const DbError& e) {
        VLOG_ERROR("page read of {} failed: {}", filtered.table().name(), e.what());
        throw frame::ApiError(std::string(readFailed));
    }
    return out;
}

/// The ORDER BY text for a client's sort request, or nullopt when it is not allowed: the column must be
/// one of `allowed`, the direction "asc", "desc" (any letter case) or empty (descending).
std::optional<std::string> clientOrder(std::string_view column, std::string_view direction,
                                       const std::vector<std::string>& allowed);

/// Adds `column >= begin` and `column <= end` for the non-empty bounds of `page`.
Query withTimeRange(Query q, std::string_view column, const frame::PageReq& page);

}  // namespace velmo::store
