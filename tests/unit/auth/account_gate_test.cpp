#include "auth/account_gate.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace velmo::auth {
namespace {

using Clock = cache::MemoryCache::Clock;

TEST(AccountGate, KeepsEachAnswerForItsLifeAndForgetsItOnRequest) {
    std::map<uint64_t, std::optional<bool>> states{{1, true}, {2, false}, {3, std::nullopt}};
    int reads = 0;
    Clock::time_point now{};
    AccountGate gate(
        [&](uint64_t id) {
            ++reads;
            return states[id];
        },
        std::chrono::seconds(1), [&] { return now; });

    EXPECT_TRUE(gate.admits(1));
    EXPECT_FALSE(gate.admits(2));
    EXPECT_TRUE(gate.admits(3));  // unreadable: admitted
    EXPECT_EQ(reads, 3);

    // Within the second the table is not read again, whatever changed there.
    states[1] = false;
    now += std::chrono::milliseconds(900);
    EXPECT_TRUE(gate.admits(1));
    EXPECT_TRUE(gate.admits(3));
    EXPECT_EQ(reads, 3);

    // A change made through this process is seen at once; others once the second is over.
    states[2] = true;
    gate.forget(2);
    EXPECT_TRUE(gate.admits(2));
    now += std::chrono::milliseconds(200);
    EXPECT_FALSE(gate.admits(1));
    EXPECT_EQ(reads, 5);
}

}  // namespace
}  // namespace velmo::auth
