// The one read-through of cached reads against a real table, in memory and in Redis: the same typed
// value in both modes, a hit that does not read the table, and an entry that cannot be decoded dropped
// and read again from the table. The dictionary lookup uses it the same way.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cache/cache.hpp"
#include "cache/cache_keys.hpp"
#include "cache/redis_pool.hpp"
#include "dao/cache/redis_test_env.hpp"
#include "frame/config.hpp"
#include "settings/dict_data_service.hpp"
#include "settings/dict_type.hpp"
#include "store/conn.hpp"
#include "support/test_db.hpp"

namespace velmo::cache {
namespace {

enum class Mode { Memory, Redis };

std::string PrintToString(Mode mode) { return mode == Mode::Redis ? "Redis" : "Memory"; }

class ReadThroughTest : public test::DbTest, public ::testing::WithParamInterface<Mode> {
  protected:
    void SetUp() override {
        DbTest::SetUp();
        if (HasFatalFailure()) return;
        prefix_ = test::uniqueKeyPrefix("read-through");
        cache_ = makeCache(GetParam());
        if (!cache_)
            FAIL() << "no test Redis server: set VELMO_TEST_REDIS_HOST and VELMO_TEST_REDIS_PORT "
                      "(scripts/test does)";
        for (const char* key : {"sys_sex", "sys_switch"}) {
            db().acquire()->exec(
                "INSERT INTO sys_dict_type (dict_name, dict_type, status, created_at) VALUES (?, ?, 1, "
                "NOW())",
                {std::string("名称 ") + key, std::string(key)});
        }
    }
    void TearDown() override {
        if (pool_) {
            test::deleteKeys(*pool_, prefix_ + "*");
            pool_->command({"DEL", TaggedCache::tagKey(tag())});
        }
        DbTest::TearDown();
    }

    /// A cache in `mode`; null for Redis without a test server.
    std::unique_ptr<TaggedCache> makeCache(Mode mode) {
        if (mode == Mode::Memory) return std::make_unique<TaggedCache>(std::make_unique<MemoryCacheStore>());
        if (!pool_) {
            auto settings = test::testRedisSettings();
            if (!settings) return nullptr;
            // A database index of its own: the dictionary test below files under the shared dictionary tag.
            settings->db = 12;
            pool_ = std::make_unique<RedisPool>(*settings);
        }
        return makeTaggedCache(frame::Config::fromString("[redis]\nopen = true\n"), pool_.get());
    }

    std::string key() const { return prefix_ + "types"; }
    std::string tag() const { return prefix_ + "tag"; }

    /// The enabled types through the read-through of `cache`, counting the table reads.
    std::vector<settings::SysDictType> types(TaggedCache& cache) {
        return cache.getOrLoad<std::vector<settings::SysDictType>>(key(), tag(), [&] {
            ++loads_;
            const auto& dao = settings::sysDictTypeDao();
            return dao.all(dao.query().orderAsc(settings::kSysDictTypeColumns.dictId));
        });
    }
    /// Puts text that no reader can decode under `k`, as a broken or foreign writer would leave it.
    void corrupt(TaggedCache& cache, const std::string& k) { cache.store().set(k, Json("{not json"), {}); }

    std::string prefix_;
    std::unique_ptr<RedisPool> pool_;
    std::unique_ptr<TaggedCache> cache_;
    int loads_ = 0;
};

TEST_P(ReadThroughTest, HitGivesTheLoadedRecordsWithoutTheTable) {
    const auto loaded = types(*cache_);
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[1].dictType, "sys_switch");
    EXPECT_EQ(loads_, 1);

    db().acquire()->exec("UPDATE sys_dict_type SET dict_name = 'changed'");
    const auto hit = types(*cache_);
    EXPECT_EQ(loads_, 1) << "a hit does not read the table";
    EXPECT_EQ(store::toJson(hit), store::toJson(loaded));
    EXPECT_TRUE(hit[0].createdAt.has_value()) << "times survive the stored form";

    cache_->removeByTag(tag());
    EXPECT_EQ(types(*cache_)[0].dictName, "changed");
    EXPECT_EQ(loads_, 2);
}

TEST_P(ReadThroughTest, UndecodableEntryIsDroppedAndReadAgain) {
    corrupt(*cache_, key());
    const auto read = types(*cache_);
    EXPECT_EQ(loads_, 1);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].dictType, "sys_sex");
    // The entry read again replaced the broken one, so the next read is a hit.
    EXPECT_EQ(store::toJson(types(*cache_)), store::toJson(read));
    EXPECT_EQ(loads_, 1);
}

TEST_P(ReadThroughTest, DictionaryLookupReadsTheTablesPastABrokenEntry) {
    db().acquire()->exec(
        "INSERT INTO sys_dict_data (dict_type, dict_value, dict_label, dict_sort, is_default, status, "
        "created_at) VALUES ('sys_sex', '1', '男', 0, 1, 1, NOW())");
    settings::DictDataService dicts(*cache_);
    const std::string dictKey = std::string(kSysDictPrefix) + "sys_sex";
    corrupt(*cache_, dictKey);
    const settings::DictRes dict = dicts.getDictWithDataByType({"sys_sex", ""});
    ASSERT_EQ(dict.values.size(), 1u);
    EXPECT_EQ(dict.values[0].value, "男");
    EXPECT_EQ(dict.info, (Json{{"name", "名称 sys_sex"}, {"remark", ""}}));
    const auto stored = cache_->get(dictKey);
    ASSERT_TRUE(stored);
    EXPECT_EQ(decodeCached(*stored), dict.toJson()) << "the entry read again is stored in its place";
    cache_->removeByTag(kSysDictTag);
}

// Both modes hand the caller the same typed value for the same rows, on a miss and on a hit.
TEST_P(ReadThroughTest, BothModesGiveTheSameRecords) {
    if (GetParam() == Mode::Memory) GTEST_SKIP() << "compares both modes; runs once, under Redis";
    auto memory = makeCache(Mode::Memory);
    auto redis = makeCache(Mode::Redis);
    if (!redis)
        FAIL() << "no test Redis server: set VELMO_TEST_REDIS_HOST and VELMO_TEST_REDIS_PORT (scripts/test "
                  "does)";
    const Json fromMemory = store::toJson(types(*memory));
    const Json fromRedis = store::toJson(types(*redis));
    EXPECT_EQ(fromRedis, fromMemory);
    EXPECT_TRUE(redis->get(key())->is_string()) << "Redis keeps the JSON text";
    EXPECT_FALSE(memory->get(key())->is_string()) << "memory keeps the value itself";
    EXPECT_EQ(store::toJson(types(*memory)), fromMemory);
    EXPECT_EQ(store::toJson(types(*redis)), fromMemory);
    EXPECT_EQ(loads_, 2) << "one table read per mode";
    redis->removeByTag(tag());
}

INSTANTIATE_TEST_SUITE_P(Modes, ReadThroughTest, ::testing::Values(Mode::Memory, Mode::Redis),
                         [](const auto& info) { return PrintToString(info.param); });

}  // namespace
}  // namespace velmo::cache
