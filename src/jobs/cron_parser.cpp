/*
 * Turns a cron expression into a CronSchedule, which holds either six sets of allowed values or a
 * fixed period, and tests a calendar time against it. parseCron rewrites named forms such as
 * "@daily" as six-field text and reads "@every" as a duration. Field text goes through
 * parseFields, which splits it at white space and lets parseField fill one set per field.
 * Unreadable input ends in a CronError that quotes the expression, item or value at fault. A
 * periodic schedule never matches a calendar time, so its everySeconds has to be used instead.
 */
#include "jobs/cron_parser.hpp"

#include <array>
#include <cctype>
#include <cmath>
#include <optional>
#include <vector>

namespace velmo::jobs {

namespace {

// Both bounds are inclusive. The name list ends with a null pointer, and its first entry stands
// for `min`.
struct FieldSpec {
    int min;
    int max;
    const char* const* names;  ///< names of the values from `min` on, or null
    bool question;             ///< "?" means every value
};

constexpr const char* kMonthNames[] = {"jan", "feb", "mar", "apr", "may", "jun",  "jul",
                                       "aug", "sep", "oct", "nov", "dec", nullptr};
// Sunday comes first and counts as 0, the same numbering as tm_wday, which matches() relies on.
constexpr const char* kDayNames[] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat", nullptr};

// The order is the order of the fields in an expression, and parseFields picks entries by
// position. The day of week ends at 6, so 7 is refused for Sunday.
constexpr std::array<FieldSpec, 6> kFields = {{
    {0, 59, nullptr, false},      // second
    {0, 59, nullptr, false},      // minute
    {0, 23, nullptr, false},      // hour
    {1, 31, nullptr, true},       // day of month
    {1, 12, kMonthNames, false},  // month
    {0, 6, kDayNames, true},      // day of week
}};

std::string lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Returns a view into the caller's text without copying, so that text must stay alive.
std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

[[noreturn]] void refusePattern(std::string_view expression) {
    throw CronError("invalid pattern: \"" + std::string(expression) + "\"");
}
[[noreturn]] void refuseItem(std::string_view item) {
    throw CronError("invalid pattern item: \"" + std::string(item) + "\"");
}
[[noreturn]] void refuseValue(std::string_view value) {
    throw CronError("invalid pattern value: \"" + std::string(value) + "\"");
}

// Accepts plain digits only, without a sign. The limit of nine characters keeps the result at
// 999999999 or less, so the int cannot overflow.
std::optional<int> number(std::string_view text) {
    if (text.empty() || text.size() > 9) return std::nullopt;
    int n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

/// A value of the field: a number in range or one of the field's names.
int fieldValue(std::string_view text, const FieldSpec& limits) {
    if (auto n = number(text)) {
        // A readable number outside the range is refused at once and not tried as a name.
        if (*n < limits.min || *n > limits.max) refuseValue(text);
        return *n;
    }
    if (limits.names != nullptr) {
        // Names are compared without regard to case. "Mar" is entry 2 of the months, so it gives 1
        // + 2 = 3.
        const std::string name = lower(text);
        for (int i = 0; limits.names[i] != nullptr; ++i) {
            if (name == limits.names[i]) return limits.min + i;
        }
    }
    refuseValue(text);
}

// Adds the values of one field to `out`. "1-10/4,30" sets 1, 5, 9 and 30. N must be larger than
// limits.max, because bitset::set throws for a position outside the set.
template <size_t N>
void parseField(std::string_view field, const FieldSpec& limits, std::bitset<N>& out) {
    if (field == "*" || (limits.question && field == "?")) {
        for (int v = limits.min; v <= limits.max; ++v) out.set(static_cast<size_t>(v));
        return;
    }
    size_t pos = 0;
    // The "<=" gives a trailing comma one more round with an empty item, so "1," is refused. After
    // the last item pos is set to size + 1, which ends the loop.
    while (pos <= field.size()) {
        const size_t comma = field.find(',', pos);
        const std::string_view item =
            field.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos);
        pos = comma == std::string_view::npos ? field.size() + 1 : comma + 1;
        if (item.empty()) refuseItem(item);

        std::string_view base = item;
        int step = 1;
        if (const size_t slash = item.find('/'); slash != std::string_view::npos) {
            base = item.substr(0, slash);
            const std::string_view stepText = item.substr(slash + 1);
            // Refuses a second slash, as in "1/2/3", and a step without a base, as in "/5".
            if (stepText.find('/') != std::string_view::npos || base.empty()) refuseItem(item);
            auto n = number(stepText);
            // A step of 0 must not get through, since the loop that sets the values would never
            // end.
            if (!n || *n < 1) refuseValue(stepText);
            step = *n;
        }
        int first = 0;
        int last = 0;
        if (base == "*" || (limits.question && base == "?")) {
            first = limits.min;
            last = limits.max;
        } else if (const size_t dash = base.find('-'); dash != std::string_view::npos) {
            const std::string_view lowText = base.substr(0, dash);
            const std::string_view highText = base.substr(dash + 1);
            if (highText.find('-') != std::string_view::npos) refuseItem(item);
            // Both ends may be names, so "mon-fri" covers 1 to 5. An empty end, as in "-5", is
            // refused by fieldValue.
            first = fieldValue(lowText, limits);
            last = fieldValue(highText, limits);
            // Ranges do not wrap around: "fri-mon" would be 5 to 1 and is refused.
            if (first > last) refuseItem(item);
        } else {
            first = fieldValue(base, limits);
            // A single value selects itself, with or without a step.
            last = first;
        }
        // Steps count from the start of the range, not from zero: "1-31/10" gives 1, 11, 21 and
        // 31. Overlapping items merely set the same bit again.
        for (int v = first; v <= last; v += step) out.set(static_cast<size_t>(v));
    }
}

/// Go-style duration text ("1h30m", "1.5s", "300ms", "0") in nanoseconds; nullopt when unreadable.
std::optional<long double> durationNanos(std::string_view text) {
    // Zero is the one number accepted without a unit.
    if (text == "0") return 0.0L;
    if (text.empty()) return std::nullopt;
    long double total = 0;
    // Each round takes one number with its unit off the front. "1h30m" adds 3600 and then 1800
    // seconds, in nanoseconds. Units may come in any order or repeat, as they are just summed.
    while (!text.empty()) {
        size_t i = 0;
        bool digits = false;
        long double value = 0;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            value = value * 10 + (text[i] - '0');
            ++i;
            digits = true;
        }
        if (i < text.size() && text[i] == '.') {
            ++i;
            long double scale = 0.1L;
            while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
                value += (text[i] - '0') * scale;
                scale /= 10;
                ++i;
                digits = true;
            }
        }
        // A dot without a digit on either side is no number, while "1.s" and ".5s" are both read.
        if (!digits) return std::nullopt;
        size_t u = i;
        while (u < text.size() && !std::isdigit(static_cast<unsigned char>(text[u])) && text[u] != '.') ++u;
        // The unit runs up to the next digit or dot, so an unknown or missing one fails the
        // comparison below.
        const std::string_view unit = text.substr(i, u - i);
        long double factor = 0;
        if (unit == "ns")
            factor = 1;
        else if (unit == "us" || unit == "\xC2\xB5s" || unit == "\xCE\xBCs")
            factor = 1e3L;
        else if (unit == "ms")
            factor = 1e6L;
        else if (unit == "s")
            factor = 1e9L;
        else if (unit == "m")
            factor = 60e9L;
        else if (unit == "h")
            factor = 3600e9L;
        else
            return std::nullopt;
        total += value * factor;
        text.remove_prefix(u);
    }
    return total;
}

/// The period of "@every <duration>" in whole seconds; refuses the whole expression when unreadable.
int64_t everySeconds(std::string_view duration, std::string_view expression) {
    std::string_view text = trim(duration);
    bool negative = false;
    // The sign is taken off here and applied at the end, so the rest works on the magnitude.
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    long double nanos = 0;
    // Whole days first ("2d", "1d12h"), then an ordinary duration for the rest.
    size_t d = 0;
    while (d < text.size() && std::isdigit(static_cast<unsigned char>(text[d]))) ++d;
    // durationNanos knows no day unit, so days are accepted only as a whole number at the front.
    // "1d12h" gives 86400 + 43200 = 129600 seconds, while "1.5d" is refused.
    if (d > 0 && d < text.size() && text[d] == 'd') {
        auto days = number(text.substr(0, d));
        if (!days) refusePattern(expression);
        nanos += static_cast<long double>(*days) * 86400e9L;
        text.remove_prefix(d + 1);
        // "2d" leaves nothing behind, and durationNanos would refuse an empty text.
        if (!text.empty()) {
            auto rest = durationNanos(text);
            if (!rest) refusePattern(expression);
            nanos += *rest;
        }
    } else {
        auto all = durationNanos(text);
        if (!all) refusePattern(expression);
        nanos = *all;
    }
    // Must come before the cast below, as converting a value too large for int64_t is undefined
    // behaviour.
    if (nanos > 9.2e18L) refusePattern(expression);  // beyond what a duration can hold
    // Fractions of a second are dropped from the magnitude: "1500ms" gives 1, "500ms" gives 0 and
    // "-1.5s" gives -1.
    const auto seconds = static_cast<int64_t>(std::floor(nanos / 1e9L));
    return negative ? -seconds : seconds;
}

// `expression` serves only for the error about the field count, so the user sees what was written
// rather than the text a named form stands for.
CronSchedule parseFields(std::string_view fieldsText, std::string_view expression) {
    std::vector<std::string_view> fields;
    size_t i = 0;
    while (i < fieldsText.size()) {
        while (i < fieldsText.size() && std::isspace(static_cast<unsigned char>(fieldsText[i]))) ++i;
        size_t start = i;
        while (i < fieldsText.size() && !std::isspace(static_cast<unsigned char>(fieldsText[i]))) ++i;
        // With white space at the end, the last round finds no characters, and the test keeps an
        // empty field out.
        if (i > start) fields.push_back(fieldsText.substr(start, i - start));
    }
    // The seconds field is required, so the common five-field form is refused.
    if (fields.size() != 6) refusePattern(expression);
    CronSchedule s;
    parseField(fields[0], kFields[0], s.seconds);
    parseField(fields[1], kFields[1], s.minutes);
    parseField(fields[2], kFields[2], s.hours);
    parseField(fields[3], kFields[3], s.daysOfMonth);
    parseField(fields[4], kFields[4], s.months);
    parseField(fields[5], kFields[5], s.daysOfWeek);
    return s;
}

}  // namespace

// All six sets must contain the time, so a restricted day of month and a restricted day of week
// have to hold together.
bool CronSchedule::matches(const std::tm& t) const {
    if (every) return false;
    // The remainder maps a leap second, where tm_sec is 60, to second 0. tm_mon counts from 0 but
    // the months set from 1, hence the + 1 below.
    return seconds.test(static_cast<size_t>(t.tm_sec % 60)) && minutes.test(static_cast<size_t>(t.tm_min)) &&
           hours.test(static_cast<size_t>(t.tm_hour)) && daysOfMonth.test(static_cast<size_t>(t.tm_mday)) &&
           months.test(static_cast<size_t>(t.tm_mon + 1)) && daysOfWeek.test(static_cast<size_t>(t.tm_wday));
}

CronSchedule parseCron(std::string_view expression) {
    const std::string_view text = trim(expression);
    if (!text.empty() && text.front() == '@') {
        // The lowercase copy serves for recognising the name, so "@Daily" works too.
        const std::string name = lower(text);
        static constexpr std::pair<const char*, const char*> kNamed[] = {
            {"@yearly", "0 0 0 1 1 *"}, {"@annually", "0 0 0 1 1 *"}, {"@monthly", "0 0 0 1 * *"},
            {"@weekly", "0 0 0 * * 0"}, {"@daily", "0 0 0 * * *"},    {"@midnight", "0 0 0 * * *"},
            {"@hourly", "0 0 * * * *"},
        };
        for (const auto& [named, fields] : kNamed) {
            if (name == named) return parseFields(fields, expression);
        }
        constexpr std::string_view kEvery = "@every";
        // White space must follow "@every". Since the text is already trimmed, a bare "@every" is
        // too short and is refused below; the size test also guards the index into name.
        if (name.size() > kEvery.size() && name.compare(0, kEvery.size(), kEvery) == 0 &&
            std::isspace(static_cast<unsigned char>(name[kEvery.size()]))) {
            CronSchedule s;
            s.every = true;
            // Cuts the duration from the original text, not the lowercase copy, so units keep
            // their case and "1H" is refused. The position fits both because lower() keeps the
            // length.
            s.everySeconds = everySeconds(text.substr(kEvery.size()), expression);
            return s;
        }
        refusePattern(expression);
    }
    return parseFields(text, expression);
}

}  // namespace velmo::jobs
