#pragma once
// Handlers of the online-session pages.

#include "auth/user_online_service.hpp"
#include "frame/handler.hpp"

namespace velmo::auth {

/// The online-session pages: each binds its record, calls the online service and returns the reply data.
class UserOnlineHandler {
  public:
    /// Serves through `online` and `tokens`, which must outlive the handler.
    UserOnlineHandler(UserOnlineService& online, TokenService& tokens) : online_(online), tokens_(tokens) {}

    /// GET list: one page of sessions, without their tokens.
    Json list(const SysUserOnlineSearchReq& req) const;
    /// PUT forceLogout: removes the chosen rows and ends their token sessions; "参数错误" without ids.
    Json forceLogout(const frame::IdsReq& req) const;

  private:
    UserOnlineService& online_;
    TokenService& tokens_;
};

}  // namespace velmo::auth
