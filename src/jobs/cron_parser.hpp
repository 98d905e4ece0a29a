#pragma once
// Schedule expressions of stored jobs, parsed into the set of moments they name.
//
// Accepted forms:
//   - a predefined name in any letter case, possibly followed by spaces: "@yearly"/"@annually"
//     ("0 0 0 1 1 *"), "@monthly" ("0 0 0 1 * *"), "@weekly" ("0 0 0 * * 0"), "@daily"/"@midnight"
//     ("0 0 0 * * *"), "@hourly" ("0 0 * * * *");
//   - "@every <duration>": number-and-unit pairs (ns, us, ms, s, m, h; "1h30m", "1.5s"), optionally
//     led by whole days ("2d", "1d12h"); whole seconds count, a period under one second never runs;
//   - six white-space separated fields: second, minute, hour, day of month, month, day of week. A field
//     is "*" or a comma list of items; an item is a value or "a-b" (both ends included), either
//     optionally followed by "/step". "*/n" takes every n-th value from the field's minimum, "a-b/n"
//     every n-th from a to b, "a/n" only a. "?" means every value in day of month and day of week;
//     months take jan..dec and days of week sun..sat, in any letter case.
// Refusals throw CronError with one of the texts
//   invalid pattern: "<expression>"      the shape of the whole expression is wrong
//   invalid pattern item: "<item>"       a comma-separated item is malformed
//   invalid pattern value: "<value>"     a value or step is unknown or out of range

#include <bitset>
#include <cstdint>
#include <ctime>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velmo::jobs {

/// A refused schedule expression; what() is the refusal text.
class CronError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

/// The moments one expression names.
struct CronSchedule {
    /// Values of each field; index = value (day of month 1..31, month 1..12, day of week 0..6, 0 Sunday).
    std::bitset<60> seconds;
    std::bitset<60> minutes;
    std::bitset<24> hours;
    std::bitset<32> daysOfMonth;
    std::bitset<13> months;
    std::bitset<7> daysOfWeek;
    /// For "@every": the period in whole seconds (0 or less: never runs). 0 for field schedules.
    int64_t everySeconds = 0;
    bool every = false;  ///< true for "@every", whose moments count from when the entry was added

    /// Whether the local broken-down time `t` (tm_sec .. tm_wday) is one of the field moments; always
    /// false for "@every" schedules.
    bool matches(const std::tm& t) const;
};

/// Parses `expression`; throws CronError with the refusal text.
CronSchedule parseCron(std::string_view expression);

}  // namespace velmo::jobs
