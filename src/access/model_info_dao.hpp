#pragma once
// The access object of sys_model_info.

#include "access/model_info.hpp"
#include "store/table_dao.hpp"

namespace velmo::access {

/// Access object of sys_model_info: its description, column names and queries.
class SysModelInfoDao : public store::TableDao<SysModelInfoDao, SysModelInfo, SysModelInfoColumns> {
  public:
    SysModelInfoDao()
        : TableDao(store::tableMeta<SysModelInfo>("sys_model_info", {kSysModelInfoColumns.modelId},
                                                  kSysModelInfoColumns.modelId)) {}
};

/// The shared access object of sys_model_info; thread-safe, created on first use.
inline const SysModelInfoDao& sysModelInfoDao() {
    static const SysModelInfoDao dao;
    return dao;
}

}  // namespace velmo::access
