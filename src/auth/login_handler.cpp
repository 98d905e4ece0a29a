/*
 * Binds a request to the service call and writes what comes back. Refusals thrown as exceptions
 * pass through uncaught, while token failures arrive as values and are written here.
 */
#include "auth/login_handler.hpp"

#include "frame/request_util.hpp"
#include "frame/response.hpp"

namespace velmo::auth {

void LoginHandler::login(frame::Request& request) const {
    const auto req = frame::bindRecord<LoginParamsReq>(request);
    SignedIn done =
        service_.signIn(req, {frame::getClientIp(request), std::string(request.header("User-Agent"))});
    // Set before the token is looked at, so the request carries it either way.
    request.setParam("userInfo", std::move(done.userInfo));
    if (!done.token.ok()) return frame::writeJson(request, done.token.toJson());
    frame::susJson(request, "success", Json{{"token", done.token.token}});
}

void LoginHandler::logout(frame::Request& request) const {
    const TokenResult result =
        service_.signOut(request.header("Authorization"), TokenService::tokenParam(request));
    frame::writeJson(request, result.ok() ? result.toJson("Logout success") : result.toJson());
}

}  // namespace velmo::auth
