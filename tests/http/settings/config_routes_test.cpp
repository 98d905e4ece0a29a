// The system-parameter and site-settings pages through the server: reply shapes and texts, the signed-in
// user as creator and editor, and reads that see every change made through the pages.

#include <gtest/gtest.h>

#include <string>

#include "settings/config_service.hpp"
#include "support/app_fixture.hpp"

namespace velmo::settings {
namespace {

using test::urlEncode;

// These tests drive the pages with signed-in calls and compare whole replies, and go round the
// pages to the tables or the config service where a reply alone can't prove the effect. Each test
// starts from empty tables and builds its own rows step by step, so later checks rely on the
// earlier calls. The parameter test follows one row from add to delete, and the settings test
// follows one row while a second is added beside it.
constexpr const char* kConfig = "/system/config/sysConfig/";

// A reply without data still carries a null `data` member, so a page that left it out would not
// compare equal.
Json ok(Json data = nullptr) { return {{"code", 0}, {"data", std::move(data)}, {"msg", "success"}}; }
Json fail(const std::string& msg) { return {{"code", -1}, {"data", nullptr}, {"msg", msg}}; }

class ConfigRoutesTest : public test::AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        if (HasFatalFailure()) return;
        exec("DELETE FROM sys_config");
        exec("DELETE FROM sys_web_set");
        startApp();
        token_ = signIn();
    }
    Json config(std::string_view method, const std::string& op, const Json& body = nullptr) {
        return call(method, kConfig + op, token_, body);
    }
    int64_t idOf(const std::string& key) {
        auto r = rows("SELECT config_id FROM sys_config WHERE config_key = ?", {key});
        return r.empty() ? 0 : r[0].getI64("config_id").value_or(0);
    }
    std::string token_;
};

TEST_F(ConfigRoutesTest, ParameterPages) {
    EXPECT_EQ(config("GET", "list"), ok({{"currentPage", 1}, {"total", 0}, {"list", nullptr}}));

    const Json add = {
        {"configName", "主题"}, {"configKey", "site.theme"}, {"configValue", "dark"}, {"configType", 0}};
    EXPECT_EQ(config("POST", "add", add), ok("添加参数成功"));
    EXPECT_EQ(config("POST", "add", add), fail("参数键名已经存在"));
    const struct {
        Json body;
        std::string message;
    } refused[] = {
        {{{"configKey", "k"}, {"configValue", "v"}, {"configType", 0}}, "参数名称不能为空"},
        {{{"configName", "n"}, {"configValue", "v"}, {"configType", 0}}, "参数键名不能为空"},
        {{{"configName", "n"}, {"configKey", "k"}, {"configType", 0}}, "参数键值不能为空"},
        {{{"configName", "n"}, {"configKey", "k"}, {"configValue", "v"}}, "系统内置不能为空"},
        {{{"configName", "n"}, {"configKey", "k"}, {"configValue", "v"}, {"configType", 2}},
         "系统内置类型只能为0或1"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.body.dump());
        EXPECT_EQ(config("POST", "add", c.body), fail(c.message));
    }
    const int64_t id = idOf("site.theme");

    Json list = config("GET", "list");
    ASSERT_EQ(list["data"]["total"], 1);
    const Json& row = list["data"]["list"][0];
    std::vector<std::string> keys;
    for (const auto& [k, v] : row.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"configId", "configName", "configKey", "configValue",
                                              "configType", "createBy", "updateBy", "remark", "createdAt",
                                              "updatedAt", "deletedAt"}));
    EXPECT_EQ(row["createBy"], 1) << "the signed-in user";

    EXPECT_EQ(config("GET", "one?id=" + std::to_string(id))["data"]["configValue"], "dark");
    EXPECT_EQ(config("GET", "one?id=9999"), ok(nullptr));

    Json edit = add;
    edit["configValue"] = "light";
    EXPECT_EQ(config("PUT", "edit", edit), fail("主键ID不能为空"));
    edit["configId"] = 0;  // present, so required passes and the minimum refuses it
    EXPECT_EQ(config("PUT", "edit", edit), fail("主键ID参数错误"));
    edit["configId"] = -3;
    EXPECT_EQ(config("PUT", "edit", edit), fail("主键ID参数错误"));
    edit["configId"] = id;
    EXPECT_EQ(config("PUT", "edit", edit), ok("修改参数成功"));
    EXPECT_EQ(config("GET", "one?id=" + std::to_string(id))["data"]["updateBy"], 1);

    // The lookup the uploads use sees the edit at once.
    auto& configs = app().get<settings::ConfigService>();
    EXPECT_EQ(configs.getConfigByKey("site.theme")->configValue, "light");
    edit["configValue"] = "blue";
    EXPECT_EQ(config("PUT", "edit", edit), ok("修改参数成功"));
    EXPECT_EQ(configs.getConfigByKey("site.theme")->configValue, "blue");

    EXPECT_EQ(config("DELETE", "delete", {{"ids", Json::array()}}), fail("删除失败"));
    EXPECT_EQ(config("DELETE", "delete", {{"ids", {id}}}), ok("删除成功"));
    EXPECT_FALSE(configs.getConfigByKey("site.theme").has_value());
    EXPECT_EQ(config("GET", "list")["data"]["total"], 0);
}

TEST_F(ConfigRoutesTest, SiteSettings) {
    EXPECT_EQ(call("GET", "/system/config/sysWebSet", token_), ok(nullptr));
    EXPECT_EQ(call("POST", "/system/config/sysWebSet/update", token_, {{"web_id", 0}}),
              fail("站点信息不能为空"));

    // Both levels are written out of name order, `title` before `a` and `z` before `b`, so the
    // sorted text read back can't be just the order sent.
    const Json content = {{"title", "控制台"}, {"a", {{"z", 1}, {"b", true}}}};
    EXPECT_EQ(call("POST", "/system/config/sysWebSet/update", token_, {{"webContent", content}}),
              ok("更新成功!"));
    Json read = call("GET", "/system/config/sysWebSet", token_);
    ASSERT_EQ(read["code"], 0) << read.dump();
    ASSERT_TRUE(read["data"]["webContent"].is_string()) << "sent as text, not as an object";
    EXPECT_EQ(read["data"]["webContent"], R"({"a":{"b":true,"z":1},"title":"控制台"})")
        << "compact, names sorted";
    // The reply names the id `webId`, while the update takes it as `web_id`.
    const int64_t webId = read["data"]["webId"];

    EXPECT_EQ(call("POST", "/system/config/sysWebSet/update", token_,
                   {{"web_id", webId}, {"webContent", {{"v", 2}}}}),
              ok("更新成功!"));
    // The new content replaces the old as a whole: `title` and `a` are gone, not merged with `v`.
    EXPECT_EQ(call("GET", "/system/config/sysWebSet", token_)["data"]["webContent"], R"({"v":2})");

    // Without web_id a second row is added, which the read never shows.
    EXPECT_EQ(call("POST", "/system/config/sysWebSet/update", token_, {{"webContent", {{"v", 3}}}}),
              ok("更新成功!"));
    EXPECT_EQ(rows("SELECT web_id FROM sys_web_set").size(), 2u);
    EXPECT_EQ(call("GET", "/system/config/sysWebSet", token_)["data"],
              Json({{"webId", webId}, {"webContent", R"({"v":2})"}}));
}

}  // namespace
}  // namespace velmo::settings
