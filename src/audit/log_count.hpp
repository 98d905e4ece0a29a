#pragma once
// sys_log_count: the rows of each log per hour of its time column.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "store/mapping.hpp"

namespace velmo::audit {

/// The column names of sys_log_count, one member per column in table order.
struct SysLogCountColumns {
    std::string_view logName = "log_name";
    std::string_view hourStart = "hour_start";
    std::string_view rowCount = "row_count";
    std::string_view lastId = "last_id";
};

/// The column-name record of sys_log_count.
inline constexpr SysLogCountColumns kSysLogCountColumns{};

/// One row of sys_log_count.
struct SysLogCount {
    std::string logName;    ///< the log's table name
    store::Time hourStart;  ///< start of the hour ("YYYY-MM-DD hh:00:00")
    int64_t rowCount = 0;   ///< rows of the log in that hour
    int64_t lastId = 0;     ///< an id no row of the hour exceeds

    static constexpr auto kColumns =
        std::make_tuple(store::column(kSysLogCountColumns.logName, &SysLogCount::logName),
                        store::column(kSysLogCountColumns.hourStart, &SysLogCount::hourStart),
                        store::column(kSysLogCountColumns.rowCount, &SysLogCount::rowCount),
                        store::column(kSysLogCountColumns.lastId, &SysLogCount::lastId));
};

}  // namespace velmo::audit
