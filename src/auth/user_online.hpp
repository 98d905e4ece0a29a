#pragma once
// sys_user_online: one row per bearer token issued at sign-in.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "store/mapping.hpp"

namespace velmo::auth {

/// The column names of sys_user_online, one member per column in table order.
struct SysUserOnlineColumns {
    std::string_view id = "id";
    std::string_view uuid = "uuid";
    std::string_view token = "token";
    std::string_view createTime = "create_time";
    std::string_view userName = "user_name";
    std::string_view ip = "ip";
    std::string_view explorer = "explorer";
    std::string_view os = "os";
};

/// The column-name record of sys_user_online.
inline constexpr SysUserOnlineColumns kSysUserOnlineColumns{};

/// One row of sys_user_online.
struct SysUserOnline {
    uint64_t id = 0;         ///< row id
    std::string uuid;        ///< identifier assigned at sign-in
    std::string token;       ///< the bearer token (unique)
    store::Time createTime;  ///< time the sign-in was recorded
    std::string userName;    ///< sys_user.user_name
    std::string ip;          ///< client address
    std::string explorer;    ///< browser name
    std::string os;          ///< operating-system name

    static constexpr auto kColumns =
        std::make_tuple(store::column(kSysUserOnlineColumns.id, &SysUserOnline::id),
                        store::column(kSysUserOnlineColumns.uuid, &SysUserOnline::uuid),
                        store::column(kSysUserOnlineColumns.token, &SysUserOnline::token),
                        store::column(kSysUserOnlineColumns.createTime, &SysUserOnline::createTime),
                        store::column(kSysUserOnlineColumns.userName, &SysUserOnline::userName),
                        store::column(kSysUserOnlineColumns.ip, &SysUserOnline::ip),
                        store::column(kSysUserOnlineColumns.explorer, &SysUserOnline::explorer),
                        store::column(kSysUserOnlineColumns.os, &SysUserOnline::os));
};

}  // namespace velmo::auth
