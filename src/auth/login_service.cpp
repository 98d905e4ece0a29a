#include "auth/login_service.hpp"

#include "audit/login_log_service.hpp"
#include "audit/user_agent.hpp"
#include "auth/captcha_service.hpp"
#include "auth/login_guard.hpp"
#include "auth/user_online_service.hpp"
#include "frame/api_error.hpp"
#include "frame/debug_switch.hpp"
#include "frame/metrics.hpp"
#include "frame/time_util.hpp"
#include "org/user_service.hpp"

namespace velmo::auth {

namespace {

/// The token of an Authorization header of the form "Bearer <token>", or empty text.
std::string bearerToken(std::string_view header) {
    size_t blank = header.find(' ');
    if (blank == std::string_view::npos || header.substr(0, blank) != "Bearer") return {};
    return std::string(header.substr(blank + 1));
}

/// Sign-ins by result: success, captcha (wrong answer), refused (credentials, lock or address limit),
/// failed (no session could be stored).
void countSignIn(const char* result) {
    frame::metrics::Registry::process()
        .counter("velmo_sign_ins_total", "Sign-ins by result.", {{"result", result}})
        .inc();
}

}  // namespace

SignedIn LoginService::signIn(const LoginParamsReq& req, const SignInClient& client) const {
    if (!frame::debugSwitchOn() && !captcha_.verify(req.verifyKey, req.verifyCode)) {
        countSignIn("captcha");
        throw frame::ApiError("验证码输入错误");
    }
    org::LoginUserRes user;
    try {
        user = checkAccount(req, client);
    } catch (const frame::ApiError& e) {
        countSignIn("refused");
        logAttempt(req, client, 0, e.what());
        throw;
    }
    SignedIn out;
    out.userInfo = user.toPublicJson();
    users_.updateLoginInfo(user.id, client.ip);

    const std::string userKey = tokens_.makeUserKey(user.id, user.userName, user.userPassword, client.ip);
    out.token = tokens_.generateToken(userKey, out.userInfo);
    // Logged after the session is made: a sign-in whose session cannot be stored did not succeed.
    if (!out.token.ok()) {
        countSignIn("failed");
        logAttempt(req, client, 0, out.token.msg);
        return out;
    }
    countSignIn("success");
    logAttempt(req, client, 1, "登录成功");
    recordOnline(user, client, out.token);
    return out;
}

org::LoginUserRes LoginService::checkAccount(const LoginParamsReq& req, const SignInClient& client) const {
    guard_.admitAddress(client.ip);
    // A locked name is refused before its password is looked at, so guessing on gains nothing. Unknown
    // names count like known ones, so that a lock tells nothing about which names exist.
    guard_.admitUser(req.username);
    try {
        org::LoginUserRes user = users_.getAdminUserByUsernamePassword(req.username, req.password);
        guard_.recordSuccess(req.username);
        return user;
    } catch (const frame::ApiError& e) {
        // Only wrong credentials are failures; a frozen account or a database error is not.
        if (std::string_view(e.what()) != org::kWrongCredentials) guard_.releaseAttempt(req.username);
        throw;
    }
}

void LoginService::logAttempt(const LoginParamsReq& req, const SignInClient& client, int status,
                              std::string msg) const {
    loginLog_.invoke({status, req.username, client.ip, client.userAgent, std::move(msg), kLoginModule,
                      frame::nowDateTime()});
}

void LoginService::recordOnline(const org::LoginUserRes& user, const SignInClient& client,
                                const TokenResult& token) const {
    const auto agent = audit::parseUserAgent(client.userAgent);
    SysUserOnline online;
    online.uuid = token.entry.value("uuid", "");
    online.token = token.token;
    online.createTime = frame::nowDateTime();
    online.userName = user.userName;
    online.ip = client.ip;
    online.explorer = agent.browser;
    online.os = agent.os;
    online_.invoke(std::move(online));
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
