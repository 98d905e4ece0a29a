#pragma once
// The middleware of the /system groups: the token check and the request context.

#include <string_view>

#include "frame/router.hpp"

namespace velmo::auth {

class AccountGate;
class TokenService;

/// True for the sign-in and sign-out paths, which the token check lets through: those ending in /login
/// or /logout, one trailing "/" ignored.
bool signInPath(std::string_view path);

/// Refuses a request without a valid token session with {"code": -401 or -99, "msg": "用户信息验证失败"},
/// and with -401 one whose account `accounts` no longer admits (gone or frozen; no check without it);
/// signInPath paths pass unchecked. `tokens` and `accounts` must outlive the middleware.
frame::Middleware tokenCheck(TokenService& tokens, AccountGate* accounts = nullptr);

/// The user key of the session that the token check validated for `request`; empty when none.
std::string sessionUserKey(const frame::Request& request);

/// Puts the signed-in user of the request's session (or the empty user) into the request context.
frame::Middleware contextMiddleware(TokenService& tokens);

}  // namespace velmo::auth
