#pragma once
// sys_post: posts (job positions).

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "store/mapping.hpp"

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

    static constexpr auto kColumns =
        std::make_tuple(store::column(kSysPostColumns.postId, &SysPost::postId),
                        store::column(kSysPostColumns.postCode, &SysPost::postCode),
                        store::column(kSysPostColumns.postName, &SysPost::postName),
                        store::column(kSysPostColumns.postSort, &SysPost::postSort),
                        store::column(kSysPostColumns.status, &SysPost::status),
                        store::column(kSysPostColumns.remark, &SysPost::remark),
                        store::column(kSysPostColumns.createdBy, &SysPost::createdBy),
                        store::column(kSysPostColumns.updatedBy, &SysPost::updatedBy),
                        store::column(kSysPostColumns.createdAt, &SysPost::createdAt),
                        store::column(kSysPostColumns.updatedAt, &SysPost::updatedAt),
                        store::column(kSysPostColumns.deletedAt, &SysPost::deletedAt));
};

}  // namespace velmo::org
