// Sign-in through the real server and database: refusals and the login-log rows they leave, the
// successful sign-in and what it records, the captcha, address places, every method and path, and the
// signed-in user handlers see.

#include <gtest/gtest.h>

#include <cstdlib>

#include "auth/captcha_service.hpp"
#include "auth/token_check.hpp"
#include "auth/token_service.hpp"
#include "frame/debug_switch.hpp"
#include "frame/response.hpp"
#include "support/app_fixture.hpp"
#include "support/fake_http_server.hpp"

namespace velmo::auth {
namespace {

using test::HeaderList;

// Signs in over HTTP against a started application, then compares the JSON reply with what the
// sign-in left behind: login-log rows, the last-login columns of the account and the stored
// session. Each test starts the application first and sends its requests after that. Log rows are
// written in the background, so waitForWorkers comes before a read of the log. The captcha check
// depends on an environment variable shared by the whole process; tests that send verifyCode=1
// without setting it rely on the switch being on already.
constexpr const char* kNoRow = nullptr;

class SignInTest : public test::AppFixture {
  protected:
    /// The login-log rows, oldest first.
    std::vector<store::Row> loginLog() {
        // Does not wait for the workers itself: without waitForWorkers before it, a row still on
        // its way is missed and an empty result proves nothing.
        return rows(
            "SELECT info_id, login_name, ipaddr, login_location, browser, os, status, msg, login_time, "
            "module FROM sys_login_log ORDER BY info_id");
    }
    /// Checks that a token opens a page behind the token check.
    void expectTokenWorks(const std::string& token) {
        // Code 0 needs a token that decrypts and a session that exists, so this also catches a
        // sign-in that answers a token but stores no session.
        Json page = call("GET", "/system/monitor/loginLog/list", token);
        EXPECT_EQ(page["code"], 0) << page.dump();
    }
};

// The cases follow the order of the checks: missing fields, captcha, name and password, then the
// state of the account. A wrong captcha is reported although the password x is wrong too.
TEST_F(SignInTest, RefusalsAnswerTheirMessageAndLogOnlyAccountChecks) {
    startApp();
    // The last two arguments are the account status and the administrator flag. Each account has
    // just one thing against it, here status 0 and for clerk flag 0, so its refusal has a single
    // possible cause.
    addUser("frozen", "frozen-pass", 0, 1);
    addUser("clerk", "clerk-pass", 1, 0);
    // addUser returns the new id, bound to the placeholder. Status and flag are both 1, so only
    // deleted_at can cause the refusal, which reads like that of an unknown name.
    exec("UPDATE sys_user SET deleted_at = NOW() WHERE id = ?", {addUser("gone", "gone-pass", 1, 1)});

    const struct {
        const char* query;
        bool debug;  // the debug switch skips the captcha check
        const char* msg;
        const char* loggedUser;  // kNoRow: no login-log row is written
    } cases[] = {
        {"password=x&verifyCode=1", true, "用户名不能为空", kNoRow},
        {"username=admin&verifyCode=1", true, "密码不能为空", kNoRow},
        {"username=admin&password=x", true, "验证码不能为空", kNoRow},
        {"username=admin&password=x&verifyCode=", true, "验证码不能为空", kNoRow},
        {"username=admin&password=x&verifyCode=abcd&verifyKey=unknown", false, "验证码输入错误", kNoRow},
        {"username=admin&password=x&verifyCode=abcd", false, "验证码输入错误", kNoRow},
        {"username=nobody&password=x&verifyCode=1", true, "账号密码错误", "nobody"},
        {"username=admin&password=wrong&verifyCode=1", true, "账号密码错误", "admin"},
        {"username=frozen&password=frozen-pass&verifyCode=1", true, "账号已被冻结", "frozen"},
        {"username=clerk&password=clerk-pass&verifyCode=1", true, "抱歉!您不属于后台管理员!", "clerk"},
        {"username=gone&password=gone-pass&verifyCode=1", true, "账号密码错误", "gone"},  // soft-deleted
        // The right password of a frozen account is still refused; a wrong one reads as wrong first.
        {"username=frozen&password=nope&verifyCode=1", true, "账号密码错误", "frozen"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        // Empties the log so that the single row expected below belongs to this case. The previous
        // round waited for the workers, so none of its rows can arrive after the delete.
        exec("DELETE FROM sys_login_log");
        ::setenv(frame::kDebugSwitch, c.debug ? "1" : "0", 1);
        // The switch changes after startApp, so the table works only while the server reads it at
        // sign-in and not once at start.
        Json reply = client()
                         .request("GET", std::string("/system/login?") + c.query, "",
                                  {{"User-Agent", test::kFirefoxLinux}})
                         .json();
        EXPECT_EQ(reply, Json({{"code", -1}, {"data", nullptr}, {"msg", c.msg}}));
        // Needed for the cases without a row as well: a log read too early would be empty even if
        // a row was about to be written.
        waitForWorkers();
        auto log = loginLog();
        // Compares pointers, not text: kNoRow is null, while a case that expects a row points at a
        // literal.
        if (c.loggedUser == kNoRow) {
            EXPECT_TRUE(log.empty());
            continue;
        }
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].getText("login_name"), c.loggedUser);
        EXPECT_EQ(log[0].getI64("status"), 0);
        EXPECT_EQ(log[0].getText("msg"), c.msg);
        EXPECT_EQ(log[0].getText("module"), "系统后台");
        EXPECT_EQ(log[0].getText("ipaddr"), "127.0.0.1");
        EXPECT_EQ(log[0].getText("login_location"), "内网IP");
        EXPECT_EQ(log[0].getText("browser"), "Firefox 121.0");
        EXPECT_EQ(log[0].getText("os"), "Linux");
    }
    // No refusal records a sign-in on the account.
    EXPECT_TRUE(rows("SELECT id FROM sys_user WHERE last_login_time IS NOT NULL").empty());
}

TEST_F(SignInTest, SuccessAnswersTokenAndRecordsTheSignIn) {
    startApp();
    auto reply = client().request(
        "GET", std::string("/system/login?username=admin&verifyCode=1&password=") + test::kAdminPassword, "",
        {{"User-Agent", test::kFirefoxLinux}});
    ASSERT_EQ(reply.status, 200u);
    Json body = reply.json();
    // value() below needs an object; stopping here shows the raw reply instead of an exception.
    ASSERT_TRUE(body["data"].is_object()) << reply.body;
    const std::string token = body["data"].value("token", "");
    ASSERT_FALSE(token.empty());
    EXPECT_EQ(body, Json({{"code", 0}, {"data", {{"token", token}}}, {"msg", "success"}}));

    waitForWorkers();
    auto log = loginLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].getText("login_name"), "admin");
    EXPECT_EQ(log[0].getI64("status"), 1);
    EXPECT_EQ(log[0].getText("msg"), "登录成功");
    EXPECT_EQ(log[0].getText("module"), "系统后台");
    EXPECT_EQ(log[0].getText("ipaddr"), "127.0.0.1");
    EXPECT_EQ(log[0].getText("login_location"), "内网IP");
    EXPECT_EQ(log[0].getText("browser"), "Firefox 121.0");
    EXPECT_EQ(log[0].getText("os"), "Linux");
    EXPECT_FALSE(log[0].isNull("login_time"));

    auto user = rows("SELECT last_login_ip, last_login_time, updated_at FROM sys_user WHERE id = 1");
    ASSERT_EQ(user.size(), 1u);
    EXPECT_EQ(user[0].getText("last_login_ip"), "127.0.0.1");
    EXPECT_FALSE(user[0].isNull("last_login_time"));
    // The write of the last-login columns must not move updated_at.
    EXPECT_EQ(user[0].getTime("updated_at"), test::kAdminUpdatedAt);

    // The session holds the account without its password hash and salt.
    auto session = app().get<auth::TokenService>().getSession(
        app().get<auth::TokenService>().decryptToken(token).userKey);
    ASSERT_TRUE(session.has_value());
    // A reference into session, so it is valid only as long as that variable lives.
    const Json& data = (*session)["data"];
    EXPECT_EQ(data["id"], 1);
    EXPECT_EQ(data["userName"], "admin");
    EXPECT_FALSE(data.contains("userPassword"));
    EXPECT_FALSE(data.contains("userSalt"));
    expectTokenWorks(token);
}

TEST_F(SignInTest, CaptchaAnswerServesOneSignIn) {
    startApp();
    ::setenv(frame::kDebugSwitch, "0", 1);
    Json captcha = client().request("GET", "/captcha/get").json();
    const std::string id = captcha["data"].value("idKeyC", "");
    // peek leaves the answer in the store; taking it out here would make the first sign-in fail.
    const auto answer = app().get<auth::CaptchaService>().store().peek(id);
    ASSERT_TRUE(answer.has_value()) << captcha.dump();

    const std::string form = "username=admin&password=" + test::urlEncode(test::kAdminPassword) +
                             "&verifyKey=" + test::urlEncode(id) + "&verifyCode=" + test::urlEncode(*answer);
    const HeaderList headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    Json first = client().request("POST", "/system/login", form, headers).json();
    EXPECT_EQ(first["code"], 0) << first.dump();
    // The same form again: the only difference is that the first sign-in has used up the answer.
    Json again = client().request("POST", "/system/login", form, headers).json();
    EXPECT_EQ(again["msg"], "验证码输入错误");
}

TEST_F(SignInTest, AddressOutsideTheHostIsPlacedByTheLocationService) {
    // "广东省" and "深圳市" in GBK, the encoding the location service answers in.
    test::FakeHttpServer location(
        std::string("{\"code\":0,\"pro\":\"\xb9\xe3\xb6\xab\xca\xa1\",\"city\":\"") +
        "\xc9\xee\xdb\xda\xca\xd0\"}");
    test::AppOptions options;
    options.ipLocation = location.baseUrl();
    startApp(options);
    // A private address, yet unlike the loopback one it is looked up and not simply labelled 内网IP.
    const std::string token = signIn("admin", test::kAdminPassword, {{"X-Forwarded-For", "192.168.1.2"}});
    ASSERT_FALSE(token.empty());
    waitForWorkers();

    auto log = loginLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].getText("ipaddr"), "192.168.1.2");
    // Province and city joined by a space, converted from the GBK of the reply to UTF-8.
    EXPECT_EQ(log[0].getText("login_location"), "广东省 深圳市");
    // The operation log places the same call too, so the service may be asked more than once.
    ASSERT_GE(location.requestCount(), 1u);
    for (const auto& request : location.requests()) {
        EXPECT_EQ(request.target, "/ipJson.jsp?json=true&ip=192.168.1.2");
    }
    auto user = rows("SELECT last_login_ip FROM sys_user WHERE id = 1");
    EXPECT_EQ(user.at(0).getText("last_login_ip"), "192.168.1.2");
}

TEST_F(SignInTest, AnyMethodAndBothGroupsSignIn) {
    startApp();
    const std::string password = test::urlEncode(test::kAdminPassword);
    const std::string query = "username=admin&verifyCode=1&password=" + password;
    // The JSON body carries the password as it is; the query and form strings need it
    // percent-encoded.
    const std::string json =
        Json({{"username", "admin"}, {"password", test::kAdminPassword}, {"verifyCode", "1"}}).dump();
    // The same three fields arrive by query, form and JSON, with and without a trailing slash, in
    // both groups. A null contentType sends no such header.
    const struct {
        const char* method;
        std::string target;
        std::string body;
        const char* contentType;
    } cases[] = {
        {"GET", "/system/login?" + query, "", nullptr},
        {"POST", "/system/login", query, "application/x-www-form-urlencoded"},
        {"POST", "/system/login", json, "application/json"},
        {"PUT", "/system/login", json, "application/json"},
        {"DELETE", "/system/login?" + query, "", nullptr},
        {"GET", "/system/login/?" + query, "", nullptr},
        {"POST", "/system/demoGenClass/login", query, "application/x-www-form-urlencoded"},
        {"GET", "/system/demoGenClass/login/?" + query, "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.target);
        HeaderList headers;
        // Building a std::string from a null pointer is undefined, so the null is tested first.
        if (c.contentType) headers.emplace_back("Content-Type", c.contentType);
        Json reply = client().request(c.method, c.target, c.body, headers).json();
        // Checked before the token is read, since a refusal has null data.
        ASSERT_EQ(reply["code"], 0) << reply.dump();
        expectTokenWorks(reply["data"]["token"]);
    }
}

/// Answers the id and name of the request's signed-in user.
void answerUser(frame::Request& request) {
    // The user comes from the request context; without a valid session its fields are zero or
    // empty, so the handler needs no special case.
    const frame::CtxUser& user = request.context->user;
    frame::susJson(request, "success",
                   Json{{"id", user.id},
                        {"userName", user.userName},
                        {"userNickname", user.userNickname},
                        {"deptId", user.deptId},
                        {"userStatus", user.userStatus},
                        {"isAdmin", user.isAdmin}});
}

TEST_F(SignInTest, HandlersSeeTheSessionUserOrTheEmptyOne) {
    // A group of its own with the middleware of the /system groups; its "login" path is excused from the
    // token check, so requests reach it with and without a valid session.
    startApp({}, [](boot::Application& app) {
        // Both middlewares use the application's own TokenService, so a token from signIn is valid
        // in this group too.
        auto probe = app.router().group("/probe", {tokenCheck(app.get<auth::TokenService>()),
                                                   contextMiddleware(app.get<auth::TokenService>())});
        probe.any("/login", answerUser);
        probe.get("/whoami", answerUser);
    });
    const std::string token = signIn();
    ASSERT_FALSE(token.empty());
    // The seeded administrator belongs to the root department.
    const Json admin = {{"id", 1},       {"userName", "admin"}, {"userNickname", "超级管理员"},
                        {"deptId", 100}, {"userStatus", 1},     {"isAdmin", 1}};
    const Json nobody = {{"id", 0},     {"userName", ""},  {"userNickname", ""},
                         {"deptId", 0}, {"userStatus", 0}, {"isAdmin", 0}};

    // A bad token on the excused path yields the empty user and no refusal. whoami is not excused,
    // so it is asked with the valid token only.
    const struct {
        const char* target;
        std::string token;
        Json user;
    } cases[] = {
        {"/probe/login", "", nobody},
        {"/probe/login", "not-a-token", nobody},
        {"/probe/login", token, admin},
        {"/probe/whoami", token, admin},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " with token '" + c.token + "'");
        Json reply = call("GET", c.target, c.token);
        EXPECT_EQ(reply["data"], c.user) << reply.dump();
    }
}

}  // namespace
}  // namespace velmo::auth
