// The sample module and the generator pages over HTTP: the sample's list, read, add, edit and delete
// with their replies and refusals, and the generator's import, settings, preview and the generation
// refusals that write nothing. No test generates into the repository: successful generations are the
// database tests' part, in scratch folders.

#include <gtest/gtest.h>

#include <string>

#include "support/app_fixture.hpp"

namespace velmo::gen {
namespace {

using test::urlEncode;

// Both prefixes end in a slash, so an op such as "get?id=5" is appended as it stands and may bring
// its own query string.
constexpr const char* kDemo = "/system/demoGenClass/";
constexpr const char* kGen = "/system/tools/gen/";

// Replies are compared whole with these two shapes, so a wrong code, data or msg fails the test.
// Without an argument data is null; the readable success text of an add, edit or delete travels in
// data, while msg stays "success".
Json ok(Json data = nullptr) { return {{"code", 0}, {"data", std::move(data)}, {"msg", "success"}}; }
Json fail(const std::string& msg) { return {{"code", -1}, {"data", nullptr}, {"msg", msg}}; }

class GenRoutesTest : public test::AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        // A fatal failure in the base set-up only returns from that function, so it has to be
        // asked for here; otherwise the SQL and the start would run on a broken fixture.
        if (HasFatalFailure()) return;
        // Emptied so that the totals and row positions below count only what the test itself adds.
        exec("DELETE FROM demo_gen_class");
        test::AppOptions options;
        // frontDir names a folder that does not exist. That is what makes batchGenCode stop with
        // the front-end path message for a table that is otherwise ready; with a real folder the
        // call could write files.
        options.extraToml =
            "[gen]\npackageName = \"velmo/app/system\"\nmoduleName = \"system\"\nauthor = \"velmo\"\n"
            "autoRemovePre = \"off\"\ntemplatePath = \"templates/gen\"\nfrontDir = "
            "\"/nonexistent/velmo-ui\"\n";
        startApp(options);
        admin_ = signIn();
    }
    Json demo(std::string_view method, const std::string& op, const Json& body = nullptr) {
        return call(method, kDemo + op, admin_, body);
    }
    Json gen(std::string_view method, const std::string& op, const Json& body = nullptr) {
        return call(method, kGen + op, admin_, body);
    }
    // Gives 0 when no row has the name. Since the page refuses id 0 as a parameter error, a failed
    // add also shows in the later get and edit checks.
    uint64_t idOf(const std::string& name) {
        auto r = rows("SELECT id FROM demo_gen_class WHERE class_name = ?", {name});
        return r.empty() ? 0 : r[0].getU64("id").value_or(0);
    }
    std::string admin_;
};

// One running story: the three rows added first are listed, read, edited and partly deleted, so
// each block relies on the state the one before it left.
TEST_F(GenRoutesTest, SampleModule) {
    EXPECT_EQ(demo("POST", "add", {{"className", "图书类"}}), ok("添加成功"));
    EXPECT_EQ(demo("POST", "add", {{"className", "文具"}}), ok("添加成功"));
    EXPECT_EQ(demo("POST", "add", {{"className", "类别三"}}), ok("添加成功"));
    EXPECT_EQ(demo("POST", "add", Json::object()), fail("分类名不能为空"));
    EXPECT_EQ(demo("POST", "add", {{"className", ""}}), fail("分类名不能为空"));
    // The add reply carries only a message, so the ids are looked up in the table. They are not
    // assumed to be 1, 2 and 3.
    const uint64_t books = idOf("图书类");
    const uint64_t pens = idOf("文具");
    const uint64_t third = idOf("类别三");

    Json list = demo("GET", "list");
    ASSERT_EQ(list["code"], 0) << list.dump();
    EXPECT_EQ(list["data"]["currentPage"], 1);
    EXPECT_EQ(list["data"]["total"], 3);
    // Fatal, because the next lines index into the list.
    ASSERT_EQ(list["data"]["list"].size(), 3u);
    EXPECT_EQ(list["data"]["list"][0], (Json{{"id", books}, {"className", "图书类"}}));
    // Checks the member order of the reply: currentPage has to come first.
    EXPECT_EQ(list["data"].begin().key(), "currentPage");

    // The filter matches anywhere in the name: it ends 图书类 and begins 类别三 but is absent from 文具,
    // hence 2 of 3.
    Json found = demo("GET", "list?className=" + urlEncode("类"));
    EXPECT_EQ(found["data"]["total"], 2);
    // Descending order puts the row added last first, and a page size of 2 cuts the three rows to
    // two.
    Json ordered = demo("GET", "list?orderBy=" + urlEncode("id desc") + "&pageSize=2&pageNum=1");
    EXPECT_EQ(ordered["data"]["list"][0]["id"], third);
    EXPECT_EQ(ordered["data"]["list"].size(), 2u);
    // The bad order is no error for the caller: rows still come back, starting with the one added
    // first.
    Json refusedOrder = demo("GET", "list?orderBy=" + urlEncode("sleep(1) desc"));
    EXPECT_EQ(refusedOrder["data"]["list"][0]["id"], books) << "an order naming no column falls back to id";
    // A page without rows carries null as its list, not an empty array, and still names page 1.
    Json empty = demo("GET", "list?className=" + urlEncode("无此分类"));
    EXPECT_EQ(empty, ok({{"currentPage", 1}, {"total", 0}, {"list", nullptr}}));

    EXPECT_EQ(demo("GET", "get?id=" + std::to_string(pens)), ok({{"id", pens}, {"className", "文具"}}));
    // An id of 0 and an absent id get the same parameter message; an id that is well formed but
    // unknown gets a different one.
    EXPECT_EQ(demo("GET", "get?id=0"), fail("参数错误"));
    EXPECT_EQ(demo("GET", "get"), fail("参数错误"));
    EXPECT_EQ(demo("GET", "get?id=999999"), fail("获取信息失败"));

    EXPECT_EQ(demo("PUT", "edit", {{"id", pens}, {"className", "文具类"}}), ok("修改成功"));
    // The table is read because the reply alone proves nothing: the edit of the unknown id 999999
    // below reports success too.
    EXPECT_EQ(rows("SELECT class_name FROM demo_gen_class WHERE id = ?", {pens}).at(0).getText("class_name"),
              "文具类");
    EXPECT_EQ(demo("PUT", "edit", {{"className", "x"}}), fail("主键ID不能为空"));
    EXPECT_EQ(demo("PUT", "edit", {{"id", pens}}), fail("分类名不能为空"));
    EXPECT_EQ(demo("PUT", "edit", {{"id", 999999}, {"className", "无"}}), ok("修改成功"));

    EXPECT_EQ(demo("DELETE", "delete", {{"ids", Json::array()}}), fail("参数错误"));
    // The unknown id among the three does not stop the other two from going. Of three rows one is
    // left, as the count below confirms.
    EXPECT_EQ(demo("DELETE", "delete", {{"ids", {books, pens, 999999}}}), ok("删除成功"));
    EXPECT_EQ(demo("GET", "get?id=" + std::to_string(books)), fail("获取信息失败"));
    EXPECT_EQ(rows("SELECT id FROM demo_gen_class").size(), 1u);

    // The sample's calls pass the access check of their own group: without a token they are refused.
    Json anonymous = call("GET", std::string(kDemo) + "list", "");
    // Only a non-zero code is asked for, so the exact refusal code is not pinned here.
    EXPECT_NE(anonymous["code"], 0);
}

// The steps build on one imported table: import, look, edit, preview, refuse to generate, delete.
// Moving one changes what the later ones find.
TEST_F(GenRoutesTest, GeneratorPages) {
    EXPECT_EQ(gen("POST", "importTableSave", Json::object()), fail("请选择要导入的表格"));
    // tables is a comma-separated list. It is refused when none of its names exists, but one known
    // name is enough: the next call imports demo_gen_class and passes over no_such.
    EXPECT_EQ(gen("POST", "importTableSave", {{"tables", "no_such,tables"}}), fail("表信息不存在"));
    EXPECT_EQ(gen("POST", "importTableSave", {{"tables", "demo_gen_class,no_such"}}), ok("导入数据表成功"));
    // Takes the first row without an order, which is sound only while the import above is the sole
    // one; the total of 1 below checks that.
    const int64_t id = rows("SELECT table_id FROM tools_gen_table").at(0).getI64("table_id").value();

    Json tables = gen("GET", "tableList");
    EXPECT_EQ(tables["data"]["total"], 1);
    EXPECT_EQ(tables["data"]["list"][0]["tableName"], "demo_gen_class");
    EXPECT_EQ(tables["data"]["list"][0]["className"], "DemoGenClass");
    // Unlike the sample's list, the generator's empty page has no currentPage member.
    Json data = gen("GET", "dataList?tableName=demo_gen");
    EXPECT_EQ(data, ok({{"total", 0}, {"list", nullptr}})) << "imported tables are hidden";

    Json columns = gen("GET", "columnList?tableId=" + std::to_string(id));
    ASSERT_EQ(columns["code"], 0);
    EXPECT_EQ(columns["data"]["rows"].size(), 2u);
    EXPECT_EQ(columns["data"]["info"]["tableId"], id);
    EXPECT_EQ(gen("GET", "columnList"), fail("参数错误"));
    EXPECT_EQ(gen("GET", "relationTable")["data"][0]["columns"].size(), 2u);

    // A complete form that passes; the refusals below are copies with one member removed or
    // changed. The columns go back just as columnList gave them.
    Json edit = {{"tableId", id},
                 {"tableName", "demo_gen_class"},
                 {"tableComment", "分类"},
                 {"className", "DemoGenClass"},
                 {"functionAuthor", "me"},
                 {"tplCategory", "crud"},
                 {"packageName", "velmo/app/system"},
                 {"moduleName", "system"},
                 {"businessName", "demo_gen_class"},
                 {"functionName", "分类"},
                 {"columns", columns["data"]["rows"]}};
    EXPECT_EQ(gen("PUT", "editSave", edit), ok("设置成功"));
    Json noAuthor = edit;
    noAuthor.erase("functionAuthor");
    EXPECT_EQ(gen("PUT", "editSave", noAuthor), fail("作者不能为空"));
    Json escape = edit;
    escape["moduleName"] = "../../etc";
    Json refused = gen("PUT", "editSave", escape);
    EXPECT_EQ(refused["code"], -1);
    // rfind with position 0 can match only at the very start, so this tests a prefix and leaves
    // the rest of the message open.
    EXPECT_EQ(refused["msg"].get<std::string>().rfind("生成模块名不合法", 0), 0u);

    Json preview = gen("GET", "preview?tableId=" + std::to_string(id));
    ASSERT_EQ(preview["code"], 0) << preview.dump();
    std::vector<std::string> keys;
    // Keys are collected in the order the reply has them, so the comparison below fixes both the
    // set of templates and their order.
    for (auto it = preview["data"].begin(); it != preview["data"].end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"dao", "dao_internal", "model", "controller", "service",
                                              "router", "sql", "jsApi", "vue"}));
    EXPECT_EQ(gen("GET", "preview"), fail("参数错误"));
    EXPECT_EQ(gen("GET", "preview?tableId=999999"), fail("表格数据不存在"));

    EXPECT_EQ(gen("PUT", "batchGenCode", Json::object()), fail("参数错误"));
    // The same id has just been previewed, so the table is not the reason: the refusal comes from
    // the frontDir given in SetUp.
    EXPECT_EQ(gen("PUT", "batchGenCode", {{"ids", {id}}}),
              fail("项目前端路径不存在，请检查是否已在配置文件中配置！"));

    EXPECT_EQ(gen("DELETE", "delete", {{"ids", Json::array()}}), fail("参数错误"));
    EXPECT_EQ(gen("DELETE", "delete", {{"ids", {id}}}), ok("删除成功"));
    // With the only import deleted the list is empty again.
    EXPECT_EQ(gen("GET", "tableList"), ok({{"total", 0}, {"list", nullptr}}));
}

}  // namespace
}  // namespace velmo::gen
