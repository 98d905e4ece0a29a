// Times are written and read in Asia/Shanghai whatever the host's zone.

#include "frame/time_util.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace velmo::frame {
namespace {

// Checks conversion between Unix seconds and local date texts in both directions. Before each test
// the fixture sets the host zone to UTC and then calls setProcessZone, so a result in Shanghai
// time cannot come from the host's own setting.
class ShanghaiTime : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("TZ", "UTC", 1);  // a host zone other than the process zone
        ::tzset();
        setProcessZone();
    }
};

TEST_F(ShanghaiTime, FormatsInProcessZone) {
    // Shanghai is eight hours ahead of UTC, so second 0 reads as 08:00.
    EXPECT_EQ(timeStampToDateTime(0), "1970-01-01 08:00:00");
    EXPECT_EQ(timeStampToDate(1700000000), "2023-11-15");
    EXPECT_EQ(timeStampToDateTime(1700000000), "2023-11-15 06:13:20");
}

TEST_F(ShanghaiTime, ParsesAcceptedForms) {
    struct Case {
        const char* text;
        std::optional<int64_t> seconds;
    };
    // A date alone means local midnight: 1700000000 less 6:13:20, or 22400 seconds, is 1699977600.
    // Fractions of a second are dropped.
    for (const Case& c : {Case{"2023-11-15 06:13:20", 1700000000}, Case{"2023-11-15", 1699977600},
                          Case{"2023/11/15 06:13", 1699999980}, Case{"2023-11-15T06:13:20", 1700000000},
                          Case{" 2023-11-15 06:13:20.123 ", 1700000000}, Case{"2023-02-30", std::nullopt},
                          Case{"2023-11-15 25:00:00", std::nullopt}, Case{"yesterday", std::nullopt},
                          Case{"", std::nullopt}, Case{"2023-11-15x", std::nullopt}}) {
        EXPECT_EQ(parseDateTime(c.text), c.seconds) << c.text;
    }
    // Failure gives 0 here, the same value as the epoch; parseDateTime keeps the two apart with
    // nullopt.
    EXPECT_EQ(strToTimestamp("not a date"), 0);
}

TEST_F(ShanghaiTime, RoundTrip) {
    const int64_t t = 1735660799;  // last second of 2024 in Shanghai
    EXPECT_EQ(timeStampToDateTime(t), "2024-12-31 23:59:59");
    EXPECT_EQ(parseDateTime(timeStampToDateTime(t)), t);
}

}  // namespace
}  // namespace velmo::frame
