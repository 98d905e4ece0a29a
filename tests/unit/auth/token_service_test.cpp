/*
 * Drives the token service in memory mode, so no Redis connection is needed. The settings tests
 * feed TOML text through the parser, and the later ones build settings by hand. A token carries a
 * user key and a session id, encrypted and then sealed with a MAC; validation undoes those steps
 * in reverse and compares the id with the one session stored under the user key. The error cases
 * follow that path, so the message shows which step refused. The helpers rebuild the token format
 * independently of the service, which lets a test seal broken contents correctly and reach the
 * later steps. Any change to the format must be made in both places.
 */
#include "auth/token_service.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "crypto/crypto.hpp"
#include "frame/config.hpp"
#include "frame/request.hpp"

namespace velmo::auth {
namespace {

// Sixteen bytes, the shortest AES key length. The settings tests also load keys of 24 and 32
// bytes, and they expect 15 and 17 to be refused.
constexpr const char* kKey = "0123456789abcdef";

/// The cipher text followed by its MAC: the first 16 bytes of HMAC-SHA256 over it, under the key that is
/// HMAC-SHA256 of "velmo token mac" under the cipher key.
std::string sealed(const std::string& cipher, const std::string& key = kKey) {
    // The MAC goes after the cipher text, so a reader splits the two by cutting off the last 16
    // bytes. The inner HMAC derives a separate MAC key, so the cipher key itself is not used for
    // both jobs.
    return cipher + crypto::hmacSha256(crypto::hmacSha256(key, "velmo token mac"), cipher).substr(0, 16);
}

/// A token of `plain` encrypted and sealed like the service's own.
std::string sealedToken(const std::string& plain, const std::string& key = kKey) {
    // The key goes in twice, for the encryption and for the seal. A token made with another key
    // therefore already fails at the MAC, before its text is decrypted.
    return crypto::base64Encode(sealed(crypto::aesCbcEncrypt(plain, key, TokenService::kTokenIv), key));
}

// Sets just the key and the login mode and leaves the other fields at the defaults of the struct.
// Tests that need short times or another mode change the returned copy before building a service.
TokenSettings memorySettings(bool multiLogin = false) {
    TokenSettings s;
    s.encryptKey = kKey;
    s.multiLogin = multiLogin;
    return s;
}

// ---------------------------------------------------------------------------------------------------------
// Settings

TokenSettings fromToml(const std::string& body) {
    // Adds the section header, so callers pass bare key lines. An empty body means a section
    // without keys, and settings that cannot work surface here as a std::runtime_error.
    return TokenSettings::fromConfig(frame::Config::fromString("[token.system]\n" + body));
}

// A zero counts as "not set" for these keys: CacheMode 0 becomes the memory mode and Timeout 0
// becomes 864000000 ms, which is ten days. MaxRefresh is absent and comes out as half of that,
// 432000000 ms.
TEST(TokenSettingsTest, DefaultsOfAbsentAndZeroKeys) {
    unsetenv("VELMO_TOKEN_KEY");
    TokenSettings s = fromToml("EncryptKey = \"" + std::string(kKey) + "\"\nCacheMode = 0\nTimeout = 0\n");
    EXPECT_EQ(s.cacheMode, kTokenModeMemory);
    EXPECT_EQ(s.cacheKey, "VelmoToken:");
    EXPECT_EQ(s.timeoutMs, 864000000);
    EXPECT_EQ(s.maxRefreshMs, 432000000);
    EXPECT_EQ(s.delimiter, "_");
    EXPECT_FALSE(s.multiLogin);
    EXPECT_EQ(s.authFailMsg, "请求错误或登录超时");
}

// Each value differs from its default, so a key that is not read shows up as a failure.
TEST(TokenSettingsTest, ConfiguredValues) {
    TokenSettings s = fromToml(
        "CacheMode = 2\nCacheKey = \"T:\"\nTimeout = 10000\nMaxRefresh = 0\nTokenDelimiter = \"|\"\n"
        "EncryptKey = \"0123456789abcdef01234567\"\nMultiLogin = true\nAuthFailMsg = \"x\"\n");
    EXPECT_EQ(s.cacheMode, kTokenModeRedis);
    EXPECT_EQ(s.cacheKey, "T:");
    EXPECT_EQ(s.timeoutMs, 10000);
    EXPECT_EQ(s.maxRefreshMs, 5000) << "MaxRefresh 0 is half the timeout";
    EXPECT_EQ(s.delimiter, "|");
    EXPECT_EQ(s.encryptKey.size(), 24u);
    EXPECT_TRUE(s.multiLogin);
    EXPECT_EQ(s.authFailMsg, "x");
    // An explicit MaxRefresh is taken as it stands, however small; the half-of-timeout rule
    // applies only when it is 0 or absent.
    EXPECT_EQ(fromToml("EncryptKey = \"" + std::string(kKey) + "\"\nMaxRefresh = 7\n").maxRefreshMs, 7);
}

TEST(TokenSettingsTest, KeyFromEnvironmentWhenFileHasNone) {
    // The environment belongs to the whole process, so the variable is removed again at the end;
    // otherwise it would supply a key to tests that count on having none.
    setenv("VELMO_TOKEN_KEY", "abcdefghijklmnopqrstuvwxyz012345", 1);
    EXPECT_EQ(fromToml("").encryptKey, "abcdefghijklmnopqrstuvwxyz012345");
    EXPECT_EQ(fromToml("EncryptKey = \"" + std::string(kKey) + "\"\n").encryptKey, kKey) << "the file wins";
    unsetenv("VELMO_TOKEN_KEY");
}

TEST(TokenSettingsTest, RefusesSettingsThatCannotWork) {
    // With a key left in the environment, the "no key" case would find one and not throw.
    unsetenv("VELMO_TOKEN_KEY");
    // The mode and timeout cases start with a valid key, so that the bad number is the only reason
    // left for the refusal.
    const std::string key = "EncryptKey = \"" + std::string(kKey) + "\"\n";
    struct Case {
        const char* name;
        std::string toml;
    } cases[] = {
        {"no key", ""},
        {"empty key", "EncryptKey = \"\"\n"},
        {"15 bytes", "EncryptKey = \"0123456789abcde\"\n"},
        {"17 bytes", "EncryptKey = \"0123456789abcdef0\"\n"},
        {"mode 3", key + "CacheMode = 3\n"},
        {"mode -1", key + "CacheMode = -1\n"},
        {"negative timeout", key + "Timeout = -5\n"},
    };
    for (const auto& c : cases) EXPECT_THROW(fromToml(c.toml), std::runtime_error) << c.name;

    // EXPECT_THROW checks the type of the exception but not its text, so the keyless case runs
    // once more to read the message. FAIL() is reached only if nothing was thrown.
    try {
        fromToml("");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("VELMO_TOKEN_KEY"), std::string::npos)
            << "says how to give a key";
    }
}

// The description must leave out the key but still name the storage mode, so an empty line would
// not pass.
TEST(TokenSettingsTest, DescribeNeverShowsTheKey) {
    TokenSettings s = memorySettings();
    const std::string line = s.describe();
    EXPECT_EQ(line.find(kKey), std::string::npos);
    EXPECT_NE(line.find("memory"), std::string::npos);
}

// The constructor checks again what the parser checks, because settings can also be filled in by
// hand. The exception types differ: Redis mode without its second argument is an invalid_argument,
// while a missing key is a runtime_error. Memory mode accepts the null pointer, as the other tests
// show.
TEST(TokenServiceSetupTest, ConstructionChecksModeNeeds) {
    TokenSettings redis = memorySettings();
    redis.cacheMode = kTokenModeRedis;
    EXPECT_THROW(TokenService(redis, nullptr), std::invalid_argument);
    TokenSettings noKey = memorySettings();
    noKey.encryptKey.clear();
    EXPECT_THROW(TokenService(noKey, nullptr), std::runtime_error);
}

// ---------------------------------------------------------------------------------------------------------
// Token format, sessions, validation

class TokenServiceTest : public ::testing::Test {
  protected:
    // GoogleTest builds a new fixture for each test, so sessions stored by one test are gone in
    // the next and the same user keys can be used again.
    TokenService service_{memorySettings(), nullptr};
    const Json user_ = {{"id", 1}, {"userName", "admin"}};
};

TEST_F(TokenServiceTest, RoundTrip) {
    TokenResult made = service_.generateToken("1-aa-bb", user_);
    ASSERT_TRUE(made.ok()) << made.msg;
    EXPECT_EQ(made.msg, "success");
    // The session id is 32 lowercase hex digits and so cannot contain the "_" delimiter that
    // separates it from the user key.
    const std::string uuid = made.entry["uuid"];
    EXPECT_EQ(uuid.size(), 32u);
    EXPECT_EQ(uuid.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(made.entry["userKey"], "1-aa-bb");
    EXPECT_EQ(made.entry["data"], user_);
    EXPECT_LE(made.entry["createTime"].get<int64_t>(), made.entry["refreshTime"].get<int64_t>());

    // The token is Base64 of AES-CBC over "userKey_uuid" under the key and the fixed IV, followed by the
    // MAC of that cipher text.
    auto bytes = crypto::base64Decode(made.token);
    ASSERT_TRUE(bytes);
    // Must be fatal: with fewer than 16 bytes the subtraction below would wrap around to a huge
    // length.
    ASSERT_GT(bytes->size(), 16u);
    const std::string cipher = bytes->substr(0, bytes->size() - 16);
    EXPECT_EQ(*bytes, sealed(cipher));
    EXPECT_EQ(crypto::aesCbcDecrypt(cipher, kKey, TokenService::kTokenIv), "1-aa-bb_" + uuid);

    // The user key has dashes of its own, and it still comes back whole because the text is split
    // at "_" and not at "-".
    TokenIdentity id = service_.decryptToken(made.token);
    EXPECT_EQ(id.userKey, "1-aa-bb");
    EXPECT_EQ(id.uuid, uuid);

    TokenResult checked = service_.validateToken(made.token);
    ASSERT_TRUE(checked.ok()) << checked.msg;
    EXPECT_EQ(checked.entry["data"], user_);
    EXPECT_EQ(service_.getSession("1-aa-bb")->at("uuid"), uuid);
    EXPECT_TRUE(service_.userIsOnline(made.token));

    EXPECT_NE(service_.generateToken("2-aa-bb", user_).entry["uuid"], uuid) << "fresh session ids";
}

// The cases run in the order of the checks: empty text, Base64, MAC, decryption, delimiter. A bare
// 16-byte text is just long enough to be a MAC and leaves no cipher text. Sealing that same text
// gives a correct MAC, so the refusal then comes from the decryption. The token of an empty text
// passes both and fails only for want of a delimiter.
TEST_F(TokenServiceTest, MalformedTokensAreInternalErrors) {
    const std::string noDelimiter = sealedToken("nodelimiter");
    // The contents are well formed, with a user key, a delimiter and an id, so only the key can be
    // the reason for the refusal.
    const std::string otherKey = sealedToken("1-a-b_uuid", "fedcba9876543210");
    struct Case {
        std::string token;
        int code;
        const char* msg;
    } cases[] = {
        {"", kTokenUnauthorized, "valid token empty"},
        {"not*base64", kTokenError, "decode error"},
        {"abc", kTokenError, "decode error"},
        {crypto::base64Encode("sixteen bytes!!!"), kTokenError, "decrypt error"},
        {crypto::base64Encode("short"), kTokenError, "decrypt error"},
        {crypto::base64Encode(sealed("sixteen bytes!!!")), kTokenError, "decrypt error"},
        {crypto::base64Encode(sealed("")), kTokenError, "decrypt error"},
        {otherKey, kTokenError, "decrypt error"},
        {noDelimiter, kTokenError, "token len error"},
        {sealedToken(""), kTokenError, "token len error"},
    };
    for (const auto& c : cases) {
        TokenResult r = service_.validateToken(c.token);
        EXPECT_EQ(r.code, c.code) << c.token;
        EXPECT_EQ(r.msg, c.msg) << c.token;
        // decryptToken has no error code; an empty user key is its sign of failure.
        EXPECT_EQ(service_.decryptToken(c.token).userKey, "");
        EXPECT_FALSE(service_.userIsOnline(c.token));
        EXPECT_FALSE(service_.removeToken(c.token).ok());
    }
}

TEST_F(TokenServiceTest, TokensWithoutTheirMacAreRefusedLikeUndecryptableOnes) {
    TokenResult made = service_.generateToken("1-aa-bb", user_);
    ASSERT_TRUE(made.ok());
    const std::string bytes = *crypto::base64Decode(made.token);
    // The text "1-aa-bb_" plus 32 digits is 40 bytes, which AES-CBC pads to 48; with the MAC that
    // makes 64. When the cipher text is sent alone, its own last 16 bytes stand where the MAC is
    // expected and do not match.
    const std::string cipher = bytes.substr(0, bytes.size() - 16);
    const std::string uuid = made.entry["uuid"];

    std::string flippedCipher = bytes;
    flippedCipher[cipher.size() - 17] ^= 0x01;  // in the next-to-last block: the padding still checks out
    std::string flippedMac = bytes;
    flippedMac.back() ^= 0x01;
    struct Case {
        const char* name;
        std::string token;
    } cases[] = {
        {"the same text encrypted without a MAC", crypto::base64Encode(cipher)},
        {"one bit of the cipher text flipped", crypto::base64Encode(flippedCipher)},
        {"one bit of the MAC flipped", crypto::base64Encode(flippedMac)},
        {"a MAC made with another key", crypto::base64Encode(sealed(cipher, "fedcba9876543210"))},
        {"a forged MAC of the right length", crypto::base64Encode(cipher + std::string(16, 'x'))},
        {"the MAC alone", crypto::base64Encode(bytes.substr(cipher.size()))},
        {"a cipher text of another valid text, unsealed",
         crypto::base64Encode(crypto::aesCbcEncrypt("1-aa-bb_" + uuid, kKey, TokenService::kTokenIv))},
    };
    // All of these give the same code and message as a failed decryption, so a caller cannot tell
    // from the reply which part was wrong.
    for (const auto& c : cases) {
        TokenResult r = service_.validateToken(c.token);
        EXPECT_EQ(r.code, kTokenError) << c.name;
        EXPECT_EQ(r.msg, "decrypt error") << c.name;
        EXPECT_EQ(service_.decryptToken(c.token).userKey, "") << c.name;
        EXPECT_FALSE(service_.userIsOnline(c.token)) << c.name;
        EXPECT_EQ(service_.removeToken(c.token).msg, "decrypt error") << c.name;
    }
    // Matters because the loop also called removeToken with tokens built from this session: a
    // refused token must not end it.
    EXPECT_TRUE(service_.validateToken(made.token).ok()) << "the refusals left the session alone";
}

TEST_F(TokenServiceTest, ChangedCharacterIsRefused) {
    TokenResult made = service_.generateToken("1-aa-bb", user_);
    ASSERT_TRUE(made.ok());
    const std::string& token = made.token;
    // Cuts off the "=" padding, so that the positions below fall on characters that carry data.
    // When there is no padding, find returns npos and the whole token is kept.
    const std::string body = token.substr(0, token.find('='));
    // The 64 bytes make 88 characters, 86 without padding, so the positions are 0, 5, 43, 69 and
    // 85. The first three lie in the cipher text and the last two in the MAC. The final character
    // carries only two bits of data, so changing it from "A" to "B" alters just unused bits; there
    // it is the Base64 decoder that has to refuse.
    for (size_t pos : {size_t{0}, size_t{5}, body.size() / 2, body.size() - 17, body.size() - 1}) {
        std::string changed = token;
        // Picks a replacement that differs from the present character, as writing a fixed "A" over
        // an "A" would change nothing.
        changed[pos] = changed[pos] == 'A' ? 'B' : 'A';
        TokenResult r = service_.validateToken(changed);
        // Every change breaks the MAC (or the Base64), so none survives to a session lookup.
        EXPECT_EQ(r.code, kTokenError) << "position " << pos << ": " << r.msg;
    }
}

TEST_F(TokenServiceTest, ATokenDecodedByOneServiceIsStillRefusedByAServiceWithAnotherKey) {
    TokenResult made = service_.generateToken("1-aa-bb", user_);
    ASSERT_TRUE(made.ok());
    ASSERT_TRUE(service_.validateToken(made.token).ok());  // decoded, and remembered by this thread
    TokenSettings otherSettings = memorySettings();
    otherSettings.encryptKey = "fedcba9876543210";
    TokenService other(otherSettings, nullptr);
    // Without this session the second service would have a reason to refuse even if it accepted
    // the foreign token. With it, only the key separates the two, so what the thread remembers
    // must not be shared between keys.
    ASSERT_TRUE(other.generateToken("1-aa-bb", user_).ok());  // a session of the same user key there
    TokenResult refused = other.validateToken(made.token);
    EXPECT_EQ(refused.code, kTokenError);
    EXPECT_EQ(refused.msg, "decrypt error");
    EXPECT_TRUE(service_.validateToken(made.token).ok()) << "and the first service still knows it";
}

TEST_F(TokenServiceTest, NoSessionIsUnauthorized) {
    // Built directly with encryptToken, so the token is valid in form but no session was stored
    // for it. That yields "unauthorized", where a malformed token yields the internal error code.
    const std::string token = service_.encryptToken("9-never-signed-in", "0123456789abcdef0123456789abcdef");
    TokenResult r = service_.validateToken(token);
    EXPECT_EQ(r.code, kTokenUnauthorized);
    EXPECT_EQ(r.msg, "login timeout or not login");
    EXPECT_FALSE(service_.userIsOnline(token));
    EXPECT_FALSE(service_.getSession("9-never-signed-in"));
}

// Both sign-ins use one user key, and the second session overwrites the first. The old token still
// decrypts and finds a session, but its id no longer matches, hence "user auth error" and not the
// message for a missing session.
TEST_F(TokenServiceTest, SecondSignInReplacesSessionWithoutMultiLogin) {
    const std::string key = service_.makeUserKey(1, "admin", "hash", "10.0.0.1");
    TokenResult first = service_.generateToken(key, user_);
    TokenResult second = service_.generateToken(key, user_);
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_NE(first.token, second.token);

    TokenResult old = service_.validateToken(first.token);
    EXPECT_EQ(old.code, kTokenUnauthorized);
    EXPECT_EQ(old.msg, "user auth error");
    EXPECT_TRUE(service_.validateToken(second.token).ok());
    // Memory mode asks only whether the key has a session, so the replaced token still counts.
    EXPECT_TRUE(service_.userIsOnline(first.token));
}

// Removal goes by the user key alone and does not compare the session id. The first token was
// replaced by the second sign-in, yet it ends the second session; the other user key is untouched.
TEST_F(TokenServiceTest, RemoveEndsEveryTokenOfTheUserKey) {
    TokenResult first = service_.generateToken("1-aa-bb", user_);
    TokenResult second = service_.generateToken("1-aa-bb", user_);
    TokenResult other = service_.generateToken("2-cc-dd", user_);
    TokenResult removed = service_.removeToken(first.token);  // the older token still names the key
    EXPECT_TRUE(removed.ok()) << removed.msg;
    for (const auto* t : {&first, &second}) {
        TokenResult r = service_.validateToken(t->token);
        EXPECT_EQ(r.code, kTokenUnauthorized);
        EXPECT_EQ(r.msg, "login timeout or not login");
        EXPECT_FALSE(service_.userIsOnline(t->token));
    }
    EXPECT_TRUE(service_.validateToken(other.token).ok());
    EXPECT_TRUE(service_.removeToken(first.token).ok()) << "removing an ended session is no failure";
}

// With multi-login on, the address is part of the user key, so two addresses hold two sessions
// side by side. A second sign-in under a live key returns the existing session, and the data
// passed with it is dropped: the entry keeps n = 1, not 2.
TEST(TokenServiceMultiLoginTest, SameAddressSharesTokenOtherAddressGetsItsOwn) {
    TokenService service(memorySettings(true), nullptr);
    const std::string here = service.makeUserKey(1, "admin", "hash", "10.0.0.1");
    const std::string there = service.makeUserKey(1, "admin", "hash", "10.0.0.2");
    ASSERT_NE(here, there);

    TokenResult a = service.generateToken(here, {{"n", 1}});
    TokenResult b = service.generateToken(here, {{"n", 2}});
    TokenResult c = service.generateToken(there, {{"n", 3}});
    ASSERT_TRUE(a.ok() && b.ok() && c.ok());
    EXPECT_EQ(a.token, b.token);
    // Callers must not expect a repeated sign-in to update the stored user data in this mode.
    EXPECT_EQ(b.entry["data"], (Json{{"n", 1}})) << "the reused session keeps its data";
    EXPECT_NE(a.token, c.token);
    EXPECT_TRUE(service.validateToken(a.token).ok());
    EXPECT_TRUE(service.validateToken(c.token).ok());
}

TEST(TokenServiceUserKeyTest, FormDependsOnMultiLogin) {
    using crypto::md5Hex;
    TokenService single(memorySettings(false), nullptr);
    TokenService multi(memorySettings(true), nullptr);
    EXPECT_EQ(single.makeUserKey(42, "bob", "pw", "1.2.3.4"), "42-" + md5Hex("bob") + "-" + md5Hex("pw"));
    EXPECT_EQ(single.makeUserKey(42, "bob", "pw", "1.2.3.4"), single.makeUserKey(42, "bob", "pw", "5.6.7.8"));
    EXPECT_EQ(multi.makeUserKey(42, "bob", "pw", "1.2.3.4"),
              "42-" + md5Hex("bob") + "-" + md5Hex("pw1.2.3.4"));
}

TEST(TokenServiceRefreshTest, DueSessionIsRefreshedOnValidation) {
    TokenSettings s = memorySettings();
    // One millisecond makes the session due almost at once. The 5 ms sleep passes that point and
    // also moves the millisecond clock on, which the strict comparisons below rely on.
    s.maxRefreshMs = 1;
    TokenService service(s, nullptr);
    TokenResult made = service.generateToken("1-aa-bb", {{"id", 1}});
    ASSERT_TRUE(made.ok());
    const int64_t created = made.entry["createTime"];
    const int64_t refreshAt = made.entry["refreshTime"];
    std::this_thread::sleep_for(std::chrono::milliseconds(5));

    TokenResult checked = service.validateToken(made.token);
    ASSERT_TRUE(checked.ok()) << checked.msg;
    EXPECT_GT(checked.entry["createTime"].get<int64_t>(), created);
    EXPECT_GT(checked.entry["refreshTime"].get<int64_t>(), refreshAt);
    EXPECT_EQ(service.getSession("1-aa-bb")->at("createTime"), checked.entry["createTime"]) << "stored again";
    // A refresh renews the times but keeps the session id. A new id would make the token the
    // client already holds fail with "user auth error".
    EXPECT_EQ(checked.entry["uuid"], made.entry["uuid"]);
}

TEST(TokenServiceRefreshTest, SessionNotYetDueIsLeftAlone) {
    TokenService service(memorySettings(), nullptr);
    TokenResult made = service.generateToken("1-aa-bb", {{"id", 1}});
    // Lets the clock advance, so that an unwanted refresh would change createTime; within the same
    // millisecond the two values could be equal by chance.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    TokenResult checked = service.validateToken(made.token);
    ASSERT_TRUE(checked.ok());
    EXPECT_EQ(checked.entry["createTime"], made.entry["createTime"]);
}

TEST(TokenServiceExpiryTest, SessionEndsAfterTimeout) {
    TokenSettings s = memorySettings();
    s.timeoutMs = 20;
    // Far longer than the timeout, so the first validation does not refresh the session and
    // restart its life. The session then runs out after 20 ms, and the 40 ms sleep leaves a
    // margin.
    s.maxRefreshMs = 100000;
    TokenService service(s, nullptr);
    TokenResult made = service.generateToken("1-aa-bb", {{"id", 1}});
    ASSERT_TRUE(service.validateToken(made.token).ok());
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    TokenResult r = service.validateToken(made.token);
    EXPECT_EQ(r.code, kTokenUnauthorized);
    EXPECT_EQ(r.msg, "login timeout or not login");
    EXPECT_FALSE(service.userIsOnline(made.token));
}

// An empty user key is also what decryptToken returns for a bad token, so a session stored under
// it could be mistaken for one that a failed token names.
TEST(TokenServiceSetupTest, EmptyUserKeyMakesNoSession) {
    TokenService service(memorySettings(), nullptr);
    TokenResult r = service.generateToken("", {{"id", 1}});
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.token.empty());
}

// ---------------------------------------------------------------------------------------------------------
// Extraction from a request

TEST(TokenExtractTest, EveryFormOfTheRequest) {
    // A non-empty Authorization header decides alone, even when it is unusable; the parameter
    // counts only if the header is absent or empty. The header is split at its first blank:
    // "Bearer" without a blank fails on the scheme, while "Bearer " has the scheme but no token.
    // The header name matches in either case, the scheme only as "Bearer". Nothing is decrypted
    // here, so plain texts such as "abc" serve as tokens.
    TokenService service(memorySettings(), nullptr);
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string query;
        std::string body;
        int code;
        std::string msgOrToken;  // the message of a failure, the token of a success
    } cases[] = {
        {"bearer header", {{"Authorization", "Bearer abc"}}, "", "", kTokenOk, "abc"},
        {"header wins over parameter", {{"authorization", "Bearer abc"}}, "token=xyz", "", kTokenOk, "abc"},
        {"split at the first blank only", {{"Authorization", "Bearer a b"}}, "", "", kTokenOk, "a b"},
        {"bearer and blank, no token",
         {{"Authorization", "Bearer "}},
         "",
         "",
         kTokenUnauthorized,
         "get token fail"},
        {"bearer without token ignores parameter",
         {{"Authorization", "Bearer "}},
         "token=xyz",
         "",
         kTokenUnauthorized,
         "get token fail"},
        {"bearer alone",
         {{"Authorization", "Bearer"}},
         "token=xyz",
         "",
         kTokenUnauthorized,
         "get token key fail"},
        {"other scheme", {{"Authorization", "Basic abc"}}, "", "", kTokenUnauthorized, "get token key fail"},
        {"scheme is case-sensitive",
         {{"Authorization", "bearer abc"}},
         "",
         "",
         kTokenUnauthorized,
         "get token key fail"},
        {"query parameter", {}, "token=xyz", "", kTokenOk, "xyz"},
        {"empty header falls back to parameter", {{"Authorization", ""}}, "token=xyz", "", kTokenOk, "xyz"},
        {"form parameter",
         {{"Content-Type", "application/x-www-form-urlencoded"}},
         "",
         "token=frm",
         kTokenOk,
         "frm"},
        {"json body", {{"Content-Type", "application/json"}}, "", R"({"token":"jsn"})", kTokenOk, "jsn"},
        {"unreadable body keeps query",
         {{"Content-Type", "application/json"}},
         "token=q",
         "{bad",
         kTokenOk,
         "q"},
        {"empty parameter", {}, "token=", "", kTokenUnauthorized, "query token fail"},
        {"nothing", {}, "", "", kTokenUnauthorized, "query token fail"},
    };
    for (const auto& c : cases) {
        // A fresh request per case, so that headers or parameters from an earlier case cannot
        // carry over.
        frame::Request request;
        request.headers = c.headers;
        request.query = c.query;
        request.body = c.body;
        TokenResult r = service.extractToken(request);
        EXPECT_EQ(r.code, c.code) << c.name;
        if (c.code == kTokenOk) {
            EXPECT_EQ(r.token, c.msgOrToken) << c.name;
        } else {
            EXPECT_EQ(r.msg, c.msgOrToken) << c.name;
            // A failed extraction must not hand back a partial token next to its error code.
            EXPECT_EQ(r.token, "") << c.name;
        }
    }
}

TEST(TokenResultTest, LibraryReplyShape) {
    // The replies are compared as text, which fixes the order of the keys as well as their values.
    // A failure carries an empty string as data, not null.
    const Json reply = TokenResult::failure(kTokenError, "cache set error").toJson();
    EXPECT_EQ(reply.dump(), R"({"code":-99,"msg":"cache set error","data":""})");
    // The argument becomes the data of the reply, while the message stays at the "success" of a
    // default result.
    EXPECT_EQ(TokenResult{}.toJson("Logout success").dump(),
              R"({"code":0,"msg":"success","data":"Logout success"})");
    // Logs name a token by a fingerprint that carries none of its text.
    EXPECT_EQ(shortToken("abcdefghijklmnop"), "#" + crypto::sha256Hex("abcdefghijklmnop").substr(0, 12));
    EXPECT_EQ(shortToken("abcdefghijklmnop").find("abc"), std::string::npos);
    // The two texts differ only in their last character, so the fingerprint has to cover the whole
    // token and not just its beginning.
    EXPECT_NE(shortToken("abcdefghijklmnop"), shortToken("abcdefghijklmnoq"));
}

}  // namespace
}  // namespace velmo::auth
