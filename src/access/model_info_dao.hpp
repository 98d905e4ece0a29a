#pragma once
// The access object of sys_model_info.

#include <cstdint>
#include <vector>

#include "access/model_info.hpp"
#include "store/table_dao.hpp"

namespace velmo::access {

/// Access object of sys_model_info: its description, column names and queries.
class SysModelInfoDao : public store::TableDao<SysModelInfoDao, SysModelInfo, SysModelInfoColumns> {
  public:
    SysModelInfoDao()
        : TableDao(store::tableMeta<SysModelInfo>("sys_model_info", {kSysModelInfoColumns.modelId},
                                                  kSysModelInfoColumns.modelId)) {}

    /// model_id, model_name and model_title of the models of these categories, by model_id; no ids
    /// select nothing (and send no statement). Throws DbError.
    std::vector<SysModelInfo> getModelsByCateIds(const std::vector<int64_t>& cateIds) const {
        if (cateIds.empty()) return {};
        const auto& c = kSysModelInfoColumns;
        return all(query()
                       .fields({c.modelId, c.modelName, c.modelTitle})
                       .whereIn(c.modelCategoryId, cateIds)
                       .orderAsc(c.modelId));
    }
};

/// The shared access object of sys_model_info; thread-safe, created on first use.
inline const SysModelInfoDao& sysModelInfoDao() {
    static const SysModelInfoDao dao;
    return dao;
}

}  // namespace velmo::access
