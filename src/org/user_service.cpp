#include "org/user_service.hpp"

#include "frame/api_error.hpp"
#include "frame/crypto.hpp"
#include "frame/log.hpp"
#include "frame/time_util.hpp"
#include "org/user_dao.hpp"
#include "store/db_error.hpp"

namespace velmo::org {

LoginUserRes UserService::getUserByUsernamePassword(std::string_view userName, std::string_view password) const {
    std::optional<LoginUserRes> user;
    try {
        user = sysUserDao().findByUsername(userName);
    } catch (const store::DbError& e) {
        throw frame::ApiError("获取用户信息失败", e.what());
    }
    // An unknown name and a wrong password answer alike.
    if (!user || frame::encryptPassword(password, user->userSalt) != user->userPassword) {
        throw frame::ApiError("账号密码错误");
    }
    return *user;
}

LoginUserRes UserService::getAdminUserByUsernamePassword(std::string_view userName,
                                                         std::string_view password) const {
    LoginUserRes user = getUserByUsernamePassword(userName, password);
    if (user.userStatus == 0) throw frame::ApiError("账号已被冻结");
    if (user.isAdmin != 1) throw frame::ApiError("抱歉!您不属于后台管理员!");
    return user;
}

void UserService::updateLoginInfo(uint64_t id, std::string_view ip) const {
    try {
        sysUserDao().upLoginInfo(id, ip, frame::nowDateTime());
    } catch (const std::exception& e) {
        VLOG_ERROR("recording the sign-in of user {} failed: {}", id, e.what());
    }
}

}  // namespace velmo::org
