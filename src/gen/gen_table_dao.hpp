#pragma once
// The access object of tools_gen_table.

#include "gen/gen_table.hpp"
#include "store/table_dao.hpp"

namespace velmo::gen {

/// Access object of tools_gen_table: its description, column names and queries.
class ToolsGenTableDao : public store::TableDao<ToolsGenTableDao, ToolsGenTable, ToolsGenTableColumns> {
  public:
    ToolsGenTableDao()
        : TableDao(store::tableMeta<ToolsGenTable>("tools_gen_table", {kToolsGenTableColumns.tableId},
                                                   kToolsGenTableColumns.tableId)) {}
};

/// The shared access object of tools_gen_table; thread-safe, created on first use.
inline const ToolsGenTableDao& toolsGenTableDao() {
    static const ToolsGenTableDao dao;
    return dao;
}

}  // namespace velmo::gen
