#pragma once
// Columns of imported tables (toolsGenTableColumn): reading a table's columns from the information
// schema, inferring how each column appears in generated code, and reading the stored column rows.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gen/gen_table.hpp"
#include "gen/gen_table_column.hpp"

namespace velmo::store {
class Conn;
}

namespace velmo::gen {

/// The column service. It holds no state; every read names its connection or uses the default link.
class GenTableColumnService {
  public:
    /// Base types of text columns.
    static constexpr std::array<std::string_view, 8> kColumnTypeStr = {
        "char", "varchar", "narchar", "varchar2", "tinytext", "text", "mediumtext", "longtext"};
    /// Base types of time columns.
    static constexpr std::array<std::string_view, 4> kColumnTypeTime = {"datetime", "time", "date",
                                                                        "timestamp"};
    /// Base types of number columns.
    static constexpr std::array<std::string_view, 10> kColumnTypeNumber = {
        "tinyint", "smallint", "mediumint", "int",    "number",
        "integer", "bigint",   "float",     "double", "decimal"};
    /// Columns left out of the add and edit forms.
    static constexpr std::array<std::string_view, 6> kColumnNameNotEdit = {
        "id", "created_by", "created_at", "updated_by", "updated_at", "deleted_at"};
    /// Columns left out of the list.
    static constexpr std::array<std::string_view, 6> kColumnNameNotList = {
        "id", "created_by", "updated_by", "created_at", "updated_at", "deleted_at"};
    /// Columns that are no search condition.
    static constexpr std::array<std::string_view, 7> kColumnNameNotQuery = {
        "id", "created_by", "updated_by", "created_at", "updated_at", "deleted_at", "remark"};

    /// Whether `value` is one of `list` (exact, case-sensitive).
    template <size_t N>
    static bool isExistInArray(std::string_view value, const std::array<std::string_view, N>& list) {
        for (auto item : list) {
            if (item == value) return true;
        }
        return false;
    }
    /// The column type up to its first "(" (the whole type when it has none or begins with one).
    static std::string getDbType(std::string_view columnType);
    /// The decimal number between the first "(" and the first ")"; 0 when there is none.
    static int64_t getColumnLength(std::string_view columnType);
    /// Fills field names, types, controls and flags of `column` (read from the information schema) for
    /// the imported `table`, whose table_id it takes.
    static void initColumnField(ToolsGenTableColumn& column, const ToolsGenTable& table);

    /// The columns of `tableName` in the current database, in ordinal order; DbError on failure.
    std::vector<ToolsGenTableColumn> selectDbTableColumnsByName(store::Conn& conn,
                                                                std::string_view tableName) const;
    /// The stored column rows of one imported table, by sort and column_id; ApiError "获取字段信息出错".
    std::vector<ToolsGenTableColumn> selectGenTableColumnListByTableId(int64_t tableId) const;
    /// The stored column rows of all imported tables, by sort and column_id; ApiError "获取字段信息出错".
    std::vector<ToolsGenTableColumn> getAllTableColumns() const;
};

}  // namespace velmo::gen
