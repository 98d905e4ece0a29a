// Sessions end with the access they stood for: freezing, deleting or resetting the password of an
// account ends all its sessions at once, its own password change all but the current one, and an
// account that is gone or frozen is refused even where a session of it survived. Sessions in process
// memory and in Redis alike.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <tuple>

#include "support/app_fixture.hpp"

namespace velmo::auth {
namespace {

using test::SessionStore;

// Any route behind the token check would serve as a probe. checkCode reads 0 from it for a live
// session and -401 for a refused one.
constexpr const char* kList = "/system/monitor/loginLog/list";
constexpr const char* kPassword = "Clerk_pass1";
// Sent as X-Forwarded-For at the second sign-in of "clerk", so that under multi-login it gets a
// session of its own.
constexpr const char* kOtherAddress = "10.9.8.7";

/// An application with multi-login, the administrator signed in and the account "clerk" signed in
/// from two addresses, so that "every session" means more than one.
class SessionEndBase : public test::AppFixture {
  protected:
    // FAIL and the ASSERT macros return from this function only, so SetUp calls it as its last
    // step. A fatal failure here still keeps the test body from running, because GoogleTest skips
    // the body after one in SetUp.
    void begin(SessionStore store) {
        if (store == SessionStore::Redis && !test::testRedisConfigured()) {
            FAIL() << "no test Redis server: set VELMO_TEST_REDIS_HOST and VELMO_TEST_REDIS_PORT "
                      "(scripts/test does)";
        }
        test::AppOptions o;
        o.sessions = store;
        // Without multi-login the second sign-in of "clerk" would replace the session of the
        // first, and here_ would be dead before any test began.
        o.multiLogin = true;
        startApp(o);
        clerkId_ = addRoleOneUser("clerk", kPassword);
        admin_ = signIn();
        here_ = signIn("clerk", kPassword);
        there_ = signIn("clerk", kPassword, {{"X-Forwarded-For", kOtherAddress}});
        // Two distinct tokens, both accepted, are the starting point. A later -401 can then only
        // come from what the test did.
        ASSERT_NE(here_, there_);
        ASSERT_EQ(checkCode(here_), 0);
        ASSERT_EQ(checkCode(there_), 0);
    }
    int checkCode(const std::string& token) { return call("GET", kList, token)["code"].get<int>(); }
    void expectDone(const Json& reply) { EXPECT_EQ(reply["code"], 0) << reply.dump(); }

    uint64_t clerkId_ = 0;
    std::string admin_, here_, there_;
};

// The order matters: changeName uses the numeric value as an index into its table of names.
enum class Change { Freeze, FreezeByEdit, Delete, PasswordReset };

class AdminChangeTest : public SessionEndBase,
                        public ::testing::WithParamInterface<std::tuple<SessionStore, Change>> {
  protected:
    void SetUp() override {
        SessionEndBase::SetUp();
        if (!IsSkipped()) begin(std::get<0>(GetParam()));
    }
    // Performs the change through the server as the administrator and returns the reply unjudged,
    // so the caller has to check its code.
    Json change(Change what) {
        switch (what) {
            case Change::Freeze:
                return call("PUT", "/system/auth/changeUserStatus", admin_,
                            Json{{"userId", clerkId_}, {"status", 0}});
            case Change::FreezeByEdit: {
                // The edit sends a whole form, so the department and roles are read first and
                // passed back as they stand.
                const Json form =
                    call("GET", "/system/auth/getEditUser?id=" + std::to_string(clerkId_), admin_)["data"];
                return call("PUT", "/system/auth/editUser", admin_,
                            Json{{"userId", clerkId_},
                                 {"deptId", form["userInfo"]["deptId"]},
                                 {"nickName", "clerk"},
                                 {"phonenumber", "13500000009"},
                                 {"roleIds", form["checkedRoleIds"]},
                                 {"status", 0},
                                 {"isAdmin", 1}});
            }
            case Change::Delete:
                return call("DELETE", "/system/auth/deleteUser", admin_, Json{{"ids", {clerkId_}}});
            case Change::PasswordReset:
                return call("PUT", "/system/auth/resetUserPwd", admin_,
                            Json{{"userId", clerkId_}, {"password", "Fresh_pass2"}});
        }
        return nullptr;
    }
};

// There is no wait between the change and the probes: a change made through the server must show
// on the very next request. The administrator's probe rules out that everyone's sessions were
// ended.
TEST_P(AdminChangeTest, EndsEverySessionOfTheAccountAtOnce) {
    expectDone(change(std::get<1>(GetParam())));
    EXPECT_EQ(checkCode(here_), -401);
    EXPECT_EQ(checkCode(there_), -401);
    EXPECT_EQ(checkCode(admin_), 0);
}

std::string changeName(const ::testing::TestParamInfo<std::tuple<SessionStore, Change>>& info) {
    // Indexed by the enum value, so it must list the names in the order of Change. Delete is 2,
    // which with the Redis store gives "RedisDelete".
    static const char* const kChanges[] = {"Freeze", "FreezeByEdit", "Delete", "PasswordReset"};
    return std::string(std::get<0>(info.param) == SessionStore::Memory ? "Memory" : "Redis") +
           kChanges[static_cast<int>(std::get<1>(info.param))];
}

// Two stores times four changes make eight tests, each with its own application.
INSTANTIATE_TEST_SUITE_P(Changes, AdminChangeTest,
                         ::testing::Combine(::testing::Values(SessionStore::Memory, SessionStore::Redis),
                                            ::testing::Values(Change::Freeze, Change::FreezeByEdit,
                                                              Change::Delete, Change::PasswordReset)),
                         changeName);

class OwnAccountTest : public SessionEndBase, public ::testing::WithParamInterface<SessionStore> {
  protected:
    void SetUp() override {
        SessionEndBase::SetUp();
        if (!IsSkipped()) begin(GetParam());
    }
};

// The request carries here_, which makes that the current session, while there_ stands for the
// others. The last sign-in shows that the new password was really stored.
TEST_P(OwnAccountTest, OwnPasswordChangeKeepsTheCurrentSessionOnly) {
    expectDone(call("PUT", "/system/user/updatePwd", here_,
                    Json{{"oldPassword", kPassword}, {"newPassword", "Mine_new3"}}));
    EXPECT_EQ(checkCode(here_), 0);
    EXPECT_EQ(checkCode(there_), -401);
    EXPECT_FALSE(signIn("clerk", "Mine_new3").empty());
}

// The SQL goes past the server, so nothing ends the sessions and only the look at the account can
// refuse the token. The cases share one application and its sessions, so "row removed" must stay
// last: its account cannot be brought back.
TEST_P(OwnAccountTest, AnAccountGoneOrFrozenBehindTheServersBackIsRefused) {
    const struct {
        const char* what;
        const char* sql;
    } cases[] = {
        {"frozen", "UPDATE sys_user SET user_status = 0 WHERE id = ?"},
        {"deleted", "UPDATE sys_user SET deleted_at = NOW() WHERE id = ?"},
        {"row removed", "DELETE FROM sys_user WHERE id = ?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        exec(c.sql, {clerkId_});
        // The token check keeps an account's state for a second.
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        EXPECT_EQ(checkCode(here_), -401);
        EXPECT_EQ(checkCode(admin_), 0);
        // Undoes either of the first two cases by resetting both columns. After the DELETE it
        // matches no row and does nothing.
        exec("UPDATE sys_user SET user_status = 1, deleted_at = NULL WHERE id = ?", {clerkId_});
        // The refused state is kept for a second too, so the restored account is probed only after
        // 1200 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        // The same token works again, which proves that its session survived and that the -401
        // came from the state of the account.
        if (std::string_view(c.what) != "row removed") EXPECT_EQ(checkCode(here_), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, OwnAccountTest, ::testing::Values(SessionStore::Memory, SessionStore::Redis),
                         [](const auto& info) {
                             return info.param == SessionStore::Memory ? "Memory" : "Redis";
                         });

}  // namespace
}  // namespace velmo::auth
