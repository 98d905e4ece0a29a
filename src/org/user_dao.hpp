#pragma once
// The access object of sys_user.

#include "org/user.hpp"
#include "store/table_dao.hpp"

namespace velmo::org {

/// Access object of sys_user: its description, column names and queries.
class SysUserDao : public store::TableDao<SysUserDao, SysUser, SysUserColumns> {
  public:
    SysUserDao()
        : TableDao(store::tableMeta<SysUser>("sys_user", {kSysUserColumns.id}, kSysUserColumns.id)) {}
};

/// The shared access object of sys_user; thread-safe, created on first use.
inline const SysUserDao& sysUserDao() {
    static const SysUserDao dao;
    return dao;
}

}  // namespace velmo::org
