/*
 * Exercises a cache that files keys under tags: a value is stored under its key, and each tag's
 * list of filed keys lies in the same store under a key derived from the tag. The fixture gives
 * the cache ownership of a store that can be made to fail and keeps a raw pointer to it, so tests
 * act through the cache and then look beneath it at the stored lists. Further tests cover decoding
 * of cached values, the choice of store from the configuration and the literal key texts.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "cache/cache.hpp"
#include "cache/cache_keys.hpp"
#include "crypto/crypto.hpp"
#include "frame/config.hpp"

namespace velmo::cache {
namespace {

/// Memory storage whose reads or writes can be made to fail, for the failure paths.
class FlakyStore final : public CacheStore {
  public:
    // Plain bools, read on each call, so a test flips them between operations. The threaded test
    // leaves them untouched, since they have no synchronisation.
    bool failGet = false;
    bool failSet = false;
    // Public so that tests can read or plant entries without passing the switches or the cache.
    MemoryCacheStore inner;

    std::optional<Json> get(std::string_view key) override {
        if (failGet) throw std::runtime_error("read refused");
        return inner.get(key);
    }
    void set(std::string_view key, const Json& value, std::chrono::milliseconds ttl) override {
        if (failSet) throw std::runtime_error("write refused");
        inner.set(key, value, ttl);
    }
    // Removals ignore both switches, so an entry that outlives a drop while failGet is set was
    // kept by the cache and not by a refused removal.
    void remove(std::string_view key) override { inner.remove(key); }
    void removeMany(const std::vector<std::string>& keys) override { inner.removeMany(keys); }
    int64_t increment(std::string_view key, int64_t by, std::chrono::milliseconds life,
                      CounterLife from) override {
        if (failSet) throw std::runtime_error("write refused");
        return inner.increment(key, by, life, from);
    }
};

class TaggedCacheTest : public ::testing::Test {
  protected:
    TaggedCacheTest() {
        // The raw pointer has to be taken before the move, which leaves store null; it stays
        // usable as long as cache_ owns the store.
        auto store = std::make_unique<FlakyStore>();
        store_ = store.get();
        cache_ = std::make_unique<TaggedCache>(std::move(store));
    }

    // Gives a null Json when no list is stored, which is_null() tells apart from an empty array.
    Json tagList(std::string_view tag) {
        auto v = store_->inner.get(TaggedCache::tagKey(tag));
        return v ? *v : Json();
    }

    FlakyStore* store_;
    std::unique_ptr<TaggedCache> cache_;
};

TEST_F(TaggedCacheTest, TagKeyIsPrefixAndMd5OfTag) {
    EXPECT_EQ(TaggedCache::tagKey("cacheOv2_sysAuthTag"),
              "cache_tag_" + crypto::md5Hex("cacheOv2_sysAuthTag"));
    // Ten characters of "cache_tag_" plus 32 hex digits: the key has the same length whatever the
    // tag's length.
    EXPECT_EQ(TaggedCache::tagKey("T").size(), 10u + 32u);
}

TEST_F(TaggedCacheTest, TagListHoldsMostRecentlyFiledFirstWithoutDuplicates) {
    cache_->set("A", 1, {}, "T");
    cache_->set("B", 2, {}, "T");
    EXPECT_EQ(tagList("T"), (Json{"B", "A"}));
    // Filing A again moves it to the front instead of adding a second entry: [B, A] becomes [A,
    // B].
    cache_->set("A", 3, {}, "T");
    EXPECT_EQ(tagList("T"), (Json{"A", "B"}));
    EXPECT_EQ(cache_->get("A"), Json(3));

    cache_->set("C", 4);  // no tag: no list touched
    EXPECT_EQ(tagList("T"), (Json{"A", "B"}));
    EXPECT_TRUE(tagList("").is_null());
}

TEST_F(TaggedCacheTest, RemoveByTagDropsFiledEntriesAndTheListOnly) {
    const Json records = Json::array({{{"id", 1}, {"name", "x"}}, {{"id", 2}, {"name", "y"}}});
    cache_->set("A", records, {}, "T");
    cache_->set("B", "text", {}, "T");
    cache_->set("U", 7, {}, "Other");
    cache_->set("plain", 8);

    cache_->removeByTag("T");
    EXPECT_FALSE(cache_->get("A"));
    EXPECT_FALSE(cache_->get("B"));
    EXPECT_FALSE(store_->inner.get(TaggedCache::tagKey("T")));
    EXPECT_EQ(cache_->get("U"), Json(7));
    EXPECT_EQ(cache_->get("plain"), Json(8));

    // The usual refill after a miss files the key afresh.
    cache_->set("A", records, {}, "T");
    // The new list must hold A alone; B would show up here if the old list had survived the drop.
    EXPECT_EQ(cache_->get("A"), records);
    EXPECT_EQ(tagList("T"), (Json{"A"}));

    cache_->removeByTag("never used");  // nothing filed: harmless
    EXPECT_EQ(cache_->get("A"), records);
}

TEST_F(TaggedCacheTest, LoadOverlappingADropIsReturnedButNotStored) {
    // A change commits and drops while a read is loading the tables as they were: the old value must
    // not be filed after the drop, or it would stay until the next change.
    const struct {
        const char* what;
        // Called from inside the loader, so getOrLoad must not hold a non-recursive lock that
        // removal needs while the loader runs, or the test would hang.
        std::function<void(TaggedCache&)> dropDuringLoad;
    } cases[] = {
        {"its tag dropped", [](TaggedCache& c) { c.removeByTag("T"); }},
        {"its key removed", [](TaggedCache& c) { c.remove("K"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int loaded = cache_->getOrLoad<int>("K", "T", [&] {
            c.dropDuringLoad(*cache_);
            return 1;
        });
        // The caller began reading before the change, so the old value may still answer that call;
        // what must not happen is that later readers get it from the cache.
        EXPECT_EQ(loaded, 1);
        EXPECT_FALSE(cache_->get("K"));
        // The next read, after the change, loads and stores.
        EXPECT_EQ(cache_->getOrLoad<int>("K", "T", [] { return 2; }), 2);
        EXPECT_EQ(cache_->get("K"), Json(2));
        // Makes the next case start with a miss. With K still stored, its loader would not run,
        // and the drop inside it would not happen.
        cache_->removeByTag("T");
    }
}

TEST(TaggedCacheText, EncodedOncePerStoredValueAndFreshAfterEveryChange) {
    TaggedCache cache(std::make_unique<MemoryCacheStore>());
    using List = std::vector<std::string>;
    int loads = 0;
    auto read = [&] {
        return cache.getOrLoadText<List>("K", "T", [&] {
            ++loads;
            return List{"<a>", "b"};
        });
    };
    const auto first = read();
    // The text has the angle brackets escaped, while the stored value checked at the end keeps
    // them plain.
    EXPECT_EQ(*first, R"(["\u003ca\u003e","b"])");
    // This call reads back what the first one stored, and only equal content is asked of it. The
    // third call must return the very same pointer, which shows that the text was not encoded
    // again.
    const auto fromStore = read();
    EXPECT_EQ(*fromStore, *first);
    EXPECT_EQ(read(), fromStore) << "the same stored value: the text is reused";
    EXPECT_EQ(loads, 1);

    cache.set("K", Json::array({"changed"}), {}, "T");
    EXPECT_EQ(*read(), R"(["changed"])");
    cache.removeByTag("T");
    EXPECT_EQ(*read(), *first);
    // The set put a value in place without loading, so the count rises from 1 to 2 only through
    // the miss after the tag was dropped.
    EXPECT_EQ(loads, 2);
    // A stored value of another shape is dropped and loaded again.
    cache.set("K", Json{{"not", "a list"}}, {}, "T");
    EXPECT_EQ(*read(), *first);
    EXPECT_EQ(loads, 3);
    EXPECT_EQ(cache.get("K"), Json::array({"<a>", "b"}));
}

TEST_F(TaggedCacheTest, UndecodableTagListIsLeftAloneThenDroppedAlone) {
    // Three shapes that are no list of keys: text that does not parse, an object, and an array
    // with a number among its strings.
    for (const Json& garbage : {Json("not json ["), Json{{"a", 1}}, Json{"A", 5}}) {
        SCOPED_TRACE(garbage.dump());
        store_->inner.set(TaggedCache::tagKey("T"), garbage, {});
        cache_->set("A", 1, {}, "T");
        EXPECT_EQ(cache_->get("A"), Json(1)) << "the value is stored all the same";
        EXPECT_EQ(tagList("T"), garbage) << "the list is not rewritten";

        cache_->removeByTag("T");
        EXPECT_FALSE(store_->inner.get(TaggedCache::tagKey("T")));
        // A could not be added to the unreadable list, so the drop has no way to find it. This
        // differs from a list whose read fails: there the value is not stored at all.
        EXPECT_EQ(cache_->get("A"), Json(1)) << "only the tag's own entry goes";
        cache_->remove("A");
    }
}

TEST_F(TaggedCacheTest, StorageFailuresAreNotThrown) {
    cache_->set("A", 1, {}, "T");
    cache_->set("plain", 2);

    store_->failGet = true;
    EXPECT_FALSE(cache_->get("plain")) << "a failed read is a miss";
    // A key that cannot be filed is not stored either: it would survive the next drop of its tag.
    EXPECT_NO_THROW(cache_->set("B", 3, {}, "T"));
    EXPECT_NO_THROW(cache_->removeByTag("T"));
    store_->failGet = false;
    // Asked only once reads work again, so the miss shows that B was not stored and not merely
    // that the read was refused.
    EXPECT_FALSE(cache_->get("B"));
    EXPECT_EQ(tagList("T"), (Json{"A"})) << "a list that could not be read is kept for a later drop";
    EXPECT_EQ(cache_->get("A"), Json(1));

    store_->failSet = true;
    EXPECT_NO_THROW(cache_->set("C", 4, {}, "T"));
    EXPECT_NO_THROW(cache_->set("plain", 5));
    store_->failSet = false;
    EXPECT_FALSE(cache_->get("C"));
    // A refused write leaves the earlier value 2 in place.
    EXPECT_EQ(cache_->get("plain"), Json(2));

    // The list kept through the failed drop still names A, so repeating the drop now removes it.
    cache_->removeByTag("T");
    EXPECT_FALSE(cache_->get("A"));
}

TEST_F(TaggedCacheTest, ConcurrentFilingLosesNoKey) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < 50; ++i)
                cache_->set("k" + std::to_string(t) + "_" + std::to_string(i), i, {}, "T");
        });
    }
    for (auto& th : threads) th.join();
    // 8 threads times 50 distinct keys. Filing reads the list, puts the key in front and writes it
    // back; without mutual exclusion two threads could start from the same list and one key would
    // be lost.
    EXPECT_EQ(tagList("T").size(), 400u);
    cache_->removeByTag("T");
    EXPECT_FALSE(cache_->get("k3_7"));
}

TEST(DecodeCachedTest, AcceptsStructuresAndJsonText) {
    const Json records = Json::array({{{"id", 1}}});
    EXPECT_EQ(decodeCached(records), records);
    EXPECT_EQ(decodeCached(Json{{"a", "b"}}), (Json{{"a", "b"}}));
    // A string holding JSON text is parsed, so the dump of the array decodes to the array itself
    // and not to a string.
    EXPECT_EQ(decodeCached(Json(records.dump())), records);
    EXPECT_EQ(decodeCached(Json("{\"a\":\"b\"}")), (Json{{"a", "b"}}));
    EXPECT_FALSE(decodeCached(Json("not json")));
    EXPECT_FALSE(decodeCached(Json("")));
}

TEST(MakeTaggedCacheTest, MemoryUnlessRedisIsOpen) {
    auto memory = makeTaggedCache(frame::Config::fromString("[redis]\nopen = false\n"), nullptr);
    EXPECT_NE(dynamic_cast<MemoryCacheStore*>(&memory->store()), nullptr);
    auto absent = makeTaggedCache(frame::Config(), nullptr);
    EXPECT_NE(dynamic_cast<MemoryCacheStore*>(&absent->store()), nullptr);
    // Redis switched on with a null second argument is refused at once instead of falling back to
    // memory.
    EXPECT_THROW(makeTaggedCache(frame::Config::fromString("[redis]\nopen = true\n"), nullptr),
                 std::invalid_argument);
}

TEST(CacheKeysTest, KeysAndTagsAreTheStoredTexts) {
    // Entries survive restarts in Redis, so these texts must not drift.
    EXPECT_STREQ(kSysAuthMenu, "cacheOv2_sysAuthMenu");
    EXPECT_STREQ(kSysAuthTag, "cacheOv2_sysAuthTag");
    EXPECT_STREQ(kSysRole, "cacheOv2_sysRole");
    EXPECT_STREQ(kSysDictPrefix, "cacheOv2_sysDict_");
    EXPECT_STREQ(kSysDictTypeAll, "cacheOv2_sysDict_dict_type_all");
    EXPECT_STREQ(kSysDictTag, "cacheOv2_sysDictTag");
    EXPECT_STREQ(kSysConfigTag, "cacheOv2_sysConfigTag");
    EXPECT_STREQ(kSysWebSet, "cacheOv2_sysWebSet");
}

}  // namespace
}  // namespace velmo::cache
