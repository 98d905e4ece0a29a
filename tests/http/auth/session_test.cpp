// Token sessions seen through the server, with sessions in process memory and in Redis: replacement by a
// later sign-in, multi-login, refresh on use and sign-out.

#include <gtest/gtest.h>

#include <chrono>

#include "auth/token_service.hpp"
#include "support/app_fixture.hpp"

namespace velmo::auth {
namespace {

using test::SessionStore;

constexpr const char* kList = "/system/monitor/loginLog/list";

class SessionTest : public test::AppFixture, public ::testing::WithParamInterface<SessionStore> {
  protected:
    void SetUp() override {
        test::AppFixture::SetUp();
        if (HasFatalFailure()) return;
        if (GetParam() == SessionStore::Redis && !test::testRedisConfigured()) {
            FAIL() << "no test Redis server: set VELMO_TEST_REDIS_HOST and VELMO_TEST_REDIS_PORT "
                      "(scripts/test does)";
        }
    }
    test::AppOptions options() const {
        test::AppOptions o;
        o.sessions = GetParam();
        return o;
    }
    /// The code the token check answers for `token`.
    int checkCode(const std::string& token) { return call("GET", kList, token)["code"].get<int>(); }
    Json sessionOf(const std::string& token) {
        auto entry = app().get<auth::TokenService>().getSession(
            app().get<auth::TokenService>().decryptToken(token).userKey);
        return entry ? *entry : Json(nullptr);
    }
};

TEST_P(SessionTest, LaterSignInReplacesTheSession) {
    startApp(options());
    const std::string first = signIn();
    const std::string second = signIn();
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first, second);
    EXPECT_EQ(checkCode(first), -401);
    EXPECT_EQ(checkCode(second), 0);
}

TEST_P(SessionTest, MultiLoginKeepsOneSessionPerAddress) {
    test::AppOptions o = options();
    o.multiLogin = true;
    startApp(o);
    const std::string first = signIn();
    const std::string again = signIn();
    const std::string elsewhere = signIn("admin", test::kAdminPassword, {{"X-Forwarded-For", "10.1.2.3"}});
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first, again);
    EXPECT_NE(first, elsewhere);
    EXPECT_EQ(checkCode(first), 0);
    EXPECT_EQ(checkCode(elsewhere), 0);
    // The repeated sign-in updated the one online row of its token instead of adding another.
    waitForWorkers();
    EXPECT_EQ(rows("SELECT id FROM sys_user_online WHERE token = ?", {first}).size(), 1u);
}

TEST_P(SessionTest, UseAfterTheRefreshTimeRenewsTheSession) {
    test::AppOptions o = options();
    o.maxRefreshMs = 1;
    startApp(o);
    const std::string token = signIn();
    const Json before = sessionOf(token);
    ASSERT_TRUE(before.is_object());
    EXPECT_EQ(before["refreshTime"].get<int64_t>(), before["createTime"].get<int64_t>() + 1);

    // Wait until the refresh time has passed on the wall clock the service reads.
    const int64_t due = before["refreshTime"].get<int64_t>();
    auto nowMs = [] {
        using namespace std::chrono;
        return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    };
    while (nowMs() <= due) {
    }
    EXPECT_EQ(checkCode(token), 0);

    const Json after = sessionOf(token);
    ASSERT_TRUE(after.is_object());
    EXPECT_GT(after["createTime"].get<int64_t>(), before["createTime"].get<int64_t>());
    EXPECT_EQ(after["refreshTime"].get<int64_t>(), after["createTime"].get<int64_t>() + 1);
    EXPECT_EQ(after["uuid"], before["uuid"]);
    EXPECT_EQ(after["data"], before["data"]);
}

TEST_P(SessionTest, SignOutEndsTheSession) {
    startApp(options());
    const std::string token = signIn();
    ASSERT_FALSE(token.empty());
    auto out = client().request("GET", "/system/logout", "", {{"Authorization", "Bearer " + token}});
    EXPECT_EQ(out.body, R"({"code":0,"msg":"success","data":"Logout success"})");
    EXPECT_EQ(checkCode(token), -401);
    EXPECT_TRUE(sessionOf(token).is_null());

    // The token parameter signs out as well, on either group.
    const std::string next = signIn();
    out = client().request("POST", "/system/demoGenClass/logout?token=" + test::urlEncode(next));
    EXPECT_EQ(out.body, R"({"code":0,"msg":"success","data":"Logout success"})");
    EXPECT_EQ(checkCode(next), -401);
}

// A body that cannot be read changes nothing for a sign-out: its reply is its own and the session of
// the token it finds (header or query) ends, together with the token's online row.
TEST_P(SessionTest, SignOutWithAnUnreadableBodyStillEndsTheSession) {
    // Not a super administrator, so the access check of the group runs as well.
    addUser("plain_admin", "Plain-Admin-2024", 1, 1);
    startApp(options());
    const test::HeaderList json = {{"Content-Type", "application/json"}};
    for (const bool inHeader : {true, false}) {
        SCOPED_TRACE(inHeader ? "Authorization header" : "token parameter");
        const std::string token = signIn("plain_admin", "Plain-Admin-2024");
        ASSERT_FALSE(token.empty());
        waitForWorkers();
        ASSERT_EQ(rows("SELECT id FROM sys_user_online WHERE token = ?", {token}).size(), 1u);
        test::HeaderList headers = json;
        std::string target = "/system/logout";
        if (inHeader) {
            headers.emplace_back("Authorization", "Bearer " + token);
        } else {
            target += "?token=" + test::urlEncode(token);
        }
        auto out = client().request("POST", target, "{not json", headers);
        EXPECT_EQ(out.body, R"({"code":0,"msg":"success","data":"Logout success"})");
        EXPECT_EQ(checkCode(token), -401);
        EXPECT_TRUE(sessionOf(token).is_null());
        EXPECT_TRUE(rows("SELECT id FROM sys_user_online WHERE token = ?", {token}).empty());
    }
}

TEST_P(SessionTest, SignOutWithoutUsableTokenSaysWhy) {
    startApp(options());
    const std::string token = signIn();
    const struct {
        test::HeaderList headers;
        const char* body;
    } cases[] = {
        {{}, R"({"code":-401,"msg":"query token fail","data":""})"},
        {{{"Authorization", "Basic x"}}, R"({"code":-401,"msg":"get token key fail","data":""})"},
        {{{"Authorization", "Bearer"}}, R"({"code":-401,"msg":"get token key fail","data":""})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(client().request("GET", "/system/logout", "", c.headers).body, c.body);
    }
    // Blanks after a header value are not part of it (HTTP), so "Bearer " on the wire reads as the word
    // alone; the empty-token refusal "get token fail" cannot arise from a request.
    auto raw = test::rawExchange(app().port(),
                                 "GET /system/logout HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer \r\n"
                                 "Connection: close\r\n\r\n");
    EXPECT_NE(raw.bytes.find(R"({"code":-401,"msg":"get token key fail","data":""})"), std::string::npos)
        << raw.bytes;
    // None of them ended the session.
    EXPECT_EQ(checkCode(token), 0);
}

class RedisSessionTest : public test::AppFixture {};

TEST_F(RedisSessionTest, SessionThatCannotBeStoredFailsTheSignIn) {
    if (!test::testRedisConfigured())
        FAIL() << "no test Redis server: set VELMO_TEST_REDIS_HOST and VELMO_TEST_REDIS_PORT (scripts/test "
                  "does)";
    test::AppOptions o;
    o.sessions = SessionStore::Redis;
    o.timeoutMs = 999;  // Redis lifetimes are whole seconds: SETEX of 0 seconds is refused
    startApp(o);
    auto reply = client().request("GET", std::string("/system/login?username=admin&verifyCode=1&password=") +
                                             test::urlEncode(test::kAdminPassword));
    EXPECT_EQ(reply.body, R"({"code":-99,"msg":"cache set error","data":""})");
    waitForWorkers();
    // The account check passed, but the sign-in did not: it is logged as a failure with the reply's
    // message, and no session row was recorded.
    auto log = rows("SELECT status, msg FROM sys_login_log");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].getI64("status"), 0);
    EXPECT_EQ(log[0].getText("msg"), "cache set error");
    EXPECT_TRUE(rows("SELECT id FROM sys_user_online").empty());
}

INSTANTIATE_TEST_SUITE_P(Stores, SessionTest, ::testing::Values(SessionStore::Memory, SessionStore::Redis),
                         [](const auto& info) {
                             return info.param == SessionStore::Redis ? "Redis" : "Memory";
                         });

}  // namespace
}  // namespace velmo::auth
