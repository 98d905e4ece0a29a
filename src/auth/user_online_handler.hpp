#pragma once
// Handlers of the online-session pages.

#include "auth/user_online_service.hpp"
#include "frame/request.hpp"

namespace velmo::auth {

class UserOnlineHandler {
public:
    UserOnlineHandler(UserOnlineService& online, TokenService& tokens) : online_(online), tokens_(tokens) {}

    /// GET list: one page of sessions, without their tokens.
    void list(frame::Request& request) const;
    /// PUT forceLogout: removes the chosen rows and ends their token sessions.
    void forceLogout(frame::Request& request) const;

private:
    UserOnlineService& online_;
    TokenService& tokens_;
};

}  // namespace velmo::auth
