// The change counter and the lease that several processes share in Redis, against the test Redis: two
// Lease objects with their own owners stand for two processes.

#include "cache/shared_state.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "cache/redis_pool.hpp"
#include "dao/cache/redis_test_env.hpp"

namespace velmo::cache {
namespace {

using namespace std::chrono_literals;

class SharedStateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto settings = test::testRedisSettings();
        ASSERT_TRUE(settings) << "no test Redis: set VELMO_TEST_REDIS_HOST/PORT (scripts/test does)";
        pool_ = std::make_unique<RedisPool>(*settings);
        prefix_ = test::uniqueKeyPrefix("shared");
    }
    void TearDown() override {
        if (pool_) test::deleteKeys(*pool_, prefix_ + "*");
    }

    std::unique_ptr<RedisPool> pool_;
    std::string prefix_;
};

TEST_F(SharedStateTest, CounterStartsAtZeroAndEveryBumpIsSeenByAllReaders) {
    SharedCounter mine(*pool_, prefix_ + "changes");
    SharedCounter theirs(*pool_, prefix_ + "changes");
    EXPECT_EQ(theirs.read(), 0);
    EXPECT_EQ(mine.bump(), 1);
    EXPECT_EQ(mine.bump(), 2);
    EXPECT_EQ(theirs.read(), 2);
    pool_->command({"SET", prefix_ + "changes", "not a number"});
    EXPECT_THROW(theirs.read(), RedisError);
}

TEST_F(SharedStateTest, OneHolderAtATimeAndTheOtherTakesOverWhenTheHolderStopsRenewing) {
    Lease first(*pool_, prefix_ + "lease", "first", 600ms);
    Lease second(*pool_, prefix_ + "lease", "second", 600ms);
    EXPECT_TRUE(first.refresh());
    EXPECT_FALSE(second.refresh());
    EXPECT_TRUE(first.held());
    EXPECT_FALSE(second.held());
    // Renewed within its lifetime, the lease stays with its holder however long it runs.
    for (int i = 0; i < 4; ++i) {
        std::this_thread::sleep_for(250ms);
        EXPECT_TRUE(first.refresh());
        EXPECT_FALSE(second.refresh());
    }
    // The holder dies (stops renewing): once the lifetime has passed, the other takes it, and the old
    // holder no longer counts itself the holder even before it learns so from Redis.
    std::this_thread::sleep_for(700ms);
    EXPECT_FALSE(first.held());
    EXPECT_TRUE(second.refresh());
    EXPECT_FALSE(first.refresh()) << "a lease taken over is not renewed by its old holder";
    // An orderly stop lets it go at once.
    second.release();
    EXPECT_FALSE(second.held());
    EXPECT_TRUE(first.refresh());
}

TEST_F(SharedStateTest, WithoutRedisNobodyHoldsTheLease) {
    RedisSettings dead;
    dead.address = "127.0.0.1:1";
    dead.connectTimeoutMs = 200;
    dead.commandTimeoutMs = 200;
    RedisPool unreachable(dead);
    Lease lease(unreachable, prefix_ + "lease", "lonely", 1000ms);
    EXPECT_FALSE(lease.refresh());
    EXPECT_FALSE(lease.held());
}

}  // namespace
}  // namespace velmo::cache
