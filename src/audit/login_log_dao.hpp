#pragma once
// The access object of sys_login_log.

#include "audit/login_log.hpp"
#include "store/table_dao.hpp"

namespace velmo::audit {

/// Access object of sys_login_log: its description, column names and queries.
class SysLoginLogDao : public store::TableDao<SysLoginLogDao, SysLoginLog, SysLoginLogColumns> {
  public:
    SysLoginLogDao()
        : TableDao(store::tableMeta<SysLoginLog>("sys_login_log", {kSysLoginLogColumns.infoId},
                                                 kSysLoginLogColumns.infoId)) {}
};

/// The shared access object of sys_login_log; thread-safe, created on first use.
inline const SysLoginLogDao& sysLoginLogDao() {
    static const SysLoginLogDao dao;
    return dao;
}

}  // namespace velmo::audit
