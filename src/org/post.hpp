#pragma once
// sys_post: posts (job positions), a plain table: the paged, filtered list, one post, add, edit and
// delete. Posts are not cached.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "store/mapping.hpp"
#include "store/plain_table.hpp"

namespace velmo::org {

/// The column names of sys_post other modules query by.
struct SysPostColumns {
    std::string_view postId = "post_id";
    std::string_view postSort = "post_sort";
    std::string_view status = "status";
};
inline constexpr SysPostColumns kSysPostColumns{};

/// One row of sys_post.
struct SysPost : store::Audit {
    int64_t postId = 0;    ///< post id
    std::string postCode;  ///< post code
    std::string postName;  ///< post name
    int64_t postSort = 0;  ///< ordering number
    std::string status;    ///< "1" in use
    std::string remark;    ///< remark

    static constexpr auto kColumns = store::columns(
        store::column(kSysPostColumns.postId, &SysPost::postId),
        store::input("post_code", "postCode", &SysPost::postCode, "required#岗位编码不能为空"),
        store::input("post_name", "postName", &SysPost::postName, "required#岗位名称不能为空"),
        store::input(kSysPostColumns.postSort, "postSort", &SysPost::postSort, "required#岗位排序不能为空"),
        store::input(kSysPostColumns.status, "status", &SysPost::status, "required#状态不能为空"),
        store::input("remark", "remark", &SysPost::remark), store::auditColumns(store::kCreatedByAudit));
};

/// The post pages (sysPost): filtered by code and name (parts) and status (exact), ordered by post_sort,
/// then post_id; {"total": n, "list": [...] or null, "page": p}.
struct PostTable {
    using Record = SysPost;
    using Columns = SysPostColumns;
    static constexpr std::string_view kName = "sys_post";
    static constexpr auto kKey =
        store::key(kSysPostColumns.postId, "postId", &SysPost::postId, "required#id必须");
    static constexpr auto kFilters =
        std::make_tuple(store::like("postCode"), store::like("postName"), store::equal("status"));
    static constexpr std::array kOrder = {store::asc(kSysPostColumns.postSort),
                                          store::asc(kSysPostColumns.postId)};
    static constexpr store::PlainMessages kMessages{.idMissing = "id必须", .removed = "删除信息成功"};
    static constexpr frame::PageLayout kLayout{{"total", "list", "page"}, true};
};

using Posts = store::PlainTable<PostTable>;

/// The shared access object of sys_post.
inline const Posts::Dao& sysPostDao() { return Posts::dao(); }

}  // namespace velmo::org
