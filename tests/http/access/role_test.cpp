// The role operations over HTTP against the real database: the replies and messages of all eight routes,
// the forms with the rule tree, the echo of the data-scope change, and that role grants reach the access
// check on the next request.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access/policy_store.hpp"
#include "http/access/rule_fixture.hpp"

namespace velmo::access::test {
namespace {

// Drives the role routes as an administrator, then looks at the reply, the table rows or the
// access decision for another account. A role's grants are casbin_rule lines of type p, with the
// role id in v0 and the rule id in v1. Roles are created through the form route, while a user is
// tied to a role directly through the application's policy store. An account reaches a guarded
// route when its grouping leads to a role that holds the rule named after the path.
constexpr const char* kRoleList = "/system/auth/roleList";
constexpr const char* kAddRole = "/system/auth/addRole";
constexpr const char* kEditRole = "/system/auth/editRole";
constexpr const char* kStatus = "/system/auth/statusSetRole";
constexpr const char* kScope = "/system/auth/roleDataScope";
constexpr const char* kDelete = "/system/auth/deleteRole";

// Starts each test without roles, department scopes, rules or policy lines.
class RoleRoutesTest : public RuleFixture {
  protected:
    void SetUp() override {
        RuleFixture::SetUp();
        if (HasFatalFailure()) return;
        // The base class clears only rules and policy lines. Roles left in the table would upset
        // the counts and the paging below, so they go before the application starts.
        exec("DELETE FROM sys_role");
        exec("DELETE FROM sys_role_dept");
        start();
        admin_ = signIn();
    }
    /// POST of a URL-encoded form body, as the console sends the role form.
    Json postForm(std::string_view target, const std::string& body) {
        return client()
            .request("POST", target, body,
                     {{"Authorization", "Bearer " + admin_},
                      {"Content-Type", "application/x-www-form-urlencoded"}})
            .json();
    }
    /// Creates a role through the form route; returns its id.
    uint64_t addRole(std::string_view name, const std::string& extra = "") {
        // The name is encoded here but extra is appended as it is, so it must begin with "&" and
        // be encoded already. The id is looked up by name, so a test should not use a name twice.
        const Json reply = postForm(kAddRole, "roleName=" + urlEncode(name) + extra);
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(outcome(reply), "ok") << reply.dump();
        auto found = rows("SELECT id FROM sys_role WHERE name = ?", {std::string(name)});
        return found.empty() ? 0 : found[0].getU64("id").value_or(0);
    }
    // GET on the edit route reads the form; PUT on the same path saves it.
    Json editForm(uint64_t id) {
        return call("GET", std::string(kEditRole) + "?roleId=" + std::to_string(id), admin_);
    }
    // Hands out the running application's own store, so a grouping added through it counts at the
    // next request. If the store cannot be had, the exception carries the reason and fails the
    // test.
    PolicyStore& store() {
        std::string error;
        PolicyStore* s = app().get<access::Enforcer>().get(error);
        if (s == nullptr) throw std::runtime_error(error);
        return *s;
    }

    std::string admin_;
};

TEST_F(RoleRoutesTest, FormsCarryTheRuleTreeAndTheGrantedRules) {
    addRule(1, "system/a", "", 1, 0, 0);
    addRule(2, "system/a/b", "", 0, 1, 1);  // disabled rules are part of the form's tree too
    addRule(3, "system/a/b/c", "", 1, 2, 2);

    const Json blank = call("GET", kAddRole, admin_);
    ASSERT_EQ(outcome(blank), "ok") << blank.dump();
    // A reference into blank, used again below to show that the edit form has the same tree.
    const Json& tree = blank["data"]["menuList"];
    ASSERT_EQ(tree.size(), 1u);
    EXPECT_EQ(tree[0]["id"], 1);
    EXPECT_EQ(tree[0]["children"][0]["id"], 2);
    EXPECT_EQ(tree[0]["children"][0]["children"][0]["children"], Json::array());

    // A list is sent by repeating the key: menuIds=3&menuIds=1 gives [3, 1], and checkedRules
    // returns it in that order.
    const uint64_t id = addRole("editor", "&status=1&roleSort=3&remark=r&menuIds=3&menuIds=1");
    const Json form = editForm(id);
    ASSERT_EQ(outcome(form), "ok") << form.dump();
    EXPECT_EQ(form["data"]["menuList"], tree);
    // The ordering value is a float column; a whole number goes out without a fraction.
    EXPECT_EQ(form["data"]["role"].dump(),
              R"({"id":)" + std::to_string(id) +
                  R"(,"status":1,"listOrder":3,"name":"editor","remark":"r","dataScope":0})");
    EXPECT_EQ(form["data"]["checkedRules"], (Json{3, 1}));

    // An unknown role is no error: the form comes with a null role and an empty list of grants.
    const Json none = editForm(id + 100);
    EXPECT_EQ(none["data"]["role"], nullptr);
    EXPECT_EQ(none["data"]["checkedRules"], Json::array());
}

// The rule table is empty here, so 3 and 5 name no existing rule; grants are stored without such a
// check.
TEST_F(RoleRoutesTest, EditReplacesTheGrants) {
    const uint64_t id = addRole("editor", "&menuIds=3&menuIds=5");
    const Json reply =
        call("PUT", kEditRole, admin_, {{"roleId", id}, {"roleName", "editor2"}, {"menuIds", {5}}});
    EXPECT_EQ(reply["data"], "修改角色成功") << reply.dump();
    EXPECT_EQ(editForm(id)["data"]["checkedRules"], (Json{5}));
    // One line is left. Adding to the old grants instead of replacing them would leave at least
    // two.
    EXPECT_EQ(rows("SELECT v1 FROM casbin_rule WHERE ptype = 'p' AND v0 = ?", {std::to_string(id)}).size(),
              1u);
    EXPECT_EQ(editForm(id)["data"]["role"]["name"], "editor2");
}

TEST_F(RoleRoutesTest, RefusalsNameTheirReason) {
    // A real role, so the cases that send its id fail for the other field and not for an unknown
    // role.
    const uint64_t id = addRole("r");
    struct Case {
        const char* method;
        const char* target;
        Json body;
        const char* message;
    };
    // The long name has 21 characters, one over the limit. Data scope 2 is refused without
    // deptIds; the next test sends it with departments and succeeds.
    const Case cases[] = {
        {"POST", kAddRole, Json::object(), "请填写角色名称"},
        {"POST", kAddRole, {{"roleName", std::string(21, 'x')}}, "名称应在1到20个字符之间"},
        {"PUT", kEditRole, {{"roleName", "x"}}, "缺少更新条件Id"},
        {"PUT", kStatus, {{"status", 1}}, "角色ID不能为空"},
        {"PUT", kStatus, {{"roleId", id}}, "状态不能为空"},
        {"PUT", kScope, {{"dataScope", 2}}, "角色ID不能为空"},
        {"PUT", kScope, {{"roleId", id}}, "权限范围不能为空"},
        {"PUT", kScope, {{"roleId", id}, {"dataScope", 2}}, "设置失败"},
        {"DELETE", kDelete, Json::object(), "删除失败，参数错误"},
    };
    for (const auto& c : cases) {
        const Json reply = call(c.method, c.target, admin_, c.body);
        EXPECT_EQ(reply["code"], -1) << c.target << " " << c.body.dump();
        EXPECT_EQ(reply["msg"], c.message) << c.target << " " << c.body.dump();
        EXPECT_EQ(reply["data"], nullptr);
    }
    // The role created above is still the only one, so no refused request added or deleted any.
    EXPECT_EQ(rows("SELECT id FROM sys_role").size(), 1u);
}

TEST_F(RoleRoutesTest, DataScopeEchoesTheRequest) {
    const uint64_t id = addRole("r");
    const Json custom = call("PUT", kScope, admin_, {{"roleId", id}, {"dataScope", 2}, {"deptIds", {4, 7}}});
    // The echo capitalises its keys, RoleId for the roleId that was sent, and the text comparison
    // holds it to that spelling.
    EXPECT_EQ(custom["data"].dump(),
              R"({"RoleId":)" + std::to_string(id) + R"(,"DataScope":2,"DeptIds":[4,7]})");
    EXPECT_EQ(rows("SELECT dept_id FROM sys_role_dept WHERE role_id = ?", {id}).size(), 2u);

    // Without deptIds the echo has null, not an empty array.
    const Json plain = call("PUT", kScope, admin_, {{"roleId", id}, {"dataScope", 1}});
    EXPECT_EQ(plain["data"].dump(),
              R"({"RoleId":)" + std::to_string(id) + R"(,"DataScope":1,"DeptIds":null})");
    // Changing to scope 1 leaves the rows for departments 4 and 7 in place.
    EXPECT_EQ(rows("SELECT dept_id FROM sys_role_dept WHERE role_id = ?", {id}).size(), 2u);
}

TEST_F(RoleRoutesTest, ListPagesRolesById) {
    // roleSort falls from 19 for role1 to 8 for role12, so sorting upwards by it would put role12
    // first instead of role1.
    for (int i = 1; i <= 12; ++i) addRole("role" + std::to_string(i), "&roleSort=" + std::to_string(20 - i));
    const Json first = call("GET", kRoleList, admin_);
    ASSERT_EQ(outcome(first), "ok") << first.dump();
    // Without parameters the reply is page 1 with ten roles, while total counts all twelve.
    EXPECT_EQ(first["data"]["currentPage"], 1);
    EXPECT_EQ(first["data"]["total"], 12);
    ASSERT_EQ(first["data"]["list"].size(), 10u);
    EXPECT_EQ(first["data"]["list"][0]["name"], "role1");

    // roleName matches part of a name, and total counts the matches before the page is cut to two.
    const Json found = call("GET", std::string(kRoleList) + "?roleName=role1&pageNum=1&pageSize=2", admin_);
    EXPECT_EQ(found["data"]["total"], 4);  // role1, role10, role11, role12
    EXPECT_EQ(found["data"]["list"].size(), 2u);
}

TEST_F(RoleRoutesTest, GrantsReachTheAccessCheckOnTheNextRequest) {
    addRule(10, "system/auth/roleList");
    const uint64_t user = addAccount("clerk");
    const uint64_t id = addRole("clerks", "&menuIds=10");
    // Completes the chain that lets the clerk in: user to role by this grouping, role to rule 10
    // by menuIds, and rule 10 to the path by its name.
    store().addGrouping(std::to_string(user), std::to_string(id));
    const std::string token = signInAccount("clerk");
    EXPECT_EQ(outcome(call("GET", kRoleList, token)), "ok");

    // A disabled role still grants its rules.
    EXPECT_EQ(call("PUT", kStatus, admin_, {{"roleId", id}, {"status", 0}})["data"], "状态设置成功");
    EXPECT_EQ(outcome(call("GET", kRoleList, token)), "ok");

    // An edit without menuIds takes away all grants of the role, so the same token is refused at
    // once.
    call("PUT", kEditRole, admin_, {{"roleId", id}, {"roleName", "clerks"}});
    EXPECT_EQ(outcome(call("GET", kRoleList, token)), "没有访问权限");

    // Deleting the role leaves the user's grouping line, which then grants nothing.
    call("PUT", kEditRole, admin_, {{"roleId", id}, {"roleName", "clerks"}, {"menuIds", {10}}});
    EXPECT_EQ(outcome(call("GET", kRoleList, token)), "ok");
    EXPECT_EQ(call("DELETE", kDelete, admin_, {{"ids", {id}}})["data"], "删除成功");
    EXPECT_TRUE(rows("SELECT id FROM sys_role WHERE id = ?", {id}).empty());
    EXPECT_EQ(store().groupingsOf(std::to_string(user)).size(), 1u);
    EXPECT_EQ(outcome(call("GET", kRoleList, token)), "没有访问权限");
}

}  // namespace
}  // namespace velmo::access::test
