#pragma once
// Times are formatted and parsed in Asia/Shanghai, whatever the host's zone.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmo::frame {

/// The zone every time of the system is written and read in.
inline constexpr const char* kProcessZone = "Asia/Shanghai";

/// Makes kProcessZone the process's local zone (TZ and tzset). Call once, early, before threads start.
void setProcessZone();

/// "YYYY-MM-DD hh:mm:ss" for Unix seconds.
std::string timeStampToDateTime(int64_t unixSeconds);
/// "YYYY-MM-DD" for Unix seconds.
std::string timeStampToDate(int64_t unixSeconds);
/// The current time as "YYYY-MM-DD hh:mm:ss".
std::string nowDateTime();
/// Unix seconds of a date text ("YYYY-MM-DD", "YYYY-MM-DD hh:mm[:ss]", "YYYY/MM/DD ...",
/// "YYYY-MM-DDThh:mm:ss"); nullopt when the text cannot be read.
std::optional<int64_t> parseDateTime(std::string_view text);
/// As parseDateTime, but unreadable text is logged and gives 0.
int64_t strToTimestamp(std::string_view text);

}  // namespace velmo::frame
