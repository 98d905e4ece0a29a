#include "auth/login_handler.hpp"

#include "audit/login_log_service.hpp"
#include "auth/captcha_service.hpp"
#include "auth/token_service.hpp"
#include "auth/user_online_service.hpp"
#include "frame/api_error.hpp"
#include "frame/debug_switch.hpp"
#include "frame/log.hpp"
#include "frame/request_util.hpp"
#include "frame/response.hpp"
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

void LoginHandler::login(frame::Request& request) const {
    auto req = frame::bindRecord<LoginParamsReq>(request);
    if (!frame::debugSwitchOn() && !captcha_.verify(req.verifyKey, req.verifyCode)) {
        return frame::failJson(request, "验证码输入错误");
    }
    const std::string ip = frame::getClientIp(request);
    const std::string userAgent(request.header("User-Agent"));
    org::LoginUserRes user;
    try {
        user = users_.getAdminUserByUsernamePassword(req.username, req.password);
    } catch (const frame::ApiError& e) {
        if (!e.detail().empty()) VLOG_ERROR("sign-in of {}: {}", req.username, e.detail());
        loginLog_.invoke({0, req.username, ip, userAgent, e.what(), kLoginModule});
        return frame::failJson(request, e.what());
    }
    Json userInfo = user.toPublicJson();
    request.setParam("userInfo", userInfo);
    users_.updateLoginInfo(user.id, ip);
    loginLog_.invoke({1, req.username, ip, userAgent, "登录成功", kLoginModule});

    const std::string userKey = tokens_.makeUserKey(user.id, user.userName, user.userPassword, ip);
    TokenResult result = tokens_.generateToken(userKey, std::move(userInfo));
    if (!result.ok()) return frame::writeJson(request, result.toJson());

    const auto agent = frame::parseUserAgent(userAgent);
    SysUserOnline online;
    online.uuid = result.entry.value("uuid", "");
    online.token = result.token;
    online.createTime = frame::nowDateTime();
    online.userName = user.userName;
    online.ip = ip;
    online.explorer = agent.browser;
    online.os = agent.os;
    online_.invoke(std::move(online));
    frame::susJson(request, "success", Json{{"token", result.token}});
}

void LoginHandler::logout(frame::Request& request) const {
    if (std::string token = bearerToken(request.header("Authorization")); !token.empty()) {
        online_.deleteOnlineByToken(token);
    }
    if (const Json* param = request.params().find("token"); param != nullptr) {
        if (std::string token = frame::paramText(*param); !token.empty()) online_.deleteOnlineByToken(token);
    }
    TokenResult extracted = tokens_.extractToken(request);
    if (!extracted.ok()) return frame::writeJson(request, extracted.toJson());
    tokens_.removeToken(extracted.token);
    frame::writeJson(request, TokenResult{}.toJson("Logout success"));
}

}  // namespace velmo::auth
