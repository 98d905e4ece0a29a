/*
 * Ties paths to handler methods, with the online routes in a subgroup of the group passed in.
 */
#include "auth/routes.hpp"

#include "auth/login_handler.hpp"
#include "auth/login_service.hpp"
#include "auth/user_online_handler.hpp"

namespace velmo::auth {

void bindLoginRoutes(const frame::Group& group, LoginHandler& h) {
    // The record is also named in LoginHandler::login; change both together.
    group.any("/login", h, &LoginHandler::login, frame::takes<LoginParamsReq>());
    group.any("/logout", h, &LoginHandler::logout);
}

void bindOnlineRoutes(const frame::Group& monitor, UserOnlineHandler& h) {
    auto online = monitor.group("/online");
    online.get("/list", h, &UserOnlineHandler::list);
    online.put("/forceLogout", h, &UserOnlineHandler::forceLogout);
}

}  // namespace velmo::auth
