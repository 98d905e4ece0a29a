#pragma once
// The access object of sys_web_set.

#include "settings/web_set.hpp"
#include "store/table_dao.hpp"

namespace velmo::settings {

/// Access object of sys_web_set: its description, column names and queries.
class SysWebSetDao : public store::TableDao<SysWebSetDao, SysWebSet, SysWebSetColumns> {
  public:
    SysWebSetDao()
        : TableDao(store::tableMeta<SysWebSet>("sys_web_set", {kSysWebSetColumns.webId},
                                               kSysWebSetColumns.webId)) {}
};

/// The shared access object of sys_web_set; thread-safe, created on first use.
inline const SysWebSetDao& sysWebSetDao() {
    static const SysWebSetDao dao;
    return dao;
}

}  // namespace velmo::settings
