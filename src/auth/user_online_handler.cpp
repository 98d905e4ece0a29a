#include "auth/user_online_handler.hpp"

#include "auth/token_service.hpp"
#include "frame/api_error.hpp"

namespace velmo::auth {

Json UserOnlineHandler::list(const SysUserOnlineSearchReq& req) const {
    return online_.listPage(req, false).toJson();
}

Json UserOnlineHandler::forceLogout(const frame::IdsReq& req) const {
    if (req.ids.empty()) throw frame::ApiError("参数错误");
    // Each session is ended on its own: one that cannot be removed does not keep the others.
    for (const auto& token : online_.forceLogout(req.ids)) tokens_.removeToken(token);
    return "用户已退出";
}

}  // namespace velmo::auth
