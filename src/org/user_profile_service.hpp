#pragma once
// The signed-in user's own account: the profile with department, roles and posts, the avatar, the
// profile fields and the password. Every operation acts on the user id it is given, which the handlers
// take from the request context only.

#include <cstdint>
#include <string>
#include <utility>

#include "frame/json.hpp"
#include "frame/record.hpp"
#include "org/account_settings.hpp"

namespace velmo::access {
class RoleService;
class Enforcer;
}  // namespace velmo::access

namespace velmo::org {

/// The profile fields a user changes.
struct ProfileUpReq {
    uint64_t userId = 0;  ///< the signed-in user, never a parameter
    std::string userNickname;
    std::string mobile;
    std::string userEmail;
    int64_t sex = 0;

    static constexpr auto kFields = std::make_tuple(
        frame::field("userNickname", &ProfileUpReq::userNickname, "required#用户昵称不能为空"),
        frame::field("mobile", &ProfileUpReq::mobile, "required|phone#手机号不能为空|手机号格式错误"),
        frame::field("userEmail", &ProfileUpReq::userEmail, "email#邮箱格式错误"),
        frame::field("sex", &ProfileUpReq::sex));
};

/// A password change: the old password proves the user, the new one may be any non-empty text.
struct ProfileUpdatePwdReq {
    uint64_t userId = 0;  ///< the signed-in user, never a parameter
    std::string oldPassword;
    std::string newPassword;

    static constexpr auto kFields = std::make_tuple(
        frame::field("oldPassword", &ProfileUpdatePwdReq::oldPassword, "required#旧密码不能为空"),
        frame::field("newPassword", &ProfileUpdatePwdReq::newPassword, "required#新密码不能为空"));
};

/// The profile service. None of its writes touches updated_at (they are unscoped updates).
class UserProfileService {
  public:
    /// Reads roles through `roles` and the user's grouping lines through `enforcer`; both must outlive
    /// the service. Passwords are stored and sessions ended as `accounts` says.
    UserProfileService(access::RoleService& roles, access::Enforcer& enforcer, AccountSettings accounts = {})
        : roles_(roles), enforcer_(enforcer), accounts_(std::move(accounts)) {}

    /// The user with "dept" (or null), "roleInfo" ([{"roleId", "name"}] or null) and "post"
    /// ([{"postId", "postName"}] or null); "userPassword" and "userSalt" are empty texts. ApiError
    /// "获取用户数据失败" (unreadable), "用户不存在" (no such live user), "获取角色数据失败",
    /// "获取用户角色数据失败", "获取部门数据失败", "获取用户岗位信息失败".
    Json profile(uint64_t userId) const;
    /// Sets the avatar address; ApiError "设置头像失败" (also when the user is gone).
    void setAvatar(uint64_t userId, const std::string& avatar) const;
    /// Writes nickname, mobile, e-mail and sex; ApiError "手机号已经存在" when another account holds the
    /// mobile, "修改用户信息失败" on any other failure and when the user is gone.
    void profileEdit(const ProfileUpReq& req) const;
    /// Checks the old password, then stores the new one under a new salt and ends the account's other
    /// sessions, keeping that of `current` (the user's own request); ApiError "原始密码错误!", "用户不存在",
    /// "获取用户数据失败" or "修改密码失败".
    void profileUpdatePwd(const ProfileUpdatePwdReq& req, const frame::Request* current = nullptr) const;

  private:
    access::RoleService& roles_;
    access::Enforcer& enforcer_;
    AccountSettings accounts_;
};

}  // namespace velmo::org
