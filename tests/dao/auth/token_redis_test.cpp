/*
 * Runs the token service with its sessions kept in Redis. The fixture's tests sign in through
 * generateToken, then look at the session from two sides: through the service's own calls, and as
 * the raw value stored under the prefix plus the user key, read over the same pool. A token is
 * accepted only while the stored session carries the same session id, so replacing, removing or
 * damaging that value changes what the service answers. The last test needs no server and expects
 * result codes when the store can't be reached.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "auth/token_service.hpp"
#include "cache/redis_pool.hpp"
#include "dao/cache/redis_test_env.hpp"

namespace velmo::auth {
namespace {

class TokenRedisTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto settings = test::testRedisSettings();
        if (!settings)
            FAIL() << "no test Redis server: set VELMO_TEST_REDIS_HOST and VELMO_TEST_REDIS_PORT "
                      "(scripts/test does)";
        pool_ = std::make_unique<cache::RedisPool>(*settings);
        prefix_ = test::uniqueKeyPrefix("token");
    }
    void TearDown() override {
        // GoogleTest calls TearDown even when SetUp failed, and without a test server the pool was
        // never made.
        if (pool_) test::deleteKeys(*pool_, prefix_ + "*");
    }

    // Sessions live 60 s and fall due for refresh after 30 s, far longer than a test runs, so a
    // refresh happens only where a test shortens the interval.
    TokenSettings settings(bool multiLogin = false) const {
        TokenSettings s;
        s.cacheMode = kTokenModeRedis;
        s.cacheKey = prefix_;
        s.encryptKey = "0123456789abcdef0123456789abcdef";
        s.timeoutMs = 60000;
        s.maxRefreshMs = 30000;
        s.multiLogin = multiLogin;
        return s;
    }
    // The service gets a bare pointer to the fixture's pool. Tests keep the service in a local
    // variable, which is gone before the pool is destroyed.
    std::unique_ptr<TokenService> service(TokenSettings s) {
        return std::make_unique<TokenService>(s, pool_.get());
    }
    cache::RedisReply raw(const std::string& userKey) { return pool_->command({"GET", prefix_ + userKey}); }

    std::unique_ptr<cache::RedisPool> pool_;
    std::string prefix_;
    const Json user_ = {{"id", 1}, {"userName", "admin"}};
};

TEST_F(TokenRedisTest, SessionIsJsonTextWithLifetime) {
    auto tokens = service(settings());
    TokenResult made = tokens->generateToken("1-aa-bb", user_);
    ASSERT_TRUE(made.ok()) << made.msg;

    Json stored = Json::parse(raw("1-aa-bb").text());
    EXPECT_EQ(stored["userKey"], "1-aa-bb");
    EXPECT_EQ(stored["uuid"], made.entry["uuid"]);
    EXPECT_EQ(stored["data"], user_);
    EXPECT_TRUE(stored["createTime"].is_number_integer());
    EXPECT_TRUE(stored["refreshTime"].is_number_integer());
    // Redis answers -1 for a key without expiry and -2 for a missing key, so a value above 0 rules
    // out both. The 60000 ms timeout gives the upper bound of 60.
    const long long ttl = pool_->command({"TTL", prefix_ + "1-aa-bb"}).integer();
    EXPECT_GT(ttl, 0);
    EXPECT_LE(ttl, 60);

    TokenResult checked = tokens->validateToken(made.token);
    ASSERT_TRUE(checked.ok()) << checked.msg;
    EXPECT_EQ(checked.entry["data"], user_);
    EXPECT_EQ(tokens->getSession("1-aa-bb")->at("uuid"), made.entry["uuid"]);
    EXPECT_TRUE(tokens->userIsOnline(made.token));
}

TEST_F(TokenRedisTest, TimeoutBelowOneSecondCannotBeStored) {
    TokenSettings s = settings();
    // 999 ms comes to 0 whole seconds, and Redis refuses a lifetime of 0. The sign-in must then
    // fail as a whole, not hand out a token with no session behind it.
    s.timeoutMs = 999;
    auto tokens = service(s);
    TokenResult r = tokens->generateToken("1-aa-bb", user_);
    EXPECT_EQ(r.code, kTokenError);
    EXPECT_EQ(r.msg, "cache set error");
    EXPECT_TRUE(raw("1-aa-bb").isNil());
}

TEST_F(TokenRedisTest, ReplacedSessionRefusesOldTokenAndCountsItOffline) {
    auto tokens = service(settings());
    TokenResult first = tokens->generateToken("1-aa-bb", user_);
    // The same user key means the same Redis key, so this sign-in overwrites the first session and
    // leaves the first token with a session id that no longer matches.
    TokenResult second = tokens->generateToken("1-aa-bb", user_);
    ASSERT_TRUE(first.ok() && second.ok());

    TokenResult old = tokens->validateToken(first.token);
    EXPECT_EQ(old.code, kTokenUnauthorized);
    EXPECT_EQ(old.msg, "user auth error");
    EXPECT_TRUE(tokens->validateToken(second.token).ok());
    EXPECT_FALSE(tokens->userIsOnline(first.token)) << "Redis mode compares the session id";
    EXPECT_TRUE(tokens->userIsOnline(second.token));
}

TEST_F(TokenRedisTest, MultiLoginSharesSessionPerAddress) {
    auto tokens = service(settings(true));
    const std::string here = tokens->makeUserKey(1, "admin", "hash", "10.0.0.1");
    // Only the address differs, which is enough for a separate session. The repeated sign-in from
    // the first address takes over the session it finds, hence the equal tokens a and b.
    const std::string there = tokens->makeUserKey(1, "admin", "hash", "10.0.0.2");
    TokenResult a = tokens->generateToken(here, user_);
    TokenResult b = tokens->generateToken(here, user_);
    TokenResult c = tokens->generateToken(there, user_);
    ASSERT_TRUE(a.ok() && b.ok() && c.ok());
    EXPECT_EQ(a.token, b.token);
    EXPECT_NE(a.token, c.token);
    EXPECT_TRUE(tokens->validateToken(a.token).ok());
    EXPECT_TRUE(tokens->validateToken(c.token).ok());
}

TEST_F(TokenRedisTest, DueSessionIsRefreshedAndStoredAgain) {
    TokenSettings s = settings();
    // A 1 ms interval makes the session due after the 5 ms sleep. The sleep also moves the clock
    // on, which the strictly greater createTime below relies on.
    s.maxRefreshMs = 1;
    auto tokens = service(s);
    TokenResult made = tokens->generateToken("1-aa-bb", user_);
    ASSERT_TRUE(made.ok());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));

    TokenResult checked = tokens->validateToken(made.token);
    ASSERT_TRUE(checked.ok()) << checked.msg;
    EXPECT_GT(checked.entry["createTime"].get<int64_t>(), made.entry["createTime"].get<int64_t>());
    // The refreshed times must reach Redis and not just the returned entry, or the next validation
    // would start from the old ones.
    EXPECT_EQ(Json::parse(raw("1-aa-bb").text())["refreshTime"], checked.entry["refreshTime"]);
}

TEST_F(TokenRedisTest, RemoveDeletesTheSession) {
    auto tokens = service(settings());
    TokenResult made = tokens->generateToken("1-aa-bb", user_);
    ASSERT_TRUE(tokens->removeToken(made.token).ok());
    EXPECT_TRUE(raw("1-aa-bb").isNil());
    TokenResult r = tokens->validateToken(made.token);
    EXPECT_EQ(r.code, kTokenUnauthorized);
    // A session that is gone gives a different message from one replaced by a newer sign-in,
    // though both share the unauthorized code.
    EXPECT_EQ(r.msg, "login timeout or not login");
    EXPECT_FALSE(tokens->userIsOnline(made.token));
}

TEST_F(TokenRedisTest, UndecodableSessionIsInternalError) {
    auto tokens = service(settings());
    TokenResult made = tokens->generateToken("1-aa-bb", user_);
    // The first text isn't JSON at all; the second parses, but as an array where a session must be
    // an object. Both have to end in the same error.
    for (const char* garbage : {"{not json", "[1,2]"}) {
        pool_->command({"SET", prefix_ + "1-aa-bb", garbage});
        TokenResult r = tokens->validateToken(made.token);
        EXPECT_EQ(r.code, kTokenError) << garbage;
        EXPECT_EQ(r.msg, "cache get json error") << garbage;
        EXPECT_FALSE(tokens->userIsOnline(made.token));
        EXPECT_FALSE(tokens->getSession("1-aa-bb"));
    }
}

TEST(TokenRedisDownTest, StoreErrorsAreInternalErrors) {
    cache::RedisSettings down;
    down.address = "127.0.0.1:1";
    down.connectTimeoutMs = 200;
    cache::RedisPool pool(down);
    TokenSettings s;
    s.cacheMode = kTokenModeRedis;
    s.encryptKey = "0123456789abcdef";
    TokenService tokens(s, &pool);

    TokenResult made = tokens.generateToken("1-aa-bb", {{"id", 1}});
    EXPECT_EQ(made.code, kTokenError);
    EXPECT_EQ(made.msg, "cache set error");

    // The sign-in above failed and gave no usable token, so one is built by hand with the
    // service's own key. It passes decryption, and the error then comes from the cache read.
    const std::string token = tokens.encryptToken("1-aa-bb", "0123456789abcdef0123456789abcdef");
    TokenResult checked = tokens.validateToken(token);
    EXPECT_EQ(checked.code, kTokenError);
    EXPECT_EQ(checked.msg, "cache get error");
    TokenResult removed = tokens.removeToken(token);
    EXPECT_EQ(removed.code, kTokenError);
    EXPECT_EQ(removed.msg, "cache remove error");
    EXPECT_FALSE(tokens.userIsOnline(token));
}

}  // namespace
}  // namespace velmo::auth
