/*
 * Derives from a MySQL table's column descriptions how each column appears in generated code, and
 * reads back the column rows stored at import. During an import, selectDbTableColumnsByName
 * supplies name, type, comment and key flags from the information schema, and initColumnField then
 * completes each row before it is saved. The schema read runs on the connection it is handed, so
 * it can take part in the caller's transaction. The two reads of stored rows go through the shared
 * access object instead and report failures under one common message.
 */
#include "gen/gen_table_column_service.hpp"

#include <algorithm>
#include <cctype>

#include "gen/gen_table_column_dao.hpp"
#include "gen/names.hpp"
#include "store/conn.hpp"
#include "store/service_error.hpp"

namespace velmo::gen {

namespace {

constexpr std::string_view kColumnsFailed = "获取字段信息出错";

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char can hold for non-ASCII bytes.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

bool endsWith(std::string_view s, std::string_view end) {
    // The size test must come first: for a shorter s the subtraction would wrap around and substr
    // would throw.
    return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

/// The server-side type of a number column: the first word of the type without its parentheses.
std::string numberGoType(std::string_view columnType) {
    std::string t(columnType);
    const size_t open = t.find('(');
    const size_t close = t.rfind(')');
    // "decimal(10,2) unsigned" becomes "decimal unsigned" here, so the first word below is
    // "decimal".
    if (open != std::string::npos && close != std::string::npos && close > open)
        t.erase(open, close - open + 1);
    const size_t b = t.find_first_not_of(" \t\r\n");
    t = b == std::string::npos ? "" : t.substr(b, t.find_last_not_of(" \t\r\n") - b + 1);
    const std::string word = lower(t.substr(0, t.find(' ')));
    // The sign is looked up in the full type text, as the word kept above has already lost it:
    // "bigint(20) unsigned" gives "uint64".
    const bool isUnsigned = lower(std::string(columnType)).find("unsigned") != std::string::npos;
    if (word == "tinyint" || word == "smallint" || word == "mediumint" || word == "int") {
        return isUnsigned ? "uint" : "int";
    }
    if (word == "bigint") return isUnsigned ? "uint64" : "int64";
    if (word == "float" || word == "double" || word == "decimal") return "float64";
    return "";
}

}  // namespace

std::string GenTableColumnService::getDbType(std::string_view columnType) {
    const size_t open = columnType.find('(');
    // "varchar(255)" gives "varchar", the form in which the type lists of the class are written.
    if (open == std::string_view::npos || open == 0) return std::string(columnType);
    return std::string(columnType.substr(0, open));
}

int64_t GenTableColumnService::getColumnLength(std::string_view columnType) {
    const size_t open = columnType.find('(');
    const size_t close = columnType.find(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return 0;
    const std::string_view digits = columnType.substr(open + 1, close - open - 1);
    // At most 18 digits are accepted, so the sum below stays under 10^18 and cannot overflow
    // int64_t.
    if (digits.empty() || digits.size() > 18) return 0;
    int64_t n = 0;
    for (char c : digits) {
        // Anything but digits makes the whole length 0, so "decimal(10,2)" has length 0 because of
        // its comma, while "varchar(500)" has 500.
        if (c < '0' || c > '9') return 0;
        n = n * 10 + (c - '0');
    }
    return n;
}

// Expects columnName, columnType, isPk and isRequired as read from the schema, and a table that
// already has its table_id. The type decides first, then the name may override the control.
void GenTableColumnService::initColumnField(ToolsGenTableColumn& column, const ToolsGenTable& table) {
    const std::string& name = column.columnName;
    column.tableId = table.tableId;
    column.goField = caseCamel(name);
    column.htmlField = caseCamelLower(name);

    const std::string base = getDbType(column.columnType);
    // Cleared first so that a type found in none of the three lists, such as "json", leaves no
    // stale value behind.
    column.goType.clear();
    column.htmlType.clear();
    if (isExistInArray(base, kColumnTypeStr)) {
        column.goType = "string";
        // The limit is inclusive: varchar(500) gets a textarea, varchar(499) an input.
        column.htmlType = getColumnLength(column.columnType) >= 500 ? "textarea" : "input";
    } else if (isExistInArray(base, kColumnTypeTime)) {
        column.goType = "Time";
        column.htmlType = "datetime";
    } else if (isExistInArray(base, kColumnTypeNumber)) {
        column.goType = numberGoType(column.columnType);
        column.htmlType = "input";
    }

    if (isExistInArray(name, kColumnNameNotEdit)) {
        // Overrides the schema's answer: a NOT NULL created_at arrives with "1" but is not asked
        // of the user.
        column.isRequired = "0";
        column.isInsert = "0";
    } else {
        column.isInsert = "1";
        // The text may stand anywhere in the name and makes even a nullable column required; other
        // columns keep the value read from the schema.
        if (name.find("name") != std::string::npos || name.find("status") != std::string::npos) {
            column.isRequired = "1";
        }
    }
    // A primary key not called "id", say order_no, can be entered when adding but not changed when
    // editing.
    column.isEdit = (isExistInArray(name, kColumnNameNotEdit) || column.isPk == "1") ? "0" : "1";
    column.isList = isExistInArray(name, kColumnNameNotList) ? "0" : "1";
    column.isQuery = isExistInArray(name, kColumnNameNotQuery) ? "0" : "1";
    column.queryType = endsWith(name, "name") ? "LIKE" : "EQ";

    // Runs after the type-based choice because it replaces it: an int(11) column "status" was
    // given "input" above and ends as "radio".
    if (endsWith(name, "status")) {
        column.htmlType = "radio";
    } else if (endsWith(name, "type") || endsWith(name, "sex")) {
        column.htmlType = "select";
    }
}

std::vector<ToolsGenTableColumn> GenTableColumnService::selectDbTableColumnsByName(
    store::Conn& conn, std::string_view tableName) const {
    // The aliases are the column names of ToolsGenTableColumn, by which the rows are turned into
    // records. Primary key columns get no is_required value, even though they are not nullable.
    static constexpr std::string_view kSql =
        "SELECT column_name AS column_name, "
        "(CASE WHEN (is_nullable = 'no' AND column_key <> 'PRI') THEN '1' ELSE NULL END) AS is_required, "
        "(CASE WHEN column_key = 'PRI' THEN '1' ELSE '0' END) AS is_pk, "
        "ordinal_position AS sort, column_comment AS column_comment, "
        "(CASE WHEN extra = 'auto_increment' THEN '1' ELSE '0' END) AS is_increment, "
        "column_type AS column_type "
        "FROM information_schema.columns WHERE table_schema = (SELECT DATABASE()) AND table_name = ? "
        // Invisible columns are the table's own bookkeeping (the live copies that carry unique keys),
        // never part of a record.
        "AND extra NOT LIKE '%INVISIBLE%' "
        "ORDER BY ordinal_position";
    // The table name is bound as a parameter, not pasted into the SQL. An unknown table matches no
    // row and gives an empty list, not an error.
    return store::fromRows<ToolsGenTableColumn>(conn.query(kSql, {std::string(tableName)}));
}

std::vector<ToolsGenTableColumn> GenTableColumnService::selectGenTableColumnListByTableId(
    int64_t tableId) const {
    const auto& c = kToolsGenTableColumnColumns;
    const auto& dao = toolsGenTableColumnDao();
    return store::orFail(kColumnsFailed, [&] {
        // column_id settles the order of rows with equal sort, so repeated reads agree.
        return dao.all(dao.query().whereEq(c.tableId, tableId).orderAsc(c.sort).orderAsc(c.columnId));
    });
}

std::vector<ToolsGenTableColumn> GenTableColumnService::getAllTableColumns() const {
    const auto& c = kToolsGenTableColumnColumns;
    const auto& dao = toolsGenTableColumnDao();
    // Positions restart in each table, so rows of different tables come interleaved; callers have
    // to pick out theirs by tableId.
    return store::orFail(kColumnsFailed,
                         [&] { return dao.all(dao.query().orderAsc(c.sort).orderAsc(c.columnId)); });
}

}  // namespace velmo::gen
