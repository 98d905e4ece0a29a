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

/// The column names of sys_post, one member per column in table order.
struct SysPostColumns {
    std::string_view postId = "post_id";
    std::string_view postCode = "post_code";
    std::string_view postName = "post_name";
    std::string_view postSort = "post_sort";
    std::string_view status = "status";
    std::string_view remark = "remark";
    std::string_view createdBy = "created_by";
    std::string_view updatedBy = "updated_by";
    std::string_view createdAt = "created_at";
    std::string_view updatedAt = "updated_at";
    std::string_view deletedAt = "deleted_at";
};

/// The column-name record of sys_post.
inline constexpr SysPostColumns kSysPostColumns{};

/// One row of sys_post.
struct SysPost {
    int64_t postId = 0;      ///< post id
    std::string postCode;    ///< post code
    std::string postName;    ///< post name
    int64_t postSort = 0;    ///< ordering number
    std::string status;      ///< "1" in use
    std::string remark;      ///< remark
    uint64_t createdBy = 0;  ///< sys_user.id of the creator
    uint64_t updatedBy = 0;  ///< sys_user.id of the last editor
    store::Time createdAt;   ///< set on insert
    store::Time updatedAt;   ///< set on every scoped update
    store::Time deletedAt;   ///< set by soft deletion

    static constexpr auto kColumns = std::make_tuple(
        store::column(kSysPostColumns.postId, &SysPost::postId),
        store::input(kSysPostColumns.postCode, "postCode", &SysPost::postCode, "required#岗位编码不能为空"),
        store::input(kSysPostColumns.postName, "postName", &SysPost::postName, "required#岗位名称不能为空"),
        store::input(kSysPostColumns.postSort, "postSort", &SysPost::postSort, "required#岗位排序不能为空"),
        store::input(kSysPostColumns.status, "status", &SysPost::status, "required#状态不能为空"),
        store::input(kSysPostColumns.remark, "remark", &SysPost::remark),
        store::column(kSysPostColumns.createdBy, &SysPost::createdBy),
        store::column(kSysPostColumns.updatedBy, &SysPost::updatedBy),
        store::column(kSysPostColumns.createdAt, &SysPost::createdAt),
        store::column(kSysPostColumns.updatedAt, &SysPost::updatedAt),
        store::column(kSysPostColumns.deletedAt, &SysPost::deletedAt));
};

/// The post pages (sysPost): filtered by code and name (parts) and status (exact), ordered by post_sort,
/// then post_id.
struct PostTable {
    using Record = SysPost;
    using Columns = SysPostColumns;
    static constexpr std::string_view kName = "sys_post";
    static constexpr auto kKey =
        store::key(kSysPostColumns.postId, "postId", &SysPost::postId, "required#id必须");
    static constexpr auto kFilters = std::make_tuple(store::like("postCode", kSysPostColumns.postCode),
                                                     store::like("postName", kSysPostColumns.postName),
                                                     store::equal("status", kSysPostColumns.status));
    static constexpr std::array kOrder = {store::asc(kSysPostColumns.postSort),
                                          store::asc(kSysPostColumns.postId)};
    static constexpr store::PlainMessages kMessages{.idMissing = "id必须",
                                                    .readFailed = store::kReadFailed,
                                                    .addFailed = "添加失败",
                                                    .added = "添加成功",
                                                    .editFailed = "修改失败",
                                                    .edited = "修改成功",
                                                    .idsMissing = "删除失败",
                                                    .removeFailed = "删除失败",
                                                    .removed = "删除信息成功"};
    static constexpr store::Authors kAuthors{kSysPostColumns.createdBy, kSysPostColumns.updatedBy};
    /// {"total": n, "list": [...] or null, "page": p}.
    static constexpr frame::PageLayout kLayout{{"total", "list", "page"}, true};
};

using Posts = store::PlainTable<PostTable>;

/// The shared access object of sys_post.
inline const Posts::Dao& sysPostDao() { return Posts::dao(); }

}  // namespace velmo::org
