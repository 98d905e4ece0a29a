// The accounts that hold the system stay reachable: nobody deletes or freezes their own account, and
// the system administrators (system.notCheckAuthAdminIds, here id 1) cannot be deleted or frozen through
// the interface. Each refusal says why and changes nothing.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "org/user_service.hpp"
#include "support/app_fixture.hpp"

namespace velmo::org {
namespace {

constexpr uint64_t kAdminId = 1;
constexpr const char* kPassword = "Clerk_pass1";

// The token of a request decides who acts and the ids in its body decide who is acted on. The
// fixture therefore keeps two signed-in users, the administrator and a clerk, plus a third account
// that no test signs in as.
class HeldAccountsTest : public test::AppFixture {
  protected:
    void SetUp() override {
        test::AppFixture::SetUp();
        // A skip in the base only returns from the base's own SetUp, so this one has to ask and
        // return before it touches the application.
        if (IsSkipped()) return;
        startApp();
        clerkId_ = addRoleOneUser("clerk", kPassword);
        otherId_ = addUser("other", "Other_pass1", 1, 1);
        admin_ = signIn();
        clerk_ = signIn("clerk", kPassword);
    }

  public:
    // Public for the lambdas of the case tables.
    static Json refused(const char* msg) { return Json{{"code", -1}, {"data", nullptr}, {"msg", msg}}; }
    /// (user_status, deleted) of every account, by id.
    std::string accounts() {
        std::string out;
        // There is no filter on deleted_at, so a deleted account stays in the text with an "x"
        // instead of dropping out. For example, an active account 1 gives "1:1 ", a frozen one
        // "1:0 " and a deleted one "1:1x ".
        for (const auto& row :
             rows("SELECT id, user_status, deleted_at IS NOT NULL AS gone FROM sys_user ORDER BY id")) {
            out += std::to_string(row.getI64("id").value_or(0)) + ":" +
                   std::to_string(row.getI64("user_status").value_or(-1)) +
                   (row.getI64("gone").value_or(0) ? "x " : " ");
        }
        return out;
    }
    Json freeze(const std::string& token, uint64_t id) {
        return call("PUT", "/system/auth/changeUserStatus", token, Json{{"userId", id}, {"status", 0}});
    }
    Json remove(const std::string& token, Json ids) {
        return call("DELETE", "/system/auth/deleteUser", token, Json{{"ids", std::move(ids)}});
    }

    uint64_t clerkId_ = 0, otherId_ = 0;
    std::string admin_, clerk_;
};

TEST_F(HeldAccountsTest, EachRefusalSaysWhyAndChangesNothing) {
    const std::string before = accounts();
    const struct {
        const char* what;
        // The lambdas take the fixture as an argument. A test body belongs to a class derived from
        // the fixture, and protected members cannot be reached there through a plain
        // HeldAccountsTest reference.
        std::function<Json(HeldAccountsTest&)> call;
        const char* msg;
    } cases[] = {
        {"admin deletes itself", [](HeldAccountsTest& t) { return t.remove(t.admin_, {kAdminId}); },
         kCannotDeleteSelf},
        {"admin freezes itself", [](HeldAccountsTest& t) { return t.freeze(t.admin_, kAdminId); },
         kCannotFreezeSelf},
        {"clerk deletes itself", [](HeldAccountsTest& t) { return t.remove(t.clerk_, {t.clerkId_}); },
         kCannotDeleteSelf},
        {"clerk freezes itself", [](HeldAccountsTest& t) { return t.freeze(t.clerk_, t.clerkId_); },
         kCannotFreezeSelf},
        {"clerk deletes the administrator",
         [](HeldAccountsTest& t) { return t.remove(t.clerk_, {kAdminId}); }, kCannotDeleteSystemAdmin},
        {"clerk deletes the administrator among others",
         [](HeldAccountsTest& t) {
             // The harmless account comes first, so a handler that deleted id by id and stopped at
             // the administrator would show up in the snapshot. The list has to be refused as a
             // whole.
             return t.remove(t.clerk_, {t.otherId_, kAdminId});
         },
         kCannotDeleteSystemAdmin},
        {"clerk freezes the administrator", [](HeldAccountsTest& t) { return t.freeze(t.clerk_, kAdminId); },
         kCannotFreezeSystemAdmin},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(*this), refused(c.msg));
        EXPECT_EQ(accounts(), before);
    }
    // The administrator's session and the clerk's are untouched.
    EXPECT_EQ(call("GET", "/system/user/getInfo", admin_)["code"], 0);
    EXPECT_EQ(call("GET", "/system/user/getInfo", clerk_)["code"], 0);
}

TEST_F(HeldAccountsTest, FreezingTheAdministratorThroughTheEditFormIsRefused) {
    // The department, nickname and mobile sent back are the stored ones, so the form passes the
    // field checks and the status of 0 is left as the reason for the refusal.
    const Json form = call("GET", "/system/auth/getEditUser?id=1", clerk_)["data"];
    const std::string before = accounts();
    const Json reply = call("PUT", "/system/auth/editUser", clerk_,
                            Json{{"userId", kAdminId},
                                 {"deptId", form["userInfo"]["deptId"]},
                                 {"nickName", form["userInfo"]["userNickname"]},
                                 {"phonenumber", form["userInfo"]["mobile"]},
                                 {"status", 0},
                                 {"isAdmin", 1}});
    EXPECT_EQ(reply, refused(kCannotFreezeSystemAdmin));
    EXPECT_EQ(accounts(), before);
}

TEST_F(HeldAccountsTest, OtherAccountsAreStillFrozenAndDeleted) {
    // The clerk may freeze others, which shows that the refusals above come from the target
    // account and not from a missing permission.
    EXPECT_EQ(freeze(clerk_, otherId_)["code"], 0);
    // The frozen account can still be deleted. The administrator sends this one because the clerk
    // is in the list and could not delete itself.
    EXPECT_EQ(remove(admin_, {otherId_, clerkId_})["code"], 0);
    EXPECT_EQ(rows("SELECT id FROM sys_user WHERE deleted_at IS NULL").size(), 1u);
}

}  // namespace
}  // namespace velmo::org
