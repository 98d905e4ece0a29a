#pragma once
// The middleware of the /system groups: the token check and the request context.

#include "frame/router.hpp"

namespace velmo::auth {

class TokenService;

/// Refuses a request without a valid token session with {"code": -401 or -99, "msg": "用户信息验证失败"};
/// paths ending in /login or /logout (one trailing "/" ignored) pass unchecked.
frame::Middleware tokenCheck(TokenService& tokens);

/// Puts the signed-in user of the request's session (or the empty user) into the request context.
frame::Middleware contextMiddleware(TokenService& tokens);

}  // namespace velmo::auth
