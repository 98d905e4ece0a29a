#pragma once
// The access object of sys_role_dept.

#include "access/role_dept.hpp"
#include "store/table_dao.hpp"

namespace velmo::access {

/// Access object of sys_role_dept: its description, column names and queries.
class SysRoleDeptDao : public store::TableDao<SysRoleDeptDao, SysRoleDept, SysRoleDeptColumns> {
  public:
    SysRoleDeptDao()
        : TableDao(store::tableMeta<SysRoleDept>("sys_role_dept",
                                                 {kSysRoleDeptColumns.roleId, kSysRoleDeptColumns.deptId})) {}
};

/// The shared access object of sys_role_dept; thread-safe, created on first use.
inline const SysRoleDeptDao& sysRoleDeptDao() {
    static const SysRoleDeptDao dao;
    return dao;
}

}  // namespace velmo::access
