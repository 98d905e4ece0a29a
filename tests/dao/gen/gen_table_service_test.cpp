// Import of database tables into the generator and the settings of imported tables, against a real
// database and its information schema.

#include <gtest/gtest.h>

#include "dao/gen/gen_test_support.hpp"

namespace velmo::gen {
namespace {

using test::failureOf;

// Checks how tables_ lists database tables, imports them with inferred column settings, saves
// edits and removes entries, mostly by reading the stored rows back with SQL. This fixture creates
// shop_goods, whose columns stand for the different inference cases, and three tables that must
// stay hidden. GenSettingsSaveTest builds on it: it imports shop_goods and sys_post and hands out
// a valid edit request that its tests then change. As in the base fixture, a changed settings_
// takes effect through makeServices().
class GenTableServiceTest : public test::GenDbTest {
  protected:
    void SetUp() override {
        GenDbTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so without this
        // check the statements below would still run on a setup that is not complete.
        if (HasFatalFailure()) return;
        exec(
            "CREATE TABLE shop_goods ("
            " id BIGINT UNSIGNED NOT NULL AUTO_INCREMENT COMMENT '编号',"
            " goods_name VARCHAR(30) NOT NULL DEFAULT '' COMMENT '名称',"
            " status TINYINT(1) NOT NULL DEFAULT 0 COMMENT '状态',"
            " price DECIMAL(10,2) NOT NULL DEFAULT 0 COMMENT '价格',"
            " intro TEXT NULL COMMENT '介绍',"
            " parent_id BIGINT NOT NULL DEFAULT 0 COMMENT '上级',"
            " created_at DATETIME NULL,"
            " PRIMARY KEY (id)) COMMENT '商品表'");
        // The name generic has no underscore, so the listing must hide more than names that
        // literally start with "gen_".
        for (const char* name : {"gen_config", "qrtz_x", "generic"}) {
            exec(std::string("CREATE TABLE ") + name + " (id INT NOT NULL PRIMARY KEY)");
        }
    }

    // Takes the request by value, so the larger page size does not reach the caller's copy. The
    // size keeps the other tables of the database from pushing an expected name off the first
    // page.
    std::vector<std::string> listedNames(ToolsGenTableSearchReq req = {}) {
        req.page.pageSize = 100;
        Json list = tables_->selectDbTableList(req)["list"];
        std::vector<std::string> names;
        // The service returns null instead of an empty array when nothing matches; this turns it
        // into an empty vector.
        if (list.is_array()) {
            for (const auto& t : list) names.push_back(t["tableName"]);
        }
        return names;
    }
    // The unfiltered listing also holds other tables of the database, so tests ask for single
    // names instead of comparing the whole list.
    static bool has(const std::vector<std::string>& v, const std::string& s) {
        return std::find(v.begin(), v.end(), s) != v.end();
    }
};

TEST_F(GenTableServiceTest, DataListHidesImportedAndReservedTables) {
    auto names = listedNames();
    EXPECT_TRUE(has(names, "shop_goods"));
    EXPECT_TRUE(has(names, "sys_user"));
    for (const char* hidden : {"gen_config", "qrtz_x", "generic"}) EXPECT_FALSE(has(names, hidden)) << hidden;

    ToolsGenTableSearchReq byName;
    // Upper case on purpose: the search ignores case, and still the underscore has to match as
    // itself.
    byName.tableName = "SHOP_";
    EXPECT_EQ(listedNames(byName), std::vector<std::string>{"shop_goods"});
    ToolsGenTableSearchReq byComment;
    byComment.tableComment = "商品";
    EXPECT_EQ(listedNames(byComment), std::vector<std::string>{"shop_goods"});
    ToolsGenTableSearchReq wildcard;
    wildcard.tableName = "%";
    EXPECT_TRUE(listedNames(wildcard).empty()) << "the search text is matched literally";

    Json page = tables_->selectDbTableList(byName);
    EXPECT_EQ(page["total"], 1);
    const Json& row = page["list"][0];
    EXPECT_EQ(row["tableComment"], "商品表");
    EXPECT_TRUE(row["createTime"].is_string());
    // A table that is not imported has no generator entry, yet the fields are there, with an empty
    // text and zero.
    EXPECT_EQ(row["className"], "");
    EXPECT_EQ(row["tableId"], 0);

    // Days only: a begin time late on today's date still includes a table created today.
    ToolsGenTableSearchReq today = byName;
    // The day comes from the database's clock, which also stamps the table's creation, so a
    // different time zone in the test process cannot shift it.
    today.page.beginTime =
        rows("SELECT DATE_FORMAT(NOW(), '%Y-%m-%d 23:59:59') AS t").at(0).getText("t").value();
    EXPECT_EQ(listedNames(today), std::vector<std::string>{"shop_goods"});
    today.page.beginTime = "2999-01-01";
    EXPECT_TRUE(listedNames(today).empty());

    import("shop_goods");
    EXPECT_FALSE(has(listedNames(), "shop_goods"));
    // Still importable by name: a second entry with its own columns.
    EXPECT_EQ(tables_->selectDbTableListByNames({"shop_goods"}).size(), 1u);
    import("shop_goods");
    // The listing hides an imported table, but import by name does not look for an earlier entry,
    // so two rows stand side by side.
    EXPECT_EQ(count("SELECT COUNT(*) FROM tools_gen_table WHERE table_name = 'shop_goods'"), 2);
    EXPECT_EQ(count("SELECT COUNT(DISTINCT table_id) FROM tools_gen_table_column"), 2);
    // Reserved names are refused on this path too, so hiding them in the list is not the sole
    // barrier.
    EXPECT_TRUE(tables_->selectDbTableListByNames({"gen_config", "generic", "qrtz_x"}).empty());
    ToolsGenTableSearchReq empty;
    empty.tableName = "no_such_table";
    EXPECT_TRUE(tables_->selectDbTableList(empty)["list"].is_null());
}

TEST_F(GenTableServiceTest, ImportInfersColumnsFromTheSchema) {
    // With both settings the prefix is cut before names are derived: shop_goods becomes goods,
    // which gives the class Goods and the business name goods.
    settings_.autoRemovePre = true;
    settings_.tablePrefix = "shop_";
    makeServices();
    const int64_t id = import("shop_goods");
    auto t = rows("SELECT * FROM tools_gen_table WHERE table_id = ?", {id}).at(0);
    EXPECT_EQ(t.getText("class_name"), "Goods");
    EXPECT_EQ(t.getText("business_name"), "goods");
    // The table comment is 商品表; the closing 表, the word for table, is dropped.
    EXPECT_EQ(t.getText("function_name"), "商品");
    EXPECT_EQ(t.getText("package_name"), "velmo/app/system");
    EXPECT_EQ(t.getText("tpl_category"), "crud");
    EXPECT_EQ(t.getText("function_author"), "tester");
    EXPECT_FALSE(t.isNull("create_time"));

    // One expected column row. The flags are texts because they are stored as "0", "1" or an empty
    // text, and the three are told apart.
    struct Expect {
        const char* name;
        const char* type;
        const char* goType;
        const char* html;
        const char* pk;
        const char* inc;
        const char* required;
        int64_t sort;
    };
    // The required flag does not simply follow NOT NULL: goods_name, status, price and parent_id
    // get "1", the key id gets "0" although it is NOT NULL, the nullable intro gets an empty text
    // and created_at gets "0".
    const Expect expected[] = {
        {"id", "bigint(20) unsigned", "uint64", "input", "1", "1", "0", 1},
        {"goods_name", "varchar(30)", "string", "input", "0", "0", "1", 2},
        {"status", "tinyint(1)", "int", "radio", "0", "0", "1", 3},
        {"price", "decimal(10,2)", "float64", "input", "0", "0", "1", 4},
        {"intro", "text", "string", "input", "0", "0", "", 5},
        {"parent_id", "bigint(20)", "int64", "input", "0", "0", "1", 6},
        {"created_at", "datetime", "Time", "datetime", "0", "0", "0", 7},
    };
    // Sorted by sort, so that row i belongs to expected[i]; the numbers start at 1 and follow the
    // order of the columns in CREATE TABLE.
    auto cols = rows("SELECT * FROM tools_gen_table_column WHERE table_id = ? ORDER BY sort", {id});
    ASSERT_EQ(cols.size(), std::size(expected));
    for (size_t i = 0; i < cols.size(); ++i) {
        const auto& c = cols[i];
        const auto& e = expected[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(c.getText("column_name"), e.name);
        // MariaDB 10.x and later may report integer types without their display width.
        const std::string type = c.getText("column_type").value_or("");
        // A type passes if it is equal, has no width at all, such as "bigint unsigned" for
        // "bigint(20) unsigned", or is a decimal or varchar. The inferred Go type and input kind
        // below are compared exactly, so they must not depend on the width.
        EXPECT_TRUE(type == e.type || type.find('(') == std::string::npos || type.rfind("decimal", 0) == 0 ||
                    type.rfind("varchar", 0) == 0)
            << type;
        EXPECT_EQ(c.getText("go_type"), e.goType);
        EXPECT_EQ(c.getText("html_type"), e.html);
        EXPECT_EQ(c.getText("is_pk"), e.pk);
        EXPECT_EQ(c.getText("is_increment"), e.inc);
        EXPECT_EQ(c.getText("is_required"), e.required);
        EXPECT_EQ(c.getI64("sort"), e.sort);
        EXPECT_EQ(c.getI64("table_id"), id);
    }
    // The column goods_name yields both forms: GoodsName for the Go field and goodsName for the
    // page.
    EXPECT_EQ(cols[1].getText("go_field"), "GoodsName");
    EXPECT_EQ(cols[1].getText("html_field"), "goodsName");
    EXPECT_EQ(cols[1].getText("query_type"), "LIKE");
    EXPECT_EQ(cols[1].getText("column_comment"), "名称");
}

TEST_F(GenTableServiceTest, FailedImportStoresNothing) {
    // An empty list is an error of its own and not an import that does nothing.
    EXPECT_EQ(failureOf([&] { tables_->importGenTable({}); }), "参数错误");
    // The first table is fine, the second has no columns: the whole import rolls back.
    EXPECT_EQ(failureOf([&] {
                  tables_->importGenTable({{"shop_goods", ""}, {"no_such_table", ""}});
              }),
              "获取列数据失败");
    // Counting both tables shows that neither the entry of shop_goods nor its column rows outlive
    // the failure of the second name.
    EXPECT_EQ(count("SELECT COUNT(*) FROM tools_gen_table"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM tools_gen_table_column"), 0);
}

TEST_F(GenTableServiceTest, DatabaseKindMustBeMysql) {
    // Just the setting changes; the connection still leads to the same database, so the refusal
    // must come from the setting. The two calls use different wording, and both texts are pinned.
    settings_.dbType = "pgsql";
    makeServices();
    EXPECT_EQ(failureOf([&] { tables_->selectDbTableList({}); }), "代码生成暂时只支持mysql数据库");
    EXPECT_EQ(failureOf([&] { tables_->selectDbTableListByNames({"shop_goods"}); }),
              "代码生成只支持mysql数据库");
}

// Starts with two imported entries: id_ is the one being edited, and linkedId_ is the one its
// columns can point to.
class GenSettingsSaveTest : public GenTableServiceTest {
  protected:
    void SetUp() override {
        GenTableServiceTest::SetUp();
        if (HasFatalFailure()) return;
        id_ = import("shop_goods");
        linkedId_ = import("sys_post");
        // Gives the linked entry a class and a package that differ from the imported ones, so that
        // ColumnRules can tell where the saved link values came from.
        exec(
            "UPDATE tools_gen_table SET class_name = 'Post', package_name = 'velmo/app/post', remark = "
            "'keep' "
            "WHERE table_id = ?",
            {linkedId_});
    }
    // A request that passes the checks as it stands. It sets neither a table kind nor a remark,
    // and its column list is empty, so a test adds just what it is about.
    ToolsGenTableEditReq request() {
        ToolsGenTableEditReq r;
        r.tableId = id_;
        r.tableName = "shop_goods";
        r.tableComment = "商品";
        r.className = "ShopGoods";
        r.functionAuthor = "editor";
        r.packageName = "velmo/app/shop";
        r.moduleName = "shop";
        r.businessName = "goods";
        r.functionName = "商品管理";
        r.columns = Json::array();
        return r;
    }
    // A table of 0 stands for id_. An unknown column name makes at(0) throw, which fails the test
    // right away.
    int64_t columnId(const std::string& name, int64_t table = 0) {
        return rows("SELECT column_id FROM tools_gen_table_column WHERE table_id = ? AND column_name = ?",
                    {table ? table : id_, name})
            .at(0)
            .getI64("column_id")
            .value();
    }
    // Queries on each call, so a row fetched after saveEdit shows what was stored; a row fetched
    // earlier does not change.
    store::Row column(const std::string& name) {
        return rows("SELECT * FROM tools_gen_table_column WHERE column_id = ?", {columnId(name)}).at(0);
    }
    store::Row table() { return rows("SELECT * FROM tools_gen_table WHERE table_id = ?", {id_}).at(0); }

    int64_t id_ = 0;
    int64_t linkedId_ = 0;
};

TEST_F(GenSettingsSaveTest, EmptyTextsKeepStoredValuesAndTreeOptions) {
    // An old remark and a time far in the past make it visible whether the save kept the one and
    // renewed the other.
    exec(
        "UPDATE tools_gen_table SET remark = 'old remark', update_time = '2000-01-01 00:00:00' WHERE "
        "table_id = ?",
        {id_});
    ToolsGenTableEditReq r = request();
    r.tplCategory = "tree";
    r.treeCode = "id";
    r.treeParentCode = "parentId";
    r.treeName = "goodsName";
    tables_->saveEdit(r);
    auto t = table();
    EXPECT_EQ(t.getText("class_name"), "ShopGoods");
    EXPECT_EQ(t.getText("remark"), "old remark") << "an empty remark keeps the stored one";
    EXPECT_EQ(t.getText("tpl_category"), "tree");
    // The text is compared as a whole, so the order of the keys counts: treeCode, treeName,
    // treeParentCode, which is not the order in which the request was filled.
    EXPECT_EQ(t.getText("options"),
              R"({"treeCode":"id","treeName":"goodsName","treeParentCode":"parentId"})");
    EXPECT_NE(t.getText("update_time"), "2000-01-01 00:00:00");

    // The options are stored as one text but come back as separate fields of info.
    Json info = tables_->columnList(id_)["info"];
    EXPECT_EQ(info["treeCode"], "id");
    EXPECT_EQ(info["treeParentCode"], "parentId");
    EXPECT_EQ(info["treeName"], "goodsName");
    EXPECT_EQ(info["tableId"], id_);

    // An empty kind keeps "tree" stored but empties the options; "crud" empties them too.
    r.tplCategory = "";
    // The request still carries the three tree fields, yet they are not stored, because the kind
    // in the request decides and not the stored one.
    tables_->saveEdit(r);
    EXPECT_EQ(table().getText("tpl_category"), "tree");
    EXPECT_EQ(table().getText("options"), "");
    EXPECT_TRUE(tables_->columnList(id_)["info"]["treeCode"].is_null());
    r.tplCategory = "crud";
    tables_->saveEdit(r);
    EXPECT_EQ(table().getText("tpl_category"), "crud");
    // For crud the key must be missing altogether, while the check for the stored tree above asks
    // for a null value.
    EXPECT_FALSE(tables_->columnList(id_)["info"].contains("treeCode"));
}

TEST_F(GenSettingsSaveTest, ColumnRules) {
    ToolsGenTableEditReq r = request();
    r.tplCategory = "tree";
    r.treeParentCode = "parentId";
    const int64_t nameId = columnId("goods_name");
    const int64_t parentId = columnId("parent_id");
    const int64_t statusId = columnId("status");
    // Plants old link values, so that the empty ones expected at the end show that the save
    // cleared them and not that they were never set.
    exec(
        "UPDATE tools_gen_table_column SET link_table_name = 'x', link_label_id = 'y', link_label_name = "
        "'z', "
        "link_table_class = 'C', link_table_package = 'P' WHERE column_id = ?",
        {statusId});
    // Five cases: a full edit mixed with fields that must not change, the tree's parent column
    // asking for forbidden settings, a link without a label name, and two ids, zero and unknown,
    // that are skipped without an error.
    r.columns = Json::array({
        {{"columnId", nameId},
         {"columnComment", "商品名"},
         {"goType", "int64"},
         {"htmlType", "textarea"},
         {"queryType", "EQ"},
         {"goField", "Title"},
         {"dictType", "goods_kind"},
         {"isInsert", "0"},
         {"isEdit", "0"},
         {"isList", "0"},
         {"isQuery", "0"},
         {"isRequired", "0"},
         // Never changed through the settings:
         {"columnName", "hacked"},
         {"htmlField", "hacked"},
         {"isPk", "1"},
         {"sort", 99},
         {"tableId", 12345},
         {"linkTableName", "sys_post"},
         {"linkLabelId", "post_id"},
         {"linkLabelName", "post_name"}},
        {{"columnId", parentId}, {"htmlType", "input"}, {"isList", "1"}, {"isQuery", "1"}},
        {{"columnId", statusId}, {"htmlType", "radio"}, {"linkTableName", "sys_post"}, {"linkLabelName", ""}},
        {{"columnId", 0}, {"columnComment", "ignored"}},
        {{"columnId", 999999}, {"columnComment", "ignored"}},
    });
    tables_->saveEdit(r);

    auto name = column("goods_name");
    EXPECT_EQ(name.getText("column_comment"), "商品名");
    EXPECT_EQ(name.getText("html_type"), "textarea");
    EXPECT_EQ(name.getText("go_field"), "Title");
    EXPECT_EQ(name.getText("dict_type"), "goods_kind");
    EXPECT_EQ(name.getText("query_type"), "EQ");
    EXPECT_EQ(name.getText("go_type"), "int64");
    // The import stored "1" for is_required, so the flag really changes; a "0" counts as a value,
    // unlike an empty text in the table settings.
    for (const char* flag : {"is_insert", "is_edit", "is_list", "is_query", "is_required"}) {
        EXPECT_EQ(name.getText(flag), "0") << flag;
    }
    EXPECT_EQ(name.getText("column_name"), "goods_name");
    // The page field keeps its imported name even though the Go field was renamed to Title in the
    // same save.
    EXPECT_EQ(name.getText("html_field"), "goodsName");
    EXPECT_EQ(name.getText("is_pk"), "0");
    EXPECT_EQ(name.getI64("sort"), 2);
    EXPECT_EQ(name.getI64("table_id"), id_);
    EXPECT_EQ(name.getText("link_table_name"), "sys_post");
    EXPECT_EQ(name.getText("link_label_id"), "post_id");
    EXPECT_EQ(name.getText("link_label_name"), "post_name");
    // The request names just the linked table. Class and package come from the stored entry of
    // sys_post, as set in SetUp.
    EXPECT_EQ(name.getText("link_table_class"), "Post");
    EXPECT_EQ(name.getText("link_table_package"), "velmo/app/post");

    // The parent column of a tree is no list column, no search condition and a select.
    auto parent = column("parent_id");
    // The request asked for "1", "1" and "input" here. The tree rule wins because this column's
    // field, parentId, is the treeParentCode of the same request.
    EXPECT_EQ(parent.getText("is_list"), "0");
    EXPECT_EQ(parent.getText("is_query"), "0");
    EXPECT_EQ(parent.getText("html_type"), "select");

    auto status = column("status");
    // A link without a label name is not stored in part: all five values are emptied, the class
    // and package planted above included.
    for (const char* link :
         {"link_table_name", "link_table_class", "link_table_package", "link_label_id", "link_label_name"}) {
        EXPECT_EQ(status.getText(link), "") << link;
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM tools_gen_table_column WHERE column_comment = 'ignored'"), 0);
}

TEST_F(GenSettingsSaveTest, RefusalsAndDelete) {
    ToolsGenTableEditReq r = request();
    r.tableId = 999999;
    EXPECT_EQ(failureOf([&] { tables_->saveEdit(r); }), "数据不存在");
    r = request();
    // Sent with otherwise valid changes. The stored package stays as imported, so the check comes
    // before the update.
    r.packageName = "velmo/../../etc";
    EXPECT_EQ(failureOf([&] { tables_->saveEdit(r); }).rfind("生成包路径不合法", 0), 0u);
    EXPECT_EQ(table().getText("package_name"), "velmo/app/system") << "a refused save changes nothing";

    // Both entries are listed in the order of their import, each with its columns; the 7 is the
    // number of columns in the CREATE TABLE of shop_goods.
    Json relation = tables_->relationTable();
    ASSERT_EQ(relation.size(), 2u);
    EXPECT_EQ(relation[0]["tableId"], id_);
    EXPECT_EQ(relation[0]["columns"].size(), 7u);
    EXPECT_EQ(relation[0]["columns"][0]["columnName"], "id");
    EXPECT_EQ(relation[1]["tableId"], linkedId_);

    ToolsGenTableSearchReq search;
    // Part of a name is enough to find shop_goods, and sys_post does not match, which makes the
    // total 1.
    search.tableName = "shop";
    Json list = tables_->selectListByPage(search);
    EXPECT_EQ(list["total"], 1);
    EXPECT_EQ(list["list"][0]["tableName"], "shop_goods");

    EXPECT_EQ(failureOf([&] { tables_->columnList(0); }), "参数错误");
    EXPECT_EQ(failureOf([&] { tables_->remove({}); }), "参数错误");
    // The unknown id next to the real one causes no error, and the entry goes together with its
    // column rows.
    tables_->remove({id_, 424242});
    EXPECT_EQ(count("SELECT COUNT(*) FROM tools_gen_table WHERE table_id = ?", {id_}), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM tools_gen_table_column WHERE table_id = ?", {id_}), 0);
    // An id that no longer exists gives null for rows and info, while the id 0 above is refused as
    // a wrong parameter.
    Json gone = tables_->columnList(id_);
    EXPECT_TRUE(gone["rows"].is_null());
    EXPECT_TRUE(gone["info"].is_null());
    // The expected number is read from the information schema, so the check holds when sys_post
    // gains or loses a column.
    EXPECT_EQ(static_cast<int64_t>(tables_->columnList(linkedId_)["rows"].size()),
              count("SELECT COUNT(*) FROM information_schema.columns WHERE table_schema = DATABASE() AND "
                    "table_name = 'sys_post'"))
        << "other tables keep their columns";
}

}  // namespace
}  // namespace velmo::gen
