#pragma once
// The access object of sys_user_online.

#include "auth/user_online.hpp"
#include "store/table_dao.hpp"

namespace velmo::auth {

/// Access object of sys_user_online: its description, column names and queries.
class SysUserOnlineDao : public store::TableDao<SysUserOnlineDao, SysUserOnline, SysUserOnlineColumns> {
  public:
    SysUserOnlineDao()
        : TableDao(store::tableMeta<SysUserOnline>("sys_user_online", {kSysUserOnlineColumns.id},
                                                   kSysUserOnlineColumns.id)) {}
};

/// The shared access object of sys_user_online; thread-safe, created on first use.
inline const SysUserOnlineDao& sysUserOnlineDao() {
    static const SysUserOnlineDao dao;
    return dao;
}

}  // namespace velmo::auth
