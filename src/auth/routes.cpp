#include "auth/routes.hpp"

#include "auth/login_handler.hpp"
#include "auth/login_service.hpp"
#include "auth/user_online_handler.hpp"
#include "store/paging.hpp"

namespace velmo::auth {

void bindLoginRoutes(const frame::Group& group, LoginHandler& h) {
    group.publicWork().any(
        "/login", h, &LoginHandler::login,
        frame::takes<LoginParamsReq>().returns(frame::objectSchema({{"token", frame::textSchema()}})));
    // The sign-out reads the token of the Authorization header or the "token" parameter; its reply's
    // data is the text "Logout success".
    group.any("/logout", h, &LoginHandler::logout, frame::takesNothing().returns(frame::textSchema()));
}

void bindOnlineRoutes(const frame::Group& monitor, UserOnlineHandler& h) {
    auto online = monitor.group("/online");
    online.get("/list", h, &UserOnlineHandler::list, frame::returns(store::Page<SysUserOnline>::schema()));
    online.put("/forceLogout", h, &UserOnlineHandler::forceLogout, frame::returns(frame::textSchema()));
}

}  // namespace velmo::auth
