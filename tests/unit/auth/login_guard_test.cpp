/*
 * Exercises the sign-in guard, which keeps two counters in the cache: failures per account name
 * and attempts per client address. Admitting a name counts it as a failure in advance; a recorded
 * success clears the count, and a release takes that one attempt back. Admitting an address just
 * counts, refusals included. Most tests run on an in-memory store and read the counters back
 * through the same cache the guard uses, while the last one swaps in a store that throws on every
 * call.
 */
#include "auth/login_guard.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "cache/cache.hpp"
#include "frame/api_error.hpp"
#include "frame/config.hpp"
#include "support/api_failure.hpp"

namespace velmo::auth {
namespace {

using velmo::test::failureOf;

/// A store whose every operation fails, as an unreachable Redis does.
class DownStore final : public cache::CacheStore {
  public:
    // Every operation throws, so whichever call the guard makes first, it meets the failure.
    std::optional<Json> get(std::string_view) override { throw std::runtime_error("down"); }
    void set(std::string_view, const Json&, std::chrono::milliseconds) override {
        throw std::runtime_error("down");
    }
    void remove(std::string_view) override { throw std::runtime_error("down"); }
    void removeMany(const std::vector<std::string>&) override { throw std::runtime_error("down"); }
    int64_t increment(std::string_view, int64_t, std::chrono::milliseconds, cache::CounterLife) override {
        throw std::runtime_error("down");
    }
};

// The order is name limit, address limit, lock minutes; a limit of 0 switches that check off, so a
// test can look at one counter alone.
LoginGuardSettings limits(int64_t maxFailures, int64_t addressLimit, int64_t lockMinutes = 10) {
    LoginGuardSettings s;
    s.maxFailures = maxFailures;
    s.addressLimit = addressLimit;
    s.lockMinutes = lockMinutes;
    s.keyPrefix = "T:";
    return s;
}

class LoginGuardTest : public ::testing::Test {
  protected:
    // Each test gets a new fixture and with it an empty store, so counts start at zero.
    cache::TaggedCache cache_{std::make_unique<cache::MemoryCacheStore>()};
};

TEST(LoginGuardSettingsTest, DefaultsConfiguredValuesAndRefusals) {
    LoginGuardSettings d = LoginGuardSettings::fromConfig(frame::Config(), "P:");
    EXPECT_EQ(d.maxFailures, 5);
    EXPECT_EQ(d.lockMinutes, 10);
    EXPECT_EQ(d.addressLimit, 30);
    EXPECT_EQ(d.keyPrefix, "P:");

    // Zero is accepted for both limits but refused for the lock time below, where the smallest
    // value tried successfully is 3.
    LoginGuardSettings s = LoginGuardSettings::fromConfig(
        frame::Config::fromString(
            "[system]\nloginMaxFailures = 0\nloginLockMinutes = 3\nloginAddressLimit = 0\n"),
        "P:");
    EXPECT_EQ(s.maxFailures, 0);
    EXPECT_EQ(s.lockMinutes, 3);
    EXPECT_EQ(s.addressLimit, 0);

    // Each text sets one bad value and leaves the others at their defaults, so the exception can
    // be traced to that value.
    for (const char* bad : {"loginMaxFailures = -1", "loginLockMinutes = 0", "loginAddressLimit = -3"}) {
        EXPECT_THROW(
            LoginGuardSettings::fromConfig(frame::Config::fromString(std::string("[system]\n") + bad), ""),
            std::runtime_error)
            << bad;
    }
}

TEST_F(LoginGuardTest, NameIsLockedAfterItsFailuresUntilASuccess) {
    LoginGuard guard(limits(3, 0, 7), cache_);
    // An admitted sign-in counts as a failure unless it is recorded as a success or released.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(failureOf([&] { guard.admitUser("admin"); }), "") << "sign-in " << i;
    // The minutes in the message come from the configured lock time, here 7 and not the default of
    // 10.
    const std::string locked = "登录失败次数过多，账号已锁定7分钟，请稍后再试";
    EXPECT_EQ(failureOf([&] { guard.admitUser("admin"); }), locked);
    // The accounts table finds "ADMIN" and "admin " as admin too, so they are locked with it.
    EXPECT_EQ(failureOf([&] { guard.admitUser("ADMIN"); }), locked);
    EXPECT_EQ(failureOf([&] { guard.admitUser("admin  "); }), locked);
    EXPECT_EQ(failureOf([&] { guard.admitUser("other"); }), "");
    // "Admin" must map to the same key as "admin", or this count would be 0 instead of 3.
    EXPECT_EQ(cache_.count(guard.failureKey("Admin")), 3) << "refusals of a locked name are not counted";
    // rfind with start position 0 can match just at the beginning, so this tests the key's prefix.
    EXPECT_EQ(guard.failureKey("admin").rfind("T:loginFailures:", 0), 0u);

    guard.recordSuccess("admin");
    EXPECT_EQ(cache_.count(guard.failureKey("admin")), 0) << "a success starts the count again";
    // Five rounds exceed the limit of 3, so they pass only because each release undoes the count
    // of its admission.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(failureOf([&] { guard.admitUser("admin"); }), "");
        guard.releaseAttempt("admin");  // e.g. a frozen account: not a failure
    }
    EXPECT_EQ(cache_.count(guard.failureKey("admin")), 0);
}

TEST_F(LoginGuardTest, SimultaneousSignInsGetNoMoreTriesThanTheLimit) {
    // 16 threads make 160 tries for 5 places. Counting and checking must act as one step: if two
    // threads could both read 4 before either wrote, both would be admitted and the total would
    // pass 5.
    LoginGuard guard(limits(5, 0), cache_);
    std::atomic<int> admitted{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10; ++i) {
                if (failureOf([&] { guard.admitUser("admin"); }).empty()) ++admitted;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(admitted.load(), 5);
}

TEST_F(LoginGuardTest, AddressIsRefusedPastItsAttemptsOfTheMinute) {
    // The name limit is off here. With an address limit of 2, the third attempt is the first one
    // refused.
    LoginGuard guard(limits(0, 2), cache_);
    EXPECT_EQ(failureOf([&] { guard.admitAddress("10.0.0.1"); }), "");
    EXPECT_EQ(failureOf([&] { guard.admitAddress("10.0.0.1"); }), "");
    EXPECT_EQ(failureOf([&] { guard.admitAddress("10.0.0.1"); }), kTooManyAttempts);
    EXPECT_EQ(failureOf([&] { guard.admitAddress("10.0.0.1"); }), kTooManyAttempts) << "refusals count too";
    EXPECT_EQ(failureOf([&] { guard.admitAddress("10.0.0.2"); }), "");
    // Two admitted and two refused attempts make 4, whereas the name counter stays put during
    // refusals.
    EXPECT_EQ(cache_.count(guard.addressKey("10.0.0.1")), 4);
}

TEST_F(LoginGuardTest, ZeroTurnsEachLimitOff) {
    LoginGuard guard(limits(0, 0), cache_);
    // Fifty rounds go beyond the defaults of 5 and 30, so a zero mistaken for "use the default"
    // would show up.
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(failureOf([&] { guard.admitUser("admin"); }), "");
        EXPECT_EQ(failureOf([&] { guard.admitAddress("10.0.0.1"); }), "");
    }
    EXPECT_EQ(cache_.count(guard.failureKey("admin")), 0) << "nothing is counted";
    EXPECT_EQ(cache_.count(guard.addressKey("10.0.0.1")), 0);
}

TEST(LoginGuardDownTest, AnUnusableCacheLetsSignInsThrough) {
    cache::TaggedCache cache(std::make_unique<DownStore>());
    // With limits of 1, a working cache would refuse the second round. All three pass because a
    // failed count admits the caller, so a cache outage does not block sign-ins.
    LoginGuard guard(limits(1, 1), cache);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(failureOf([&] { guard.admitAddress("10.0.0.1"); }), "");
        EXPECT_EQ(failureOf([&] { guard.admitUser("admin"); }), "");
    }
    // Both follow-up calls also touch the cache, and its error must not break a sign-in that has
    // already been decided.
    EXPECT_NO_THROW(guard.recordSuccess("admin"));
    EXPECT_NO_THROW(guard.releaseAttempt("admin"));
}

}  // namespace
}  // namespace velmo::auth
