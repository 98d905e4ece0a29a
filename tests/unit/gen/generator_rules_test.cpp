// The generator's pure rules: name conversions, the column inference table, trimBreak, the output
// paths of plain, tree and plugin packages, the registration file, and the names that try to escape.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "frame/api_error.hpp"
#include "gen/gen_code_service.hpp"
#include "gen/gen_paths.hpp"
#include "gen/gen_table_column_service.hpp"
#include "gen/gen_table_service.hpp"
#include "gen/names.hpp"

namespace velmo::gen {
namespace {

// A digit starts a new word, so user2name gives User2Name. The lower form changes just the first
// letter, which turns IP_addr into iPAddr. Camel case drops characters such as 类名, while snake
// case keeps them.
TEST(GenNames, Conversions) {
    // Each input is followed by its three results; snake case is worked out from the input and not
    // from the camel form.
    struct Row {
        const char* in;
        const char* camel;
        const char* lower;
        const char* snake;
    };
    const Row rows[] = {
        {"sys_user", "SysUser", "sysUser", "sys_user"},
        {"user2name", "User2Name", "user2Name", "user_2_name"},
        {"dept-id", "DeptId", "deptId", "dept_id"},
        {"user_name", "UserName", "userName", "user_name"},
        {"IP_addr", "IPAddr", "iPAddr", "ip_addr"},
        {"demoModule", "DemoModule", "demoModule", "demo_module"},
        {"DemoGen", "DemoGen", "demoGen", "demo_gen"},
        {"shop2go", "Shop2Go", "shop2Go", "shop_2_go"},
        {"  a1b2c ", "A1B2C", "a1B2C", "a_1_b2_c"},
        {"x.y z", "XYZ", "xYZ", "x_y_z"},
        {"类名_name", "Name", "Name", "类名_name"},
        {"", "", "", ""},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(caseCamel(r.in), r.camel) << r.in;
        EXPECT_EQ(caseCamelLower(r.in), r.lower) << r.in;
        EXPECT_EQ(caseSnake(r.in), r.snake) << r.in;
    }
    // Only an ASCII first letter is raised; text that starts with any other character comes back
    // unchanged.
    EXPECT_EQ(ucFirst("abc"), "Abc");
    EXPECT_EQ(ucFirst("Abc"), "Abc");
    EXPECT_EQ(ucFirst("ä"), "ä");
}

// Turns a field name into a usable identifier. Words that are taken get a trailing underscore,
// which includes page and EOF although neither is a keyword. Characters such as a dash, dot or
// space become underscores, and a leading digit or an empty name gets an f in front.
TEST(GenNames, MemberNamesAreValidForEveryField) {
    struct Row {
        const char* field;
        const char* member;
    };
    const Row rows[] = {
        {"deptId", "deptId"},
        {"class", "class_"},
        {"default", "default_"},
        {"new", "new_"},
        {"dept-id", "dept_id"},
        {"2nd", "f2nd"},
        {"", "f"},
        {"page", "page_"},
        {"a.b c", "a_b_c"},
        {"EOF", "EOF_"},
        {"user2Name", "user2Name"},
    };
    for (const Row& r : rows) EXPECT_EQ(memberName(r.field), r.member) << r.field;
}

TEST(GenColumnInference, Table) {
    // The first four members are inputs, the others are the expected results. Flags are text: "1"
    // is set, "0" is cleared and "" means left undecided.
    struct Row {
        const char* name;
        const char* type;
        const char* isPk;
        const char* dbRequired;  // as read from the information schema
        const char* goType;
        const char* htmlType;
        const char *required, *insert, *edit, *list, *query, *queryType;
    };
    // The column name can outweigh the schema. user_name becomes required although the schema says
    // nothing, and created_by becomes not required although the schema says "1". Length matters as
    // well: varchar(255) gives an input, varchar(500) a textarea. Types that are not recognised,
    // such as "int unsigned" without a length, leave goType empty.
    const Row rows[] = {
        {"status", "tinyint(1)", "0", "1", "int", "radio", "1", "1", "1", "1", "1", "EQ"},
        {"user_name", "varchar(30)", "0", "", "string", "input", "1", "1", "1", "1", "1", "LIKE"},
        {"created_at", "datetime", "0", "", "Time", "datetime", "0", "0", "0", "0", "0", "EQ"},
        {"id", "bigint(20) unsigned", "1", "", "uint64", "input", "0", "0", "0", "0", "0", "EQ"},
        {"post_id", "bigint(20)", "1", "", "int64", "input", "", "1", "0", "1", "1", "EQ"},
        {"price", "decimal(10,2)", "0", "1", "float64", "input", "1", "1", "1", "1", "1", "EQ"},
        {"uuid", "char(36)", "0", "", "string", "input", "", "1", "1", "1", "1", "EQ"},
        {"content", "text", "0", "", "string", "input", "", "1", "1", "1", "1", "EQ"},
        {"summary", "varchar(255)", "0", "", "string", "input", "", "1", "1", "1", "1", "EQ"},
        {"body", "varchar(500)", "0", "", "string", "textarea", "", "1", "1", "1", "1", "EQ"},
        {"remark", "varchar(500)", "0", "", "string", "textarea", "", "1", "1", "1", "0", "EQ"},
        {"hits", "int unsigned", "0", "", "", "", "", "1", "1", "1", "1", "EQ"},
        {"level", "int(10) UNSIGNED", "0", "", "uint", "input", "", "1", "1", "1", "1", "EQ"},
        {"score", "double", "0", "", "float64", "input", "", "1", "1", "1", "1", "EQ"},
        {"amount", "number(8)", "0", "", "", "input", "", "1", "1", "1", "1", "EQ"},
        {"dict_type", "varchar(100)", "0", "", "string", "select", "", "1", "1", "1", "1", "EQ"},
        {"sex", "tinyint(4)", "0", "", "int", "select", "", "1", "1", "1", "1", "EQ"},
        {"order_status_type", "json", "0", "", "", "select", "1", "1", "1", "1", "1", "EQ"},
        {"created_by", "bigint(20)", "0", "1", "int64", "input", "0", "0", "0", "0", "0", "EQ"},
        {"birthday", "date", "0", "1", "Time", "datetime", "1", "1", "1", "1", "1", "EQ"},
        {"(odd)", "(odd)", "0", "", "", "", "", "1", "1", "1", "1", "EQ"},
    };
    // One table serves all rows, since only its id is expected to reach the columns.
    ToolsGenTable table;
    table.tableId = 42;
    for (const Row& r : rows) {
        ToolsGenTableColumn c;
        c.columnName = r.name;
        c.columnType = r.type;
        c.isPk = r.isPk;
        // isRequired is input and output at once: it enters with the schema's value and is
        // overwritten by the call below.
        c.isRequired = r.dbRequired;
        // Fills the column in place, so name, type, key flag and required flag must be set
        // beforehand.
        GenTableColumnService::initColumnField(c, table);
        SCOPED_TRACE(std::string(r.name) + " " + r.type);
        EXPECT_EQ(c.tableId, 42);
        EXPECT_EQ(c.goType, r.goType);
        EXPECT_EQ(c.htmlType, r.htmlType);
        EXPECT_EQ(c.isRequired, r.required);
        EXPECT_EQ(c.isInsert, r.insert);
        EXPECT_EQ(c.isEdit, r.edit);
        EXPECT_EQ(c.isList, r.list);
        EXPECT_EQ(c.isQuery, r.query);
        EXPECT_EQ(c.queryType, r.queryType);
    }
    // The field names derived from the column name are checked once here, as the table above does
    // not cover them.
    ToolsGenTableColumn c;
    c.columnName = "user_name";
    c.columnType = "varchar(30)";
    GenTableColumnService::initColumnField(c, table);
    EXPECT_EQ(c.goField, "UserName");
    EXPECT_EQ(c.htmlField, "userName");
    // Nothing stands before the parenthesis, so there is no type name to cut out and the text
    // comes back whole.
    EXPECT_EQ(GenTableColumnService::getDbType("(x)"), "(x)");
    // Precision and scale are not a single number and count as no length, so decimal(10,2) gives
    // 0, not 10.
    EXPECT_EQ(GenTableColumnService::getColumnLength("decimal(10,2)"), 0);
    EXPECT_EQ(GenTableColumnService::getColumnLength("varchar(64)"), 64);
}

TEST(GenTableImport, NamesFromSettings) {
    GenSettings s;
    s.packageName = "velmo/app/system";
    s.moduleName = "system";
    s.author = "me";
    s.autoRemovePre = true;
    // Prefixes are tried in this order, and each is removed at most once from the front of what is
    // left.
    s.tablePrefix = "sys_,user_";
    GenTableService withPrefix(s);
    // Both prefixes go: sys_ leaves user_info, then user_ leaves info.
    EXPECT_EQ(withPrefix.removeTablePrefix("sys_user_info"), "info");
    // sys_ does not match at the front, then user_ is removed. The sys_ now in front stays,
    // because the list is not started again.
    EXPECT_EQ(withPrefix.removeTablePrefix("user_sys_info"), "sys_info");
    // The class and business names are built from dict_type, the name without its prefix. The
    // function name is the table comment without the closing 表.
    ToolsGenTable t = withPrefix.initTable({"sys_dict_type", "字典类型表"});
    EXPECT_EQ(t.className, "DictType");
    EXPECT_EQ(t.businessName, "dict_type");
    EXPECT_EQ(t.functionName, "字典类型");
    EXPECT_EQ(t.packageName, "velmo/app/system");
    EXPECT_EQ(t.moduleName, "system");
    EXPECT_EQ(t.functionAuthor, "me");
    EXPECT_EQ(t.tplCategory, "crud");
    EXPECT_TRUE(t.createTime.has_value());
    // Both times must be equal, so a freshly imported table does not look edited.
    EXPECT_EQ(t.createTime, t.updateTime);
    EXPECT_TRUE(t.options.empty());

    // The prefix list stays filled; switching the flag off must be enough to keep sys_ in the
    // names.
    s.autoRemovePre = false;
    GenTableService without(s);
    // The comment ends in 表 twice and both must go, not just the last one.
    t = without.initTable({"sys_dict_type", "用户表表"});
    EXPECT_EQ(t.className, "SysDictType");
    EXPECT_EQ(t.businessName, "sys_dict_type");
    EXPECT_EQ(t.functionName, "用户");
}

// Runs of blank lines shrink to one line break, and a line holding only //// turns into an empty
// line that survives. The shrinking has to come first: "a\n\n////\n\n\nb" becomes "a\n////\nb" and
// then "a\n\nb". In the other order the wanted empty line would be swallowed too.
TEST(GenTrimBreak, Table) {
    struct Row {
        const char* in;
        const char* out;
    };
    // The marker counts only when nothing but white space precedes it on its line and a line break
    // follows directly. Text before it, a fifth slash, a trailing space or the end of the text
    // leaves it as it is. Windows line ends are kept.
    const Row rows[] = {
        {"a\nb\n", "a\nb\n"},
        {"a\n\nb", "a\nb"},
        {"a\n\n\n\nb", "a\nb"},
        {"a  \n \t \n  b", "a \t \n  b"},
        {"a\r\n\r\nb", "a\r\nb"},
        {"\n\na", "\na"},
        {"a\n////\nb", "a\n\nb"},
        {"////\nb", "\nb"},
        {"a {\n    ////\n    b", "a {\n    \n    b"},
        {"a\r\n\t////\r\nb", "a\r\n\t\nb"},
        {"a\n////\n////\nb", "a\n\n\nb"},
        {"x////\ny", "x////\ny"},
        {"/////\n", "/////\n"},
        {"a\n//// \nb", "a\n//// \nb"},
        {"a\n////", "a\n////"},
        {"a\n\n////\n\n\nb", "a\n\nb"},
        {"", ""},
        {"no line end", "no line end"},
    };
    // Printing through gtest escapes the line breaks, which keeps a failing row readable.
    for (const Row& r : rows)
        EXPECT_EQ(GenCodeService::trimBreak(r.in), r.out) << testing::PrintToString(std::string(r.in));
}

// The default table name serves the tests that are about packages, modules or business names.
ToolsGenTable tableOf(std::string package, std::string module, std::string business,
                      std::string name = "demo_gen_class") {
    ToolsGenTable t;
    t.packageName = std::move(package);
    t.moduleName = std::move(module);
    t.businessName = std::move(business);
    t.tableName = std::move(name);
    return t;
}

TEST(GenOutputPaths, PlainTreeAndPlugin) {
    // Two separate roots, one for server code and one for the front end, so a file sent to the
    // wrong side shows in its path.
    const std::filesystem::path w = "/srv/w";
    const std::filesystem::path f = "/srv/f";
    // Collects the files by key, which makes the comparison independent of the order they are
    // returned in. Paths are compared as text, so even the double slash in the sql path is part of
    // the expectation.
    auto paths = [&](const ToolsGenTable& t) {
        std::map<std::string, std::pair<std::string, bool>> out;
        for (const auto& o : outputFiles(t, w, f)) out[o.key] = {o.path.string(), o.replace};
        return out;
    };
    auto plain = paths(tableOf("velmo/app/system", "system", "demo_gen_class"));
    // The first package segment, velmo, is replaced by the root, so velmo/app/system lands in
    // /srv/w/app/system. The replace flag is expected only for dao_internal and model. The
    // front-end folder is the business name in lower camel case, demoGenClass.
    const std::map<std::string, std::pair<std::string, bool>> expected = {
        {"dao", {"/srv/w/app/system/dao/demo_gen_class.go", false}},
        {"dao_internal", {"/srv/w/app/system/dao/internal/demo_gen_class.go", true}},
        {"model", {"/srv/w/app/system/model/demo_gen_class.go", true}},
        {"controller", {"/srv/w/app/system/api/demo_gen_class.go", false}},
        {"service", {"/srv/w/app/system/service/demo_gen_class.go", false}},
        {"router", {"/srv/w/app/system/router/demo_gen_class.go", false}},
        {"sql", {"/srv/w/data/gen_sql//app/system/demo_gen_class.sql", false}},
        {"jsApi", {"/srv/f/src/api/system/demoGenClass.js", false}},
        {"vue", {"/srv/f/src/views/system/demoGenClass/list/index.vue", false}},
    };
    EXPECT_EQ(plain, expected);

    // A tree table goes to the same paths: only its page template differs.
    ToolsGenTable tree = tableOf("velmo/app/system", "system", "demo_gen_class");
    tree.tplCategory = "tree";
    EXPECT_EQ(paths(tree), expected);

    // Here table and business names differ, which shows where each is used: server files are named
    // after the table shop_goods, front-end files after the business name goods_item. Plugins
    // keeps its capital on the server side and becomes plugins on the front end.
    auto plugin = paths(tableOf("velmo/app/Plugins/shop", "shop", "goods_item", "shop_goods"));
    EXPECT_EQ(plugin["dao"].first, "/srv/w/app/Plugins/shop/dao/shop_goods.go");
    EXPECT_EQ(plugin["sql"].first, "/srv/w/data/gen_sql//app/Plugins/shop/shop_goods.sql");
    EXPECT_EQ(plugin["jsApi"].first, "/srv/f/src/api/plugins/shop/goodsItem.js");
    EXPECT_EQ(plugin["vue"].first, "/srv/f/src/views/plugins/shop/goodsItem/list/index.vue");

    // A package of a single name is a folder below the root, not a sibling of it.
    EXPECT_EQ(paths(tableOf("velmo", "system", "x"))["model"].first, "/srv/w/velmo/model/demo_gen_class.go");
}

// The file name is the module in snake case, so demoModule gives demo_module.go. A package below
// plugins registers in that folder's own router directory, and the system package with the system
// module gets no file at all.
TEST(GenOutputPaths, RegistrationFile) {
    const std::filesystem::path w = "/srv/w";
    EXPECT_FALSE(registrationFile(tableOf("velmo/app/system", "system", "b"), w).has_value());
    EXPECT_EQ(registrationFile(tableOf("velmo/app/shop", "shop", "b"), w)->string(), "/srv/w/router/shop.go");
    EXPECT_EQ(registrationFile(tableOf("velmo/app/x", "demoModule", "b"), w)->string(),
              "/srv/w/router/demo_module.go");
    EXPECT_EQ(registrationFile(tableOf("velmo/plugins/x", "DemoGen", "b"), w)->string(),
              "/srv/w/plugins/router/demo_gen.go");
    // The import path is the package name with /router appended, and the text ends without a line
    // break.
    EXPECT_EQ(registrationText(tableOf("velmo/app/shop", "shop", "b")),
              "package router\nimport _ \"velmo/app/shop/router\"");
}

// These names end up in file paths and in generated source, so both uses limit what is allowed.
// Dot segments, absolute paths, empty segments and backslashes are refused for the path; quotes,
// spaces, line breaks, dashes and non-ASCII letters in a module name for the code.
TEST(GenOutputPaths, NamesThatTryToEscapeOrBreakTheCodeAreRefused) {
    struct Row {
        ToolsGenTable table;
        const char* messageStart;  // "" when accepted
    };
    // Each refused row has one bad name among good ones, so the start of the message proves which
    // check fired. The accepted rows, such as shop_2go with its digit and underscore, guard
    // against rules that are too strict.
    const Row rows[] = {
        {tableOf("velmo/app/system", "system", "demo"), ""},
        {tableOf("velmo", "system", "demo"), ""},
        {tableOf("velmo/../../etc", "system", "demo"), "生成包路径不合法"},
        {tableOf("velmo/app/..", "system", "demo"), "生成包路径不合法"},
        {tableOf("/etc/app", "system", "demo"), "生成包路径不合法"},
        {tableOf("velmo//app", "system", "demo"), "生成包路径不合法"},
        {tableOf("velmo/app/", "system", "demo"), "生成包路径不合法"},
        {tableOf("velmo/./app", "system", "demo"), "生成包路径不合法"},
        {tableOf("velmo/a\\..\\b", "system", "demo"), "生成包路径不合法"},
        {tableOf("velmo/app", "..", "demo"), "生成模块名不合法"},
        {tableOf("velmo/app", "a/b", "demo"), "生成模块名不合法"},
        {tableOf("velmo/app", "/abs", "demo"), "生成模块名不合法"},
        {tableOf("velmo/app", "", "demo"), "生成模块名不合法"},
        {tableOf("velmo/app", "shop_2go", "demo"), ""},
        {tableOf("velmo/app", "shop\"; }", "demo"), "生成模块名不合法"},
        {tableOf("velmo/app", "my shop", "demo"), "生成模块名不合法"},
        {tableOf("velmo/app", "shop\nint x;", "demo"), "生成模块名不合法"},
        {tableOf("velmo/app", "shop-x", "demo"), "生成模块名不合法"},
        {tableOf("velmo/app", "商店", "demo"), "生成模块名不合法"},
        {tableOf("velmo/app", "shop", "../x"), "生成业务名不合法"},
        {tableOf("velmo/app", "shop", "..."), "生成业务名不合法"},
        {tableOf("velmo/app", "shop", "a\\b"), "生成业务名不合法"},
        {tableOf("velmo/app", "shop", "ok", "../passwd"), "表名称不合法"},
        {tableOf("velmo/app", "shop", "ok", ".."), "表名称不合法"},
    };
    for (const Row& r : rows) {
        // Stays empty when nothing is thrown, which is how an accepted row is recognised. An
        // exception of another type is not caught and fails the test.
        std::string message;
        try {
            checkPathNames(r.table);
        } catch (const frame::ApiError& e) {
            message = e.what();
        }
        // Names all four parts, because several rows share the same expected message.
        SCOPED_TRACE(r.table.packageName + " | " + r.table.moduleName + " | " + r.table.businessName + " | " +
                     r.table.tableName);
        if (std::string(r.messageStart).empty()) {
            EXPECT_EQ(message, "");
        } else {
            // A search that may only match at position 0, in other words a test for the beginning;
            // whatever follows in the message is left open.
            EXPECT_EQ(message.rfind(r.messageStart, 0), 0u) << message;
        }
    }
}

}  // namespace
}  // namespace velmo::gen
