// The repository's generator templates compile and render the sample table, as a plain list and as
// a tree, without missing values (the database tests render them from imported rows as well).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "gen/gen_code_service.hpp"
#include "gen/gen_table_column_service.hpp"

namespace velmo::gen {
namespace {

namespace fs = std::filesystem;

// Renders the repository's real templates with a small sample table, once as a plain list and once
// as a tree, and looks for key pieces in the results. sampleColumns builds columns through the
// same inference the generator uses, templateData turns table and columns into JSON, and render
// loads, parses and executes one template. The template folder is searched from the working
// directory upwards, so the test can start in a build folder inside the repository.
fs::path templates() {
    for (fs::path dir = fs::current_path();; dir = dir.parent_path()) {
        if (fs::is_directory(dir / "templates/gen")) return dir / "templates/gen";
        // The parent of the root is the root itself, so this ends the search there instead of
        // looping.
        if (dir == dir.parent_path()) break;
    }
    throw std::runtime_error("templates/gen not found");
}

std::string render(const std::string& name, const Json& data) {
    std::ifstream in(templates() / name);
    std::ostringstream text;
    text << in.rdbuf();
    return Template::parse(name, text.str(), GenCodeService::templateFunctions()).execute(data);
}

std::vector<ToolsGenTableColumn> sampleColumns(bool tree) {
    ToolsGenTable t;
    t.tableId = 1;
    std::vector<std::tuple<const char*, const char*, const char*, const char*>> defs = {
        {"id", "bigint(20) unsigned", "1", "编号"}, {"class_name", "varchar(255)", "0", "分类名"}};
    // parent_id goes in before status, so status has sort 3 in the plain list and 4 in the tree.
    if (tree) defs.emplace_back("parent_id", "bigint(20) unsigned", "0", "上级");
    defs.emplace_back("status", "tinyint(1)", "0", "状态");
    std::vector<ToolsGenTableColumn> out;
    int64_t sort = 0;
    for (auto [name, type, pk, comment] : defs) {
        ToolsGenTableColumn c;
        c.columnId = ++sort;
        c.columnName = name;
        c.columnType = type;
        c.isPk = pk;
        c.isIncrement = pk;
        c.columnComment = comment;
        c.sort = sort;
        // Name, type and key flag must be set before this call, as the inference works from them.
        // The dictionary type is filled in afterwards by hand.
        GenTableColumnService::initColumnField(c, t);
        if (c.columnName == "status") c.dictType = "sys_normal_disable";
        out.push_back(c);
    }
    return out;
}

TEST(SampleTemplates, RenderCrudAndTree) {
    for (bool tree : {false, true}) {
        ToolsGenTable t;
        t.tableId = 1;
        t.tableName = "demo_gen_class";
        t.className = "DemoGenClass";
        t.tplCategory = tree ? "tree" : "crud";
        t.packageName = "velmo/app/system";
        t.moduleName = "system";
        t.businessName = "demo_gen_class";
        t.functionName = "分类";
        t.functionAuthor = "velmo";
        // The names are the columns' field names in lower camel case, so class_name is given as
        // className. They are set for the plain list too.
        t.options = R"({"treeCode":"id","treeName":"className","treeParentCode":"parentId"})";
        // The single member "table" is the root the templates reach through .table.
        const Json data{{"table", GenCodeService::templateData(t, sampleColumns(tree))}};
        for (const char* name :
             {"go/dao.template", "go/dao_internal.template", "go/model.template", "go/controller.template",
              "go/service.template", "go/router.template", "sql/sql.template", "js/api.template",
              "vue/list-vue.template", "vue/tree-vue.template"}) {
            SCOPED_TRACE(std::string(name) + (tree ? " tree" : " crud"));
            std::string text;
            try {
                text = GenCodeService::trimBreak(render(name, data));
            } catch (const TemplateError& e) {
                // FAIL leaves the whole test, so templates after the broken one are not rendered.
                FAIL() << e.what();
            }
            // The engine prints this text for a missing member, so finding it means that a
            // template asks for data templateData doesn't supply.
            EXPECT_EQ(text.find("<no value>"), std::string::npos) << text;
            EXPECT_EQ(text.find("////"), std::string::npos) << text;
            // trimBreak leaves one line end of a run, and a marker line adds one more. Three in a
            // row would come from two adjacent marker lines.
            EXPECT_EQ(text.find("\n\n\n"), std::string::npos) << text;
        }
        const std::string model = render("go/model.template", data);
        EXPECT_NE(model.find("uint64_t id = 0;"), std::string::npos) << model;
        EXPECT_NE(model.find("\"required#分类名不能为空\""), std::string::npos) << model;
        // The key's message uses the fixed words 主键ID, although the column's comment is 编号;
        // class_name above uses its own comment.
        EXPECT_NE(model.find("\"required#主键ID不能为空\""), std::string::npos) << model;
        const std::string sql = GenCodeService::trimBreak(render("sql/sql.template", data));
        EXPECT_NE(sql.find("'system/demoGenClass/list'"), std::string::npos) << sql;
        // Semicolons are counted over the whole text, so one added anywhere in the sql template,
        // even in a comment, changes this number.
        EXPECT_EQ(std::count(sql.begin(), sql.end(), ';'), 5) << "three inserts and two SELECT lines";
        if (tree) {
            EXPECT_NE(render("vue/tree-vue.template", data).find("row-key=\"id\""), std::string::npos);
            // The result itself contains "{{", which opens an action in the template language, so
            // the template has to emit it as text.
            EXPECT_NE(render("go/controller.template", data).find("Json{{\"list\""), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace velmo::gen
