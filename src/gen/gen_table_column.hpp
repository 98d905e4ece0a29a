#pragma once
// tools_gen_table_column: one row per column of an imported table.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "store/mapping.hpp"

namespace velmo::gen {

/// The column names of tools_gen_table_column, one member per column in table order.
struct ToolsGenTableColumnColumns {
    std::string_view columnId = "column_id";
    std::string_view tableId = "table_id";
    std::string_view columnName = "column_name";
    std::string_view columnComment = "column_comment";
    std::string_view columnType = "column_type";
    std::string_view goType = "go_type";
    std::string_view goField = "go_field";
    std::string_view htmlField = "html_field";
    std::string_view isPk = "is_pk";
    std::string_view isIncrement = "is_increment";
    std::string_view isRequired = "is_required";
    std::string_view isInsert = "is_insert";
    std::string_view isEdit = "is_edit";
    std::string_view isList = "is_list";
    std::string_view isQuery = "is_query";
    std::string_view queryType = "query_type";
    std::string_view htmlType = "html_type";
    std::string_view dictType = "dict_type";
    std::string_view sort = "sort";
    std::string_view linkTableName = "link_table_name";
    std::string_view linkTableClass = "link_table_class";
    std::string_view linkTablePackage = "link_table_package";
    std::string_view linkLabelId = "link_label_id";
    std::string_view linkLabelName = "link_label_name";
};

/// The column-name record of tools_gen_table_column.
inline constexpr ToolsGenTableColumnColumns kToolsGenTableColumnColumns{};

/// One row of tools_gen_table_column; the settings a client saves for every column are inputs, named
/// by their keys in the column objects of the save.
struct ToolsGenTableColumn {
    int64_t columnId = 0;          ///< column row id
    int64_t tableId = 0;           ///< tools_gen_table.table_id of the owning table
    std::string columnName;        ///< the database column's name
    std::string columnComment;     ///< the column's comment
    std::string columnType;        ///< the database column type as reported
    std::string goType;            ///< field type in the generated server code
    std::string goField;           ///< field name in the generated server code
    std::string htmlField;         ///< field name in the generated front end
    std::string isPk;              ///< "1" when part of the primary key
    std::string isIncrement;       ///< "1" when auto-increment
    std::string isRequired;        ///< "1" required on input
    std::string isInsert;          ///< "1" in the add form
    std::string isEdit;            ///< "1" in the edit form
    std::string isList;            ///< "1" shown in the list
    std::string isQuery;           ///< "1" a search condition
    std::string queryType;         ///< how the search compares
    std::string htmlType;          ///< input control
    std::string dictType;          ///< dictionary type feeding a select or radio
    int64_t sort = 0;              ///< position in its table, from 1
    std::string linkTableName;     ///< imported table this column refers to
    std::string linkTableClass;    ///< class_name of the linked table
    std::string linkTablePackage;  ///< package_name of the linked table
    std::string linkLabelId;       ///< column of the linked table holding the key
    std::string linkLabelName;     ///< column of the linked table holding the label

    static constexpr auto kColumns = std::make_tuple(
        store::column(kToolsGenTableColumnColumns.columnId, &ToolsGenTableColumn::columnId),
        store::column(kToolsGenTableColumnColumns.tableId, &ToolsGenTableColumn::tableId),
        store::column(kToolsGenTableColumnColumns.columnName, &ToolsGenTableColumn::columnName),
        store::input(kToolsGenTableColumnColumns.columnComment, "columnComment",
                     &ToolsGenTableColumn::columnComment),
        store::column(kToolsGenTableColumnColumns.columnType, &ToolsGenTableColumn::columnType),
        store::input(kToolsGenTableColumnColumns.goType, "goType", &ToolsGenTableColumn::goType),
        store::input(kToolsGenTableColumnColumns.goField, "goField", &ToolsGenTableColumn::goField),
        store::column(kToolsGenTableColumnColumns.htmlField, &ToolsGenTableColumn::htmlField),
        store::column(kToolsGenTableColumnColumns.isPk, &ToolsGenTableColumn::isPk),
        store::column(kToolsGenTableColumnColumns.isIncrement, &ToolsGenTableColumn::isIncrement),
        store::input(kToolsGenTableColumnColumns.isRequired, "isRequired", &ToolsGenTableColumn::isRequired),
        store::input(kToolsGenTableColumnColumns.isInsert, "isInsert", &ToolsGenTableColumn::isInsert),
        store::input(kToolsGenTableColumnColumns.isEdit, "isEdit", &ToolsGenTableColumn::isEdit),
        store::input(kToolsGenTableColumnColumns.isList, "isList", &ToolsGenTableColumn::isList),
        store::input(kToolsGenTableColumnColumns.isQuery, "isQuery", &ToolsGenTableColumn::isQuery),
        store::input(kToolsGenTableColumnColumns.queryType, "queryType", &ToolsGenTableColumn::queryType),
        store::input(kToolsGenTableColumnColumns.htmlType, "htmlType", &ToolsGenTableColumn::htmlType),
        store::input(kToolsGenTableColumnColumns.dictType, "dictType", &ToolsGenTableColumn::dictType),
        store::column(kToolsGenTableColumnColumns.sort, &ToolsGenTableColumn::sort),
        store::column(kToolsGenTableColumnColumns.linkTableName, &ToolsGenTableColumn::linkTableName),
        store::column(kToolsGenTableColumnColumns.linkTableClass, &ToolsGenTableColumn::linkTableClass),
        store::column(kToolsGenTableColumnColumns.linkTablePackage, &ToolsGenTableColumn::linkTablePackage),
        store::column(kToolsGenTableColumnColumns.linkLabelId, &ToolsGenTableColumn::linkLabelId),
        store::column(kToolsGenTableColumnColumns.linkLabelName, &ToolsGenTableColumn::linkLabelName));
};

}  // namespace velmo::gen
