// The limits and failure paths of a sign-in: the lock of a user name after failed sign-ins, the limit of
// sign-ins per client address, a body that cannot be read, a session store that is down or stalled.

#include <gtest/gtest.h>

#include "auth/captcha_service.hpp"
#include "auth/login_guard.hpp"
#include "cache/cache.hpp"
#include "cache/redis_pool.hpp"
#include "dao/cache/redis_test_env.hpp"
#include "support/app_fixture.hpp"
#include "support/stalled_server.hpp"

namespace velmo::auth {
namespace {

using test::HeaderList;
using test::SessionStore;

constexpr const char* kLocked10 = "登录失败次数过多，账号已锁定10分钟，请稍后再试";

class SignInLimitsTest : public test::AppFixture {
  protected:
    /// The reply of a sign-in by query (captcha answer "1", accepted under the debug switch).
    Json attempt(std::string_view user, std::string_view password, const HeaderList& headers = {}) {
        HeaderList all = {{"User-Agent", test::kFirefoxLinux}};
        all.insert(all.end(), headers.begin(), headers.end());
        return client()
            .request("GET",
                     "/system/login?username=" + test::urlEncode(user) +
                         "&password=" + test::urlEncode(password) + "&verifyCode=1",
                     "", all)
            .json();
    }
    static Json refused(std::string_view msg) {
        return Json({{"code", -1}, {"data", nullptr}, {"msg", std::string(msg)}});
    }
    /// (status, msg) of the login-log rows, oldest first, once the pool has written them.
    std::vector<std::pair<int64_t, std::string>> loginLog() {
        waitForWorkers();
        std::vector<std::pair<int64_t, std::string>> out;
        for (const auto& row : rows("SELECT status, msg FROM sys_login_log ORDER BY info_id")) {
            out.emplace_back(row.getI64("status").value_or(-1), row.getText("msg").value_or(""));
        }
        return out;
    }
    /// Sends `n` sign-ins of `user` with a wrong password, each refused as such.
    void failSignIns(std::string_view user, int n) {
        for (int i = 0; i < n; ++i) ASSERT_EQ(attempt(user, "wrong-password"), refused("账号密码错误")) << i;
    }
};

TEST_F(SignInLimitsTest, RepeatedFailuresLockTheNameWithoutLookingAtThePassword) {
    startApp();
    addUser("clerk", "clerk-pass", 1, 1);
    failSignIns("admin", 5);
    waitForWorkers();
    exec("DELETE FROM sys_login_log");

    // Locked: even the right password is refused, and the refusal is logged like the others.
    EXPECT_EQ(attempt("admin", test::kAdminPassword), refused(kLocked10));
    EXPECT_EQ(attempt("Admin", "wrong-password"), refused(kLocked10)) << "the name as the table compares it";
    using Log = std::vector<std::pair<int64_t, std::string>>;
    EXPECT_EQ(loginLog(), (Log{{0, kLocked10}, {0, kLocked10}}));
    EXPECT_TRUE(rows("SELECT id FROM sys_user WHERE id = 1 AND last_login_time IS NOT NULL").empty());

    // Another name is not touched; an unknown one is counted and locked alike, so the lock tells nothing
    // about which names exist.
    EXPECT_EQ(attempt("clerk", "clerk-pass")["code"], 0);
    failSignIns("nobody", 5);
    EXPECT_EQ(attempt("nobody", "any"), refused(kLocked10));
}

TEST_F(SignInLimitsTest, SuccessStartsTheCountAgainAndSettingsChangeTheLimits) {
    test::AppOptions options;
    options.systemToml = "loginMaxFailures = 2\nloginLockMinutes = 3\n";
    startApp(options);
    failSignIns("admin", 1);
    ASSERT_FALSE(signIn().empty());
    failSignIns("admin", 1);
    ASSERT_FALSE(signIn().empty()) << "the success before forgot the first failure";
    failSignIns("admin", 2);
    EXPECT_EQ(attempt("admin", test::kAdminPassword),
              refused("登录失败次数过多，账号已锁定3分钟，请稍后再试"));
}

TEST_F(SignInLimitsTest, ZeroTurnsTheLimitsOff) {
    test::AppOptions options;
    options.systemToml = "loginMaxFailures = 0\nloginAddressLimit = 0\n";
    startApp(options);
    failSignIns("admin", 40);
    EXPECT_FALSE(signIn().empty());
}

TEST_F(SignInLimitsTest, AnAddressIsRefusedPastItsSignInsOfTheMinute) {
    test::AppOptions options;
    options.systemToml = "loginAddressLimit = 3\n";
    startApp(options);
    failSignIns("admin", 1);
    ASSERT_FALSE(signIn().empty());
    failSignIns("nobody", 1);
    waitForWorkers();
    exec("DELETE FROM sys_login_log");

    EXPECT_EQ(attempt("admin", test::kAdminPassword), refused(kTooManyAttempts));
    EXPECT_EQ(loginLog(), (std::vector<std::pair<int64_t, std::string>>{{0, kTooManyAttempts}}));
    // The loopback peer is a trusted proxy, so the forwarded address is the client's: another client.
    EXPECT_EQ(attempt("admin", test::kAdminPassword, {{"X-Forwarded-For", "10.1.2.3"}})["code"], 0);
}

TEST_F(SignInLimitsTest, AnAddressIsRefusedPastItsCaptchasOfTheMinute) {
    test::AppOptions options;
    options.systemToml = "captchaAddressLimit = 3\n";
    startApp(options);
    auto& captchas = dynamic_cast<CaptchaStore&>(app().get<auth::CaptchaService>().store());
    for (int i = 0; i < 3; ++i) {
        const Json reply = client().request("GET", "/captcha/get").json();
        ASSERT_EQ(reply["msg"], "ok") << i;
    }
    const size_t stored = captchas.size();
    EXPECT_EQ(client().request("GET", "/captcha/get").json(), refused(kTooManyCaptchas));
    // Refused before drawing: no answer stored for it.
    EXPECT_EQ(captchas.size(), stored);
    const Json elsewhere =
        client().request("GET", "/captcha/get", "", {{"X-Forwarded-For", "10.1.2.3"}}).json();
    EXPECT_EQ(elsewhere["msg"], "ok");
    EXPECT_FALSE(elsewhere["data"]["idKeyC"].get<std::string>().empty());
}

TEST_F(SignInLimitsTest, CountsLiveInRedisWithTheLockTimeAsLifetime) {
    if (!test::testRedisConfigured())
        FAIL() << "no test Redis server: set VELMO_TEST_REDIS_HOST and VELMO_TEST_REDIS_PORT (scripts/test "
                  "does)";
    test::AppOptions options;
    options.redisCache = true;
    options.systemToml = "loginMaxFailures = 2\n";
    startApp(options);
    failSignIns("admin", 2);
    EXPECT_EQ(attempt("admin", test::kAdminPassword), refused(kLocked10));

    cache::RedisPool redis(*test::testRedisSettings());
    LoginGuardSettings keys;
    keys.keyPrefix = cacheKey();
    cache::TaggedCache unused(std::make_unique<cache::MemoryCacheStore>());
    const LoginGuard guard(keys, unused);
    EXPECT_EQ(redis.command({"GET", guard.failureKey("admin")}).text(), "2");
    const long long lockLeft = redis.command({"PTTL", guard.failureKey("admin")}).integer();
    EXPECT_GT(lockLeft, 0);
    EXPECT_LE(lockLeft, 10 * 60 * 1000);
    const long long windowLeft = redis.command({"PTTL", guard.addressKey("127.0.0.1")}).integer();
    EXPECT_GT(windowLeft, 0);
    EXPECT_LE(windowLeft, 60 * 1000);

    // The lock is that count in Redis, which every server on it shares: removing it lifts the lock.
    redis.command({"DEL", guard.failureKey("admin")});
    EXPECT_FALSE(signIn().empty());
}

TEST_F(SignInLimitsTest, BodyThatIsNotJsonGetsTheReplyOfEveryOtherRoute) {
    startApp();
    const std::string token = signIn();
    waitForWorkers();
    exec("DELETE FROM sys_login_log");
    const HeaderList json = {{"Content-Type", "application/json"}, {"User-Agent", test::kFirefoxLinux}};
    const Json other =
        client()
            .request("POST", "/system/config/dict/type/add", "{not json",
                     {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + token}})
            .json();
    EXPECT_EQ(other, refused("请求参数格式错误"));
    for (const char* path : {"/system/login", "/system/login?username=admin&password=x&verifyCode=1"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(client().request("POST", path, "{\"username\": ", json).json(), other);
    }
    EXPECT_TRUE(loginLog().empty()) << "no account was checked";
    // A sign-out still answers its own reply whatever its body holds.
    EXPECT_EQ(client().request("POST", "/system/logout?token=x", "{not json", json).json(),
              Json({{"code", 0}, {"msg", "success"}, {"data", "Logout success"}}));
}

TEST_F(SignInLimitsTest, SessionThatCannotBeStoredIsLoggedAsAFailure) {
    test::AppOptions options;
    options.sessions = SessionStore::Redis;
    {
        // A port that was just free and that nothing listens on any more: every connection is refused.
        test::StalledServer probe;
        options.redisAddress = probe.address();
    }
    startApp(options);
    const Json reply = attempt("admin", test::kAdminPassword);
    EXPECT_EQ(reply, Json({{"code", -99}, {"msg", "cache set error"}, {"data", ""}}));
    EXPECT_EQ(loginLog(), (std::vector<std::pair<int64_t, std::string>>{{0, "cache set error"}}));
    EXPECT_TRUE(rows("SELECT id FROM sys_user_online").empty());
}

TEST_F(SignInLimitsTest, StalledRedisIsAskedOnceInASignIn) {
    test::StalledServer stalled;
    test::AppOptions options;
    options.sessions = SessionStore::Redis;
    options.redisCache = true;  // the sign-in limits count there too
    options.multiLogin = true;  // which first looks for an existing session
    options.redisAddress = stalled.address();
    options.redisToml = "CommandTimeoutMs = 300\n";
    startApp(options);
    // The readiness prober pings Redis too (once before the server takes requests, then every second),
    // so only the connections made while the sign-in runs are its own or a ping's in that time.
    const auto before = stalled.accepted();
    const Json reply = attempt("admin", test::kAdminPassword);
    EXPECT_EQ(reply["code"], -99) << reply.dump();
    EXPECT_EQ(reply["msg"], "cache set error");
    // At most the first command waited out its timeout (none when a ping had just failed); every later
    // one failed at once instead of connecting again.
    EXPECT_LE(stalled.accepted() - before, 1);
    EXPECT_EQ(loginLog(), (std::vector<std::pair<int64_t, std::string>>{{0, "cache set error"}}));
}

}  // namespace
}  // namespace velmo::auth
