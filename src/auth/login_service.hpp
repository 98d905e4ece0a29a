#pragma once
// Sign-in and sign-out: the captcha, the sign-in limits, the account checks, the login log, the token
// session and the online row of a sign-in; the online rows and the session of a sign-out.

#include <string>
#include <string_view>

#include "auth/token_service.hpp"
#include "frame/json.hpp"
#include "frame/record.hpp"

namespace velmo::audit {
class LoginLogService;
}
namespace velmo::org {
struct LoginUserRes;
class UserService;
}  // namespace velmo::org

namespace velmo::auth {

class CaptchaService;
class LoginGuard;
class UserOnlineService;

/// The sign-in parameters.
struct LoginParamsReq {
    std::string username;
    std::string password;
    std::string verifyCode;
    std::string verifyKey;

    static constexpr auto kFields =
        std::make_tuple(frame::field("username", &LoginParamsReq::username, "required#用户名不能为空"),
                        frame::field("password", &LoginParamsReq::password, "required#密码不能为空"),
                        frame::field("verifyCode", &LoginParamsReq::verifyCode, "required#验证码不能为空"),
                        frame::field("verifyKey", &LoginParamsReq::verifyKey));
};

/// The module name every sign-in of the console is logged under.
inline constexpr const char* kLoginModule = "系统后台";

/// Where a sign-in comes from.
struct SignInClient {
    std::string ip;         ///< the client address (frame::getClientIp)
    std::string userAgent;  ///< the User-Agent header
};

/// A sign-in whose account passed: the signed-in user without password hash and salt, and the
/// token, or the token-library failure of making its session.
struct SignedIn {
    Json userInfo;
    TokenResult token;
};

/// The sign-in service: every step of a sign-in and a sign-out after the request is bound.
class LoginService {
  public:
    /// Uses the given services, which must outlive this one.
    LoginService(CaptchaService& captcha, TokenService& tokens, org::UserService& users,
                 audit::LoginLogService& loginLog, UserOnlineService& online, LoginGuard& guard)
        : captcha_(captcha),
          tokens_(tokens),
          users_(users),
          loginLog_(loginLog),
          online_(online),
          guard_(guard) {}

    /// Checks the captcha (unless the debug switch is on), the address's and the user name's limits and
    /// the account, records the sign-in on the user, makes the token session, hands the login log its
    /// entry and queues the online row. ApiError "验证码输入错误" (nothing logged) or, logged with status 0,
    /// the limits' refusals (LoginGuard) or the account's failure ("获取用户信息失败", "账号密码错误",
    /// "账号已被冻结", "抱歉!您不属于后台管理员!"). A session that cannot be made is logged with status 0
    /// and the token-library message, and comes back in `token`.
    SignedIn signIn(const LoginParamsReq& req, const SignInClient& client) const;

    /// Removes the online rows of the token of a "Bearer" header and of the `token` parameter, then ends
    /// the session of the request's token (extractToken). The reply: "Logout success", or the failure of
    /// finding a token.
    TokenResult signOut(std::string_view authorization, std::string_view tokenParam) const;

  private:
    org::LoginUserRes checkAccount(const LoginParamsReq& req, const SignInClient& client) const;
    void logAttempt(const LoginParamsReq& req, const SignInClient& client, int status, std::string msg) const;
    void recordOnline(const org::LoginUserRes& user, const SignInClient& client,
                      const TokenResult& token) const;

    CaptchaService& captcha_;
    TokenService& tokens_;
    org::UserService& users_;
    audit::LoginLogService& loginLog_;
    UserOnlineService& online_;
    LoginGuard& guard_;
};

}  // namespace velmo::auth
