#pragma once
// Imported tables (toolsGenTable): the list of database tables not yet imported, the import with its
// column inference, the list of imported tables, one table's settings, their save and the delete.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frame/json.hpp"
#include "frame/record.hpp"
#include "gen/gen_settings.hpp"
#include "gen/gen_table.hpp"
#include "gen/gen_table_column.hpp"
#include "gen/gen_table_column_service.hpp"
#include "store/paging.hpp"

namespace velmo::gen {

/// Filters of both table lists; each applies only when not empty.
struct ToolsGenTableSearchReq {
    std::string tableName;
    std::string tableComment;
    frame::PageReq page;

    static constexpr auto kFields =
        std::make_tuple(frame::field("tableName", &ToolsGenTableSearchReq::tableName),
                        frame::field("tableComment", &ToolsGenTableSearchReq::tableComment),
                        frame::embed(&ToolsGenTableSearchReq::page));
};

/// The settings of one imported table (its input columns) and of its columns.
struct ToolsGenTableEditReq : ToolsGenTable {
    std::string params;
    Json columns;  ///< list of column objects in their JSON form; "columnId" picks the stored column
    std::string treeCode;
    std::string treeParentCode;
    std::string treeName;

    using Table = ToolsGenTable;
    static constexpr auto kFields = std::tuple_cat(
        std::make_tuple(frame::field("tableId", &Table::tableId, "required#主键ID不能为空")),
        store::inputFieldsOf<&Table::tableName, &Table::tableComment, &Table::className,
                             &Table::functionAuthor, &Table::tplCategory, &Table::packageName,
                             &Table::moduleName, &Table::businessName, &Table::functionName,
                             &Table::remark>(),
        std::make_tuple(frame::field("params", &ToolsGenTableEditReq::params),
                        frame::field("columns", &ToolsGenTableEditReq::columns),
                        frame::field("tree_code", &ToolsGenTableEditReq::treeCode),
                        frame::field("tree_parent_code", &ToolsGenTableEditReq::treeParentCode),
                        frame::field("tree_name", &ToolsGenTableEditReq::treeName)));
};

/// A database table as the information schema describes it.
struct DbTable {
    std::string tableName;
    std::string tableComment;
};

/// The imported-table service.
class GenTableService {
  public:
    explicit GenTableService(GenSettings settings) : settings_(std::move(settings)) {}

    /// The settings it was made with.
    const GenSettings& settings() const { return settings_; }

    /// Tables of the current database that are not imported (nor qrtz_ or gen_ tables), newest first:
    /// {"total", "list"} with the list null for an empty page. ApiError "代码生成暂时只支持mysql数据库",
    /// "读取总表数失败", "读取数据失败".
    Json selectDbTableList(const ToolsGenTableSearchReq& req) const;
    /// The tables of these names (all tables when none is given), qrtz_ and gen_ tables left out.
    /// ApiError "代码生成只支持mysql数据库", "获取表格信息失败".
    std::vector<DbTable> selectDbTableListByNames(const std::vector<std::string>& names) const;
    /// Imports the tables with their columns in one transaction. ApiError "参数错误", "保存数据失败",
    /// "获取列数据失败", "保存列数据失败"; nothing is stored after a failure.
    void importGenTable(const std::vector<DbTable>& tables) const;
    /// The table row an import stores for a database table (not yet with its id).
    ToolsGenTable initTable(const DbTable& table) const;
    /// The class name of a table name: upper camel case after removing the prefixes.
    std::string convertClassName(std::string_view tableName) const;
    /// The name without the configured prefixes (when gen.autoRemovePre is set), removed in list order.
    std::string removeTablePrefix(std::string_view tableName) const;

    /// Imported tables by table_id: {"total", "list"} with the list null for an empty page.
    /// ApiError "获取总行数失败", "获取数据失败".
    Json selectListByPage(const ToolsGenTableSearchReq& req) const;
    /// The schema of selectListByPage's and selectDbTableList's replies.
    static Json tableListSchema();
    /// The schema of columnList's reply.
    static Json columnListSchema();
    /// The schema of relationTable's reply.
    static Json relationTableSchema();
    /// The imported table; nullopt when there is none. ApiError "获取表格信息出错".
    std::optional<ToolsGenTable> getTableInfoByTableId(int64_t tableId) const;
    /// {"rows", "info"} of one imported table. ApiError "参数错误", "获取字段信息出错", "获取表格信息出错".
    Json columnList(int64_t tableId) const;
    /// The first 1000 imported tables, each with its "columns".
    Json relationTable() const;
    /// Saves the settings of a table and of its columns in one transaction. ApiError "数据不存在",
    /// "保存数据失败", a refused name, or "获取关联表信息失败".
    void saveEdit(const ToolsGenTableEditReq& req) const;
    /// Removes the imported tables and their columns. ApiError "参数错误", "开启删除事务出错",
    /// "删除表格数据失败", "删除表格字段数据失败".
    void remove(const std::vector<int64_t>& ids) const;

    /// The "info" object of a table row: its JSON form, with the tree keys for a "tree" table.
    static Json tableInfoJson(const ToolsGenTable& table);

  private:
    GenSettings settings_;
    GenTableColumnService columns_;
};

}  // namespace velmo::gen
