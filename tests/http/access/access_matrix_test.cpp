// The access check of the /system group over HTTP: who passes which rule, with and without access
// parameters, and what it answers when its inputs cannot be had.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "http/access/rule_fixture.hpp"

namespace velmo::access::test {
namespace {

constexpr const char* kNoAccess = "没有访问权限";

constexpr const char* kGetMenus = "/system/auth/getMenus";
constexpr const char* kMenuList = "/system/auth/menuList";
constexpr const char* kLoginLog = "/system/monitor/loginLog/list";
constexpr const char* kOnline = "/system/monitor/online/list";
constexpr const char* kModels = "/system/auth/modelOptions?module=news";
// Bound, but no rule names it in these tests.
constexpr const char* kDict = "/system/config/dict/data/GetDictData?dictType=sys_normal_disable";

/// `target` with the access parameters appended, one accessParams item each.
std::string with(std::string target, const std::vector<std::string>& accessParams) {
    for (const auto& item : accessParams) {
        target += target.find('?') == std::string::npos ? '?' : '&';
        target += "accessParams=" + urlEncode(item);
    }
    return target;
}

class AccessMatrixTest : public RuleFixture {};

TEST_F(AccessMatrixTest, EachUserPassesExactlyWhatTheRulesAndRolesAllow) {
    addRule(1001, "system/auth/getMenus");
    addRule(1002, "system/monitor/loginLog/list");
    addRule(1003, "system/monitor/online/list", "NoCheck");
    addRule(1004, "system/auth/menuList?type=1");
    addRule(1005, "system/auth/modelOptions", "", 0);
    addRule(1006, "system/monitor/online/list?type=1&a=2", "nocheck");
    addRule(1007, "system/auth/getMenus?x=1");
    grant(2, 1001);
    grant(2, 1004);
    grant(4, 1002);
    const uint64_t both = addAccount("both");      // roles 2 and 4
    const uint64_t second = addAccount("second");  // role 4 only
    addAccount("none");                            // no role
    assign(both, 2);
    assign(both, 4);
    assign(second, 4);
    start();

    std::map<std::string, std::string> tokens = {{"admin", signIn()},
                                                 {"both", signInAccount("both")},
                                                 {"second", signInAccount("second")},
                                                 {"none", signInAccount("none")}};
    struct Case {
        const char* user;
        std::string target;
        const char* expected;
    };
    const std::vector<Case> cases = {
        // The super administrator passes whatever the rules say, unmatched access parameters included.
        {"admin", kGetMenus, "ok"},
        {"admin", with(kGetMenus, {"zzz"}), "ok"},
        {"admin", with(kDict, {"a"}), "ok"},
        // A role of the user holds the rule: the first role, or a later one.
        {"both", kGetMenus, "ok"},
        {"both", kLoginLog, "ok"},
        {"second", kLoginLog, "ok"},
        {"second", kGetMenus, kNoAccess},
        {"none", kGetMenus, kNoAccess},
        {"none", kLoginLog, kNoAccess},
        // Access parameters select the rule named with them, which no role holds here.
        {"both", with(kGetMenus, {"x=1"}), kNoAccess},
        // A rule named with "?" guards the bare path, and the path with its own parameters only.
        {"both", kMenuList, "ok"},
        {"second", kMenuList, kNoAccess},
        {"both", with(kMenuList, {"type=1"}), "ok"},
        {"both", with(kMenuList, {"type=2"}), kNoAccess},
        {"both", with(kMenuList, {"undefined", "type=2"}), "ok"},
        // No rule: open without access parameters, closed with them ("undefined" counts as none).
        {"none", kDict, "ok"},
        {"none", with(kDict, {"a"}), kNoAccess},
        {"none", with(kDict, {"undefined"}), "ok"},
        // A disabled rule guards nothing.
        {"none", kModels, "ok"},
        // "nocheck" in any letter case opens the rule to every signed-in user.
        {"none", kOnline, "ok"},
        {"none", with(kOnline, {"type=1", "a=2"}), "ok"},
        {"none", with(kOnline, {"type=1"}), kNoAccess},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.user) + " " + c.target);
        EXPECT_EQ(outcome(call("GET", c.target, tokens.at(c.user))), c.expected);
    }
}

TEST_F(AccessMatrixTest, MissingModelFileRefusesEveryPolicyLookup) {
    addRule(1001, "system/auth/getMenus");
    addRule(1003, "system/monitor/online/list", "nocheck");
    grant(2, 1001);
    const uint64_t user = addAccount("holder");
    assign(user, 2);
    start("[enforcer]\nmodelFile = \"config/no_such_model.conf\"\npolicyFile = \"config/rbac_policy.csv\"\n");
    const std::string token = signInAccount("holder");
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        EXPECT_EQ(outcome(call("GET", kGetMenus, token)), "获取权限失败");
    }
    // Only a lookup needs the store.
    EXPECT_EQ(outcome(call("GET", kOnline, token)), "ok");
    EXPECT_EQ(outcome(call("GET", kDict, token)), "ok");
    EXPECT_EQ(outcome(call("GET", kGetMenus, signIn())), "ok");
}

TEST_F(AccessMatrixTest, UnreadableRulesRefuseAllButTheSuperAdministrator) {
    addAccount("plain");
    start();
    const std::string admin = signIn();
    const std::string plain = signInAccount("plain");
    exec("RENAME TABLE sys_auth_rule TO sys_auth_rule_away");
    EXPECT_EQ(outcome(call("GET", kDict, plain)), "请求数据失败");
    EXPECT_EQ(outcome(call("GET", kDict, admin)), "ok");
    exec("RENAME TABLE sys_auth_rule_away TO sys_auth_rule");
    EXPECT_EQ(outcome(call("GET", kDict, plain)), "ok");
}

}  // namespace
}  // namespace velmo::access::test
