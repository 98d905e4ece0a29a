#pragma once
// sys_role_dept: the departments of a role whose data scope is a custom set.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "store/mapping.hpp"

namespace velmo::access {

/// The column names of sys_role_dept, one member per column in table order.
struct SysRoleDeptColumns {
    std::string_view roleId = "role_id";
    std::string_view deptId = "dept_id";
};

/// The column-name record of sys_role_dept.
inline constexpr SysRoleDeptColumns kSysRoleDeptColumns{};

/// One row of sys_role_dept.
struct SysRoleDept {
    int64_t roleId = 0;  ///< sys_role.id
    int64_t deptId = 0;  ///< sys_dept.dept_id

    static constexpr auto kColumns =
        std::make_tuple(store::column(kSysRoleDeptColumns.roleId, &SysRoleDept::roleId),
                        store::column(kSysRoleDeptColumns.deptId, &SysRoleDept::deptId));
};

}  // namespace velmo::access
