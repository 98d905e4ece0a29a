/*
 * Checks the tagged cache over Redis by writing through TaggedCache and reading the same keys raw
 * through the pool. Values are kept as bare text or JSON text, lifetimes become Redis expiries,
 * and a tag is a JSON array of the keys filed under it, which removeByTag follows to delete the
 * entries. Counters are separate integers whose expiry depends on the chosen CounterLife. The last
 * test uses an unreachable server, where reads miss, counters give no value and nothing throws.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cache/cache.hpp"
#include "cache/redis_pool.hpp"
#include "dao/cache/redis_test_env.hpp"
#include "frame/config.hpp"

namespace velmo::cache {
namespace {

class RedisCacheTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto settings = test::testRedisSettings();
        if (!settings)
            FAIL() << "no test Redis server: set VELMO_TEST_REDIS_HOST and VELMO_TEST_REDIS_PORT "
                      "(scripts/test does)";
        pool_ = std::make_unique<RedisPool>(*settings);
        prefix_ = test::uniqueKeyPrefix("cache");
        tag_ = prefix_ + "tag";
        cache_ = makeTaggedCache(frame::Config::fromString("[redis]\nopen = true\n"), pool_.get());
    }
    void TearDown() override {
        if (!pool_) return;
        test::deleteKeys(*pool_, prefix_ + "*");
        // The list's key is built by tagKey, so it is deleted by name and not left to the prefix
        // pattern above.
        pool_->command({"DEL", TaggedCache::tagKey(tag_)});
    }

    std::string key(std::string_view name) const { return prefix_ + std::string(name); }
    RedisReply raw(const std::string& k) { return pool_->command({"GET", k}); }
    Json rawTagList() { return Json::parse(raw(TaggedCache::tagKey(tag_)).text()); }

    std::unique_ptr<RedisPool> pool_;
    std::string prefix_, tag_;
    std::unique_ptr<TaggedCache> cache_;
};

TEST_F(RedisCacheTest, RecordsComeBackAsJsonTextAndDecode) {
    // Confirms that the config really chose the Redis store; the raw reads below would mean
    // nothing over a store in memory.
    ASSERT_NE(dynamic_cast<RedisCacheStore*>(&cache_->store()), nullptr);
    const Json records = Json::array({{{"id", 1}, {"name", "菜单"}}, {{"id", 2}, {"name", "b"}}});
    cache_->set(key("menus"), records, {}, tag_);

    std::optional<Json> got = cache_->get(key("menus"));
    ASSERT_TRUE(got);
    ASSERT_TRUE(got->is_string()) << "Redis hands back the stored text";
    EXPECT_EQ(decodeCached(*got), records);
    EXPECT_EQ(Json::parse(raw(key("menus")).text()), records);
}

TEST_F(RedisCacheTest, TextIsStoredUnchanged) {
    cache_->set(key("text"), "plain value", {});
    EXPECT_EQ(raw(key("text")).text(), "plain value") << "not quoted as a JSON string";
    EXPECT_EQ(cache_->get(key("text")), Json("plain value"));
    cache_->set(key("number"), 42, {});
    EXPECT_EQ(raw(key("number")).text(), "42");
    EXPECT_FALSE(cache_->get(key("absent")));
}

TEST_F(RedisCacheTest, CountersAreAtomicAndCarryTheirLifetime) {
    // A missing counter starts from 0 and increment returns the new value, so the three calls give
    // 1, 2 and 3.
    for (int64_t i = 1; i <= 3; ++i) {
        EXPECT_EQ(cache_->increment(key("window"), 1, std::chrono::seconds(60), CounterLife::FromFirst), i);
    }
    EXPECT_EQ(cache_->count(key("window")), 3);
    EXPECT_EQ(cache_->increment(key("window"), -1, std::chrono::seconds(60), CounterLife::FromFirst), 2);
    EXPECT_EQ(cache_->increment(key("window"), 1, std::chrono::seconds(60), CounterLife::FromFirst), 3);
    EXPECT_EQ(cache_->count(key("absent")), 0);
    // PTTL counts in milliseconds. It is negative for a missing key or one without expiry, so the
    // two bounds prove that a lifetime of at most 60 s was set.
    const long long window = pool_->command({"PTTL", key("window")}).integer();
    EXPECT_GT(window, 0);
    EXPECT_LE(window, 60000);

    // A later increment restarts a sliding counter's life, not a window's.
    pool_->command({"PEXPIRE", key("window"), "5000"});
    // The remaining life was just cut to 5 s. FromFirst must leave it there, while FromLast below
    // sets the full 60 s again and so ends above 5000.
    cache_->increment(key("window"), 1, std::chrono::seconds(60), CounterLife::FromFirst);
    EXPECT_LE(pool_->command({"PTTL", key("window")}).integer(), 5000);
    cache_->increment(key("sliding"), 1, std::chrono::seconds(60), CounterLife::FromLast);
    pool_->command({"PEXPIRE", key("sliding"), "5000"});
    EXPECT_EQ(cache_->increment(key("sliding"), 1, std::chrono::seconds(60), CounterLife::FromLast), 2);
    EXPECT_GT(pool_->command({"PTTL", key("sliding")}).integer(), 5000);

    cache_->remove(key("window"));
    EXPECT_EQ(cache_->count(key("window")), 0);
}

TEST_F(RedisCacheTest, LifetimeUsesSetexInWholeSeconds) {
    cache_->set(key("forever"), "x", {});
    // Redis answers -1 for a key that exists but never expires, which is what an empty lifetime
    // asks for.
    EXPECT_EQ(pool_->command({"TTL", key("forever")}).integer(), -1);
    // 5500 ms is cut down to 5 whole seconds; rounding up to 6 would break the upper bound below.
    cache_->set(key("timed"), "y", std::chrono::milliseconds(5500));
    const long long ttl = pool_->command({"TTL", key("timed")}).integer();
    EXPECT_GE(ttl, 1);
    EXPECT_LE(ttl, 5);
}

TEST_F(RedisCacheTest, TagListIsJsonArrayOfKeysMostRecentFirst) {
    cache_->set(key("A"), Json{{"a", 1}}, {}, tag_);
    cache_->set(key("B"), Json{{"b", 2}}, {}, tag_);
    EXPECT_EQ(rawTagList(), (Json{key("B"), key("A")}));
    EXPECT_EQ(pool_->command({"TTL", TaggedCache::tagKey(tag_)}).integer(), -1);
    // Storing A again moves its key to the front and leaves no second copy, so the list goes from
    // B, A to A, B.
    cache_->set(key("A"), Json{{"a", 3}}, {}, tag_);
    EXPECT_EQ(rawTagList(), (Json{key("A"), key("B")}));
}

TEST_F(RedisCacheTest, RemoveByTagDropsFiledEntriesAndList) {
    cache_->set(key("A"), Json{{"a", 1}}, {}, tag_);
    cache_->set(key("B"), "b", {}, tag_);
    // Stored without a tag, so it is in no list and must outlive removeByTag.
    cache_->set(key("plain"), "p", {});

    cache_->removeByTag(tag_);
    EXPECT_TRUE(raw(key("A")).isNil());
    EXPECT_TRUE(raw(key("B")).isNil());
    EXPECT_TRUE(raw(TaggedCache::tagKey(tag_)).isNil());
    EXPECT_EQ(raw(key("plain")).text(), "p");

    cache_->remove(key("plain"));
    EXPECT_TRUE(raw(key("plain")).isNil());
}

TEST_F(RedisCacheTest, UndecodableTagListLeftAloneThenDroppedAlone) {
    // With a list that can't be parsed, set still stores the entry but neither repairs nor
    // overwrites the list, so A is never filed. That is why removeByTag can drop only the list
    // itself and A stays readable.
    pool_->command({"SET", TaggedCache::tagKey(tag_), "[not json"});
    cache_->set(key("A"), "v", {}, tag_);
    EXPECT_EQ(raw(key("A")).text(), "v");
    EXPECT_EQ(raw(TaggedCache::tagKey(tag_)).text(), "[not json");

    cache_->removeByTag(tag_);
    EXPECT_TRUE(raw(TaggedCache::tagKey(tag_)).isNil());
    EXPECT_EQ(raw(key("A")).text(), "v");
}

TEST(RedisCacheDownTest, UnreachableRedisIsAMissAndNeverThrows) {
    RedisSettings s;
    s.address = "127.0.0.1:1";
    s.connectTimeoutMs = 200;
    RedisPool pool(s);
    TaggedCache cache(std::make_unique<RedisCacheStore>(pool));
    EXPECT_NO_THROW(cache.set("k", Json{{"a", 1}}, {}, "T"));
    EXPECT_NO_THROW(cache.set("k", "v"));
    EXPECT_FALSE(cache.get("k"));
    EXPECT_NO_THROW(cache.remove("k"));
    EXPECT_NO_THROW(cache.removeByTag("T"));
    // An unreachable store gives nullopt, while a counter that doesn't exist counts as 0. A caller
    // can therefore tell "no attempts yet" from "unknown".
    EXPECT_EQ(cache.increment("n", 1, std::chrono::seconds(1), CounterLife::FromFirst), std::nullopt);
    EXPECT_EQ(cache.count("n"), std::nullopt);
}

}  // namespace
}  // namespace velmo::cache
