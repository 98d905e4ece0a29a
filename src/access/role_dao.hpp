#pragma once
// The access object of sys_role.

#include "access/role.hpp"
#include "store/table_dao.hpp"

namespace velmo::access {

/// Access object of sys_role: its description, column names and queries.
class SysRoleDao : public store::TableDao<SysRoleDao, SysRole, SysRoleColumns> {
  public:
    SysRoleDao()
        : TableDao(store::tableMeta<SysRole>("sys_role", {kSysRoleColumns.id}, kSysRoleColumns.id)) {}
};

/// The shared access object of sys_role; thread-safe, created on first use.
inline const SysRoleDao& sysRoleDao() {
    static const SysRoleDao dao;
    return dao;
}

}  // namespace velmo::access
