#include "auth/login_service.hpp"

#include "audit/login_log_service.hpp"
#include "auth/captcha_service.hpp"
#include "auth/user_online_service.hpp"
#include "frame/api_error.hpp"
#include "frame/debug_switch.hpp"
#include "frame/time_util.hpp"
#include "frame/user_agent.hpp"
#include "org/user_service.hpp"

namespace velmo::auth {

namespace {

/// The token of an Authorization header of the form "Bearer <token>", or empty text.
std::string bearerToken(std::string_view header) {
    size_t blank = header.find(' ');
    if (blank == std::string_view::npos || header.substr(0, blank) != "Bearer") return {};
    return std::string(header.substr(blank + 1));
}

}  // namespace

SignedIn LoginService::signIn(const LoginParamsReq& req, const SignInClient& client) const {
    if (!frame::debugSwitchOn() && !captcha_.verify(req.verifyKey, req.verifyCode)) {
        throw frame::ApiError("验证码输入错误");
    }
    org::LoginUserRes user;
    try {
        user = users_.getAdminUserByUsernamePassword(req.username, req.password);
    } catch (const frame::ApiError& e) {
        loginLog_.invoke({0, req.username, client.ip, client.userAgent, e.what(), kLoginModule});
        throw;
    }
    SignedIn out;
    out.userInfo = user.toPublicJson();
    users_.updateLoginInfo(user.id, client.ip);
    loginLog_.invoke({1, req.username, client.ip, client.userAgent, "登录成功", kLoginModule});

    const std::string userKey = tokens_.makeUserKey(user.id, user.userName, user.userPassword, client.ip);
    out.token = tokens_.generateToken(userKey, out.userInfo);
    if (!out.token.ok()) return out;

    const auto agent = frame::parseUserAgent(client.userAgent);
    SysUserOnline online;
    online.uuid = out.token.entry.value("uuid", "");
    online.token = out.token.token;
    online.createTime = frame::nowDateTime();
    online.userName = user.userName;
    online.ip = client.ip;
    online.explorer = agent.browser;
    online.os = agent.os;
    online_.invoke(std::move(online));
    return out;
}

TokenResult LoginService::signOut(std::string_view authorization, std::string_view tokenParam) const {
    if (std::string token = bearerToken(authorization); !token.empty()) online_.deleteOnlineByToken(token);
    if (!tokenParam.empty()) online_.deleteOnlineByToken(std::string(tokenParam));
    TokenResult extracted = tokens_.extractToken(authorization, tokenParam);
    if (!extracted.ok()) return extracted;
    // The reply does not depend on the removal: a token that cannot be decrypted has no session to end.
    tokens_.removeToken(extracted.token);
    TokenResult done;
    done.token = std::move(extracted.token);
    return done;
}

}  // namespace velmo::auth
