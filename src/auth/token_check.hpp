#pragma once
// The middleware of the /system groups: the token check and the request context.

#include <string_view>

#include "frame/router.hpp"

namespace velmo::auth {

class TokenService;

/// True for the sign-in and sign-out paths, which the token check lets through: those ending in /login
/// or /logout, one trailing "/" ignored.
bool signInPath(std::string_view path);

/// Refuses a request without a valid token session with {"code": -401 or -99, "msg": "用户信息验证失败"};
/// signInPath paths pass unchecked.
frame::Middleware tokenCheck(TokenService& tokens);

/// Puts the signed-in user of the request's session (or the empty user) into the request context.
frame::Middleware contextMiddleware(TokenService& tokens);

}  // namespace velmo::auth
