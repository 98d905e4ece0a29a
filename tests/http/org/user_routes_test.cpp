// The account routes and the signed-in user's own data over HTTP against the real database: the menus of a
// super administrator and of a user with a role, the permission strings, the reply shapes and texts, the
// validation messages, grants that reach the access check, password reset and state as the sign-in sees
// them, and that no reply ever carries a password hash or salt.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "http/access/rule_fixture.hpp"

namespace velmo::org {
namespace {

using velmo::test::urlEncode;

constexpr const char* kGetInfo = "/system/user/getInfo";
constexpr const char* kGetRouters = "/system/user/getRouters";
constexpr const char* kUserList = "/system/auth/userList";
constexpr const char* kUserGet = "/system/auth/userGet";
constexpr const char* kAddUser = "/system/auth/addUser";
constexpr const char* kGetEditUser = "/system/auth/getEditUser";
constexpr const char* kEditUser = "/system/auth/editUser";
constexpr const char* kResetPwd = "/system/auth/resetUserPwd";
constexpr const char* kChangeStatus = "/system/auth/changeUserStatus";
constexpr const char* kDeleteUser = "/system/auth/deleteUser";

/// Every key of every object in `j`, depth first.
void forEachMember(const Json& j, const std::function<void(const std::string&, const Json&)>& f) {
    // The callback gets a key before the walk goes down into its value. Arrays have no keys of
    // their own and only pass their items on; a plain value ends the walk.
    if (j.is_object()) {
        for (const auto& [key, value] : j.items()) {
            f(key, value);
            forEachMember(value, f);
        }
    } else if (j.is_array()) {
        for (const auto& item : j) forEachMember(item, f);
    }
}

std::vector<uint64_t> idsOf(const Json& entries) {
    std::vector<uint64_t> ids;
    // at throws when an entry has no id, so a malformed menu fails the test instead of yielding a
    // wrong list. A null value has no entries and gives an empty list.
    for (const auto& e : entries) ids.push_back(e.at("id").get<uint64_t>());
    return ids;
}

std::vector<std::string> keysOf(const Json& object) {
    std::vector<std::string> keys;
    // The keys come in the order of the reply, so comparing the result with a list checks the
    // order of the fields as well as their names.
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    return keys;
}

// This fixture prepares roles and posts but does not start the application. A test, or a derived
// SetUp, first inserts its rules and grants and then calls start, after which requests can be
// sent.
class UserRoutesTest : public access::test::RuleFixture {
  protected:
    void SetUp() override {
        RuleFixture::SetUp();
        if (HasFatalFailure()) return;
        // Two known roles replace the existing ones. Their list order, 编辑 before 审核, is what the
        // order of roles in the replies is checked against.
        exec("DELETE FROM sys_role");
        exec(
            "INSERT INTO sys_role (id, status, list_order, name) VALUES (5, 1, 1, '编辑'), (6, 1, 2, "
            "'审核')");
        exec("DELETE FROM sys_post");  // the seed offers posts of its own
        // Post 1 is the only one there is, and the add form below refers to it by this id.
        exec(
            "INSERT INTO sys_post (post_id, post_code, post_name, post_sort, status) VALUES (1, 'ceo', "
            "'董事长', 1, '1')");
    }

    /// A rule with a module tag and visibility of its own.
    void menuRule(uint64_t id, uint64_t pid, uint64_t menuType, std::string_view name, std::string_view path,
                  std::string_view condition = "", uint64_t status = 1, std::string_view module = "sys_admin",
                  uint64_t alwaysShow = 1) {
        // condition is a reserved word in MySQL and needs the backquotes. The title and the
        // component are derived from the id, so rule 11 is titled "T11" and, as a page, has the
        // component "page/11"; directories and buttons get an empty component.
        exec(
            "INSERT INTO sys_auth_rule (id, pid, name, title, `condition`, menu_type, status, always_show, "
            "path, "
            "component, module_type, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, NOW(), "
            "NOW())",
            {id, pid, std::string(name), "T" + std::to_string(id), std::string(condition), menuType, status,
             alwaysShow, std::string(path), menuType == 1 ? "page/" + std::to_string(id) : std::string(),
             std::string(module)});
        // As in addRule: a running application has cached the rules already.
        if (started_) app().get<cache::TaggedCache>().removeByTag(cache::kSysAuthTag);
    }

    /// The reply of a sign-in by `name` with `password`, accepted or not.
    Json signInReply(std::string_view name, std::string_view password) {
        // The request is made directly, because a test wants to read the code and message of a
        // refused sign-in as well as of an accepted one. Name and password are encoded since they
        // travel in the query string.
        return client()
            .request("GET",
                     "/system/login?username=" + urlEncode(name) + "&password=" + urlEncode(password) +
                         "&verifyCode=1",
                     "", {{"User-Agent", velmo::test::kFirefoxLinux}})
            .json();
    }

    /// A complete add form.
    static Json addForm(std::string name, std::string mobile) {
        // Every field holds an accepted value, so a test can break one of them and know which rule
        // answers. The name and mobile are parameters because both must be unique among the
        // accounts.
        return Json{{"userName", name},
                    {"password", "Secret_1"},
                    {"nickName", "昵称" + name},
                    {"deptId", 101},
                    {"phonenumber", mobile},
                    {"email", "x@y.cn"},
                    {"status", 1},
                    {"isAdmin", 1},
                    {"roleIds", Json::array()},
                    {"postIds", Json::array({1})}};
    }
    std::optional<uint64_t> idOf(std::string_view name) {
        // Deleted accounts are found too, since deleted_at is not looked at. An empty result
        // therefore means that no such row was ever stored.
        auto found = rows("SELECT id FROM sys_user WHERE user_name = ?", {std::string(name)});
        if (found.empty()) return std::nullopt;
        return found[0].getU64("id");
    }
};

// The navigation of the tests below:
//   1 dir system ─ 11 page (buttons 111 granted, 112 granted but disabled, 113 nocheck), 12 page disabled
//   2 dir gov_work ─ 21 page
//   3 dir nocheck ─ 31 page nocheck
//   4 dir not granted ─ 41 page granted
class MenuRoutesTest : public UserRoutesTest {
  protected:
    void SetUp() override {
        UserRoutesTest::SetUp();
        if (HasFatalFailure()) return;
        // The arguments are id, parent, type, name and path, where type 0 is a directory, 1 a page
        // and 2 a button. Parents are inserted before their children to keep the tree readable.
        menuRule(1, 0, 0, "nav/system", "system");
        menuRule(11, 1, 1, "nav/user", "user/index");
        menuRule(111, 11, 2, "system/auth/userList", "");
        // The last argument is the status: this button is disabled but is granted to role 5 below,
        // so a grant alone must not make it a permission.
        menuRule(112, 11, 2, "system/auth/addUser", "", "", 0);
        // The condition is written "NoCheck" here and "nocheck" further down. Both spellings have
        // to open the rule to users without a grant.
        menuRule(113, 11, 2, "system/auth/userGet", "", "NoCheck");
        menuRule(12, 1, 1, "nav/off", "off", "", 0);
        // This directory belongs to another module while its page 21 is tagged sys_admin. The page
        // must vanish from the menus along with its parent.
        menuRule(2, 0, 0, "nav/gov", "gov", "", 1, "gov_work");
        menuRule(21, 2, 1, "nav/gov/page", "govpage", "", 1, "sys_admin");
        // The final 0 is always_show. It makes this directory the one that is expected to be
        // reported as hidden.
        menuRule(3, 0, 0, "nav/open", "open", "nocheck", 1, "sys_admin", 0);
        menuRule(31, 3, 1, "nav/open/page", "openpage", "nocheck");
        menuRule(4, 0, 0, "nav/closed", "closed");
        menuRule(41, 4, 1, "nav/closed/page", "closedpage");
        // Page 41 is granted without its directory 4, and the open rules 3, 31 and 113 are left
        // out, so whatever the editor sees of them comes from their condition. The ids are in
        // mixed order, which must not affect the order of the menus.
        for (uint64_t rule : {1, 11, 111, 112, 41, 21, 2}) grant(5, rule);
        editor_ = addAccount("editor");
        assign(editor_, 5);
        // This account gets no role and shows what remains when only the open rules apply.
        plain_ = addAccount("plain");
        // The application starts last, when the rules, grants and accounts are all in the
        // database.
        start();
    }
    uint64_t editor_ = 0;
    uint64_t plain_ = 0;
};

TEST_F(MenuRoutesTest, SuperAdministratorSeesEveryEnabledBackOfficeMenu) {
    const Json reply = call("GET", kGetRouters, signIn());
    ASSERT_EQ(reply["code"], 0) << reply.dump();
    const Json& menus = reply["data"];
    // Directory 2 is missing even for the super administrator, because the module decides this and
    // not a grant.
    EXPECT_EQ(idsOf(menus), (std::vector<uint64_t>{1, 3, 4}));
    EXPECT_EQ(idsOf(menus[0]["children"]), (std::vector<uint64_t>{11}));
    // Page 11 has three buttons below it. Buttons are not menu entries, so its children are an
    // empty array, and not null. The disabled page 12 is also absent one level up.
    EXPECT_EQ(menus[0]["children"][0]["children"], Json::array());
    // Nothing grants directory 4 to anyone, so its presence here shows that the super
    // administrator's menus do not depend on grants.
    EXPECT_EQ(idsOf(menus[2]["children"]), (std::vector<uint64_t>{41}));

    const Json& dir = menus[0];
    EXPECT_EQ(keysOf(dir), (std::vector<std::string>{
                               "id",       "pid",    "title",      "icon",     "condition", "remark",
                               "menuType", "weigh",  "status",     "jumpPath", "isFrame",   "moduleType",
                               "modelId",  "index",  "name",       "menuName", "component", "path",
                               "meta",     "hidden", "alwaysShow", "children"}));
    // The name is the stored path with its first letter in upper case: "system" becomes "System"
    // and "user/index" becomes "User/index". Only the top-level directory gets a leading slash in
    // its path.
    EXPECT_EQ(dir["name"], "System");
    EXPECT_EQ(dir["path"], "/system");
    // A directory has no component of its own in the table and is given the layout frame, while a
    // page keeps the stored one.
    EXPECT_EQ(dir["component"], "Layout");
    EXPECT_EQ(dir["index"], "nav/system");
    EXPECT_EQ(dir["alwaysShow"], true);
    EXPECT_EQ(dir["hidden"], false);
    const Json& page = dir["children"][0];
    EXPECT_EQ(page["name"], "User/index");
    EXPECT_EQ(page["path"], "user/index");
    EXPECT_EQ(page["component"], "page/11");
    // The row of this page stores always_show as 1 like that of its directory, yet the reply says
    // false. The field does not simply repeat the column.
    EXPECT_EQ(page["alwaysShow"], false);
    // This is directory 3, stored with always_show 0.
    EXPECT_EQ(menus[1]["hidden"], true);

    const Json info = call("GET", kGetInfo, signIn());
    ASSERT_EQ(info["code"], 0) << info.dump();
    EXPECT_EQ(keysOf(info["data"]), (std::vector<std::string>{"user", "roles", "permissions"}));
    // One wildcard stands for all permissions in place of a list of buttons, and it is there
    // although the roles are empty.
    EXPECT_EQ(info["data"]["permissions"], Json::array({"*/*/*"}));
    EXPECT_EQ(info["data"]["roles"], Json::array());
    EXPECT_EQ(keysOf(info["data"]["user"]),
              (std::vector<std::string>{"id", "userName", "deptId", "userNickname", "userStatus", "isAdmin",
                                        "avatar"}));
    EXPECT_EQ(info["data"]["user"]["userName"], "admin");
}

TEST_F(MenuRoutesTest, UserWithARoleSeesGrantedAndOpenMenusAndEnabledButtons) {
    const std::string token = signInAccount("editor");
    const Json reply = call("GET", kGetRouters, token);
    ASSERT_EQ(reply["code"], 0) << reply.dump();
    // 2 is granted but no back-office menu; 41 is granted below a directory that is not.
    EXPECT_EQ(idsOf(reply["data"]), (std::vector<uint64_t>{1, 3}));
    // Page 12 is left out as disabled and was not granted either.
    EXPECT_EQ(idsOf(reply["data"][0]["children"]), (std::vector<uint64_t>{11}));
    // Neither directory 3 nor its page is granted to the role. Both are here through their nocheck
    // condition.
    EXPECT_EQ(idsOf(reply["data"][1]["children"]), (std::vector<uint64_t>{31}));

    const Json info = call("GET", kGetInfo, token);
    ASSERT_EQ(info["code"], 0) << info.dump();
    EXPECT_EQ(info["data"]["roles"], Json::array({"编辑"}));
    // The disabled button 112 is no permission, although granted.
    EXPECT_EQ(info["data"]["permissions"], Json::array({"system/auth/userList", "system/auth/userGet"}));
    EXPECT_EQ(info["data"]["user"]["id"], editor_);

    const std::string plain = signInAccount("plain");
    const Json plainMenus = call("GET", kGetRouters, plain);
    // Without a role only the open directory is left.
    EXPECT_EQ(idsOf(plainMenus["data"]), (std::vector<uint64_t>{3}));
    const Json plainInfo = call("GET", kGetInfo, plain);
    EXPECT_EQ(plainInfo["data"]["roles"], Json::array());
    // Button 113 sits below a page this user cannot see and still counts, since permissions are
    // gathered apart from the menu tree.
    EXPECT_EQ(plainInfo["data"]["permissions"], Json::array({"system/auth/userGet"}));
}

TEST_F(MenuRoutesTest, RolesGivenByTheEditReachTheAccessCheck) {
    const std::string admin = signIn();
    const std::string plain = signInAccount("plain");
    // The refusal before the edit is the baseline; without it the later "ok" would prove nothing
    // about the new roles. The comparison works on one string, which is "ok" for success and the
    // message otherwise.
    EXPECT_EQ(outcome(call("GET", kUserList, plain)), "没有访问权限");

    // An edit form is the add form without user name and password but with the id of the account.
    Json form = addForm("plain", "13700000001");
    form.erase("userName");
    form.erase("password");
    form["userId"] = plain_;
    // The roles are sent in the order 6, 5 so that the reply, sorted by list order, differs from
    // the order of the request.
    form["roleIds"] = Json::array({6, 5});
    EXPECT_EQ(call("PUT", kEditUser, admin, form)["data"], "修改管理员成功");
    // The token is the one from before the edit. New roles must reach the access check without
    // another sign-in or a restart.
    EXPECT_EQ(outcome(call("GET", kUserList, plain)), "ok");
    const Json info = call("GET", kGetInfo, plain);
    EXPECT_EQ(info["data"]["roles"], Json::array({"编辑", "审核"})) << "role-list order";

    // An empty list takes all roles away, and the next request with the same token is refused
    // again.
    form["roleIds"] = Json::array();
    EXPECT_EQ(outcome(call("PUT", kEditUser, admin, form)), "ok");
    EXPECT_EQ(outcome(call("GET", kUserList, plain)), "没有访问权限");
}

TEST_F(UserRoutesTest, RepliesCarryTheirShapesAndNeverASecret) {
    start();
    const std::string admin = signIn();
    EXPECT_EQ(call("POST", kAddUser, admin, addForm("liu", "13700000002"))["data"], "添加管理员成功");
    const uint64_t id = idOf("liu").value_or(0);
    // Stop here if the account was not stored, because the id is used in the requests and queries
    // that follow.
    ASSERT_NE(id, 0u);

    const Json list = call("GET", std::string(kUserList) + "?userName=liu", admin);
    ASSERT_EQ(list["code"], 0) << list.dump();
    EXPECT_EQ(keysOf(list["data"]), (std::vector<std::string>{"total", "currentPage", "userList"}));
    EXPECT_EQ(list["data"]["total"], 1);
    EXPECT_EQ(list["data"]["currentPage"], 1);
    const Json& row = list["data"]["userList"][0];
    EXPECT_EQ(row["userName"], "liu");
    // The account was added with post 1, but the user list does not fill in posts and has null
    // here. The edit form further down is where the stored link shows.
    EXPECT_TRUE(row["post"].is_null());
    EXPECT_TRUE(row["roleInfo"].is_null());
    EXPECT_EQ(row["dept"]["deptId"], 101);
    const std::vector<std::string> keys = keysOf(row);
    EXPECT_EQ(std::vector<std::string>(keys.end() - 3, keys.end()),
              (std::vector<std::string>{"dept", "roleInfo", "post"}));

    const Json byDept = call("GET", std::string(kUserList) + "?deptId=100&pageSize=50", admin);
    EXPECT_EQ(byDept["data"]["total"], 2) << "the root and its sub-department 101: admin and liu";

    const Json form = call("GET", std::string(kGetEditUser) + "?id=" + std::to_string(id), admin);
    ASSERT_EQ(form["code"], 0) << form.dump();
    EXPECT_EQ(keysOf(form["data"]),
              (std::vector<std::string>{"roleList", "userInfo", "checkedRoleIds", "posts", "checkedPosts"}));
    // The link to post 1 from the add form was stored, and the edit form reports it as a list of
    // ids.
    EXPECT_EQ(form["data"]["checkedPosts"], Json::array({1}));
    EXPECT_EQ(form["data"]["checkedRoleIds"], Json::array());
    const Json choices = call("GET", kUserGet, admin);
    // The choices for a new account have no part that belongs to a user, so the user and the
    // checked entries are absent.
    EXPECT_EQ(keysOf(choices["data"]), (std::vector<std::string>{"roleList", "posts"}));
    EXPECT_EQ(choices["data"]["roleList"].size(), 2u);

    // The stored hashes and salts of both accounts are taken from the table, since the lists show
    // the administrator as well as the new user.
    const auto stored = rows("SELECT user_password, user_salt FROM sys_user WHERE id IN (1, ?)", {id});
    for (const Json& reply : {list, byDept, form, choices, call("GET", kGetInfo, admin)}) {
        SCOPED_TRACE(reply.dump().substr(0, 200));
        // This check finds a secret field that is not blank, at any depth. The text search after
        // it finds the stored value under any other key.
        forEachMember(reply, [](const std::string& key, const Json& value) {
            if (key == "userPassword" || key == "userSalt") {
                EXPECT_EQ(value, "") << key;
            }
        });
        for (const auto& r : stored) {
            // An empty stored value would be found at position 0 and fail the test, and a null one
            // must not be dereferenced, so both accounts need a real hash and salt.
            EXPECT_EQ(reply.dump().find(*r.getText("user_password")), std::string::npos);
            EXPECT_EQ(reply.dump().find(*r.getText("user_salt")), std::string::npos);
        }
    }
}

TEST_F(UserRoutesTest, FormsReportTheFirstFailingRule) {
    start();
    const std::string admin = signIn();
    // A case takes a complete add form, spoils or replaces it through its function, and names the
    // message expected from the route.
    struct Case {
        const char* target;
        const char* method;
        std::function<void(Json&)> change;
        const char* expected;
    };
    // The cases keep a bare pointer into this string, so it has to live as long as the table and
    // must not change.
    const std::string bad = "密码以字母开头，只能包含字母、数字和下划线，长度在6~18之间";
    const std::vector<Case> cases = {
        {kAddUser, "POST", [](Json& f) { f.erase("deptId"); }, "用户部门不能为空"},
        {kAddUser, "POST", [](Json& f) { f["email"] = "no-at-sign"; }, "邮箱格式错误"},
        {kAddUser, "POST",
         [](Json& f) {
             // The email is optional. With both fields gone, the missing nickname is what gets
             // reported.
             f.erase("email");
             f.erase("nickName");
         },
         "用户昵称不能为空"},
        {kAddUser, "POST", [](Json& f) { f["phonenumber"] = ""; }, "手机号不能为空"},
        {kAddUser, "POST", [](Json& f) { f["phonenumber"] = "12345678901"; }, "手机号格式错误"},
        {kAddUser, "POST", [](Json& f) { f.erase("userName"); }, "用户账号不能为空"},
        {kAddUser, "POST", [](Json& f) { f.erase("password"); }, "密码不能为空"},
        {kAddUser, "POST", [](Json& f) { f["password"] = "abcde"; }, bad.c_str()},
        {kAddUser, "POST", [](Json& f) { f["password"] = "1abcdef"; }, bad.c_str()},
        {kAddUser, "POST", [](Json& f) { f["password"] = "abc def"; }, bad.c_str()},
        {kAddUser, "POST", [](Json& f) { f["password"] = "a12345678901234567_"; }, bad.c_str()},
        {kEditUser, "PUT", [](Json& f) { f.erase("userName"); }, "用户id不能为空"},
        {kResetPwd, "PUT",
         [](Json& f) {
             // The reset takes a form of its own, so the add form is replaced instead of changed.
             f = Json{{"password", "Secret_2"}};
         },
         "用户id不能为空"},
        {kResetPwd, "PUT",
         [](Json& f) {
             f = Json{{"userId", 1}, {"password", "x"}};
         },
         bad.c_str()},
        {kChangeStatus, "PUT",
         [](Json& f) {
             // The missing status must be reported as such and not read as 0, which would mean a
             // freeze.
             f = Json{{"userId", 1}};
         },
         "用户状态不能为空"},
        {kChangeStatus, "PUT",
         [](Json& f) {
             f = Json{{"status", 1}};
         },
         "用户id不能为空"},
        {kDeleteUser, "DELETE",
         [](Json& f) {
             f = Json{{"ids", Json::array()}};
         },
         "删除失败，参数错误"},
    };
    for (const auto& c : cases) {
        // The form is built anew for each case so that no change carries over to the next. The
        // same name and mobile can be used throughout because no refused form is stored.
        Json form = addForm("zhou", "13700000003");
        c.change(form);
        // The trace is set after the change, so a failure shows the form as it was sent.
        SCOPED_TRACE(std::string(c.target) + " " + form.dump());
        EXPECT_EQ(outcome(call(c.method, c.target, admin, form)), c.expected);
    }
    // None of the refused forms may have left a row behind; the accepted add below also depends on
    // the name being free.
    EXPECT_FALSE(idOf("zhou"));
    // The longest and shortest passwords the rule takes.
    EXPECT_EQ(outcome(call("POST", kAddUser, admin,
                           [] {
                               Json f = addForm("zhou", "13700000003");
                               // One letter, 16 digits and an underscore make 18 characters, the
                               // upper limit. The refused password in the table has one digit
                               // more, 19 in all.
                               f["password"] = "a1234567890123456_";
                               return f;
                           }())),
              "ok");
    // Six characters are the lower limit, one more than the refused "abcde". This step needs the
    // account that was added just before.
    EXPECT_EQ(outcome(call("PUT", kResetPwd, admin, Json{{"userId", *idOf("zhou")}, {"password", "abc_12"}})),
              "ok");
    // The name is repeated with a new mobile, and then the mobile with a new name, so each of the
    // two uniqueness checks is met alone.
    EXPECT_EQ(outcome(call("POST", kAddUser, admin, addForm("zhou", "13700000004"))), "用户名已经存在");
    EXPECT_EQ(outcome(call("POST", kAddUser, admin, addForm("wu", "13700000003"))), "手机号已经存在");
}

TEST_F(UserRoutesTest, ResetStateAndDeletionDecideTheSignIn) {
    start();
    const std::string admin = signIn();
    ASSERT_EQ(outcome(call("POST", kAddUser, admin, addForm("chen", "13700000005"))), "ok");
    const uint64_t id = *idOf("chen");
    // The account can sign in before anything is changed, so the refusals below are the effect of
    // the steps before them.
    EXPECT_EQ(signInReply("chen", "Secret_1")["code"], 0);

    EXPECT_EQ(call("PUT", kResetPwd, admin, Json{{"userId", id}, {"password", "Other_22"}})["data"],
              "用户密码重置成功");
    // The old password stops working with the reset, and the new one is tried next to show that
    // the account itself is fine.
    EXPECT_EQ(signInReply("chen", "Secret_1")["msg"], "账号密码错误");
    EXPECT_EQ(signInReply("chen", "Other_22")["code"], 0);

    EXPECT_EQ(call("PUT", kChangeStatus, admin, Json{{"userId", id}, {"status", 0}})["data"],
              "用户状态设置成功");
    // The password is right this time, so the message tells of the state and not of the password.
    EXPECT_EQ(signInReply("chen", "Other_22")["msg"], "账号已被冻结");
    EXPECT_EQ(outcome(call("PUT", kChangeStatus, admin, Json{{"userId", id}, {"status", 1}})), "ok");
    // Lifting the freeze brings the account back with the password from the reset, which the state
    // changes did not touch.
    EXPECT_EQ(signInReply("chen", "Other_22")["code"], 0);

    // A form without status and isAdmin makes a frozen account.
    Json bare = addForm("bare", "13700000006");
    bare.erase("status");
    bare.erase("isAdmin");
    ASSERT_EQ(outcome(call("POST", kAddUser, admin, bare)), "ok");
    EXPECT_EQ(signInReply("bare", "Secret_1")["msg"], "账号已被冻结");

    EXPECT_EQ(call("DELETE", kDeleteUser, admin, Json{{"ids", Json::array({id})}})["data"], "删除成功");
    // A deleted account gets the same answer as a wrong password, unlike a frozen one, which is
    // told its state.
    EXPECT_EQ(signInReply("chen", "Other_22")["msg"], "账号密码错误");
    // The row of the account stays and is only marked as deleted.
    EXPECT_FALSE(rows("SELECT id FROM sys_user WHERE id = ? AND deleted_at IS NOT NULL", {id}).empty());
    // The links to posts are really removed. The add form gave this account post 1, so there was
    // one to remove.
    EXPECT_TRUE(rows("SELECT * FROM sys_user_post WHERE user_id = ?", {id}).empty());
    // The list leaves out the marked row and counts it in the total no longer.
    EXPECT_EQ(call("GET", std::string(kUserList) + "?userName=chen", admin)["data"]["total"], 0);
}

}  // namespace
}  // namespace velmo::org
