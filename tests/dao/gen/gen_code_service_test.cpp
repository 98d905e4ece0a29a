// Rendering and writing generated code against a real database: the preview of the sample table,
// files kept and replaced on a second generation, the menu script runner, the registration file and
// the names that try to leave their roots. Generated files go to a scratch folder, never the repository.

#include <gtest/gtest.h>

#include "cache/cache_keys.hpp"
#include "dao/gen/gen_test_support.hpp"

namespace velmo::gen {
namespace {

namespace fs = std::filesystem;
using test::failureOf;
using test::fileText;
using test::writeText;

// Renders generated code in memory through code_->genData and writes it below two scratch roots
// through code_->genCode, then compares texts, file lists, menu rows and the cached rule list. A
// test imports a table, which gives it the id of a stored entry, changes that entry with SQL and
// generates from it. Tests that change settings_ call makeServices() before they use the service
// again. MenuScriptTest reuses the fixture but feeds scripts to GenCodeService::writeDb, the
// static function that runs a menu file against the database.
class GenCodeServiceTest : public test::GenDbTest {
  protected:
    // Expected paths are given relative to these two roots, so a file that lands elsewhere in the
    // scratch folder does not show up in filesBelow().
    fs::path server() const { return scratch_ / "server"; }
    fs::path front() const { return scratch_ / "front"; }
    // Counts rows of all menu types. The tests compare absolute totals, so they rely on
    // sys_auth_rule being empty when a test starts.
    int64_t rules() { return count("SELECT COUNT(*) FROM sys_auth_rule"); }
    // Returns paths relative to the root. The root must exist, because the directory iterator
    // throws on a missing folder; an empty result therefore means a folder that is there but holds
    // no files.
    std::vector<fs::path> filesBelow(const fs::path& root) {
        std::vector<fs::path> out;
        for (const auto& e : fs::recursive_directory_iterator(root)) {
            if (e.is_regular_file()) out.push_back(fs::relative(e.path(), root));
        }
        // Directory iteration has no fixed order, and the tests compare whole vectors, so their
        // expected lists must be in sorted order too.
        std::sort(out.begin(), out.end());
        return out;
    }
    /// Sets the table's kind to tree with id / parent_id / class_name options.
    void makeTree(int64_t id, const std::string& business) {
        // The options hold camel-case field names, not column names: parent_id is given as
        // parentId. The business name changes in the same statement, so a tree can get menu names
        // that differ from those of a plain list of the same table.
        exec(
            "UPDATE tools_gen_table SET tpl_category = 'tree', business_name = ?, "
            "options = '{\"treeCode\":\"id\",\"treeName\":\"className\",\"treeParentCode\":\"parentId\"}' "
            "WHERE table_id = ?",
            {business, id});
    }
};

TEST_F(GenCodeServiceTest, PreviewRendersTheNineTexts) {
    const int64_t id = import("demo_gen_class");
    // Set before rendering so that the message expected from the model is known: the comment 分类名
    // followed by 不能为空.
    exec("UPDATE tools_gen_table_column SET column_comment = '分类名' WHERE column_name = 'class_name'");
    const RenderedTable r = code_->genData(id);
    // The order counts as well as the names, because the loop below compares the texts index by
    // index.
    const std::vector<std::string> keys = {"dao",    "dao_internal", "model", "controller", "service",
                                           "router", "sql",          "jsApi", "vue"};
    // Must be an ASSERT: the loop indexes r.texts up to keys.size() and would read past the end of
    // a shorter result.
    ASSERT_EQ(r.texts.size(), keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        const auto& [key, text] = r.texts[i];
        EXPECT_EQ(key, keys[i]);
        SCOPED_TRACE(key);
        EXPECT_FALSE(text.empty());
        // Go templates print this marker for a value that is not there, so finding it would mean
        // that a template named something the renderer did not supply.
        EXPECT_EQ(text.find("<no value>"), std::string::npos);
        EXPECT_EQ(text.find("////"), std::string::npos);
        EXPECT_EQ(text.find("\n\n\n"), std::string::npos) << "at most one empty line in a row";
    }
    // The names derive from the table and column: demo_gen_class becomes DemoGenClass for the type
    // and demoGenClass in routes and menu names, and class_name becomes className.
    EXPECT_NE(r.text("model").find("struct DemoGenClass {"), std::string::npos) << r.text("model");
    EXPECT_NE(r.text("model").find("uint64_t id = 0;"), std::string::npos) << r.text("model");
    EXPECT_NE(r.text("model").find("std::string className;"), std::string::npos);
    EXPECT_NE(r.text("model").find("\"required#分类名不能为空\""), std::string::npos) << r.text("model");
    EXPECT_NE(r.text("dao_internal").find("\"demo_gen_class\""), std::string::npos);
    EXPECT_NE(r.text("router").find("group.group(\"/demoGenClass\")"), std::string::npos) << r.text("router");
    EXPECT_NE(r.text("sql").find("'system/demoGenClass/delete'"), std::string::npos) << r.text("sql");
    EXPECT_NE(r.text("jsApi").find("url: '/system/demoGenClass/list'"), std::string::npos) << r.text("jsApi");
    const RenderedTable post = code_->genData(import("sys_post"));
    // The page uses the same double braces as the template actions, so the renderer has to output
    // these instead of evaluating them.
    EXPECT_NE(post.text("vue").find("{{ dict.value }}"), std::string::npos)
        << "mustaches of the page survive";
    EXPECT_EQ(r.text("vue").find("row-key"), std::string::npos) << "a plain list";
    EXPECT_EQ(r.toJson().size(), 9u);

    makeTree(id, "demo_gen_class");
    // Rendered again because r still holds the texts of the plain list; the entry's kind is read
    // from the database on this call. The attribute row-key tells the two pages apart.
    const RenderedTable tree = code_->genData(id);
    EXPECT_NE(tree.text("vue").find("row-key=\"id\""), std::string::npos) << tree.text("vue");
    EXPECT_NE(tree.text("vue").find("byCode[node.parentId]"), std::string::npos)
        << "rows hang on their parent code";
    EXPECT_NE(tree.text("controller").find("{\"list\", store::toJson"), std::string::npos)
        << tree.text("controller");

    // No entry has this id, which gives a message of its own. The next case keeps the entry but
    // takes its columns away, and there just some failure text is required.
    EXPECT_EQ(failureOf([&] { code_->genData(424242); }), "表格数据不存在");
    exec("DELETE FROM tools_gen_table_column WHERE table_id = ?", {id});
    EXPECT_FALSE(failureOf([&] { code_->genData(id); }).empty())
        << "a table without columns cannot be rendered";
}

TEST_F(GenCodeServiceTest, TemplateErrorsNameTheTemplate) {
    const int64_t id = import("demo_gen_class");
    const fs::path templates = scratch_ / "templates";
    // The test breaks and deletes a template, so it works on a copy and leaves the repository's
    // templates alone.
    fs::copy(test::repoTemplates(), templates, fs::copy_options::recursive);
    settings_.templatePath = templates.string();
    makeServices();
    // The unknown function stands on the third line of this text, after "ok" and the if action,
    // and the expected message must carry that 3 along with the template's relative name.
    writeText(templates / "go/service.template", "ok\n{{if .table.ClassName}}\n{{Unknown}}{{end}}");
    EXPECT_EQ(failureOf([&] { code_->genData(id); }),
              "template: go/service.template:3: function \"Unknown\" not defined");
    // The service is not rebuilt here, so the test also demands that a template removed between
    // two renderings is noticed.
    fs::remove(templates / "go/service.template");
    EXPECT_EQ(failureOf([&] { code_->genData(id); }), "模板文件不存在：go/service.template");
}

TEST_F(GenCodeServiceTest, SecondGenerationReplacesOnlyDaoInternalAndModel) {
    const int64_t id = import("demo_gen_class");
    // The package keeps its imported value while the module changes. Go files therefore stay below
    // app/system, and the module shows up in router/shop.go, in the front paths and in the menu
    // names.
    exec("UPDATE tools_gen_table SET module_name = 'shop', business_name = 'goods_class' WHERE table_id = ?",
         {id});
    code_->genCode({id});
    // Seven of the nine rendered texts go to the server root and two to the front root;
    // router/shop.go is the registration file and comes on top of them.
    const std::vector<fs::path> serverFiles = {
        "app/system/api/demo_gen_class.go",           "app/system/dao/demo_gen_class.go",
        "app/system/dao/internal/demo_gen_class.go",  "app/system/model/demo_gen_class.go",
        "app/system/router/demo_gen_class.go",        "app/system/service/demo_gen_class.go",
        "data/gen_sql/app/system/demo_gen_class.sql", "router/shop.go",
    };
    EXPECT_EQ(filesBelow(server()), serverFiles);
    EXPECT_EQ(filesBelow(front()), (std::vector<fs::path>{"src/api/shop/goodsClass.js",
                                                          "src/views/shop/goodsClass/list/index.vue"}));
    EXPECT_EQ(fileText(server() / "router/shop.go"), "package router\nimport _ \"velmo/app/system/router\"");
    // The menu script ran once: a directory, a page below it and five buttons below the page.
    EXPECT_EQ(rules(), 7);
    auto dir = rows("SELECT id FROM sys_auth_rule WHERE menu_type = 0").at(0).getI64("id").value();
    auto page = rows("SELECT id, pid FROM sys_auth_rule WHERE menu_type = 1").at(0);
    EXPECT_EQ(page.getI64("pid"), dir);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sys_auth_rule WHERE menu_type = 2 AND pid = ?",
                    {page.getI64("id").value()}),
              5);
    // The module becomes a part of the name here, while for the module system the name is just
    // system/demoGenClass/..., without a second "system".
    EXPECT_EQ(count("SELECT COUNT(*) FROM sys_auth_rule WHERE name = 'system/shop/goodsClass/add'"), 1);

    // Hand edits, then a second generation.
    std::map<fs::path, std::string> rendered;
    // The first output is saved before it is overwritten, because the replaced files are later
    // compared with it. The front files need no copy, since none of them may be replaced.
    for (const auto& f : serverFiles) {
        rendered[f] = fileText(server() / f);
        writeText(server() / f, "edited by hand");
    }
    for (const auto& f : filesBelow(front())) writeText(front() / f, "edited by hand");
    // The first run has already touched the menu, so the entry is planted here, right before the
    // second run; if it is gone afterwards, the second run dropped it.
    cache_->set(cache::kSysAuthMenu, Json::array({1}));
    code_->genCode({id});
    for (const auto& f : serverFiles) {
        const bool replaced =
            f == "app/system/dao/internal/demo_gen_class.go" || f == "app/system/model/demo_gen_class.go";
        // The SQL file is among those kept, so it holds "edited by hand" from here on. That text
        // is no valid SQL, and the second genCode would have failed if it had run it.
        EXPECT_EQ(fileText(server() / f), replaced ? rendered[f] : "edited by hand") << f;
    }
    for (const auto& f : filesBelow(front())) EXPECT_EQ(fileText(front() / f), "edited by hand") << f;
    EXPECT_EQ(rules(), 7) << "the script does not run again while its file exists";
    EXPECT_TRUE(cache_->get(cache::kSysAuthMenu).has_value()) << "nothing ran, so the rule list stays cached";

    // With the script file removed it runs again; here its names are taken, so it rolls back.
    fs::remove(server() / "data/gen_sql/app/system/demo_gen_class.sql");
    EXPECT_EQ(failureOf([&] { code_->genCode({id}); }), "执行菜单脚本失败") << "no database text";
    EXPECT_EQ(rules(), 7);
    // The script is written before it is run, and a failed run does not take it away. As an
    // existing file keeps the script from running, it has to be removed before another attempt.
    EXPECT_TRUE(fs::exists(server() / "data/gen_sql/app/system/demo_gen_class.sql"))
        << "the failed script stays";
}

// Counterpart of the second generation above, where the same planted entry survives because no
// script ran.
TEST_F(GenCodeServiceTest, MenuRunDropsTheCachedRuleList) {
    const int64_t id = import("demo_gen_class");
    cache_->set(cache::kSysAuthMenu, Json::array({1}));
    code_->genCode({id});
    EXPECT_FALSE(cache_->get(cache::kSysAuthMenu).has_value());
    EXPECT_FALSE(fs::exists(server() / "router/system.go")) << "the module system has no registration file";
}

TEST_F(GenCodeServiceTest, PluginPackagesAndTreeTables) {
    const int64_t id = import("demo_gen_class");
    // The leading velmo of the package is not part of the path, so velmo/plugins/shop leads to
    // plugins/shop. The module shopMall turns into shop_mall for the registration file but keeps
    // its form in the front paths.
    exec(
        "UPDATE tools_gen_table SET package_name = 'velmo/plugins/shop', module_name = 'shopMall' WHERE "
        "table_id = ?",
        {id});
    makeTree(id, "class_tree");
    code_->genCode({id});
    EXPECT_TRUE(fs::exists(server() / "plugins/shop/model/demo_gen_class.go"));
    EXPECT_TRUE(fs::exists(server() / "plugins/router/shop_mall.go"));
    EXPECT_TRUE(fs::exists(front() / "src/api/plugins/shopMall/classTree.js"));
    const std::string page = fileText(front() / "src/views/plugins/shopMall/classTree/list/index.vue");
    EXPECT_NE(page.find("row-key=\"id\""), std::string::npos) << "the tree page, at the list page's path";
}

TEST_F(GenCodeServiceTest, RefusedNamesWriteNothing) {
    const int64_t good = import("demo_gen_class");
    const int64_t bad = import("sys_post");
    // One refused value: the column to spoil, the text to store there and the start of the message
    // expected for it.
    struct Row {
        const char* column;
        const char* value;
        const char* message;
    };
    // The values cover climbing out with "..", an absolute path, a separator inside a single name
    // and ".." alone.
    const Row rows[] = {
        {"package_name", "velmo/../../../tmp", "生成包路径不合法"},
        {"package_name", "/etc/velmo", "生成包路径不合法"},
        {"module_name", "../../outside", "生成模块名不合法"},
        {"module_name", "a/b", "生成模块名不合法"},
        {"business_name", "..", "生成业务名不合法"},
        {"business_name", "x/../../y", "生成业务名不合法"},
        {"table_name", "../evil", "表名称不合法"},
    };
    for (const Row& r : rows) {
        // Puts valid values back before each case, so that exactly one column is wrong and the
        // message can come from that column alone.
        exec(
            "UPDATE tools_gen_table SET package_name = 'velmo/app/system', module_name = 'system', "
            "business_name = 'post', table_name = 'sys_post' WHERE table_id = ?",
            {bad});
        // A placeholder can bind a value but not a column name, so the column is joined into the
        // text; it comes from the fixed rows above.
        exec(std::string("UPDATE tools_gen_table SET ") + r.column + " = ? WHERE table_id = ?",
             {r.value, bad});
        // The good table comes first, yet nothing is written: every table's names are checked first.
        EXPECT_EQ(failureOf([&] {
                      // rfind with position 0 returns 0 just when the message starts with the
                      // expected text, so the service may add details after it.
                      code_->genCode({good, bad});
                  }).rfind(r.message, 0),
                  0u)
            << r.column << " " << r.value;
        EXPECT_TRUE(filesBelow(server()).empty()) << r.value;
        EXPECT_TRUE(filesBelow(front()).empty()) << r.value;
        EXPECT_FALSE(fs::exists(scratch_ / "tmp")) << r.value;
    }
    // The valid table's menu script has not run in any of the rounds either.
    EXPECT_EQ(count("SELECT COUNT(*) FROM sys_auth_rule"), 0);
}

TEST_F(GenCodeServiceTest, FrontRootAndWorkingDirectory) {
    const int64_t id = import("demo_gen_class");
    // A path that does not exist and an empty path, set further below, must end in the same
    // message.
    settings_.frontDir = (scratch_ / "missing").string();
    makeServices();
    EXPECT_EQ(failureOf([&] { code_->genCode({id}); }), "项目前端路径不存在，请检查是否已在配置文件中配置！");
    settings_.frontDir = "";
    makeServices();
    EXPECT_EQ(failureOf([&] { code_->genCode({id}); }), "项目前端路径不存在，请检查是否已在配置文件中配置！");
    // The front root is checked before server files are written, so a wrong setting does not leave
    // half a generation behind.
    EXPECT_TRUE(filesBelow(server()).empty());
}

// Runs hand-written scripts, and at the end generated ones, through writeDb and reads the
// resulting menu rows. The helpers build one-line statements whose titles show which of them took
// effect.
class MenuScriptTest : public GenCodeServiceTest {
  protected:
    // writeDb takes a path, so the script goes through a file; a second call in the same test
    // overwrites the first script.
    void run(const std::string& script) {
        const fs::path file = scratch_ / "menu.sql";
        writeText(file, script);
        GenCodeService::writeDb(file);
    }
    // Ordered by id, which follows the order of insertion, so comparing the vector also checks the
    // order in which statements ran.
    std::vector<std::string> titles() {
        std::vector<std::string> out;
        for (const auto& r : rows("SELECT title FROM sys_auth_rule ORDER BY id"))
            out.push_back(r.getText("title").value());
        return out;
    }
    // The pid is pasted without quotes so that a caller can pass @parentId as well as a number.
    // The statement ends with its semicolon but no line break, which the caller must add where the
    // next statement begins.
    std::string insert(const std::string& title, const std::string& pid = "0") {
        return "INSERT INTO sys_auth_rule (pid, name, title, created_at) VALUES (" + pid + ", '" + title +
               "', '" + title + "', '@now');";
    }
};

TEST_F(MenuScriptTest, CommentsAndStatements) {
    // The script mixes statements that must run with ones that must not. A statement may span two
    // lines or have blanks, a tab or a carriage return around it, but it runs only once a closing
    // semicolon is found.
    run("-- a comment line\n"
        "# another one\n"
        "   \n"
        "/* a block\n" +
        insert("in-block") +
        "\n still comment */\n"
        "/* one-line block */ " +
        insert("after-one-line-block") + "\n" + insert("first") +
        "\n"
        "INSERT INTO sys_auth_rule (pid, name, title)\n"
        "  VALUES (0, 'joined', 'joined');\n"
        "\t " +
        insert("trimmed") + " \r\n" +
        "INSERT INTO sys_auth_rule (pid, name, title) VALUES (0, 'unfinished', 'unfinished')");
    // Missing are in-block, which lies inside a comment, after-one-line-block, because a line that
    // opens with a block comment is skipped to its end, and unfinished, which has no semicolon.
    EXPECT_EQ(titles(), (std::vector<std::string>{"first", "joined", "trimmed"}));
}

TEST_F(MenuScriptTest, NowAndParentId) {
    // Each SELECT @parentId, in any letter case, takes the id inserted just before it. It then
    // stays in force: button-b gets the page as its parent although button-a was inserted in
    // between.
    run("SELECT @now;\n" + insert("dir") + "\n" + "SELECT @parentId;\n" + insert("page", "@parentId") + "\n" +
        "select @PARENTID;\n" + insert("button-a", "@parentId") + "\n" + insert("button-b", "@parentId") +
        "\n" + "INSERT INTO sys_auth_rule (pid, name, title) VALUES (@parentId, 'plain', '@now');\n");
    auto all = rows("SELECT id, pid, title, created_at FROM sys_auth_rule ORDER BY id");
    // The checks below index five rows, so a shorter result has to stop the test here.
    ASSERT_EQ(all.size(), 5u);
    const int64_t dir = all[0].getI64("id").value();
    const int64_t page = all[1].getI64("id").value();
    EXPECT_EQ(all[0].getI64("pid"), 0);
    EXPECT_EQ(all[1].getI64("pid"), dir);
    EXPECT_EQ(all[2].getI64("pid"), page) << "a later SELECT @parentId takes the id inserted just before it";
    EXPECT_EQ(all[3].getI64("pid"), page);
    EXPECT_EQ(all[4].getI64("pid"), page);
    // Every @now is the one time of the run.
    const std::string now = all[0].getText("created_at").value();
    // The last row stores @now as its title and sets no created_at, so its title is compared with
    // the first row's time, which also fixes the text form of the time.
    EXPECT_EQ(all[4].getText("title"), now);
    EXPECT_EQ(all[3].getText("created_at"), now);
}

TEST_F(MenuScriptTest, FailureRollsBackEverything) {
    // The third statement fails after two good inserts, so an empty table afterwards proves that
    // these were undone and that the fourth did not slip in.
    const std::string script = insert("one") + "\n" + insert("two") +
                               "\nINSERT INTO no_such_table VALUES (1);\n" + insert("three") + "\n";
    EXPECT_EQ(failureOf([&] { run(script); }), "执行菜单脚本失败")
        << "the database's text goes to the log only";
    EXPECT_TRUE(titles().empty());
    // Two statements on one line are refused, not run one after the other.
    EXPECT_FALSE(failureOf([&] { run(insert("a") + " DELETE FROM sys_auth_rule;\n"); }).empty());
    // The DELETE would have emptied the table as well, so it is the failure text above that shows
    // the line was refused.
    EXPECT_TRUE(titles().empty());
    EXPECT_EQ(failureOf([&] { GenCodeService::writeDb(scratch_ / "none.sql"); }).rfind("打开菜单脚本失败", 0),
              0u);
}

TEST_F(MenuScriptTest, GeneratedScriptsOfTheSampleTemplatesRun) {
    // The sample table as a plain list and as a tree, and a table whose title needs quoting.
    const int64_t crud = import("demo_gen_class");
    // A second import of the same table gives a separate entry with its own id, so one can become
    // a tree while the other stays a list.
    const int64_t tree = import("demo_gen_class");
    makeTree(tree, "demo_class_tree");
    const int64_t quoted = import("sys_post");
    // After C++ and SQL unescaping the stored name is O'Brien\s, with one quote and one backslash.
    // The menu script must escape both again for its own SQL.
    exec("UPDATE tools_gen_table SET function_name = 'O''Brien\\\\s', module_name = 'hr' WHERE table_id = ?",
         {quoted});
    for (int64_t id : {crud, tree, quoted}) {
        const fs::path file = scratch_ / ("menu-" + std::to_string(id) + ".sql");
        // genData renders without running anything, so the loop writes each script to a file named
        // after its entry and runs it itself.
        writeText(file, code_->genData(id).text("sql"));
        GenCodeService::writeDb(file);
    }
    // Three tables with seven rows each: a directory, a page and five buttons.
    EXPECT_EQ(rules(), 21);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sys_auth_rule WHERE title = 'O''Brien\\\\s'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sys_auth_rule WHERE name = 'system/hr/sysPost/list'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sys_auth_rule WHERE name = 'system/demoClassTree/edit'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sys_auth_rule WHERE component = 'system/demoGenClass/list/index' "
                    "AND menu_type = 1"),
              1);
    // The scripts fill the time through @now, so a null would mean that a row was written without
    // it.
    EXPECT_EQ(count("SELECT COUNT(*) FROM sys_auth_rule WHERE created_at IS NULL"), 0);
}

}  // namespace
}  // namespace velmo::gen
