#pragma once
// The access object of tools_gen_table_column.

#include "gen/gen_table_column.hpp"
#include "store/table_dao.hpp"

namespace velmo::gen {

/// Access object of tools_gen_table_column: its description, column names and queries.
class ToolsGenTableColumnDao
    : public store::TableDao<ToolsGenTableColumnDao, ToolsGenTableColumn, ToolsGenTableColumnColumns> {
  public:
    ToolsGenTableColumnDao()
        : TableDao(store::tableMeta<ToolsGenTableColumn>("tools_gen_table_column",
                                                         {kToolsGenTableColumnColumns.columnId},
                                                         kToolsGenTableColumnColumns.columnId)) {}
};

/// The shared access object of tools_gen_table_column; thread-safe, created on first use.
inline const ToolsGenTableColumnDao& toolsGenTableColumnDao() {
    static const ToolsGenTableColumnDao dao;
    return dao;
}

}  // namespace velmo::gen
