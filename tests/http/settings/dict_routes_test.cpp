// The dictionary pages through the server: reply shapes, the key check, the signed-in user as creator
// and editor, the failure texts of the handlers, and the lookup by type key seeing every change.

#include <gtest/gtest.h>

#include <string>

#include "support/app_fixture.hpp"

namespace velmo::settings {
namespace {

using test::urlEncode;

// The tests use two accounts, the admin and an editor, so that creator and editor ids can be told
// apart in what the pages return. They run types and entries through add, edit and delete, and
// call the lookup before and after a change to prove that a cached dictionary doesn't outlive it.
// The order of calls within a test matters, since totals, positions and ids come from the rows
// added earlier.
constexpr const char* kType = "/system/config/dict/type/";
constexpr const char* kData = "/system/config/dict/data/";
constexpr const char* kEditorPassword = "Dict-Editor-2024";

class DictRoutesTest : public test::AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        if (HasFatalFailure()) return;
        // Each test sees only its own dictionaries, and without menu rules every signed-in user may
        // call the pages, so the editor needs no grants.
        exec("DELETE FROM sys_dict_data");
        exec("DELETE FROM sys_dict_type");
        exec("DELETE FROM sys_auth_rule");
        editorId_ = addUser("dict_editor", kEditorPassword, 1, 1);
        startApp();
        admin_ = signIn();
        editor_ = signIn("dict_editor", kEditorPassword);
    }

    // Calls as the admin. Tests that need the editor use `call` directly with `editor_`. The query
    // is appended as given, so it must bring its own `?` and encoded values.
    Json type(std::string_view method, std::string_view op, const Json& body = nullptr,
              const std::string& query = "") {
        return call(method, kType + std::string(op) + query, admin_, body);
    }
    Json data(std::string_view method, std::string_view op, const Json& body = nullptr,
              const std::string& query = "") {
        return call(method, kData + std::string(op) + query, admin_, body);
    }
    // An empty default leaves the parameter out altogether, so this helper can't send an empty
    // `defaultValue`.
    Json lookup(const std::string& dictType, const std::string& defaultValue = "") {
        std::string q = "?dictType=" + urlEncode(dictType);
        if (!defaultValue.empty()) q += "&defaultValue=" + urlEncode(defaultValue);
        return data("GET", "GetDictData", nullptr, q);
    }
    // Gives 0 when no row has the key. The query doesn't filter on deletion, so a soft-deleted
    // type would be found as well.
    uint64_t typeId(const std::string& key) {
        auto r = rows("SELECT dict_id FROM sys_dict_type WHERE dict_type = ?", {key});
        return r.empty() ? 0 : r[0].getU64("dict_id").value_or(0);
    }
    static Json ok(Json payload = nullptr) {
        return {{"code", 0}, {"data", std::move(payload)}, {"msg", "success"}};
    }
    static Json fail(const std::string& msg) { return {{"code", -1}, {"data", nullptr}, {"msg", msg}}; }

    uint64_t editorId_ = 0;
    std::string admin_;
    std::string editor_;
};

TEST_F(DictRoutesTest, TypePages) {
    const Json sex = {{"dictName", "性别"}, {"dictType", "sys_sex"}, {"status", 1}, {"remark", "r"}};
    EXPECT_EQ(call("POST", std::string(kType) + "add", editor_, sex), ok());
    EXPECT_EQ(type("POST", "add", sex), fail("字典类型已经存在"));
    EXPECT_EQ(type("POST", "add", {{"dictName", "开关"}, {"dictType", "sys_switch"}, {"status", "2"}}),
              fail("状态只能为0或1"));
    EXPECT_EQ(type("POST", "add", {{"dictName", "开关"}, {"dictType", "sys_switch"}, {"status", 0}}), ok());
    const uint64_t sexId = typeId("sys_sex");
    const uint64_t switchId = typeId("sys_switch");

    Json list = type("GET", "list", nullptr, "?pageSize=1&pageNum=2");
    ASSERT_EQ(list["code"], 0) << list.dump();
    EXPECT_EQ(list["data"]["total"], 2);
    EXPECT_EQ(list["data"]["page"], 2);
    ASSERT_EQ(list["data"]["list"].size(), 1u);
    const Json& row = list["data"]["list"][0];
    EXPECT_EQ(row["dictId"], switchId);
    EXPECT_EQ(row["dictType"], "sys_switch");
    EXPECT_FALSE(row.contains("createBy")) << "the list carries the short form";
    EXPECT_EQ(type("GET", "list", nullptr, "?dictName=" + urlEncode("无此名")),
              ok({{"total", 0}, {"page", 1}, {"list", nullptr}}));

    Json one = type("GET", "one", nullptr, "?dictId=" + std::to_string(sexId));
    EXPECT_EQ(one["data"]["createBy"], editorId_) << "the signed-in user, not a parameter";
    EXPECT_EQ(one["data"]["remark"], "r");
    EXPECT_EQ(type("GET", "one", nullptr, "?dictId=9999"), fail("字典数据获取失败"));

    // Another type's key is refused, the type's own key is not.
    Json edit = {{"dictId", sexId}, {"dictName", "性别2"}, {"dictType", "sys_switch"}, {"status", 1}};
    EXPECT_EQ(type("PUT", "edit", edit), fail("字典类型已经存在"));
    edit["dictType"] = "sys_sex";
    EXPECT_EQ(type("PUT", "edit", edit), ok());
    edit.erase("dictId");
    EXPECT_EQ(type("PUT", "edit", edit), fail("主键ID不能为空"));
    one = type("GET", "one", nullptr, "?dictId=" + std::to_string(sexId));
    EXPECT_EQ(one["data"]["dictName"], "性别2");
    EXPECT_EQ(one["data"]["updateBy"], 1);
    EXPECT_EQ(one["data"]["createBy"], editorId_);

    Json options = type("GET", "optionSelect");
    ASSERT_EQ(options["data"].size(), 1u) << "enabled types only";
    EXPECT_EQ(options["data"][0]["dictType"], "sys_sex");

    EXPECT_EQ(type("DELETE", "delete", {{"dictIds", Json::array()}}), fail("参数错误"));
    EXPECT_EQ(type("DELETE", "delete", {{"dictIds", {sexId, switchId}}}), ok());
    EXPECT_EQ(type("GET", "optionSelect"), ok()) << "null when no type is enabled";
    EXPECT_EQ(type("DELETE", "delete", {{"dictIds", {sexId}}}), ok()) << "ids of no type change nothing";

    // The key of a deleted type is free again; a live type holds it.
    EXPECT_EQ(type("POST", "add", sex), ok());
    EXPECT_EQ(type("POST", "add", sex), fail("字典类型已经存在"));
}

// A type edit writes the entries of its old key whether or not the key changes, so their updated_at
// moves with every edit; entries of other types stay as they are.
TEST_F(DictRoutesTest, TypeEditTouchesItsEntriesEveryTime) {
    // Written in the form the pages return, so it can be compared with `updatedAt` as text. A date
    // far back shows any write at once, with no need to wait for the clock to move on.
    constexpr const char* kLongAgo = "2020-01-01 00:00:00";
    ASSERT_EQ(type("POST", "add", {{"dictName", "性别"}, {"dictType", "sys_sex"}, {"status", 1}}), ok());
    ASSERT_EQ(type("POST", "add", {{"dictName", "开关"}, {"dictType", "sys_switch"}, {"status", 1}}), ok());
    // One entry for each type: the one under `sys_sex` should be touched, the one under
    // `sys_switch` is the control.
    for (const char* key : {"sys_sex", "sys_switch"}) {
        ASSERT_EQ(data("POST", "add",
                       {{"dictLabel", "一"},
                        {"dictValue", "1"},
                        {"dictType", key},
                        {"isDefault", 0},
                        {"status", 1}}),
                  ok("添加字典数据成功"));
    }
    // Finds the entry's code in the table by its type key, then reads the time through the page,
    // which takes only a code.
    auto entryUpdatedAt = [&](const std::string& key) {
        auto r = rows("SELECT dict_code FROM sys_dict_data WHERE dict_type = ?", {key});
        if (r.empty()) return Json("<no entry>");
        return data("GET", "one", nullptr,
                    "?dictCode=" + std::to_string(*r[0].getI64("dict_code")))["data"]["updatedAt"];
    };
    // The id is looked up once, before the loop, because it stays the same when the key changes.
    Json edit = {{"dictId", typeId("sys_sex")}, {"dictName", "性别"}, {"dictType", "sys_sex"}, {"status", 1}};
    // The first pass saves the type with its key unchanged, the second renames it. The old key is
    // `sys_sex` both times, since the first pass didn't alter it.
    for (const char* newKey : {"sys_sex", "sys_gender"}) {
        SCOPED_TRACE(newKey);
        // Backdates the entries of both types before each pass, so a change seen afterwards comes
        // from this pass's edit.
        exec("UPDATE sys_dict_data SET updated_at = ?", {kLongAgo});
        edit["dictType"] = newKey;
        ASSERT_EQ(type("PUT", "edit", edit), ok());
        // Looked up under the new key, because a rename moves the entry there.
        const Json moved = entryUpdatedAt(newKey);
        ASSERT_TRUE(moved.is_string()) << moved.dump();
        EXPECT_NE(moved, kLongAgo);
        EXPECT_EQ(entryUpdatedAt("sys_switch"), kLongAgo);
    }
}

TEST_F(DictRoutesTest, EntryPagesAndTheLookup) {
    ASSERT_EQ(type("POST", "add", {{"dictName", "性别"}, {"dictType", "sys_sex"}, {"status", 1}}), ok());
    // Added first but with sort 1, while the female entry comes second with sort 0. The order in
    // the replies therefore shows sorting, not the order of insertion.
    const Json male = {{"dictLabel", "男"}, {"dictValue", "M"}, {"dictType", "sys_sex"}, {"dictSort", 1},
                       {"isDefault", 1},    {"status", 1},      {"remark", "m"}};
    EXPECT_EQ(call("POST", std::string(kData) + "add", editor_, male), ok("添加字典数据成功"));
    Json female = male;
    // Overwrites only the names listed, so `dictType` and `status` carry over from the male entry.
    female.update(
        {{"dictLabel", "女"}, {"dictValue", "F"}, {"dictSort", 0}, {"isDefault", 0}, {"remark", ""}});
    EXPECT_EQ(data("POST", "add", female), ok("添加字典数据成功"));
    Json bad = male;
    bad["isDefault"] = 2;
    EXPECT_EQ(data("POST", "add", bad), fail("默认值只能为0或1"));

    // The names change sides in the lookup: `key` is the entry's `dictValue` and `value` is its
    // `dictLabel`. `info` comes from the type, which was added without a remark and shows an empty
    // one.
    EXPECT_EQ(lookup("sys_sex"), ok(Json::parse(R"({"info":{"name":"性别","remark":""},"values":[)"
                                                R"({"key":"F","value":"女","isDefault":0,"remark":""},)"
                                                R"({"key":"M","value":"男","isDefault":1,"remark":"m"}]})")));
    // The default "f" picks the entry with value "F", so case doesn't matter. It overrides the
    // stored flags for all values: F goes from 0 to 1 and M from 1 to 0.
    Json chosen = lookup("sys_sex", "f");
    EXPECT_EQ(chosen["data"]["values"][0]["isDefault"], 1);
    EXPECT_EQ(chosen["data"]["values"][1]["isDefault"], 0);
    // A chosen default may change only the reply it was asked for. If it were written into the
    // cached dictionary, this lookup would still show F as the default.
    EXPECT_EQ(lookup("sys_sex")["data"]["values"][1]["isDefault"], 1) << "stored flags again";
    // An unknown key is a success with both parts null, while a missing parameter is refused.
    EXPECT_EQ(lookup("nothing"), ok(Json::parse(R"({"info":null,"values":null})")));
    EXPECT_EQ(data("GET", "GetDictData"), fail("字典类型不能为空"));

    Json list = data("GET", "list", nullptr, "?dictType=sys_sex&pageSize=1");
    ASSERT_EQ(list["code"], 0) << list.dump();
    EXPECT_EQ(list["data"]["currentPage"], 1);
    // Two entries also show that the one with `isDefault` 2 was not stored.
    EXPECT_EQ(list["data"]["total"], 2);
    ASSERT_EQ(list["data"]["list"].size(), 1u);
    const Json first = list["data"]["list"][0];
    EXPECT_EQ(first["dictValue"], "F") << "lowest dict_sort first";
    EXPECT_EQ(first["createBy"], 1);
    // A prefix of the key matches nothing, so the filter compares the whole key.
    EXPECT_EQ(data("GET", "list", nullptr, "?dictType=sys_se"),
              ok({{"currentPage", 1}, {"total", 0}, {"list", nullptr}}));

    const int64_t femaleCode = first["dictCode"].get<int64_t>();
    Json one = data("GET", "one", nullptr, "?dictCode=" + std::to_string(femaleCode));
    EXPECT_EQ(one["data"]["dictLabel"], "女");
    EXPECT_EQ(data("GET", "one", nullptr, "?dictCode=9999"), fail("获取字典数据失败"));

    // Starts from the full entry, so the label is the only field that differs from what is stored.
    Json edit = female;
    edit["dictCode"] = femaleCode;
    edit["dictLabel"] = "女性";
    // The lookups above have already read this dictionary, so the edit has a cached copy to drop.
    // It is made by the editor because the admin created the entry.
    EXPECT_EQ(call("PUT", std::string(kData) + "edit", editor_, edit), ok("修改字典数据成功"));
    EXPECT_EQ(lookup("sys_sex")["data"]["values"][0]["value"], "女性")
        << "the edit dropped the cached dictionary";
    EXPECT_EQ(data("GET", "one", nullptr, "?dictCode=" + std::to_string(femaleCode))["data"]["updateBy"],
              editorId_);
    edit["dictCode"] = 0;
    EXPECT_EQ(data("PUT", "edit", edit), fail("主键ID不能小于1"));

    // Renaming the type's key takes its entries along.
    const uint64_t id = typeId("sys_sex");
    EXPECT_EQ(
        type("PUT", "edit", {{"dictId", id}, {"dictName", "性别"}, {"dictType", "user_sex"}, {"status", 1}}),
        ok());
    // The old key must stop answering, though it was looked up and could still be cached.
    EXPECT_EQ(lookup("sys_sex"), ok(Json::parse(R"({"info":null,"values":null})")));
    EXPECT_EQ(lookup("user_sex")["data"]["values"].size(), 2u);

    EXPECT_EQ(data("DELETE", "delete", {{"ids", Json::array()}}), fail("删除失败"));
    EXPECT_EQ(data("DELETE", "delete", {{"ids", {femaleCode}}}), ok("删除成功"));
    // The remaining count proves that deleting an entry reaches the lookup as well.
    EXPECT_EQ(lookup("user_sex")["data"]["values"].size(), 1u);

    // Deleting the type soft-deletes its remaining entry as well.
    EXPECT_EQ(type("DELETE", "delete", {{"dictIds", {id}}}), ok());
    EXPECT_EQ(lookup("user_sex"), ok(Json::parse(R"({"info":null,"values":null})")));
}

}  // namespace
}  // namespace velmo::settings
