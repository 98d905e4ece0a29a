#include "auth/routes.hpp"

#include "auth/login_handler.hpp"
#include "auth/user_online_handler.hpp"

namespace velmo::auth {

void bindLoginRoutes(const frame::Group& group, LoginHandler& h) {
    group.any("/login", [&h](frame::Request& r) { h.login(r); }, frame::takes<LoginParamsReq>());
    group.any("/logout", [&h](frame::Request& r) { h.logout(r); }, frame::takesNothing());
}

void bindOnlineRoutes(const frame::Group& monitor, UserOnlineHandler& h) {
    auto online = monitor.group("/online");
    online.get("/list", [&h](frame::Request& r) { h.list(r); });
    online.put("/forceLogout", [&h](frame::Request& r) { h.forceLogout(r); });
}

}  // namespace velmo::auth
