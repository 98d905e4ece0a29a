// The token check of the /system groups: which requests it refuses, with which code, and which pass.

#include <gtest/gtest.h>

#include "support/app_fixture.hpp"

namespace velmo::auth {
namespace {

using test::HeaderList;

class TokenCheckTest : public test::AppFixture {};

/// `token` with one character replaced by another Base64 character.
std::string tampered(std::string token) {
    char& c = token[token.size() / 2];
    c = c == 'A' ? 'B' : 'A';
    return token;
}

TEST_F(TokenCheckTest, RefusesRequestsWithoutValidSessionAndPassesValidOnes) {
    startApp();
    const std::string token = signIn();
    ASSERT_FALSE(token.empty());
    const std::string list = "/system/monitor/loginLog/list";
    const std::string withParam = list + "?token=" + test::urlEncode(token);
    const std::string changed = tampered(token);

    const struct {
        const char* name;
        std::string target;
        HeaderList headers;
        int code;  // 0: the page answers; otherwise the refusal code
    } cases[] = {
        {"no token", list, {}, -401},
        {"not a bearer header", list, {{"Authorization", "Basic x"}}, -401},
        {"bearer word alone, token parameter ignored", withParam, {{"Authorization", "Bearer"}}, -401},
        {"bearer in other case", list, {{"Authorization", "bearer " + token}}, -401},
        {"empty token parameter", list + "?token=", {}, -401},
        {"not base64", list, {{"Authorization", "Bearer not-a-token"}}, -99},
        {"base64 of no cipher text", list, {{"Authorization", "Bearer QUJD"}}, -99},
        {"token parameter", withParam, {}, 0},
        {"bearer header", list, {{"Authorization", "Bearer " + token}}, 0},
        {"header wins over a bad parameter", list + "?token=junk", {{"Authorization", "Bearer " + token}}, 0},
        {"trailing slash is checked too", list + "/", {}, -401},
        {"trailing slash with token", list + "/", {{"Authorization", "Bearer " + token}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json reply = client().request("GET", c.target, "", c.headers).json();
        if (c.code == 0) {
            EXPECT_EQ(reply["code"], 0) << reply.dump();
            EXPECT_TRUE(reply["data"].contains("list")) << reply.dump();
        } else {
            EXPECT_EQ(reply, Json({{"code", c.code}, {"data", nullptr}, {"msg", "用户信息验证失败"}}));
        }
    }

    // A changed character either garbles the cipher text (-99) or survives decryption as a user key or
    // session id of no session (-401).
    Json reply = client().request("GET", list, "", {{"Authorization", "Bearer " + changed}}).json();
    EXPECT_TRUE(reply["code"] == -99 || reply["code"] == -401) << reply.dump();
    EXPECT_EQ(reply["msg"], "用户信息验证失败");
}

TEST_F(TokenCheckTest, PreflightPassesWithoutToken) {
    startApp();
    auto reply = client().request(
        "OPTIONS", "/system/monitor/loginLog/list", "",
        {{"Origin", "http://console.example"}, {"Access-Control-Request-Headers", "X-Custom"}});
    EXPECT_EQ(reply.status, 200u);
    EXPECT_EQ(reply.body, "");
    EXPECT_EQ(reply.header("Access-Control-Allow-Origin"), "http://console.example");
    EXPECT_EQ(reply.header("Access-Control-Allow-Credentials"), "true");
    EXPECT_EQ(reply.header("Access-Control-Allow-Methods"),
              "GET,PUT,POST,DELETE,PATCH,HEAD,CONNECT,OPTIONS,TRACE");
    EXPECT_EQ(
        reply.header("Access-Control-Allow-Headers"),
        "Origin,Content-Type,Accept,User-Agent,Cookie,Authorization,X-Auth-Token,X-Requested-With,X-Custom");
}

}  // namespace
}  // namespace velmo::auth
