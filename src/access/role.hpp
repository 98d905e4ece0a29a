#pragma once
// sys_role: roles.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "store/mapping.hpp"

namespace velmo::access {

/// The column names of sys_role, one member per column in table order.
struct SysRoleColumns {
    std::string_view id = "id";
    std::string_view status = "status";
    std::string_view listOrder = "list_order";
    std::string_view name = "name";
    std::string_view remark = "remark";
    std::string_view dataScope = "data_scope";
};

/// The column-name record of sys_role.
inline constexpr SysRoleColumns kSysRoleColumns{};

/// One row of sys_role; the columns the role form sets are inputs.
struct SysRole {
    uint64_t id = 0;         ///< role id
    uint64_t status = 0;     ///< role state
    double listOrder = 0;    ///< ordering value
    std::string name;        ///< role name
    std::string remark;      ///< remark
    uint64_t dataScope = 0;  ///< data-scope kind

    static constexpr auto kColumns =
        std::make_tuple(store::column(kSysRoleColumns.id, &SysRole::id),
                        store::input(kSysRoleColumns.status, "status", &SysRole::status),
                        store::input(kSysRoleColumns.listOrder, "roleSort", &SysRole::listOrder),
                        store::input(kSysRoleColumns.name, "roleName", &SysRole::name,
                                     "required|length:1,20#请填写角色名称|名称应在:min到:max个字符之间"),
                        store::input(kSysRoleColumns.remark, "remark", &SysRole::remark),
                        store::column(kSysRoleColumns.dataScope, &SysRole::dataScope));
};

}  // namespace velmo::access
