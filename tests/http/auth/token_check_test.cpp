// The token check of the /system groups: which requests it refuses, with which code, and which pass.

#include <gtest/gtest.h>

#include "crypto/crypto.hpp"
#include "support/app_fixture.hpp"

namespace velmo::auth {
namespace {

using test::HeaderList;

// Sends requests with different tokens to a page behind the token check and compares the refusal
// code or the page that comes back. Tokens come from a real sign-in and some are then damaged on
// purpose, so a refusal can be put down to the change. Code -401 stands for a request without a
// usable token or session, -99 for a token that cannot be decoded or whose MAC does not match. A
// preflight request passes without a token.
class TokenCheckTest : public test::AppFixture {};

/// `token` with one character replaced by another Base64 character.
std::string tampered(std::string token) {
    // Takes the middle because the last characters of Base64 can be padding or hold unused bits,
    // where a change may not alter the decoded bytes. The token must not be empty.
    char& c = token[token.size() / 2];
    // An A becomes B and anything else becomes A, so the result differs from the input whatever
    // stood there.
    c = c == 'A' ? 'B' : 'A';
    return token;
}

TEST_F(TokenCheckTest, RefusesRequestsWithoutValidSessionAndPassesValidOnes) {
    startApp();
    const std::string token = signIn();
    ASSERT_FALSE(token.empty());
    const std::string list = "/system/monitor/loginLog/list";
    // Base64 can hold +, which a query may read as a space, so the token is encoded.
    const std::string withParam = list + "?token=" + test::urlEncode(token);
    const std::string changed = tampered(token);

    // An Authorization header decides alone: with the word Bearer and no token after it, a valid
    // token parameter does not help. The parameter counts when the header is absent.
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

    // A changed character breaks the token's MAC, so it never reaches a session lookup.
    Json reply = client().request("GET", list, "", {{"Authorization", "Bearer " + changed}}).json();
    EXPECT_EQ(reply, Json({{"code", -99}, {"data", nullptr}, {"msg", "用户信息验证失败"}}));
}

TEST_F(TokenCheckTest, TokensWhoseMacDoesNotMatchAreRefusedBeforeDecryption) {
    test::AppOptions options;
    options.maxRefreshMs = 1;  // every checked request refreshes the session
    startApp(options);
    const std::string token = signIn();
    ASSERT_FALSE(token.empty());
    const std::string bytes = *crypto::base64Decode(token);
    // Leaves at least 17 bytes once the 16-byte MAC is cut off (33 - 16 = 17), so the index size()
    // - 17 below cannot wrap below zero.
    ASSERT_GT(bytes.size(), 32u);
    const std::string cipher = bytes.substr(0, bytes.size() - 16);
    std::string flipped = bytes;
    flipped[cipher.size() - 17] ^= 0x04;  // the padding of the last block is untouched
    const struct {
        const char* name;
        std::string token;
    } forged[] = {
        {"the cipher text without its MAC", crypto::base64Encode(cipher)},
        {"one bit of the cipher text flipped", crypto::base64Encode(flipped)},
        {"random bytes of a token's length",
         crypto::base64Encode(crypto::randomText("0123456789", bytes.size()))},
    };
    const std::string list = "/system/monitor/loginLog/list";
    for (const auto& f : forged) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(call("GET", list, f.token),
                  Json({{"code", -99}, {"data", nullptr}, {"msg", "用户信息验证失败"}}));
        // Sign-out answers success to a forged token too; the calls after the loop show that the
        // real session survived it.
        EXPECT_EQ(call("GET", "/system/logout", f.token),
                  Json({{"code", 0}, {"msg", "success"}, {"data", "Logout success"}}));
    }

    // The signed token still works, through refreshes, until its sign-out.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(call("GET", list, token)["code"], 0);
    EXPECT_EQ(call("GET", "/system/logout", token)["data"], "Logout success");
    // The token is unchanged and its MAC still matches; the session is gone, hence -401 and not
    // -99.
    EXPECT_EQ(call("GET", list, token)["code"], -401);
}

TEST_F(TokenCheckTest, PreflightPassesWithoutToken) {
    startApp();
    auto reply = client().request(
        "OPTIONS", "/system/monitor/loginLog/list", "",
        {{"Origin", "http://console.example"}, {"Access-Control-Request-Headers", "X-Custom"}});
    EXPECT_EQ(reply.status, 200u);
    EXPECT_EQ(reply.body, "");
    // The origin is echoed and not answered as *, which browsers reject together with credentials.
    EXPECT_EQ(reply.header("Access-Control-Allow-Origin"), "http://console.example");
    EXPECT_EQ(reply.header("Access-Control-Allow-Credentials"), "true");
    EXPECT_EQ(reply.header("Access-Control-Allow-Methods"),
              "GET,PUT,POST,DELETE,PATCH,HEAD,CONNECT,OPTIONS,TRACE");
    // X-Custom, asked for in the request, is appended to the fixed list.
    EXPECT_EQ(
        reply.header("Access-Control-Allow-Headers"),
        "Origin,Content-Type,Accept,User-Agent,Cookie,Authorization,X-Auth-Token,X-Requested-With,X-Custom");
}

}  // namespace
}  // namespace velmo::auth
