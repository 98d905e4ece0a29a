/*
 * Checks the in-memory cache: when entries expire, how counters keep or extend their life, how
 * expired entries are cleared out, and whether concurrent use loses updates. Lifetime tests pass
 * the cache a clock function and move time forward by hand, so each limit can be hit to the
 * millisecond. The two threaded tests use the real clock. Reads hide an expired entry while
 * storedCount shows what the map still holds, and the clean-up tests depend on that difference.
 */
#include "cache/memory_cache.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace velmo::cache {
namespace {

using std::chrono::milliseconds;

/// A clock the test moves by hand, so lifetimes are checked without sleeping.
struct ManualClock {
    MemoryCache::Clock::time_point now = MemoryCache::Clock::time_point{} + std::chrono::hours(1);
    MemoryCache::NowFn fn() {
        // The function captures a pointer to this object, so the clock has to outlive the cache
        // and stay where it is. The tests ensure this by declaring the clock before the cache.
        return [this] { return now; };
    }
};

TEST(MemoryCacheTest, LifetimeHidesEntryExactlyWhenItEnds) {
    ManualClock clock;
    MemoryCache cache(clock.fn());
    cache.set("forever", Json{{"a", 1}});
    cache.set("short", "x", milliseconds(100));
    cache.set("negative", "y", milliseconds(-5));  // treated as no lifetime

    clock.now += milliseconds(99);
    EXPECT_EQ(cache.get("short"), Json("x"));
    EXPECT_TRUE(cache.contains("short"));

    // The lifetime is exclusive at its end: a 100 ms entry is readable at 99 ms and gone at
    // exactly 100.
    clock.now += milliseconds(1);
    EXPECT_FALSE(cache.get("short"));
    EXPECT_FALSE(cache.contains("short"));
    EXPECT_FALSE(cache.remove("short")) << "an expired entry is not reported as removed";

    clock.now += std::chrono::hours(24 * 365);
    EXPECT_EQ(cache.get("forever"), (Json{{"a", 1}}));
    EXPECT_EQ(cache.get("negative"), Json("y"));
}

TEST(MemoryCacheTest, OverwriteReplacesValueAndLifetime) {
    ManualClock clock;
    MemoryCache cache(clock.fn());
    cache.set("k", 1, milliseconds(10));
    // Had the old 10 ms lifetime survived the overwrite, the value would be gone at the 50 ms
    // check below. The second half tests the reverse, an unlimited entry that gains a lifetime.
    cache.set("k", 2);  // no lifetime any more
    clock.now += milliseconds(50);
    EXPECT_EQ(cache.get("k"), Json(2));

    cache.set("k", 3, milliseconds(10));
    clock.now += milliseconds(50);
    EXPECT_FALSE(cache.get("k"));
}

TEST(MemoryCacheTest, CountersLiveFromTheirFirstOrTheirLatestIncrement) {
    ManualClock clock;
    MemoryCache cache(clock.fn());
    // The increments fall at 0, 40 and 80 ms and the clock ends at 120. The window ended at 100,
    // counted from the first; the sliding counter lives until 180, counted from the third.
    for (int64_t i = 1; i <= 3; ++i) {
        EXPECT_EQ(cache.increment("window", 1, milliseconds(100), CounterLife::FromFirst), i);
        EXPECT_EQ(cache.increment("sliding", 1, milliseconds(100), CounterLife::FromLast), i);
        clock.now += milliseconds(40);
    }
    // 120 ms after the first and 40 after the latest increment.
    EXPECT_FALSE(cache.get("window")) << "a fixed window ends with its first increment's life";
    EXPECT_EQ(cache.get("sliding"), Json(3));
    EXPECT_EQ(cache.increment("window", 1, milliseconds(100), CounterLife::FromFirst), 1) << "a new window";
    EXPECT_EQ(cache.increment("window", 4, milliseconds(100), CounterLife::FromFirst), 5);
    EXPECT_EQ(cache.increment("window", -2, milliseconds(100), CounterLife::FromFirst), 3);

    // Now at 220 ms, past the sliding counter's end at 180.
    clock.now += milliseconds(100);
    EXPECT_FALSE(cache.get("sliding"));
    cache.set("text", "x");
    EXPECT_EQ(cache.increment("text", 1, milliseconds(100), CounterLife::FromFirst), 1)
        << "not a count: restarts";
    clock.now += milliseconds(100);
    EXPECT_FALSE(cache.get("text")) << "and has the counter's life";
}

TEST(MemoryCacheTest, ConcurrentIncrementsAreNotLost) {
    MemoryCache cache;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i)
                cache.increment("n", 1, std::chrono::minutes(1), CounterLife::FromLast);
        });
    }
    for (auto& t : threads) t.join();
    // Eight threads of 500 increments each. If reading and writing the count were separate steps,
    // some would overwrite each other and the total would fall below 4000.
    EXPECT_EQ(cache.get("n"), Json(4000));
}

TEST(MemoryCacheTest, RemoveAndRemoveMany) {
    MemoryCache cache;
    cache.set("a", 1);
    cache.set("b", 2);
    cache.set("c", 3);
    EXPECT_TRUE(cache.remove("a"));
    EXPECT_FALSE(cache.remove("a"));
    // A key that is not stored is skipped and does not stop the others from being removed.
    cache.removeMany({"b", "c", "absent"});
    EXPECT_EQ(cache.storedCount(), 0u);
}

TEST(MemoryCacheTest, ExpiredEntriesDoNotPileUp) {
    ManualClock clock;
    MemoryCache cache(clock.fn());

    // A read of an expired entry drops it.
    cache.set("gone", 1, milliseconds(1));
    clock.now += milliseconds(2);
    EXPECT_FALSE(cache.get("gone"));
    EXPECT_EQ(cache.storedCount(), 0u);

    // Entries nobody reads again are swept by later writes: a stream of short-lived distinct keys keeps
    // the map within a bounded size instead of growing with the number of keys ever written.
    constexpr size_t kBound = 2 * MemoryCache::kMinWritesBetweenSweeps;
    // One write per millisecond with a life of 5 ms leaves at most five live entries at a time, so
    // nearly everything counted here is expired and waiting for a sweep.
    for (int i = 0; i < 20000; ++i) {
        cache.set("session:" + std::to_string(i), i, milliseconds(5));
        clock.now += milliseconds(1);
        ASSERT_LE(cache.storedCount(), kBound) << "after write " << i;
    }

    clock.now += milliseconds(10);
    // Ten milliseconds outlast every remaining entry, so an explicit purge must empty the map
    // without waiting for further writes.
    cache.purgeExpired();
    EXPECT_EQ(cache.storedCount(), 0u);
}

TEST(MemoryCacheTest, ConcurrentReadersAndWriters) {
    MemoryCache cache;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&cache, t] {
            for (int i = 0; i < 2000; ++i) {
                const std::string key = "k" + std::to_string(i % 50);
                // Even threads write with lifetimes of 0, 1 or 2 ms, odd ones read and remove now
                // and then, so expiry, overwriting and removal meet on the same keys. The order is
                // not predictable, so only the number of distinct keys, 50, can be checked
                // afterwards.
                if (t % 2 == 0) {
                    cache.set(key, i, milliseconds(i % 3));
                } else {
                    (void)cache.get(key);
                    if (i % 7 == 0) cache.remove(key);
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_LE(cache.storedCount(), 50u);
}

}  // namespace
}  // namespace velmo::cache
