/*
 * Takes the Redis pool from its settings to live traffic. Settings are read from config text, the
 * constructor refuses an address it can't parse, and a server that can't be reached shows only
 * when command() needs a connection. A command returns a typed reply or throws RedisError, and
 * openCount then tells whether the connection was kept, as after an error reply, or given up, as
 * after a timeout or a broken link. The first tests need no Redis server; those on the fixture do.
 */
#include "cache/redis_pool.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "dao/cache/redis_test_env.hpp"
#include "frame/config.hpp"
#include "support/stalled_server.hpp"

namespace velmo::cache {
namespace {

TEST(RedisSettingsTest, ReadsDefaultConnectionKeys) {
    RedisSettings d = RedisSettings::fromConfig(frame::Config());
    EXPECT_EQ(d.address, "127.0.0.1:6379");
    EXPECT_EQ(d.db, 0);
    EXPECT_EQ(d.poolSize, 16);

    RedisSettings s = RedisSettings::fromConfig(frame::Config::fromString(
        "[redis.default]\nAddress = \"10.0.0.2:6380\"\nDb = 3\nPass = \"pw\"\nPoolSize = 4\n"));
    EXPECT_EQ(s.address, "10.0.0.2:6380");
    EXPECT_EQ(s.db, 3);
    EXPECT_EQ(s.pass, "pw");
    EXPECT_EQ(s.poolSize, 4);
}

TEST(RedisPoolTest, RejectsMalformedAddress) {
    // In turn: a port that isn't a number, port 0, a port above 65535, an IPv6 bracket never
    // closed, and text other than a port after the bracket.
    for (const char* address : {"host:notaport", "host:0", "host:70000", "[::1", "[::1]x"}) {
        RedisSettings s;
        s.address = address;
        EXPECT_THROW(RedisPool{s}, std::invalid_argument) << address;
    }
}

TEST(RedisPoolTest, UnreachableServerThrowsRedisError) {
    RedisSettings s;
    s.address = "127.0.0.1:1";
    s.connectTimeoutMs = 300;
    RedisPool pool(s);
    EXPECT_THROW(pool.command({"PING"}), RedisError);
    EXPECT_EQ(pool.openCount(), 0u) << "a failed connect gives its slot back";
}

TEST(RedisSettingsTest, ReadsTimeoutsAndRefusesNonPositiveOnes) {
    RedisSettings d = RedisSettings::fromConfig(frame::Config());
    EXPECT_EQ(d.connectTimeoutMs, 3000);
    EXPECT_EQ(d.commandTimeoutMs, 3000);
    RedisSettings s = RedisSettings::fromConfig(
        frame::Config::fromString("[redis.default]\nConnectTimeoutMs = 250\nCommandTimeoutMs = 750\n"));
    EXPECT_EQ(s.connectTimeoutMs, 250);
    EXPECT_EQ(s.commandTimeoutMs, 750);
    // Zero and negative timeouts are refused while the settings are read, before a pool can be
    // built from them.
    for (const char* bad : {"ConnectTimeoutMs = 0", "CommandTimeoutMs = -5"}) {
        EXPECT_THROW(
            RedisSettings::fromConfig(frame::Config::fromString(std::string("[redis.default]\n") + bad)),
            std::runtime_error)
            << bad;
    }
}

TEST(RedisPoolTest, ServerThatDoesNotAnswerIsNotAskedAgainWithinTheTimeout) {
    test::StalledServer stalled;
    RedisSettings s;
    s.address = stalled.address();
    // This one value sets both how long the first command waits for its answer and how long the
    // server is left alone afterwards. The 250 ms sleep below is chosen to outlast it.
    s.commandTimeoutMs = 200;
    RedisPool pool(s);
    EXPECT_THROW(pool.command({"GET", "a"}), RedisError);
    EXPECT_EQ(stalled.accepted(), 1);
    // The commands right after the timeout fail at once, without a connection of their own.
    for (int i = 0; i < 3; ++i) EXPECT_THROW(pool.command({"SET", "a", "1"}), RedisError);
    EXPECT_EQ(stalled.accepted(), 1);
    EXPECT_EQ(pool.openCount(), 0u);

    // Once the pause is over the server is asked again.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_THROW(pool.command({"GET", "a"}), RedisError);
    EXPECT_EQ(stalled.accepted(), 2);
}

class RedisPoolLiveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto settings = test::testRedisSettings();
        if (!settings)
            FAIL() << "no test Redis server: set VELMO_TEST_REDIS_HOST and VELMO_TEST_REDIS_PORT "
                      "(scripts/test does)";
        // Kept so that tests can copy the settings and change one field, which gives them a second
        // pool on the same server.
        settings_ = *settings;
        pool_ = std::make_unique<RedisPool>(settings_);
        prefix_ = test::uniqueKeyPrefix("pool");
    }
    void TearDown() override {
        if (pool_) test::deleteKeys(*pool_, prefix_ + "*");
    }

    RedisSettings settings_;
    std::unique_ptr<RedisPool> pool_;
    std::string prefix_;
};

TEST_F(RedisPoolLiveTest, ArgumentsAreBinarySafe) {
    // Spaces, quotes, CR LF and NUL would each break a command built as text.
    const std::string key = prefix_ + "odd key \"x\"\r\n";
    // The explicit length keeps the bytes after the inner NUL, where a plain C string would end
    // after 3 characters. The text has 13 characters, so 14 also takes in the literal's closing
    // NUL.
    const std::string value("a b\0c\r\n%s %b\"", 14);
    EXPECT_EQ(pool_->command({"SET", key, value}).text(), "OK");
    RedisReply got = pool_->command({"GET", key});
    ASSERT_TRUE(got.isText());
    EXPECT_EQ(got.text(), value);

    std::vector<std::string> argv{"DEL", key, prefix_ + "absent"};
    RedisReply deleted = pool_->command(argv);
    ASSERT_TRUE(deleted.isInteger());
    // DEL counts the keys it really removed: two were named, but only one existed.
    EXPECT_EQ(deleted.integer(), 1);
    EXPECT_TRUE(pool_->command({"GET", key}).isNil());
    EXPECT_EQ(pool_->command({"SET", prefix_ + "empty", ""}).text(), "OK");
    EXPECT_EQ(pool_->command({"GET", prefix_ + "empty"}).text(), "");
}

TEST_F(RedisPoolLiveTest, ErrorReplyThrowsAndKeepsTheConnection) {
    // Redis rejects a lifetime of 0. An error reply is still a complete answer, so the connection
    // stays in step and serves the PING below, leaving openCount at 1.
    EXPECT_THROW(pool_->command({"SETEX", prefix_ + "k", "0", "v"}), RedisError);
    EXPECT_THROW(pool_->command({"NOSUCHCOMMAND"}), RedisError);
    EXPECT_EQ(pool_->command({"PING"}).text(), "PONG");
    EXPECT_EQ(pool_->openCount(), 1u);
}

TEST_F(RedisPoolLiveTest, SelectsConfiguredDatabase) {
    RedisSettings other = settings_;
    other.db = 7;
    RedisPool pool7(other);
    const std::string key = prefix_ + "db";
    pool7.command({"SET", key, "in 7"});
    EXPECT_TRUE(pool_->command({"GET", key}).isNil());
    EXPECT_EQ(pool7.command({"GET", key}).text(), "in 7");
    // TearDown cleans up through pool_, which works in the configured database, so the key in
    // database 7 has to be deleted here.
    pool7.command({"DEL", key});
}

TEST_F(RedisPoolLiveTest, WrongPasswordIsRefused) {
    RedisSettings other = settings_;
    // Redis also answers AUTH with an error when it has no password set, so the test holds on
    // servers with and without one.
    other.pass = "wrong";
    RedisPool pool(other);
    EXPECT_THROW(pool.command({"PING"}), RedisError);
}

TEST_F(RedisPoolLiveTest, BrokenConnectionIsReplacedOnNextUse) {
    RedisSettings one = settings_;
    // With a single slot, each command runs on the same connection, so the one killed below is the
    // one the next PING picks up.
    one.poolSize = 1;
    RedisPool pool(one);
    const long long id = pool.command({"CLIENT", "ID"}).integer();
    // The server closes this very connection after answering.
    pool.command({"CLIENT", "KILL", "ID", std::to_string(id), "SKIPME", "no"});
    // The pool doesn't retry by itself: the command that meets the closed connection fails and
    // frees the slot, and the following one connects anew.
    EXPECT_THROW(pool.command({"PING"}), RedisError);
    EXPECT_EQ(pool.openCount(), 0u);
    EXPECT_EQ(pool.command({"PING"}).text(), "PONG");
    // Redis doesn't hand out a client id twice while it runs, so a different id proves a new
    // connection.
    EXPECT_NE(pool.command({"CLIENT", "ID"}).integer(), id);
}

TEST_F(RedisPoolLiveTest, ConcurrentUseStaysWithinPoolSize) {
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                // Each thread writes its own key, so it must read back exactly what it just wrote;
                // another value would mean that replies got crossed between threads.
                const std::string key = prefix_ + std::to_string(t);
                try {
                    pool_->command({"SET", key, std::to_string(i)});
                    if (pool_->command({"GET", key}).text() != std::to_string(i)) ++failures;
                } catch (const RedisError&) {
                    // An exception leaving a thread function would end the whole program, so
                    // errors are counted here and checked after the join.
                    ++failures;
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures, 0);
    EXPECT_LE(pool_->openCount(), static_cast<size_t>(settings_.poolSize));
}

}  // namespace
}  // namespace velmo::cache
