#pragma once
// The access object of sys_oper_log.

#include "audit/oper_log.hpp"
#include "store/table_dao.hpp"

namespace velmo::audit {

/// Access object of sys_oper_log: its description, column names and queries.
class SysOperLogDao : public store::TableDao<SysOperLogDao, SysOperLog, SysOperLogColumns> {
  public:
    SysOperLogDao()
        : TableDao(store::tableMeta<SysOperLog>("sys_oper_log", {kSysOperLogColumns.operId},
                                                kSysOperLogColumns.operId)) {}
};

/// The shared access object of sys_oper_log; thread-safe, created on first use.
inline const SysOperLogDao& sysOperLogDao() {
    static const SysOperLogDao dao;
    return dao;
}

}  // namespace velmo::audit
