// Refused requests are the client's doing: the server answers them and writes nothing at error level,
// so that an operator's error filter shows only what needs the operator.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "frame/debug_switch.hpp"
#include "frame/log.hpp"
#include "support/app_fixture.hpp"

namespace velmo::boot {
namespace {

namespace fs = std::filesystem;

// Starts the app with its log in a fresh temporary directory, so the search for "[error]" reads
// just this run's lines. The test sends one refused request after another, then a forged token
// whose warning serves as an end marker. logTextWith waits for that marker and hands back the
// file's text, in which no error line may stand.
class RefusalLogTest : public test::AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        // A skip in the base SetUp returns from that function alone, so it has to be asked for
        // here before the app is started.
        if (IsSkipped()) return;
        logDir_ = test::makeTempDir("velmo_refusal_log");
        test::AppOptions options;
        options.loggerToml = "path = \"" + logDir_.string() + "\"\n";
        startApp(options);
    }
    void TearDown() override {
        AppFixture::TearDown();
        std::error_code ec;
        // logDir_ is empty after a skip. The error code overload keeps a failed removal from
        // throwing out of the teardown.
        if (!logDir_.empty()) fs::remove_all(logDir_, ec);
    }

    /// The log file's text once it holds `marker` (lines reach the file within about a second).
    std::string logTextWith(const std::string& marker) {
        std::string text;
        // Gives up after 100 rounds of 100 ms, about 10 s, and returns what was read last, so the
        // caller must check for the marker itself.
        for (int i = 0; i < 100 && text.find(marker) == std::string::npos; ++i) {
            frame::flushLog();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            std::ifstream in(frame::currentLogFile());
            std::stringstream all;
            all << in.rdbuf();
            text = all.str();
        }
        return text;
    }

    fs::path logDir_;
};

TEST_F(RefusalLogTest, BadInputIsAnsweredWithoutAnErrorLine) {
    const std::string admin = signIn();
    addUser("plain", "Plain_123", 1, 1);  // signs in, holds no role
    // Gives plain the number that admin's profile edit asks for below, which makes that edit
    // collide.
    exec("UPDATE sys_user SET mobile = '13900000009' WHERE user_name = 'plain'");
    const std::string plain = signIn("plain", "Plain_123");
    // Takes the body as text, since a Json value could not carry the malformed "{bad".
    auto raw = [&](const char* method, const std::string& target, const std::string& token,
                   std::string body) {
        return client()
            .request(method, target, std::move(body),
                     {{"Authorization", "Bearer " + token}, {"Content-Type", "application/json"}})
            .json();
    };
    const struct {
        const char* what;
        std::function<Json()> send;
        const char* msg;
    } cases[] = {
        {"failed validation",
         [&] { return call("POST", "/system/config/sysConfig/add", admin, Json::object()); },
         "参数名称不能为空"},
        {"malformed JSON body", [&] { return raw("POST", "/system/config/sysConfig/add", admin, "{bad"); },
         "请求参数格式错误"},
        {"wrong password",
         [&] {
             return client().request("GET", "/system/login?username=admin&password=no&verifyCode=1").json();
         },
         "账号密码错误"},
        {"unknown captcha",
         [&] {
             ::setenv(frame::kDebugSwitch, "0", 1);
             // With the switch at "0" the captcha is really checked. The reply is kept in a local
             // so that the switch is back at "1" before the next case runs.
             Json reply =
                 client()
                     .request("GET", "/system/login?username=admin&password=no&verifyKey=none&verifyCode=1")
                     .json();
             ::setenv(frame::kDebugSwitch, "1", 1);
             return reply;
         },
         "验证码输入错误"},
        {"refused access check", [&] { return call("GET", "/system/config/sysConfig/list", plain); },
         "没有访问权限"},
        {"mobile of another account",
         [&] {
             return call("PUT", "/system/user/edit", admin,
                         {{"userNickname", "管理员"}, {"mobile", "13900000009"}});
         },
         "手机号已经存在"},
        {"unknown list order",
         [&] { return call("GET", "/system/monitor/operLog/list?orderByColumn=nope", admin); },
         "获取数据失败"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json reply = c.send();
        EXPECT_EQ(reply["code"], -1) << reply.dump();
        EXPECT_EQ(reply["msg"], c.msg);
    }
    // A forged token is logged at warning level after all of the above: once it is in the file, so
    // is everything they logged.
    client().request("GET", "/system/user/getInfo", "", {{"Authorization", "Bearer not-a-token"}});
    const std::string text = logTextWith("not Base64");
    // Must come before the search for "[error]": an empty or unread log would pass that one
    // without proving anything.
    ASSERT_NE(text.find("not Base64"), std::string::npos) << "the log file shows the server's lines";
    EXPECT_EQ(text.find("[error]"), std::string::npos) << text;
}

}  // namespace
}  // namespace velmo::boot
