#pragma once
// User accounts: the lookups of the sign-in (administration of accounts joins later).

#include <cstdint>
#include <string>
#include <string_view>

#include "org/user.hpp"

namespace velmo::org {

class UserService {
public:
    /// The administrator account for a sign-in, or ApiError with "获取用户信息失败", "账号密码错误",
    /// "账号已被冻结" or "抱歉!您不属于后台管理员!".
    LoginUserRes getAdminUserByUsernamePassword(std::string_view userName, std::string_view password) const;
    /// The account whose name and password match, or ApiError ("获取用户信息失败", "账号密码错误").
    LoginUserRes getUserByUsernamePassword(std::string_view userName, std::string_view password) const;
    /// Records the address and time of a sign-in without touching updated_at; errors are logged only.
    void updateLoginInfo(uint64_t id, std::string_view ip) const;
};

}  // namespace velmo::org
