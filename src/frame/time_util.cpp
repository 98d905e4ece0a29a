/*
 * Turns Unix seconds into date text and back through the C library's local-time calls, so the
 * results follow the zone that setProcessZone puts in place. Until it has run, both directions use
 * whatever zone the process started with. The formatters share one strftime helper; the parser
 * checks the text by fixed positions, then leaves the calendar arithmetic to mktime.
 */
#include "frame/time_util.hpp"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "frame/log.hpp"

namespace velmo::frame {

void setProcessZone() {
    ::setenv("TZ", kProcessZone, 1);
    ::tzset();
}

namespace {

std::string format(int64_t unixSeconds, const char* pattern) {
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    ::localtime_r(&t, &tm);
    // strftime returns 0 when the result does not fit, which would give an empty string; a longer
    // pattern needs a larger buffer.
    char buf[32];
    size_t n = std::strftime(buf, sizeof buf, pattern, &tm);
    return std::string(buf, n);
}

bool digits(std::string_view s, size_t pos, size_t count, int& out) {
    if (pos + count > s.size()) return false;
    int v = 0;
    for (size_t i = pos; i < pos + count; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    out = v;
    return true;
}

}  // namespace

std::string timeStampToDateTime(int64_t unixSeconds) { return format(unixSeconds, "%Y-%m-%d %H:%M:%S"); }

std::string timeStampToDate(int64_t unixSeconds) { return format(unixSeconds, "%Y-%m-%d"); }

std::string nowDateTime() { return timeStampToDateTime(static_cast<int64_t>(std::time(nullptr))); }

std::optional<int64_t> parseDateTime(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // The size test has to come before s[4] and s[7] are read. Both separators must be the same,
    // so 2024-01/05 is refused.
    if (!digits(s, 0, 4, year) || s.size() < 10 || (s[4] != '-' && s[4] != '/') || s[7] != s[4] ||
        !digits(s, 5, 2, month) || !digits(s, 8, 2, day)) {
        return std::nullopt;
    }
    if (s.size() > 10) {
        if ((s[10] != ' ' && s[10] != 'T') || !digits(s, 11, 2, hour) || s.size() < 16 || s[13] != ':' ||
            !digits(s, 14, 2, minute)) {
            return std::nullopt;
        }
        if (s.size() > 16) {
            if (s[16] != ':' || !digits(s, 17, 2, second)) return std::nullopt;
            size_t end = 19;
            if (end < s.size() && s[end] == '.') {  // fractional seconds are read and dropped
                ++end;
                while (end < s.size() && s[end] >= '0' && s[end] <= '9') ++end;
            }
            if (end != s.size()) return std::nullopt;
        }
    }
    // Second 60 is let through as a leap second; mktime carries 12:30:60 into 12:31:00.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) {
        return std::nullopt;
    }
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    std::time_t t = ::mktime(&tm);
    // -1 is mktime's error value but also a real time: 1970-01-01 07:59:59 at UTC+8 is 28799 -
    // 28800 = -1, so that day is exempt.
    if (t == static_cast<std::time_t>(-1) && !(year == 1970 && month == 1 && day == 1)) return std::nullopt;
    if (tm.tm_mday != day) return std::nullopt;  // mktime normalised an impossible date such as 02-30
    return static_cast<int64_t>(t);
}

int64_t strToTimestamp(std::string_view text) {
    if (auto t = parseDateTime(text)) return *t;
    VLOG_WARN("unreadable date text: {}", text);
    return 0;
}

}  // namespace velmo::frame
