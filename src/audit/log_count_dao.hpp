#pragma once
// The access object of sys_log_count.

#include "audit/log_count.hpp"
#include "store/table_dao.hpp"

namespace velmo::audit {

/// Access object of sys_log_count: its description, column names and queries.
class SysLogCountDao : public store::TableDao<SysLogCountDao, SysLogCount, SysLogCountColumns> {
  public:
    SysLogCountDao()
        : TableDao(store::tableMeta<SysLogCount>(
              "sys_log_count", {kSysLogCountColumns.logName, kSysLogCountColumns.hourStart})) {}
};

/// The shared access object of sys_log_count; thread-safe, created on first use.
inline const SysLogCountDao& sysLogCountDao() {
    static const SysLogCountDao dao;
    return dao;
}

}  // namespace velmo::audit
