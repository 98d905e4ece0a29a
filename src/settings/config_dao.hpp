#pragma once
// The access object of sys_config.

#include "settings/config.hpp"
#include "store/table_dao.hpp"

namespace velmo::settings {

/// Access object of sys_config: its description, column names and queries.
class SysConfigDao : public store::TableDao<SysConfigDao, SysConfig, SysConfigColumns> {
  public:
    SysConfigDao()
        : TableDao(store::tableMeta<SysConfig>("sys_config", {kSysConfigColumns.configId},
                                               kSysConfigColumns.configId)) {}
};

/// The shared access object of sys_config; thread-safe, created on first use.
inline const SysConfigDao& sysConfigDao() {
    static const SysConfigDao dao;
    return dao;
}

}  // namespace velmo::settings
