#pragma once
// sys_login_log: one row per sign-in attempt.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "store/mapping.hpp"

namespace velmo::audit {

/// The column names of sys_login_log, one member per column in table order.
struct SysLoginLogColumns {
    std::string_view infoId = "info_id";
    std::string_view loginName = "login_name";
    std::string_view ipaddr = "ipaddr";
    std::string_view loginLocation = "login_location";
    std::string_view browser = "browser";
    std::string_view os = "os";
    std::string_view status = "status";
    std::string_view msg = "msg";
    std::string_view loginTime = "login_time";
    std::string_view module = "module";
};

/// The column-name record of sys_login_log.
inline constexpr SysLoginLogColumns kSysLoginLogColumns{};

/// One row of sys_login_log.
struct SysLoginLog {
    int64_t infoId = 0;         ///< row id
    std::string loginName;      ///< user name entered
    std::string ipaddr;         ///< client address
    std::string loginLocation;  ///< place derived from the address
    std::string browser;        ///< browser name
    std::string os;             ///< operating-system name
    int64_t status = 0;         ///< outcome
    std::string msg;            ///< outcome message
    store::Time loginTime;      ///< time of the attempt
    std::string module;         ///< part of the system signed in to

    static constexpr auto kColumns =
        std::make_tuple(store::column(kSysLoginLogColumns.infoId, &SysLoginLog::infoId),
                        store::column(kSysLoginLogColumns.loginName, &SysLoginLog::loginName),
                        store::column(kSysLoginLogColumns.ipaddr, &SysLoginLog::ipaddr),
                        store::column(kSysLoginLogColumns.loginLocation, &SysLoginLog::loginLocation),
                        store::column(kSysLoginLogColumns.browser, &SysLoginLog::browser),
                        store::column(kSysLoginLogColumns.os, &SysLoginLog::os),
                        store::column(kSysLoginLogColumns.status, &SysLoginLog::status),
                        store::column(kSysLoginLogColumns.msg, &SysLoginLog::msg),
                        store::column(kSysLoginLogColumns.loginTime, &SysLoginLog::loginTime),
                        store::column(kSysLoginLogColumns.module, &SysLoginLog::module));
};

}  // namespace velmo::audit
