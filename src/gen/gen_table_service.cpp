/*
 * Manages the tables known to the code generator: it finds candidates in the information schema,
 * imports them with inferred settings, and lists, edits and removes the imported rows. An import
 * turns each DbTable into a table row, stores it to obtain its id, and then stores the columns
 * that the column service reads and completes. Imports, edits and removals each run in one
 * transaction that is committed as the last step, so a table and its columns change together.
 * Database errors pass through store::orFail with a message for the step that failed.
 */
#include "gen/gen_table_service.hpp"

#include <memory>

#include "frame/api_error.hpp"
#include "frame/log.hpp"
#include "frame/time_util.hpp"
#include "gen/gen_paths.hpp"
#include "gen/gen_table_column_dao.hpp"
#include "gen/gen_table_dao.hpp"
#include "gen/names.hpp"
#include "store/service_error.hpp"
#include "store/tx.hpp"

namespace velmo::gen {

namespace {

/// The information-schema view of the current database's tables, read through the query builder.
const std::shared_ptr<const store::TableMeta>& schemaTables() {
    // A function-local static is built once, on first use, and its initialisation is thread-safe;
    // later queries share the same description.
    static const auto meta = std::make_shared<const store::TableMeta>(
        "information_schema.tables",
        std::vector<std::string>{"table_name", "table_comment", "create_time", "update_time"});
    return meta;
}

// The aliases equal column names of ToolsGenTable, so a schema row can be read as such a record,
// with its other members unset.
constexpr const char* kSchemaFields =
    "table_name AS table_name, table_comment AS table_comment, create_time AS create_time, "
    "update_time AS update_time";

/// Tables of the current database, scheduler and generator tables left out (the "_" of the patterns
/// matches any character, as in every LIKE).
store::Query currentDbTables() {
    // Both the candidate list and the lookup by names start here, so a left-out table cannot be
    // fetched by naming it either.
    return store::Query(schemaTables())
        .where("table_schema = (SELECT DATABASE())")
        .where("table_name NOT LIKE 'qrtz_%'")
        .where("table_name NOT LIKE 'gen_%'");
}

/// {"total", "list"} with null for an empty page.
Json totalAndList(int64_t total, Json rows) {
    Json out = Json::object();
    out["total"] = total;
    // The null matches the nullable "list" in tableListSchema; an empty array is not sent.
    out["list"] = rows.empty() ? Json(nullptr) : std::move(rows);
    return out;
}

std::string jsonText(const Json& object, std::string_view key) {
    auto it = object.find(std::string(key));
    // The type is tested before get, which would throw for a number or null; those read as empty
    // text, like an absent key.
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

Json GenTableService::selectDbTableList(const ToolsGenTableSearchReq& req) const {
    // The queries below rely on MySQL's information_schema, DATABASE() and DATE_FORMAT.
    if (settings_.dbType != "mysql") throw frame::ApiError("代码生成暂时只支持mysql数据库");
    // Tables already imported are left out, so a table shows up here again once its generator row
    // is removed.
    store::Query q = currentDbTables().where("table_name NOT IN (SELECT table_name FROM tools_gen_table)");
    if (!req.tableName.empty())
        q = q.where("LOWER(table_name) LIKE LOWER(?)", store::likeContains(req.tableName));
    if (!req.tableComment.empty()) {
        // Both sides are lowered, so the match ignores case whatever the collation of the column.
        q = q.where("LOWER(table_comment) LIKE LOWER(?)", store::likeContains(req.tableComment));
    }
    // Days only: the bounds compare the creation day, whatever their time of day.
    if (!req.page.beginTime.empty()) {
        q = q.where("DATE_FORMAT(create_time, '%y%m%d') >= DATE_FORMAT(?, '%y%m%d')", req.page.beginTime);
    }
    if (!req.page.endTime.empty()) {
        // The last day counts in full: with an end of 2024-03-05, a table created that day at
        // 23:10 matches, as both sides become 240305.
        q = q.where("DATE_FORMAT(create_time, '%y%m%d') <= DATE_FORMAT(?, '%y%m%d')", req.page.endTime);
    }
    // The name as second key gives tables created in the same second a fixed order, so they do not
    // move between pages.
    q = q.fieldsRaw(kSchemaFields).order("create_time DESC, table_name ASC");
    auto page = store::readPage<ToolsGenTable>(q, req.page, "读取总表数失败", "读取数据失败");
    return totalAndList(page.total, store::toJson(page.rows));
}

std::vector<DbTable> GenTableService::selectDbTableListByNames(const std::vector<std::string>& names) const {
    if (settings_.dbType != "mysql") throw frame::ApiError("代码生成只支持mysql数据库");
    store::Query q = currentDbTables().fieldsRaw(kSchemaFields);
    // An empty list adds no condition and returns all tables that currentDbTables admits. Names
    // without a matching table are simply absent from the result.
    if (!names.empty()) q = q.whereIn("table_name", names);
    return store::orFail("获取表格信息失败", [&] {
        std::vector<DbTable> out;
        for (const auto& row : q.all()) {
            out.push_back(
                {row.getText("table_name").value_or(""), row.getText("table_comment").value_or("")});
        }
        return out;
    });
}

std::string GenTableService::removeTablePrefix(std::string_view tableName) const {
    std::string name(tableName);
    if (!settings_.autoRemovePre || settings_.tablePrefix.empty()) return name;
    const std::string& prefixes = settings_.tablePrefix;
    // Walks the comma-separated prefixes in their given order, each tested against what the
    // earlier ones left. With "sys_,user_", "sys_user_role" becomes "role"; with "user_,sys_" it
    // becomes "user_role", as "user_" is tried while "sys_" still stands in front.
    for (size_t start = 0;;) {
        const size_t comma = prefixes.find(',', start);
        const std::string prefix =
            prefixes.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // Empty pieces, as in "sys_,,t_", are skipped. The comparison is case-sensitive, and
        // blanks around a comma count as part of the prefix.
        if (!prefix.empty() && name.compare(0, prefix.size(), prefix) == 0) name.erase(0, prefix.size());
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return name;
}

std::string GenTableService::convertClassName(std::string_view tableName) const {
    // The prefix goes first because it is matched against the raw table name, before the letter
    // case changes.
    return caseCamel(removeTablePrefix(tableName));
}

// Builds the row in memory only: tableId stays 0 until importGenTable has inserted it, and options
// stay empty, as fits the "crud" template.
ToolsGenTable GenTableService::initTable(const DbTable& table) const {
    ToolsGenTable row;
    row.tableName = table.tableName;
    row.tableComment = table.tableComment;
    row.className = convertClassName(table.tableName);
    row.packageName = settings_.packageName;
    row.moduleName = settings_.moduleName;
    // Unlike the class name, the business name keeps the spelling of the table name, only without
    // its prefix.
    row.businessName = removeTablePrefix(table.tableName);
    std::string function = table.tableComment;
    // Drops each "表" from the comment, so "用户表" gives "用户". The character takes several bytes,
    // hence the erase by its encoded size; each round shortens the text, so the loop ends.
    for (size_t at; (at = function.find("表")) != std::string::npos;)
        function.erase(at, std::string_view("表").size());
    row.functionName = function;
    row.functionAuthor = settings_.author;
    row.tplCategory = "crud";
    // Read once so that both times of a new row are equal.
    const std::string now = frame::nowDateTime();
    row.createTime = now;
    row.updateTime = now;
    return row;
}

// All tables are imported or none: a failure at any table throws before the commit, so the tables
// handled before it are not kept either.
void GenTableService::importGenTable(const std::vector<DbTable>& tables) const {
    if (tables.empty()) throw frame::ApiError("参数错误");
    const auto& c = kToolsGenTableColumns;
    store::Tx tx = store::orFail("开启事务失败", [] { return store::Tx(); });
    for (const DbTable& dbTable : tables) {
        ToolsGenTable table = initTable(dbTable);
        const uint64_t id = store::orFail("保存数据失败", [&] {
            return toolsGenTableDao().query().insert(tx, store::toData(table, {c.tableId}));
        });
        // Without a real id the column rows would have no owner to point to.
        if (id < 1) throw frame::ApiError("保存数据失败");
        // Must be set before the columns are completed, because initColumnField copies it into
        // each of them.
        table.tableId = static_cast<int64_t>(id);
        auto columns = store::orFail(
            "获取列数据失败", [&] { return columns_.selectDbTableColumnsByName(tx, table.tableName); });
        // A table that has vanished since it was chosen reads as having no columns, and is refused
        // here instead of being stored as an empty shell.
        if (columns.empty()) throw frame::ApiError("获取列数据失败");
        for (ToolsGenTableColumn& column : columns) {
            // The schema read fills only part of a column row; field names, controls and form
            // flags have to be inferred before the insert.
            GenTableColumnService::initColumnField(column, table);
            store::orFail("保存列数据失败", [&] {
                toolsGenTableColumnDao().query().insert(
                    tx, store::toData(column, {kToolsGenTableColumnColumns.columnId}));
            });
        }
    }
    store::orFail("保存数据失败", [&] { tx.commit(); });
}

Json GenTableService::tableListSchema() {
    // "list" is nullable because totalAndList sends null for an empty page.
    return frame::objectSchema({{"total", frame::integerSchema()},
                                {"list", frame::nullable(frame::arrayOf(store::schemaOf<ToolsGenTable>()))}});
}

Json GenTableService::columnListSchema() {
    // Both members are nullable, as columnList sends null for a table without stored columns and
    // for an unknown table.
    return frame::objectSchema(
        {{"rows", frame::nullable(frame::arrayOf(store::schemaOf<ToolsGenTableColumn>()))},
         {"info", frame::nullable(store::schemaOf<ToolsGenTable>())}});
}

Json GenTableService::relationTableSchema() {
    // "columns" is not nullable: relationTable gives a table without columns an empty array.
    return frame::arrayOf(
        frame::withMembers(store::schemaOf<ToolsGenTable>(),
                           {{"columns", frame::arrayOf(store::schemaOf<ToolsGenTableColumn>())}}));
}

Json GenTableService::selectListByPage(const ToolsGenTableSearchReq& req) const {
    const auto& c = kToolsGenTableColumns;
    store::Query q = toolsGenTableDao().query();
    if (!req.tableName.empty()) q = q.whereLike(c.tableName, store::likeContains(req.tableName));
    if (!req.tableComment.empty()) q = q.whereLike(c.tableComment, store::likeContains(req.tableComment));
    // Ordered by id, so tables appear in the order of their import.
    q = store::withTimeRange(q, c.createTime, req.page).orderAsc(c.tableId);
    auto page = store::readPage<ToolsGenTable>(q, req.page);
    return totalAndList(page.total, store::toJson(page.rows));
}

std::optional<ToolsGenTable> GenTableService::getTableInfoByTableId(int64_t tableId) const {
    // Only a failing read throws; an id without a row gives nullopt, and each caller decides what
    // that means.
    return store::orFail("获取表格信息出错", [&] { return toolsGenTableDao().findOne(tableId); });
}

Json GenTableService::tableInfoJson(const ToolsGenTable& table) {
    Json info = store::toJson(table);
    if (table.tplCategory == "tree") {
        // With exceptions turned off, parse returns a discarded value for empty or malformed text.
        // That is no object, so the next line replaces it and the three keys come out as null.
        Json options = Json::parse(table.options, nullptr, false);
        if (!options.is_object()) options = Json::object();
        for (const char* key : {"treeCode", "treeParentCode", "treeName"}) {
            auto it = options.find(key);
            // A tree table carries all three keys, null where the stored options lack one; tables
            // of another category get none of them.
            info[key] = it != options.end() ? *it : Json(nullptr);
        }
    }
    return info;
}

Json GenTableService::columnList(int64_t tableId) const {
    // 0 is the value a request has when it names no table.
    if (tableId == 0) throw frame::ApiError("参数错误");
    auto columns = columns_.selectGenTableColumnListByTableId(tableId);
    auto table = getTableInfoByTableId(tableId);
    Json out = Json::object();
    out["rows"] = columns.empty() ? Json(nullptr) : store::toJson(columns);
    // An unknown id is not an error here; the answer then carries null as its info.
    out["info"] = table ? tableInfoJson(*table) : Json(nullptr);
    return out;
}

Json GenTableService::relationTable() const {
    ToolsGenTableSearchReq all;
    // Asks for a single page of 1000 tables instead of going through pages.
    all.page.pageSize = 1000;
    const auto& c = kToolsGenTableColumns;
    auto tables = store::readPage<ToolsGenTable>(toolsGenTableDao().query().orderAsc(c.tableId), all.page);
    // One read fetches the columns of all tables, which are then sorted out in memory, instead of
    // one query for each table.
    auto columns = columns_.getAllTableColumns();
    Json out = Json::array();
    for (const ToolsGenTable& table : tables.rows) {
        Json entry = store::toJson(table);
        Json list = Json::array();
        for (const auto& column : columns) {
            // The columns arrive ordered by sort and are appended in that order, so each table's
            // list keeps it.
            if (column.tableId == table.tableId) list.push_back(store::toJson(column));
        }
        entry["columns"] = std::move(list);
        out.push_back(std::move(entry));
    }
    return out;
}

void GenTableService::saveEdit(const ToolsGenTableEditReq& req) const {
    const auto& tc = kToolsGenTableColumns;
    const auto& cc = kToolsGenTableColumnColumns;
    auto found = getTableInfoByTableId(req.tableId);
    if (!found) throw frame::ApiError("数据不存在");
    // Works on a copy of the stored row, so members that are not inputs, such as the creation
    // time, survive the save.
    ToolsGenTable table = *found;
    // A setting sent empty keeps the stored one.
    store::forEachInput<ToolsGenTable>([&](const auto& in) {
        // Member pointers of ToolsGenTable are applied to the request too, so the request type has
        // to keep deriving from it.
        if (!(req.*in.member).empty()) table.*in.member = req.*in.member;
    });
    // Names that end up in file paths are refused here already, so no stored setting can steer a
    // generation out of its roots.
    checkPathNames(table);
    table.updateTime = frame::nowDateTime();
    // Filled only for the tree category; the column loop below tests it to know whether a parent
    // column needs special treatment.
    std::optional<Json> tree;
    if (req.tplCategory == "tree") {
        tree = Json::object();
        (*tree)["treeCode"] = req.treeCode;
        (*tree)["treeName"] = req.treeName;
        (*tree)["treeParentCode"] = req.treeParentCode;
        // Stored as JSON text under the same keys that tableInfoJson reads back.
        table.options = tree->dump();
    } else {
        // Leaving the tree category discards its options, so they do not return if the table
        // becomes a tree again.
        table.options.clear();
    }

    // Covers the table row and all column rows: an error at a later column also undoes the
    // settings saved before it.
    store::Tx tx = store::orFail("保存数据失败", [] { return store::Tx(); });
    store::orFail("保存数据失败", [&] { toolsGenTableDao().query().save(tx, store::toData(table)); });
    // Anything but an array counts as no columns, and only the table's own settings are saved.
    const Json columns = req.columns.is_array() ? req.columns : Json::array();
    for (const Json& element : columns) {
        if (!element.is_object()) continue;
        auto idIt = element.find("columnId");
        int64_t columnId = 0;
        if (idIt != element.end()) frame::convertParam(*idIt, columnId);
        // An element without an id leaves columnId at 0 and is skipped, as is a negative id.
        if (columnId <= 0) continue;
        auto stored =
            store::orFail("保存数据失败", [&] { return toolsGenTableColumnDao().findOne(tx, columnId); });
        // An id without a stored row is passed over; this method updates columns but never adds
        // any.
        if (!stored) continue;
        ToolsGenTableColumn col = *stored;
        // A setting the object leaves out or gives as no text is stored empty.
        store::forEachInput<ToolsGenTableColumn>(
            [&](const auto& in) { col.*in.member = jsonText(element, in.param); });
        // Has to follow the copying of the inputs, which would otherwise overwrite these three
        // values. The parent is matched against the stored htmlField, which a client cannot
        // change. It is chosen from a select and left out of the search and the list.
        if (tree && !req.treeParentCode.empty() && req.treeParentCode == col.htmlField) {
            col.isQuery = "0";
            col.isList = "0";
            col.htmlType = "select";
        }
        // The link members are not inputs, so the loop above leaves them alone. The label name
        // decides: without it the column counts as unlinked, even if a link table was sent.
        const std::string labelName = jsonText(element, "linkLabelName");
        if (!labelName.empty()) {
            col.linkTableName = jsonText(element, "linkTableName");
            col.linkLabelId = jsonText(element, "linkLabelId");
            col.linkLabelName = labelName;
            auto linked = store::orFail("获取关联表信息失败", [&] {
                return toolsGenTableDao().findOne(
                    tx, toolsGenTableDao().query().whereEq(tc.tableName, col.linkTableName));
            });
            // A link to a table that is not imported keeps its names; class and package stay unknown.
            col.linkTableClass = linked ? linked->className : std::string();
            // Class and package are copied at the time of saving; a later change to the linked
            // table reaches this column only when it is saved again.
            col.linkTablePackage = linked ? linked->packageName : std::string();
        } else {
            // All five are cleared together so that no part of a former link stays behind.
            col.linkTableName.clear();
            col.linkTableClass.clear();
            col.linkTablePackage.clear();
            col.linkLabelId.clear();
            col.linkLabelName.clear();
        }
        store::orFail("保存数据失败", [&] {
            // Written only after the tree and link adjustments, so a single update stores the
            // final state of the column.
            toolsGenTableColumnDao().byKey(col.columnId).update(tx, store::toData(col, {cc.columnId}));
        });
    }
    store::orFail("保存数据失败", [&] { tx.commit(); });
}

// Removes only the generator's own rows; the database tables themselves are not touched. Ids
// without a row match nothing and cause no error.
void GenTableService::remove(const std::vector<int64_t>& ids) const {
    if (ids.empty()) throw frame::ApiError("参数错误");
    store::Tx tx = store::orFail("开启删除事务出错", [] { return store::Tx(); });
    store::orFail("删除表格数据失败",
                  [&] { toolsGenTableDao().query().whereIn(kToolsGenTableColumns.tableId, ids).remove(tx); });
    store::orFail("删除表格字段数据失败", [&] {
        // Columns are found by their owner's table_id, so they go together with the table row
        // within the same transaction.
        toolsGenTableColumnDao().query().whereIn(kToolsGenTableColumnColumns.tableId, ids).remove(tx);
        // The commit sits inside this step, so its failure is reported with the message for the
        // column rows.
        tx.commit();
    });
}

}  // namespace velmo::gen
