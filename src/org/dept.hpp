#pragma once
// sys_dept: the department tree.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "store/mapping.hpp"

namespace velmo::org {

/// The column names of sys_dept, one member per column in table order.
struct SysDeptColumns {
    std::string_view deptId = "dept_id";
    std::string_view parentId = "parent_id";
    std::string_view ancestors = "ancestors";
    std::string_view deptName = "dept_name";
    std::string_view orderNum = "order_num";
    std::string_view leader = "leader";
    std::string_view phone = "phone";
    std::string_view email = "email";
    std::string_view status = "status";
    std::string_view delFlag = "del_flag";
    std::string_view createdBy = "created_by";
    std::string_view updatedBy = "updated_by";
    std::string_view createdAt = "created_at";
    std::string_view updatedAt = "updated_at";
    std::string_view deletedAt = "deleted_at";
};

/// The column-name record of sys_dept.
inline constexpr SysDeptColumns kSysDeptColumns{};

/// One row of sys_dept (del_flag stays in the table only).
struct SysDept {
    int64_t deptId = 0;      ///< department id
    int64_t parentId = 0;    ///< parent department id
    std::string ancestors;   ///< ancestor text as the client sends it
    std::string deptName;    ///< department name
    int64_t orderNum = 0;    ///< ordering number
    std::string leader;      ///< person in charge
    std::string phone;       ///< telephone number
    std::string email;       ///< e-mail address
    std::string status;      ///< "1" enabled
    uint64_t createdBy = 0;  ///< sys_user.id of the creator
    int64_t updatedBy = 0;   ///< sys_user.id of the last editor
    store::Time createdAt;   ///< set on insert
    store::Time updatedAt;   ///< set on every scoped update
    store::Time deletedAt;   ///< set by soft deletion

    static constexpr auto kColumns =
        std::make_tuple(store::column(kSysDeptColumns.deptId, &SysDept::deptId),
                        store::column(kSysDeptColumns.parentId, &SysDept::parentId),
                        store::column(kSysDeptColumns.ancestors, &SysDept::ancestors),
                        store::column(kSysDeptColumns.deptName, &SysDept::deptName),
                        store::column(kSysDeptColumns.orderNum, &SysDept::orderNum),
                        store::column(kSysDeptColumns.leader, &SysDept::leader),
                        store::column(kSysDeptColumns.phone, &SysDept::phone),
                        store::column(kSysDeptColumns.email, &SysDept::email),
                        store::column(kSysDeptColumns.status, &SysDept::status),
                        store::tableColumn<SysDept>(kSysDeptColumns.delFlag),
                        store::column(kSysDeptColumns.createdBy, &SysDept::createdBy),
                        store::column(kSysDeptColumns.updatedBy, &SysDept::updatedBy),
                        store::column(kSysDeptColumns.createdAt, &SysDept::createdAt),
                        store::column(kSysDeptColumns.updatedAt, &SysDept::updatedAt),
                        store::column(kSysDeptColumns.deletedAt, &SysDept::deletedAt));
};

}  // namespace velmo::org
