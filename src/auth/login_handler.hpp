#pragma once
// Sign-in and sign-out.

#include "frame/record.hpp"
#include "frame/request.hpp"

namespace velmo::audit {
class LoginLogService;
}
namespace velmo::org {
class UserService;
}

namespace velmo::auth {

class CaptchaService;
class TokenService;
class UserOnlineService;

/// The sign-in parameters.
struct LoginParamsReq {
    std::string username;
    std::string password;
    std::string verifyCode;
    std::string verifyKey;

    static constexpr auto kFields = std::make_tuple(
        frame::field("username", &LoginParamsReq::username, "required#用户名不能为空"),
        frame::field("password", &LoginParamsReq::password, "required#密码不能为空"),
        frame::field("verifyCode", &LoginParamsReq::verifyCode, "required#验证码不能为空"),
        frame::field("verifyKey", &LoginParamsReq::verifyKey));
};

/// The module name every sign-in of the console is logged under.
inline constexpr const char* kLoginModule = "系统后台";

class LoginHandler {
public:
    LoginHandler(CaptchaService& captcha, TokenService& tokens, org::UserService& users,
                 audit::LoginLogService& loginLog, UserOnlineService& online)
        : captcha_(captcha), tokens_(tokens), users_(users), loginLog_(loginLog), online_(online) {}

    /// Any method on .../login: checks the captcha and the account, answers the token.
    void login(frame::Request& request) const;
    /// Any method on .../logout: removes the online rows and the session of the request's token.
    void logout(frame::Request& request) const;

private:
    CaptchaService& captcha_;
    TokenService& tokens_;
    org::UserService& users_;
    audit::LoginLogService& loginLog_;
    UserOnlineService& online_;
};

}  // namespace velmo::auth
