// Schedule expressions: which moments each accepted form names, and the refusal text of each bad form.

#include "jobs/cron_parser.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <ostream>
#include <string>

#include "frame/time_util.hpp"

namespace velmo::jobs {
namespace {

/// The broken-down local time of "YYYY-MM-DD hh:mm:ss" in the process zone.
std::tm at(const char* text) {
    frame::setProcessZone();
    const std::time_t t = static_cast<std::time_t>(*frame::parseDateTime(text));
    std::tm local{};
    localtime_r(&t, &local);
    return local;
}

struct MatchCase {
    const char* expression;
    const char* moment;  // local time; 2024-01-01 is a Monday
    bool matches;
};

void PrintTo(const MatchCase& c, std::ostream* os) {
    *os << '"' << c.expression << "\" at " << c.moment << (c.matches ? " runs" : " does not run");
}

class CronMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(CronMatch, NamesTheMoment) {
    const MatchCase& c = GetParam();
    EXPECT_EQ(parseCron(c.expression).matches(at(c.moment)), c.matches);
}

INSTANTIATE_TEST_SUITE_P(
    Accepted, CronMatch,
    ::testing::Values(
        // stars and steps on the seconds
        MatchCase{"*/5 * * * * *", "2024-01-01 10:00:00", true},
        MatchCase{"*/5 * * * * *", "2024-01-01 10:00:35", true},
        MatchCase{"*/5 * * * * *", "2024-01-01 10:00:36", false},
        // a single value with a step is that value alone
        MatchCase{"0/5 * * * * *", "2024-01-01 10:00:00", true},
        MatchCase{"0/5 * * * * *", "2024-01-01 10:00:05", false},
        // ranges, ranges with steps, lists
        MatchCase{"10-20/5 * * * * *", "2024-01-01 10:00:15", true},
        MatchCase{"10-20/5 * * * * *", "2024-01-01 10:00:25", false},
        MatchCase{"10-20/5 * * * * *", "2024-01-01 10:00:12", false},
        MatchCase{"1,3,5-6 * * * * *", "2024-01-01 10:00:06", true},
        MatchCase{"1,3,5-6 * * * * *", "2024-01-01 10:00:04", false},
        // day of month and day of week must both match; "?" is every value
        MatchCase{"0 0 12 1 * 1", "2024-01-01 12:00:00", true},
        MatchCase{"0 0 12 1 * 2", "2024-01-01 12:00:00", false},
        MatchCase{"0 0 12 ? * MON", "2024-01-01 12:00:00", true},
        MatchCase{"0 0 12 1 * ?", "2024-01-01 12:00:00", true},
        // names of months and days in any letter case, also in ranges
        MatchCase{"0 0 0 * Jan-mar *", "2024-02-03 00:00:00", true},
        MatchCase{"0 0 0 * jan-mar *", "2024-04-01 00:00:00", false},
        MatchCase{"0 0 9 * * mon-FRI", "2024-01-06 09:00:00", false},  // a Saturday
        MatchCase{"0 0 9 * * sun", "2024-01-07 09:00:00", true},
        // predefined names, any letter case, trailing spaces
        MatchCase{"@hourly", "2024-01-01 10:00:00", true}, MatchCase{"@hourly", "2024-01-01 10:01:00", false},
        MatchCase{"@HOURLY  ", "2024-01-01 11:00:00", true}, MatchCase{"@daily", "2024-01-01 00:00:00", true},
        MatchCase{"@midnight", "2024-01-01 00:00:01", false},
        MatchCase{"@weekly", "2024-01-07 00:00:00", true}, MatchCase{"@weekly", "2024-01-01 00:00:00", false},
        MatchCase{"@monthly", "2024-03-01 00:00:00", true}, MatchCase{"@yearly", "2024-01-01 00:00:00", true},
        MatchCase{"@annually", "2024-02-01 00:00:00", false},
        // white space between fields may be several blanks or tabs
        MatchCase{"0  30\t8 * * *", "2024-01-01 08:30:00", true}));

struct EveryCase {
    const char* expression;
    int64_t seconds;
};

class CronEvery : public ::testing::TestWithParam<EveryCase> {};

TEST_P(CronEvery, CountsWholeSeconds) {
    const CronSchedule s = parseCron(GetParam().expression);
    EXPECT_TRUE(s.every);
    EXPECT_EQ(s.everySeconds, GetParam().seconds);
    EXPECT_FALSE(s.matches(at("2024-01-01 00:00:00")));  // "@every" has no field moments
}

INSTANTIATE_TEST_SUITE_P(Accepted, CronEvery,
                         ::testing::Values(EveryCase{"@every 1s", 1}, EveryCase{"@every 90s", 90},
                                           EveryCase{"@every 1h30m", 5400}, EveryCase{"@every 1.5s", 1},
                                           EveryCase{"@every 2500ms", 2}, EveryCase{"@every 2d", 172800},
                                           EveryCase{"@every 1d12h", 129600}, EveryCase{"@every 500ms", 0},
                                           EveryCase{"@every 3000000us", 3}, EveryCase{"@every 0", 0},
                                           EveryCase{"@every   5m  ", 300}));

struct RefusedCase {
    const char* expression;
    std::string message;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << '"' << c.expression << '"'; }

class CronRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(CronRefused, SaysWhy) {
    try {
        parseCron(GetParam().expression);
        ADD_FAILURE() << "accepted";
    } catch (const CronError& e) {
        EXPECT_EQ(e.what(), GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Refused, CronRefused,
    ::testing::Values(
        // the shape of the whole expression
        RefusedCase{"* * * * *", R"(invalid pattern: "* * * * *")"},
        RefusedCase{"* * * * * * *", R"(invalid pattern: "* * * * * * *")"},
        RefusedCase{"", R"(invalid pattern: "")"},
        RefusedCase{"@fortnightly", R"(invalid pattern: "@fortnightly")"},
        RefusedCase{"@every", R"(invalid pattern: "@every")"},
        RefusedCase{"@every 5x", R"(invalid pattern: "@every 5x")"},
        RefusedCase{"@every 1d2", R"(invalid pattern: "@every 1d2")"},
        RefusedCase{"@every s", R"(invalid pattern: "@every s")"},
        // a malformed item
        RefusedCase{"1,,2 * * * * *", R"(invalid pattern item: "")"},
        RefusedCase{"1-2-3 * * * * *", R"(invalid pattern item: "1-2-3")"},
        RefusedCase{"*/2/3 * * * * *", R"(invalid pattern item: "*/2/3")"},
        RefusedCase{"30-10 * * * * *", R"(invalid pattern item: "30-10")"},
        RefusedCase{"/5 * * * * *", R"(invalid pattern item: "/5")"},
        // a value out of range or unknown
        RefusedCase{"60 * * * * *", R"(invalid pattern value: "60")"},
        RefusedCase{"* * 24 * * *", R"(invalid pattern value: "24")"},
        RefusedCase{"* * * 0 * *", R"(invalid pattern value: "0")"},
        RefusedCase{"* * * * 13 *", R"(invalid pattern value: "13")"},
        RefusedCase{"* * * * * 7", R"(invalid pattern value: "7")"},
        RefusedCase{"* * * * * funday", R"(invalid pattern value: "funday")"},
        RefusedCase{"* * * * mon *", R"(invalid pattern value: "mon")"},  // day names only in day of week
        RefusedCase{"? * * * * *", R"(invalid pattern value: "?")"},      // "?" only in the day fields
        RefusedCase{"*/0 * * * * *", R"(invalid pattern value: "0")"},
        RefusedCase{"*/x * * * * *", R"(invalid pattern value: "x")"},
        RefusedCase{"a * * * * *", R"(invalid pattern value: "a")"},
        RefusedCase{"1-x * * * * *", R"(invalid pattern value: "x")"}));

}  // namespace
}  // namespace velmo::jobs
