// The row the operation log builds for one call: title by rule name in any letter case, the envelope
// without its data, the parameters without secrets, names in ascending order, texts fitted to columns.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "access/auth_rule_service.hpp"
#include "audit/oper_log_service.hpp"
#include "cache/cache.hpp"
#include "org/dept_service.hpp"

namespace velmo::audit {
namespace {

// Fills a SysOperLogAdd by hand, lets buildRow turn it into a row and checks the result column by
// column. The fixture's row() passes the same department, place and time each time and pairs the
// returned values with rowColumns() by position, so the tests can read them by column name. The
// reply envelope travels inside the parameters under "apiReturnRes"; the service splits it off
// into json_result and status, and the rest becomes oper_param. The rule list built here supplies
// the titles, and a separate test calls withoutSecrets directly.
std::shared_ptr<const access::RuleSnapshot> rules() {
    std::vector<access::SysAuthRuleInfoRes> list(3);
    list[0].id = 1;
    list[0].name = "system/monitor/operLog/list";
    list[0].title = "操作日志列表";
    list[1].id = 2;
    list[1].name = "System/Auth/UserList";  // differs from the path in letter case only
    list[1].title = "用户列表";
    list[2].id = 3;
    list[2].name = "system/auth/userlist";  // later in list order: loses
    list[2].title = "另一个";
    return std::make_shared<access::RuleSnapshot>(std::move(list), nullptr, "");
}

class OperLogRowTest : public ::testing::Test {
  protected:
    /// The row as column -> value.
    std::map<std::string, store::Value> row(const SysOperLogAdd& item) {
        OperLogRow r = service_.buildRow(item, "研发部门", "内网IP", "2024-01-02 03:04:05");
        std::map<std::string, store::Value> out;
        const auto& columns = OperLogService::rowColumns();
        // A mismatch is reported but does not end the test, so the loop below is bounded by both
        // sizes and reads past neither list.
        EXPECT_EQ(r.values.size(), columns.size());
        for (size_t i = 0; i < columns.size() && i < r.values.size(); ++i)
            out[std::string(columns[i])] = r.values[i];
        return out;
    }
    // Returns a copy, so text(row(item)["title"]) stays valid after the temporary map is gone.
    // Asking for the wrong type throws, so each read also checks that the column holds a text or a
    // number.
    static std::string text(const store::Value& v) { return std::get<std::string>(v); }
    static int64_t number(const store::Value& v) { return std::get<int64_t>(v); }

    // Members are constructed in the order they are declared: depts_ takes cache_ and service_
    // takes depts_, so this order must stay.
    cache::TaggedCache cache_{std::make_unique<cache::MemoryCacheStore>()};
    org::DeptService depts_{cache_};
    OperLogService service_{OperLogSettings{}, depts_};
};

// The parameters arrive with "title" before "pageNum" and are stored the other way round, without
// the envelope. Of the envelope, code and msg stay and data goes; code 0 gives status 1.
TEST_F(OperLogRowTest, GetWithQueryAndSuccessEnvelope) {
    SysOperLogAdd item;
    item.user.userName = "admin";
    item.menus = rules();
    item.path = "/system/monitor/operLog/list";
    item.rawQuery = "pageNum=1&title=a";
    item.params = Json::parse(R"({"title":"a","pageNum":"1",
        "apiReturnRes":{"code":0,"data":{"list":[1,2]},"msg":"success"}})");
    item.method = "GET";
    item.clientIp = "127.0.0.1";
    auto r = row(item);
    EXPECT_EQ(text(r["title"]), "操作日志列表");
    EXPECT_EQ(text(r["method"]), "/system/monitor/operLog/list");
    EXPECT_EQ(text(r["oper_url"]), "/system/monitor/operLog/list?pageNum=1&title=a");
    EXPECT_EQ(text(r["request_method"]), "GET");
    EXPECT_EQ(number(r["operator_type"]), 1);
    EXPECT_EQ(text(r["oper_name"]), "admin");
    EXPECT_EQ(text(r["dept_name"]), "研发部门");
    EXPECT_EQ(text(r["oper_ip"]), "127.0.0.1");
    EXPECT_EQ(text(r["oper_location"]), "内网IP");
    EXPECT_EQ(text(r["oper_param"]), R"({"pageNum":"1","title":"a"})");
    EXPECT_EQ(text(r["json_result"]), R"({"code":0,"msg":"success"})");
    EXPECT_EQ(number(r["status"]), 1);
    EXPECT_EQ(text(r["oper_time"]), "2024-01-02 03:04:05");
}

// Rule names have no leading "/", yet paths with one or two of them find their rule, so leading
// slashes do not count. A path without a matching rule gives an empty title, not an error.
TEST_F(OperLogRowTest, TitleByRuleNameInAnyLetterCase) {
    const struct {
        const char* path;
        const char* title;
    } cases[] = {
        {"/system/auth/userList", "用户列表"},  // the first rule of the name in list order
        {"//system/monitor/OPERLOG/list", "操作日志列表"},
        {"/system/auth/userList/", ""},  // a trailing "/" is part of the text
        {"/system/nothing", ""},
    };
    for (const auto& c : cases) {
        SysOperLogAdd item;
        item.menus = rules();
        item.path = c.path;
        EXPECT_EQ(text(row(item)["title"]), c.title) << c.path;
    }
}

// Code -1 gives status 0, and a null data member is left out just like a filled one. The envelope
// was the only parameter, so an empty object remains.
TEST_F(OperLogRowTest, FailureEnvelopeAndNoEnvelope) {
    SysOperLogAdd refused;
    refused.params = Json::parse(R"({"apiReturnRes":{"code":-1,"data":null,"msg":"没有访问权限"}})");
    auto r = row(refused);
    EXPECT_EQ(number(r["status"]), 0);
    EXPECT_EQ(text(r["json_result"]), R"({"code":-1,"msg":"没有访问权限"})");
    EXPECT_EQ(text(r["oper_param"]), "{}");

    SysOperLogAdd silent;  // no envelope stored: the columns keep their defaults
    auto s = row(silent);
    // Status 0 stands for a failed call as well as for a call without an envelope; only the empty
    // json_result tells the two apart.
    EXPECT_EQ(number(s["status"]), 0);
    EXPECT_EQ(text(s["json_result"]), "");
    EXPECT_EQ(text(s["oper_url"]), "");
}

// Names are compared after percent-decoding: "Pass%5Fword" reads as "Pass_word" and counts as a
// password. What is kept stays as it was sent, so "%20b" keeps its escape and "a=1&&b" its empty
// part. If nothing is left, the "?" goes too.
TEST_F(OperLogRowTest, QueryTextKeepsNoSecret) {
    const struct {
        const char* query;
        const char* url;
    } cases[] = {
        {"username=admin&password=x&verifyCode=1", "/system/login?username=admin&verifyCode=1"},
        {"token=abc", "/system/login"},
        {"Pass%5Fword=x&a=%20b&new_password=y&oldPassword[]=z", "/system/login?a=%20b"},
        {"a=1&&b", "/system/login?a=1&&b"},
    };
    for (const auto& c : cases) {
        SysOperLogAdd item;
        item.path = "/system/login";
        item.rawQuery = c.query;
        EXPECT_EQ(text(row(item)["oper_url"]), c.url) << c.query;
    }
}

TEST(OperLogSecretsTest, RemovesSecretsAndSortsNames) {
    const struct {
        const char* params;
        const char* stored;
    } cases[] = {
        {R"({"username":"a","password":"p","verifyCode":"1"})", R"({"username":"a","verifyCode":"1"})"},
        {R"({"oldPassword":"o","newPassword":"n","token":"t","z":1,"a":2})", R"({"a":2,"z":1})"},
        // the binding reads "pass_word" as password, so the log drops it too
        {R"({"pass_word":"p","Token":"t","new-password":"n"})", "{}"},
        {R"({"userInfo":{"userName":"admin","userPassword":"h","userSalt":"s","id":1}})",
         R"({"userInfo":{"id":1,"userName":"admin"}})"},
        {R"({"b":{"y":1,"x":[{"d":1,"c":2}]},"a":"<&>"})",
         R"({"a":"\u003c\u0026\u003e","b":{"x":[{"c":2,"d":1}],"y":1}})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(frame::encodeJson(withoutSecrets(Json::parse(c.params))), c.stored) << c.params;
    }
}

// Each text starts out longer than its column. The path has 301 bytes and is cut to 255; the
// address is 301 + 1 for the "?" + 2000 = 2302 bytes and is cut to 1000.
TEST_F(OperLogRowTest, TextsFitTheirColumns) {
    SysOperLogAdd item;
    item.path = "/" + std::string(300, 'p');
    item.rawQuery = std::string(2000, 'q');
    item.clientIp = std::string(300, '1');
    // The byte 0xFF can't occur in UTF-8. Its replacement character takes three bytes, so the
    // check below compares 3 + 3 = 6 bytes.
    item.user.userName = std::string("bad\xff") + std::string(300, 'u');
    item.params = Json::object({{"big", std::string(70000, 'x')}});
    auto r = row(item);
    EXPECT_EQ(text(r["method"]).size(), 255u);
    EXPECT_EQ(text(r["oper_url"]).size(), 1000u);
    EXPECT_EQ(text(r["oper_ip"]).size(), 255u);
    EXPECT_EQ(text(r["oper_name"]).substr(0, 6), "bad\xEF\xBF\xBD");  // invalid UTF-8 replaced
    EXPECT_LE(text(r["oper_param"]).size(), 65535u);
}

// Cutting JSON at a byte limit would leave text that no longer parses, so long texts inside it are
// replaced by a marker with their size in bytes. In the case with lists, two texts of 40000 bytes
// would each fit the 65535 alone but not together, and both are replaced.
TEST_F(OperLogRowTest, LongJsonIsStoredAsValidJsonWithMarkersOfWhatWasCut) {
    const std::string chinese = [] {
        std::string s;
        for (int i = 0; i < 30000; ++i) s += "中";  // 90000 bytes: a cut by bytes would split a character
        return s;
    }();
    const struct {
        const char* name;
        Json params;
        Json stored;
    } cases[] = {
        {"one long text among short ones",
         {{"big", std::string(70000, 'x')}, {"title", "标题"}},
         {{"big", "[cut: 70000 bytes]"}, {"title", "标题"}}},
        {"a long text of multi-byte characters", {{"remark", chinese}}, {{"remark", "[cut: 90000 bytes]"}}},
        {"texts inside lists and objects",
         {{"rows", Json::array({std::string(40000, 'a'), Json{{"b", std::string(40000, 'b')}}})}},
         {{"rows", Json::array({"[cut: 40000 bytes]", Json{{"b", "[cut: 40000 bytes]"}}})}}},
        {"short texts stay", {{"a", std::string(1000, 'a')}}, {{"a", std::string(1000, 'a')}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SysOperLogAdd item;
        item.path = "/system/x";
        item.params = c.params;
        // The envelope is added to the item's own copy, so c.params and c.stored stay free of it.
        // Its long msg checks that json_result is shortened by itself, with the code kept.
        item.params["apiReturnRes"] = {{"code", -1}, {"msg", std::string(70000, 'm')}};
        auto r = row(item);
        const std::string param = text(r["oper_param"]);
        EXPECT_LE(param.size(), 65535u);
        // This must end the test on failure, since Json::parse below throws on invalid text. Only
        // the first 200 bytes are printed to keep the message readable.
        ASSERT_TRUE(Json::accept(param)) << param.substr(0, 200);
        EXPECT_EQ(Json::parse(param), c.stored);
        const std::string result = text(r["json_result"]);
        ASSERT_TRUE(Json::accept(result)) << result.substr(0, 200);
        EXPECT_EQ(Json::parse(result), (Json{{"code", -1}, {"msg", "[cut: 70000 bytes]"}}));
    }
    // Many short items that do not fit even without their texts: the whole value becomes a marker.
    SysOperLogAdd many;
    // There is no text here to replace: 20000 numbers of 7 digits with 19999 commas, two brackets
    // and the 8 bytes around them make 160009 bytes, far above 65535.
    many.params = {{"ids", Json::array()}};
    for (int i = 0; i < 20000; ++i) many.params["ids"].push_back(1000000 + i);
    const std::string param = text(row(many)["oper_param"]);
    // The marker is itself a quoted JSON string, so the column still parses. Its size is that of
    // the whole encoded value before the cut.
    EXPECT_EQ(param, "\"[cut: " + std::to_string(frame::encodeJson(many.params).size()) + " bytes]\"");
}

}  // namespace
}  // namespace velmo::audit
