#pragma once
// tools_gen_table: one row per table imported into the code generator.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "store/mapping.hpp"

namespace velmo::gen {

/// The column names of tools_gen_table, one member per column in table order.
struct ToolsGenTableColumns {
    std::string_view tableId = "table_id";
    std::string_view tableName = "table_name";
    std::string_view tableComment = "table_comment";
    std::string_view className = "class_name";
    std::string_view tplCategory = "tpl_category";
    std::string_view packageName = "package_name";
    std::string_view moduleName = "module_name";
    std::string_view businessName = "business_name";
    std::string_view functionName = "function_name";
    std::string_view functionAuthor = "function_author";
    std::string_view options = "options";
    std::string_view createTime = "create_time";
    std::string_view updateTime = "update_time";
    std::string_view remark = "remark";
};

/// The column-name record of tools_gen_table.
inline constexpr ToolsGenTableColumns kToolsGenTableColumns{};

/// One row of tools_gen_table; the settings a client saves are inputs.
struct ToolsGenTable {
    int64_t tableId = 0;         ///< imported-table id
    std::string tableName;       ///< name of the database table
    std::string tableComment;    ///< the table's comment
    std::string className;       ///< name of the generated record type
    std::string tplCategory;     ///< "crud" or "tree"
    std::string packageName;     ///< package path of the generated server code
    std::string moduleName;      ///< module name
    std::string businessName;    ///< business name
    std::string functionName;    ///< display name of the generated function
    std::string functionAuthor;  ///< author written into generated files
    std::string options;         ///< empty, or the tree options as a JSON object
    store::Time createTime;      ///< time of import
    store::Time updateTime;      ///< time of import or of the last settings save
    std::string remark;          ///< remark

    static constexpr auto kColumns = std::make_tuple(
        store::column(kToolsGenTableColumns.tableId, &ToolsGenTable::tableId),
        store::input(kToolsGenTableColumns.tableName, "tableName", &ToolsGenTable::tableName,
                     "required#表名称不能为空"),
        store::input(kToolsGenTableColumns.tableComment, "tableComment", &ToolsGenTable::tableComment,
                     "required#表描述不能为空"),
        store::input(kToolsGenTableColumns.className, "className", &ToolsGenTable::className,
                     "required#实体类名称不能为空"),
        store::input(kToolsGenTableColumns.tplCategory, "tplCategory", &ToolsGenTable::tplCategory),
        store::input(kToolsGenTableColumns.packageName, "packageName", &ToolsGenTable::packageName,
                     "required#生成包路径不能为空"),
        store::input(kToolsGenTableColumns.moduleName, "moduleName", &ToolsGenTable::moduleName,
                     "required#生成模块名不能为空"),
        store::input(kToolsGenTableColumns.businessName, "businessName", &ToolsGenTable::businessName,
                     "required#生成业务名不能为空"),
        store::input(kToolsGenTableColumns.functionName, "functionName", &ToolsGenTable::functionName,
                     "required#生成功能名不能为空"),
        store::input(kToolsGenTableColumns.functionAuthor, "functionAuthor", &ToolsGenTable::functionAuthor,
                     "required#作者不能为空"),
        store::column(kToolsGenTableColumns.options, &ToolsGenTable::options),
        store::column(kToolsGenTableColumns.createTime, &ToolsGenTable::createTime),
        store::column(kToolsGenTableColumns.updateTime, &ToolsGenTable::updateTime),
        store::input(kToolsGenTableColumns.remark, "remark", &ToolsGenTable::remark));
};

}  // namespace velmo::gen
