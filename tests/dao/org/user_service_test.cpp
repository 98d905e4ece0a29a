// The account service against a real database and a real policy store: the user page's filters, adding
// and editing with roles and posts (and nothing left behind when a post row or a role line fails), the
// name and mobile checks over live and soft-deleted accounts, password reset and state as the sign-in
// sees them, deletion, and the relations of each row.

#include "org/user_service.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "access/auth_rule_service.hpp"
#include "access/policy_store.hpp"
#include "access/role_service.hpp"
#include "access/user_menu_service.hpp"
#include "cache/cache.hpp"
#include "crypto/crypto.hpp"
#include "frame/api_error.hpp"
#include "org/user_dao.hpp"
#include "settings/dict_data_service.hpp"
#include "support/api_failure.hpp"
#include "support/test_db.hpp"

namespace velmo::org {
namespace {

constexpr const char* kModelFile = "config/rbac_model.conf";
constexpr const char* kPolicyFile = "config/rbac_policy.csv";
constexpr const char* kPassword = "Abc_12345";

using velmo::test::failureOf;

// Each test gets its own chain of real services over the test database. Rows are checked through
// the service or straight from the tables, and role lines also in the policy store's memory, so a
// difference between the three shows up.
class UserServiceTest : public test::DbTest {
  protected:
    void SetUp() override {
        test::DbTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so without this check the
        // services and the inserts would go on without a usable database.
        if (HasFatalFailure()) return;
        // The order of construction matters: each service is built from the dereferenced pointers
        // of those before it.
        cache_ = std::make_unique<cache::TaggedCache>(std::make_unique<cache::MemoryCacheStore>());
        dicts_ = std::make_unique<settings::DictDataService>(*cache_);
        rules_ = std::make_unique<access::RuleService>(*cache_, *dicts_);
        enforcer_ = std::make_unique<access::Enforcer>(kModelFile, kPolicyFile);
        roles_ = std::make_unique<access::RoleService>(*cache_, *enforcer_);
        menus_ = std::make_unique<access::UserMenuService>(*rules_, *enforcer_,
                                                           std::make_shared<const std::set<uint64_t>>());
        users_ = std::make_unique<UserService>(*roles_, *menus_, *enforcer_);
        // The ids and list_order disagree on purpose: by list_order the roles run 3, 2, 4, so a
        // result sorted by id can be told from one in role-list order.
        exec(
            "INSERT INTO sys_role (id, status, list_order, name) VALUES (2, 1, 2, '编辑'), (3, 1, 1, "
            "'审核'), "
            "(4, 1, 3, '访客')");
        // Sorted by post_sort, post 2 comes before post 1. Post 3 has status 0 and must stay out
        // of the edit form.
        exec(
            "INSERT INTO sys_post (post_id, post_code, post_name, post_sort, status) VALUES "
            "(1, 'ceo', '董事长', 2, '1'), (2, 'se', '项目经理', 1, '1'), (3, 'hr', '人力资源', 3, '0')");
        // Department 100 is the one newUser puts accounts in, and the root of the tree that
        // UserFilterTest builds.
        exec("INSERT INTO sys_dept (dept_id, parent_id, dept_name, status) VALUES (100, 0, '总部', '1')");
    }

    // Throws the store's error text when no store can be had, so a test fails with the reason
    // instead of going on with a null pointer.
    access::PolicyStore& store() {
        std::string error;
        access::PolicyStore* s = enforcer_->get(error);
        if (s == nullptr) throw std::runtime_error(error);
        return *s;
    }
    /// The role ids of the user's grouping lines in memory, and checks that the table holds the same.
    std::vector<std::string> rolesOf(uint64_t userId) {
        std::vector<std::string> memory;
        // Field 1 of a grouping line is the role id, the counterpart of column v1; field 0 is the
        // user, stored as decimal text in v0.
        for (const auto& line : store().groupingsOf(std::to_string(userId))) memory.push_back(line.at(1));
        std::vector<std::string> table;
        for (const auto& r :
             rows("SELECT v1 FROM casbin_rule WHERE ptype = 'g' AND v0 = ?", {std::to_string(userId)}))
            table.push_back(*r.getText("v1"));
        // Multisets ignore the order, which the query doesn't fix, but still count duplicates:
        // memory {2, 2} against table {2} is a mismatch.
        std::multiset<std::string> a(memory.begin(), memory.end()), b(table.begin(), table.end());
        EXPECT_EQ(a, b) << "memory and table differ for user " << userId;
        // The list keeps the store's own order, and callers compare it as a vector, so {"2", "3"}
        // and {"3", "2"} are different results.
        return memory;
    }
    // Sorted by post_id, so the result compares directly with a literal list whatever order the
    // rows were inserted in.
    std::vector<int64_t> postsOf(uint64_t userId) {
        std::vector<int64_t> out;
        for (const auto& r :
             rows("SELECT post_id FROM sys_user_post WHERE user_id = ? ORDER BY post_id", {userId}))
            out.push_back(*r.getI64("post_id"));
        return out;
    }
    // There is no deleted_at condition, so an empty result proves that not even a soft-deleted row
    // has the name. When a live and a deleted account share a name, which id comes back is not
    // fixed.
    std::optional<uint64_t> idOf(std::string_view name) {
        auto found = rows("SELECT id FROM sys_user WHERE user_name = ?", {std::string(name)});
        if (found.empty()) return std::nullopt;
        return found[0].getU64("id");
    }
    // Counts soft-deleted accounts too, so the number doesn't drop when an account is deleted
    // through the service.
    int64_t userRows() { return *rows("SELECT COUNT(*) AS n FROM sys_user")[0].getI64("n"); }

    // The defaults make an account that can sign in: status 1 and isAdmin 1. Tests change single
    // fields afterwards; the mobile has to be free among live accounts or the add is refused.
    static AddUserReq newUser(std::string name, std::string mobile, std::vector<int64_t> roles = {},
                              std::vector<int64_t> posts = {}) {
        AddUserReq req;
        req.userName = std::move(name);
        req.password = kPassword;
        req.user.deptId = 100;
        // Reads req.userName because the parameter name has already been moved from.
        req.user.userNickname = "昵称-" + req.userName;
        req.user.mobile = std::move(mobile);
        req.user.userEmail = "a@b.cn";
        req.user.userStatus = 1;
        req.user.isAdmin = 1;
        req.user.sex = 1;
        req.user.remark = "备注";
        req.user.roleIds = std::move(roles);
        req.user.postIds = std::move(posts);
        return req;
    }
    // Looks the new id up by name and gives 0 when there is no such row. A failure in addUser
    // passes through to the caller.
    uint64_t add(const AddUserReq& req) {
        users_->addUser(req);
        return idOf(req.userName).value_or(0);
    }
    // Only the user part is copied. The account name and password of the add request sit outside
    // it, so they never reach the edit.
    static EditUserReq editOf(uint64_t id, const AddUserReq& from) {
        EditUserReq req;
        req.user = from.user;
        req.userId = static_cast<int64_t>(id);
        return req;
    }

    // Members are destroyed in reverse order of declaration, so users_ goes first and cache_ last.
    // Keep the declarations in the order of construction, or a service could outlive something it
    // was built from.
    std::unique_ptr<cache::TaggedCache> cache_;
    std::unique_ptr<settings::DictDataService> dicts_;
    std::unique_ptr<access::RuleService> rules_;
    std::unique_ptr<access::Enforcer> enforcer_;
    std::unique_ptr<access::RoleService> roles_;
    std::unique_ptr<access::UserMenuService> menus_;
    std::unique_ptr<UserService> users_;
};

TEST_F(UserServiceTest, AddWritesTheAccountItsPostsAndItsRoles) {
    const uint64_t id = add(newUser("zhang", "13800000001", {2, 3}, {1, 2}));
    ASSERT_NE(id, 0u);
    // The second argument asks for the password hash and the salt, which are checked below.
    const auto user = users_->getUserInfoById(id, true);
    ASSERT_TRUE(user);
    EXPECT_EQ(user->mobile, "13800000001");
    EXPECT_EQ(user->userNickname, "昵称-zhang");
    EXPECT_EQ(user->userEmail, "a@b.cn");
    EXPECT_EQ(user->userStatus, 1u);
    EXPECT_EQ(user->isAdmin, 1);
    EXPECT_EQ(user->sex, 1);
    EXPECT_EQ(user->deptId, 100u);
    EXPECT_EQ(user->remark, "备注");
    EXPECT_EQ(user->userSalt.size(), 10u);
    // The hash is worked out again from the plain password and the stored salt, so the two columns
    // must belong together.
    EXPECT_EQ(user->userPassword, crypto::encryptPassword(kPassword, user->userSalt));
    EXPECT_TRUE(user->createdAt);
    EXPECT_EQ(rolesOf(id), (std::vector<std::string>{"2", "3"}));
    EXPECT_EQ(postsOf(id), (std::vector<int64_t>{1, 2}));

    // Without password and salt unless asked.
    const auto plain = users_->getUserInfoById(id);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->userPassword, "");
    EXPECT_EQ(plain->userSalt, "");
}

TEST_F(UserServiceTest, EditReplacesColumnsRolesAndPostsButNotNameOrPassword) {
    AddUserReq created = newUser("li", "13800000002", {2, 3}, {1, 2});
    const uint64_t id = add(created);
    // Kept from before the edits, to show further down that an edit leaves the stored hash as it
    // was.
    const std::string hash = users_->getUserInfoById(id, true)->userPassword;

    AddUserReq changed = created;
    changed.user.userNickname = "新昵称";
    changed.user.mobile = "13800000003";
    changed.user.userStatus = 0;
    // Role 4 replaces 2 and 3, so an edit that only added roles would leave three lines here
    // instead of one.
    changed.user.roleIds = {4};
    changed.user.postIds = {2};
    users_->editUser(editOf(id, changed));
    auto user = users_->getUserInfoById(id, true);
    EXPECT_EQ(user->userNickname, "新昵称");
    EXPECT_EQ(user->mobile, "13800000003");
    EXPECT_EQ(user->userStatus, 0u);
    EXPECT_EQ(user->userName, "li");
    EXPECT_EQ(user->userPassword, hash);
    EXPECT_EQ(rolesOf(id), (std::vector<std::string>{"4"}));
    EXPECT_EQ(postsOf(id), (std::vector<int64_t>{2}));

    // No roles and no posts leave none; keeping its own mobile is no conflict.
    changed.user.roleIds = {};
    changed.user.postIds = {};
    users_->editUser(editOf(id, changed));
    EXPECT_TRUE(rolesOf(id).empty());
    EXPECT_TRUE(postsOf(id).empty());

    // A missing user is found after the mobile check, so the edit carries a free mobile.
    changed.user.mobile = "13800000009";
    EXPECT_EQ(failureOf([&] { users_->editUser(editOf(9999, changed)); }), "获取用户信息失败");
}

TEST_F(UserServiceTest, FailedPostRowLeavesNoTraceOfAddOrEdit) {
    // The same post twice breaks the key of sys_user_post in the one insert of the post rows.
    EXPECT_EQ(failureOf([&] {
                  users_->addUser(newUser("wang", "13800000004", {2}, {1, 1}));
              }),
              "设置用户岗位信息失败");
    // The name, the row count, the posts and the role lines are checked one by one, because a
    // partial undo could leave a trace in any of these tables.
    EXPECT_FALSE(idOf("wang"));
    EXPECT_EQ(userRows(), 0);
    EXPECT_TRUE(rows("SELECT * FROM sys_user_post").empty());
    EXPECT_TRUE(rows("SELECT * FROM casbin_rule").empty());

    // The same name and mobile as the failed add: a leftover account row would make this add fail
    // as a duplicate.
    AddUserReq created = newUser("wang", "13800000004", {2}, {1});
    const uint64_t id = add(created);
    AddUserReq changed = created;
    changed.user.userNickname = "改了";
    // The roles change together with the bad posts, so the old line {2} below shows that the role
    // change was not kept either, in the table or in memory.
    changed.user.roleIds = {3, 4};
    changed.user.postIds = {2, 2};
    EXPECT_EQ(failureOf([&] { users_->editUser(editOf(id, changed)); }), "设置用户岗位信息失败");
    EXPECT_EQ(users_->getUserInfoById(id)->userNickname, "昵称-wang");
    EXPECT_EQ(rolesOf(id), (std::vector<std::string>{"2"}));
    EXPECT_EQ(postsOf(id), (std::vector<int64_t>{1}));
}

TEST_F(UserServiceTest, FailedRoleLinesUndoTheAccountChange) {
    AddUserReq created = newUser("zhao", "13800000005", {2}, {1});
    const uint64_t id = add(created);
    // A fixed old time stands in updated_at, so an undo that puts the columns back but stamps the
    // row with the current time is caught below.
    exec("UPDATE sys_user SET updated_at = '2024-01-02 03:04:05' WHERE id = ?", {id});
    // The store is loaded; from now on every line it writes fails.
    ASSERT_EQ(rolesOf(id), (std::vector<std::string>{"2"}));
    // Until the table is renamed back, rolesOf can't be used, since it reads casbin_rule itself.
    // The checks in between look only at accounts and posts.
    exec("RENAME TABLE casbin_rule TO casbin_rule_away");

    AddUserReq changed = created;
    changed.user.userNickname = "改了";
    changed.user.roleIds = {3};
    changed.user.postIds = {2};
    EXPECT_EQ(failureOf([&] { users_->editUser(editOf(id, changed)); }), "设置用户权限失败");
    const auto after = users_->getUserInfoById(id);
    EXPECT_EQ(after->userNickname, "昵称-zhao");
    EXPECT_EQ(after->updatedAt, "2024-01-02 03:04:05");
    EXPECT_EQ(postsOf(id), (std::vector<int64_t>{1}));

    EXPECT_EQ(failureOf([&] { users_->addUser(newUser("qian", "13800000006", {2}, {1})); }),
              "设置用户权限失败");
    EXPECT_FALSE(idOf("qian")) << "the new account is taken out again, so its name stays free";
    // The one row left is the account zhao, so the failed add was not merely soft-deleted.
    EXPECT_EQ(userRows(), 1);
    EXPECT_EQ(failureOf([&] { users_->deleteUser({static_cast<int64_t>(id)}); }), "删除失败");
    EXPECT_TRUE(users_->getUserInfoById(id)) << "the account stays with its lines";
    EXPECT_EQ(postsOf(id), (std::vector<int64_t>{1}));

    exec("RENAME TABLE casbin_rule_away TO casbin_rule");
    // Memory and table are compared again here, which shows that the failed edit and the failed
    // deletion left no change in the store's memory.
    EXPECT_EQ(rolesOf(id), (std::vector<std::string>{"2"}));
    // The very request that failed above now succeeds, so neither its name nor its mobile was left
    // taken.
    EXPECT_NE(add(newUser("qian", "13800000006", {2}, {1})), 0u);
}

TEST_F(UserServiceTest, NameAndMobileChecksSeeLiveAccountsOnly) {
    const uint64_t first = add(newUser("sun", "13800000007"));
    const uint64_t second = add(newUser("zhou", "13800000008"));
    // Each refused add clashes in one value only: first a taken name with a free mobile, then a
    // free name with a taken mobile. So each message can come from one check alone. failureOf
    // gives the failure's text, and an empty string when the call goes through.
    EXPECT_EQ(failureOf([&] { users_->addUser(newUser("sun", "13800000009")); }), "用户名已经存在");
    EXPECT_EQ(failureOf([&] { users_->addUser(newUser("wu", "13800000007")); }), "手机号已经存在");
    EXPECT_EQ(failureOf([&] { users_->editUser(editOf(second, newUser("zhou", "13800000007"))); }),
              "手机号已经存在");

    users_->deleteUser({static_cast<int64_t>(first)});
    // The deleted account's name and mobile are free again; its row stays.
    EXPECT_EQ(failureOf([&] { users_->editUser(editOf(second, newUser("zhou", "13800000007"))); }), "");
    EXPECT_EQ(users_->getUserInfoById(second)->mobile, "13800000007");
    const int64_t before = userRows();
    EXPECT_EQ(failureOf([&] { users_->addUser(newUser("sun", "13800000010")); }), "");
    // The count goes up by one, so the name is reused in a new row and the deleted row is not
    // brought back to life.
    EXPECT_EQ(userRows(), before + 1);
    EXPECT_EQ(rows("SELECT COUNT(*) AS n FROM sys_user WHERE user_name = 'sun'").at(0).getI64("n"), 2);
}

TEST_F(UserServiceTest, ResetAndStateDecideTheSignIn) {
    const uint64_t id = add(newUser("zheng", "13800000011"));
    const std::string saltBefore = users_->getUserInfoById(id, true)->userSalt;
    // Signing in with the right password returns the account, so the refusals below come from the
    // changes made in between.
    EXPECT_EQ(users_->getAdminUserByUsernamePassword("zheng", kPassword).id, id);

    users_->resetUserPwd({id, "Newpass_1"});
    EXPECT_NE(users_->getUserInfoById(id, true)->userSalt, saltBefore);
    EXPECT_EQ(failureOf([&] { users_->getAdminUserByUsernamePassword("zheng", kPassword); }), "账号密码错误");
    EXPECT_EQ(users_->getAdminUserByUsernamePassword("zheng", "Newpass_1").id, id);
    // The same password again still gets a new salt.
    const std::string saltOnce = users_->getUserInfoById(id, true)->userSalt;
    users_->resetUserPwd({id, "Newpass_1"});
    EXPECT_NE(users_->getUserInfoById(id, true)->userSalt, saltOnce);

    users_->changeUserStatus({id, 0});
    EXPECT_EQ(failureOf([&] { users_->getAdminUserByUsernamePassword("zheng", "Newpass_1"); }),
              "账号已被冻结");
    // State 2 signs in like state 1; of the states tried here only 0 blocks the account.
    users_->changeUserStatus({id, 2});
    EXPECT_EQ(users_->getAdminUserByUsernamePassword("zheng", "Newpass_1").id, id);

    // An id nobody has changes nothing and is no failure.
    EXPECT_EQ(failureOf([&] { users_->resetUserPwd({9999, "Newpass_1"}); }), "");

    // Without status and isAdmin an account is frozen and no console user.
    AddUserReq bare = newUser("bare", "13800000012");
    // Both obstacles are set at once. The frozen message comes first, and only after the state is
    // set to 1 does the check for console users show, which fixes the order of the two checks.
    bare.user.userStatus = 0;
    bare.user.isAdmin = 0;
    add(bare);
    EXPECT_EQ(failureOf([&] { users_->getAdminUserByUsernamePassword("bare", kPassword); }), "账号已被冻结");
    users_->changeUserStatus({*idOf("bare"), 1});
    EXPECT_EQ(failureOf([&] { users_->getAdminUserByUsernamePassword("bare", kPassword); }),
              "抱歉!您不属于后台管理员!");
}

TEST_F(UserServiceTest, DeleteIsSoftAndTakesPostsAndRoles) {
    const uint64_t a = add(newUser("a1", "13800000013", {2}, {1}));
    const uint64_t b = add(newUser("b1", "13800000014", {3}, {2}));
    // This account has the same role and post as the first one, so a deletion that removed lines
    // by role or post instead of by user would be noticed.
    const uint64_t keep = add(newUser("c1", "13800000015", {2}, {1}));
    // The id 9999 belongs to nobody; it must neither fail the call nor keep the other two from
    // being deleted.
    users_->deleteUser({static_cast<int64_t>(a), static_cast<int64_t>(b), 9999});
    for (uint64_t id : {a, b}) {
        SCOPED_TRACE(id);
        // Read straight from the table, because the service no longer returns the account. at(0)
        // throws if the row itself was removed.
        EXPECT_FALSE(
            rows("SELECT deleted_at FROM sys_user WHERE id = ?", {id}).at(0).getText("deleted_at")->empty());
        EXPECT_FALSE(users_->getUserInfoById(id));
        EXPECT_TRUE(postsOf(id).empty());
        EXPECT_TRUE(rolesOf(id).empty());
    }
    EXPECT_EQ(rolesOf(keep), (std::vector<std::string>{"2"}));
    EXPECT_EQ(postsOf(keep), (std::vector<int64_t>{1}));
    // A deleted account gets the same answer as a wrong password, so the message doesn't tell the
    // two apart.
    EXPECT_EQ(failureOf([&] { users_->getAdminUserByUsernamePassword("a1", kPassword); }), "账号密码错误");
}

TEST_F(UserServiceTest, RowsCarryDepartmentRolesInRoleOrderAndNoSecrets) {
    // Role 77 doesn't exist, yet the add accepts it and writes its line; the checks below show
    // where it is dropped and where it is kept.
    const uint64_t withRoles = add(newUser("r1", "13800000016", {2, 3, 77}, {1}));
    AddUserReq lone = newUser("r2", "13800000017");
    lone.user.deptId = 555;  // no such department
    const uint64_t without = add(lone);
    // The first account is loaded with its hash and salt, so the empty fields checked below prove
    // that getUsersRoleDept blanks them itself.
    std::vector<SysUser> users = {*users_->getUserInfoById(withRoles, true),
                                  *users_->getUserInfoById(without)};
    const Json rowsJson = users_->getUsersRoleDept(users);
    ASSERT_EQ(rowsJson.size(), 2u);
    const Json& first = rowsJson[0];
    EXPECT_EQ(first["userPassword"], "");
    EXPECT_EQ(first["userSalt"], "");
    EXPECT_EQ(first["dept"]["deptId"], 100);
    EXPECT_EQ(first["dept"]["deptName"], "总部");
    // Role-list order (list_order), and the id of no role skipped.
    EXPECT_EQ(first["roleInfo"],
              (Json::array({Json{{"roleId", 3}, {"name", "审核"}}, Json{{"roleId", 2}, {"name", "编辑"}}})));
    // The list leaves the posts null; getUserRoleDeptPost fills them in for a single account, as
    // checked further down.
    EXPECT_TRUE(first["post"].is_null());
    EXPECT_TRUE(rowsJson[1]["dept"].is_null());
    // An account without roles gets null here, not an empty array, unlike checkedRoleIds in the
    // edit form.
    EXPECT_TRUE(rowsJson[1]["roleInfo"].is_null());

    const Json full = users_->getUserRoleDeptPost(users[0]);
    EXPECT_EQ(full["post"], (Json::array({Json{{"postId", 1}, {"postName", "董事长"}}})));
    EXPECT_EQ(full["userPassword"], "");

    const Json form = users_->getEditUser(withRoles);
    // The ids come as the lines hold them, in their order and with 77 still in, whereas roleInfo
    // above sorts them and drops 77.
    EXPECT_EQ(form["checkedRoleIds"], (Json::array({2, 3, 77})));
    EXPECT_EQ(form["checkedPosts"], (Json::array({1})));
    EXPECT_EQ(form["userInfo"]["userSalt"], "");
    EXPECT_EQ(form["userInfo"]["userPassword"], "");
    // Posts in use only, post_sort then post_id.
    ASSERT_EQ(form["posts"].size(), 2u);
    // Post 2 has post_sort 1 and post 1 has post_sort 2, so the order is the reverse of the ids.
    EXPECT_EQ(form["posts"][0]["postId"], 2);
    EXPECT_EQ(form["posts"][1]["postId"], 1);
    EXPECT_EQ(form["roleList"].size(), 3u);

    const Json none = users_->getEditUser(without);
    EXPECT_EQ(none["checkedRoleIds"], Json::array());
    EXPECT_EQ(none["checkedPosts"], Json::array());
    // An unknown id still gives a form, with userInfo null, and raises no failure.
    EXPECT_TRUE(users_->getEditUser(9999)["userInfo"].is_null());
}

// ---- the user page's filters ----

struct FilterCase {
    // Shown by SCOPED_TRACE when a check fails, to tell which row of the table it was.
    const char* name;
    SysUserSearchReq req;
    std::vector<std::string> expected;  // account names, id order
};

class UserFilterTest : public UserServiceTest {
  protected:
    void SetUp() override {
        UserServiceTest::SetUp();
        if (HasFatalFailure()) return;
        // 100 ─ 101 ─ 102      200 ⇄ 201 (parents loop)
        //     └ 103 (disabled) ─ 104
        exec(
            "INSERT INTO sys_dept (dept_id, parent_id, dept_name, status) VALUES (101, 100, 'a', '1'), "
            "(102, 101, 'b', '1'), (103, 100, 'c', '0'), (104, 103, 'd', '1'), (200, 201, 'e', '1'), "
            "(201, 200, 'f', '1')");
        struct Seed {
            const char* name;
            const char* nick;
            const char* mobile;
            int dept;
            int status;
            const char* created;
        };
        // The rows differ so that each filter can pick a known few: creation times lie a month
        // apart, the mobiles differ in their middle digits, only u101 has status 0 and only u104
        // has status 2.
        const Seed seeds[] = {
            {"u100", "张三", "13911110000", 100, 1, "2024-01-01 10:00:00"},
            {"u101", "李四", "13922220000", 101, 0, "2024-02-01 10:00:00"},
            {"u102", "王五", "13933330000", 102, 1, "2024-03-01 10:00:00"},
            {"u103", "赵六", "13944440000", 103, 1, "2024-04-01 10:00:00"},
            {"u104", "老张", "13955550000", 104, 2, "2024-05-01 10:00:00"},
            {"u200", "e", "13966660000", 200, 1, "2024-06-01 10:00:00"},
            {"u201", "f", "13977770000", 201, 1, "2024-07-01 10:00:00"},
        };
        for (const Seed& s : seeds) {
            // Written by SQL, not through addUser, so that created_at can be set. The rows go in
            // one after another, which gives the id order the expected lists rely on.
            exec(
                "INSERT INTO sys_user (user_name, user_nickname, mobile, dept_id, user_status, created_at) "
                "VALUES (?, ?, ?, ?, ?, ?)",
                {s.name, s.nick, s.mobile, s.dept, s.status, s.created});
        }
        // This soft-deleted account would match the unfiltered search, department 100, status 1
        // and the key word 张, so it would turn up in several cases if deleted rows were let
        // through.
        exec(
            "INSERT INTO sys_user (user_name, user_nickname, mobile, dept_id, user_status, created_at, "
            "deleted_at) "
            "VALUES ('gone', '张', '13988880000', 100, 1, '2024-01-01', '2024-01-02')");
    }
};

// A filter left at its default narrows nothing, so each case names only what it tests. Page size
// 100 keeps all matches on one page.
SysUserSearchReq search(std::string deptId = "", std::string keyWords = "", std::string status = "",
                        std::string mobile = "", std::string begin = "", std::string end = "") {
    SysUserSearchReq req;
    req.deptId = std::move(deptId);
    req.keyWords = std::move(keyWords);
    req.status = std::move(status);
    req.phonenumber = std::move(mobile);
    req.page.beginTime = std::move(begin);
    req.page.endTime = std::move(end);
    req.page.pageSize = 100;
    return req;
}

TEST_F(UserFilterTest, EachFilterAndTheirCombination) {
    SysUserSearchReq direct = search();
    // Ids given directly are taken as they are: 201 doesn't bring in its child 200, and 104 counts
    // although its parent is disabled.
    direct.deptIds = {104, 201};
    SysUserSearchReq directAndTree = search("102");
    // The two sources add up: the tree of 102 holds only itself, and with 200 the result is u102
    // and u200.
    directAndTree.deptIds = {200};
    // A disabled department cuts off its whole branch: from 100, 103 is skipped and so is the
    // enabled 104 below it. The starting department's own status isn't looked at, so 103 gives
    // u103 and u104. As an unescaped LIKE pattern, "u_0" would match all seven names. The bare end
    // date 2024-03-01 means midnight, so u102, created at 10:00 that day, is left out.
    const std::vector<FilterCase> cases = {
        {"no filter", search(), {"u100", "u101", "u102", "u103", "u104", "u200", "u201"}},
        {"department with enabled sub-departments", search("100"), {"u100", "u101", "u102"}},
        {"middle department", search("101"), {"u101", "u102"}},
        {"leaf department", search("102"), {"u102"}},
        {"disabled department itself", search("103"), {"u103", "u104"}},
        {"looping parents end", search("200"), {"u200", "u201"}},
        {"unknown department", search("999"), {}},
        {"departments given directly", direct, {"u104", "u201"}},
        {"direct and tree together", directAndTree, {"u102", "u200"}},
        {"key words in the nickname", search("", "张"), {"u100", "u104"}},
        {"key words in the account name", search("", "u10"), {"u100", "u101", "u102", "u103", "u104"}},
        {"key words are literal text", search("", "u_0"), {}},
        {"status", search("", "", "0"), {"u101"}},
        {"status other than 0 and 1", search("", "", "2"), {"u104"}},
        {"mobile part", search("", "", "", "3333"), {"u102"}},
        {"time range inclusive",
         search("", "", "", "", "2024-02-01 10:00:00", "2024-04-01 10:00:00"),
         {"u101", "u102", "u103"}},
        {"bare end date ends at the start of that day",
         search("", "", "", "", "", "2024-03-01"),
         {"u100", "u101"}},
        {"everything at once", search("100", "王", "1", "139", "2024-01-01", "2024-12-31"), {"u102"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases are const and the next call writes into the request, so it works on a copy.
        SysUserSearchReq req = c.req;
        // Comes before getUserList, because this step puts the department and its enabled
        // sub-departments into deptIds.
        users_->writeDeptIdsOfSearchReq(req);
        const auto page = users_->getUserList(req);
        std::vector<std::string> names;
        for (const auto& u : page.rows) {
            names.push_back(u.userName);
            EXPECT_EQ(u.userPassword, "");
            EXPECT_EQ(u.userSalt, "");
        }
        // The order counts as well: the accounts must come in id order.
        EXPECT_EQ(names, c.expected);
        EXPECT_EQ(page.total, static_cast<int64_t>(c.expected.size()));
    }
}

TEST_F(UserFilterTest, DepartmentIdsInTreeOrderAfterTheGivenOnes) {
    SysUserSearchReq req = search("100");
    // No department has id 7; it stays at the front unchecked, and the tree found from 100 is
    // appended after it.
    req.deptIds = {7};
    users_->writeDeptIdsOfSearchReq(req);
    EXPECT_EQ(req.deptIds, (std::vector<int64_t>{7, 100, 101, 102}));
}

TEST_F(UserFilterTest, PagesCountAllMatches) {
    SysUserSearchReq req = search();
    req.page.pageSize = 3;
    req.page.pageNum = 2;
    // Page 2 of size 3 skips u100 to u102 and holds u103, u104 and u200, while total still counts
    // all seven matches.
    const auto page = users_->getUserList(req);
    EXPECT_EQ(page.total, 7);
    EXPECT_EQ(page.currentPage, 2);
    ASSERT_EQ(page.rows.size(), 3u);
    EXPECT_EQ(page.rows[0].userName, "u103");
}

}  // namespace
}  // namespace velmo::org
