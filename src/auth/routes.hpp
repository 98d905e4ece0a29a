#pragma once
// Routes of sign-in, sign-out and online sessions.

#include "frame/router.hpp"

namespace velmo::auth {

class LoginHandler;
class UserOnlineHandler;

/// Any method on <group>/login and <group>/logout.
void bindLoginRoutes(const frame::Group& group, LoginHandler& handler);
/// <monitor>/online/list and <monitor>/online/forceLogout.
void bindOnlineRoutes(const frame::Group& monitor, UserOnlineHandler& handler);

}  // namespace velmo::auth
