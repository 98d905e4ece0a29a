/*
 * Ties rows of sys_model_info to a plain C++ struct, so the access object can build queries and
 * fill results without spelling column names itself. One record holds the column names, the row
 * struct holds the values, and its kColumns tuple pairs the two for the store layer.
 * SysModelInfoDao takes both types as template arguments and uses the name record for its filter,
 * selection and sort order.
 */
#pragma once
// sys_model_info: the catalogue of content models a menu rule can point to.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "store/mapping.hpp"

namespace velmo::access {

/// The column names of sys_model_info, one member per column in table order.
struct SysModelInfoColumns {
    // The views point at string literals, which live as long as the program, so copying a name out
    // of this record is cheap and cannot dangle.
    std::string_view modelId = "model_id";
    // getModelsByCateIds filters on this column but does not select it, so it decides which rows
    // come back without being part of them.
    std::string_view modelCategoryId = "model_category_id";
    std::string_view modelName = "model_name";
    std::string_view modelTitle = "model_title";
    std::string_view modelPk = "model_pk";
    std::string_view modelOrder = "model_order";
    std::string_view modelSort = "model_sort";
    std::string_view modelList = "model_list";
    std::string_view modelEdit = "model_edit";
    std::string_view modelIndexes = "model_indexes";
    std::string_view searchList = "search_list";
    std::string_view createTime = "create_time";
    std::string_view updateTime = "update_time";
    std::string_view modelStatus = "model_status";
    std::string_view modelEngine = "model_engine";
    std::string_view createBy = "create_by";
    std::string_view updateBy = "update_by";
};

/// The column-name record of sys_model_info.
inline constexpr SysModelInfoColumns kSysModelInfoColumns{};

/// One row of sys_model_info.
struct SysModelInfo {
    // Models are sorted by this id, and its column is the one the access object names to
    // tableMeta.
    uint64_t modelId = 0;          ///< model id
    uint64_t modelCategoryId = 0;  ///< category of the model
    std::string modelName;         ///< model name
    std::string modelTitle;        ///< display title
    // The member initialisers and empty strings give a fresh object defined values.
    // getModelsByCateIds selects just the id, name and title, so the other members of its results
    // carry no table data.
    std::string modelPk;
    std::string modelOrder;
    std::string modelSort;
    std::string modelList;
    std::string modelEdit;
    std::string modelIndexes;
    std::string searchList;
    uint64_t createTime = 0;  ///< creation time as an integer
    uint64_t updateTime = 0;  ///< update time as an integer
    // getModelsByCateIds sets no condition on this column, so its result can include models of any
    // status.
    uint64_t modelStatus = 0;
    std::string modelEngine;
    uint64_t createBy = 0;
    uint64_t updateBy = 0;

    // Each entry joins a column name to the member that holds its value. A new column therefore
    // needs a name above, a member here and an entry in this tuple, in the same position in all
    // three.
    static constexpr auto kColumns =
        std::make_tuple(store::column(kSysModelInfoColumns.modelId, &SysModelInfo::modelId),
                        store::column(kSysModelInfoColumns.modelCategoryId, &SysModelInfo::modelCategoryId),
                        store::column(kSysModelInfoColumns.modelName, &SysModelInfo::modelName),
                        store::column(kSysModelInfoColumns.modelTitle, &SysModelInfo::modelTitle),
                        store::column(kSysModelInfoColumns.modelPk, &SysModelInfo::modelPk),
                        store::column(kSysModelInfoColumns.modelOrder, &SysModelInfo::modelOrder),
                        store::column(kSysModelInfoColumns.modelSort, &SysModelInfo::modelSort),
                        store::column(kSysModelInfoColumns.modelList, &SysModelInfo::modelList),
                        store::column(kSysModelInfoColumns.modelEdit, &SysModelInfo::modelEdit),
                        store::column(kSysModelInfoColumns.modelIndexes, &SysModelInfo::modelIndexes),
                        store::column(kSysModelInfoColumns.searchList, &SysModelInfo::searchList),
                        store::column(kSysModelInfoColumns.createTime, &SysModelInfo::createTime),
                        store::column(kSysModelInfoColumns.updateTime, &SysModelInfo::updateTime),
                        store::column(kSysModelInfoColumns.modelStatus, &SysModelInfo::modelStatus),
                        store::column(kSysModelInfoColumns.modelEngine, &SysModelInfo::modelEngine),
                        store::column(kSysModelInfoColumns.createBy, &SysModelInfo::createBy),
                        store::column(kSysModelInfoColumns.updateBy, &SysModelInfo::updateBy));
};

}  // namespace velmo::access
