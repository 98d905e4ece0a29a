#pragma once
// sys_dept: the department tree.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "store/mapping.hpp"

namespace velmo::org {

/// The column names of sys_dept, one member per column in table order; the times are those of
/// store::timeColumns().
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
};

/// The column-name record of sys_dept.
inline constexpr SysDeptColumns kSysDeptColumns{};

/// One row of sys_dept (del_flag stays in the table only); the columns a client sets are inputs. Its
/// editor column is signed, unlike store::Audit's, so the record carries its own creator and editor.
struct SysDept : store::Stamps {
    int64_t deptId = 0;      ///< department id
    int64_t parentId = 0;    ///< parent department id
    std::string ancestors;   ///< ancestor text as the client sends it, never computed or read
    std::string deptName;    ///< department name
    int64_t orderNum = 0;    ///< ordering number
    std::string leader;      ///< person in charge
    std::string phone;       ///< telephone number
    std::string email;       ///< e-mail address
    std::string status;      ///< "1" enabled
    uint64_t createdBy = 0;  ///< sys_user.id of the creator
    int64_t updatedBy = 0;   ///< sys_user.id of the last editor

    static constexpr auto kColumns = store::columns(
        store::column(kSysDeptColumns.deptId, &SysDept::deptId),
        store::input(kSysDeptColumns.parentId, "parentId", &SysDept::parentId, "required#父级不能为空"),
        store::input(kSysDeptColumns.ancestors, "ancestors", &SysDept::ancestors),
        store::input(kSysDeptColumns.deptName, "deptName", &SysDept::deptName, "required#部门名称不能为空"),
        store::input(kSysDeptColumns.orderNum, "orderNum", &SysDept::orderNum, "required#排序不能为空"),
        store::input(kSysDeptColumns.leader, "leader", &SysDept::leader, "required#负责人不能为空"),
        store::input(kSysDeptColumns.phone, "phone", &SysDept::phone, "required#电话不能为空"),
        store::input(kSysDeptColumns.email, "email", &SysDept::email, "required#邮箱不能为空"),
        store::input(kSysDeptColumns.status, "status", &SysDept::status, "required#状态必须"),
        store::tableColumn<SysDept>(kSysDeptColumns.delFlag),
        store::column(kSysDeptColumns.createdBy, &SysDept::createdBy),
        store::column(kSysDeptColumns.updatedBy, &SysDept::updatedBy), store::timeColumns());
};

}  // namespace velmo::org
