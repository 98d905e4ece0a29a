// A job's schedule expression as an administrator enters it: parsed, then matched against one moment.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string_view>

#include "jobs/cron_parser.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view expression(reinterpret_cast<const char*>(data), size);
    try {
        const velmo::jobs::CronSchedule schedule = velmo::jobs::parseCron(expression);
        std::tm t{};
        t.tm_sec = 30, t.tm_min = 15, t.tm_hour = 12, t.tm_mday = 31, t.tm_mon = 11, t.tm_wday = 6;
        (void)schedule.matches(t);
    } catch (const velmo::jobs::CronError&) {
        // A refusal is the expected answer to most inputs.
    }
    return 0;
}
