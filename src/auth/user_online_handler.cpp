#include "auth/user_online_handler.hpp"

#include "auth/token_service.hpp"
#include "frame/response.hpp"

namespace velmo::auth {

void UserOnlineHandler::list(frame::Request& request) const {
    auto req = frame::bindRecord<SysUserOnlineSearchReq>(request);
    frame::susJson(request, "success", online_.listPage(req, false).toJson());
}

void UserOnlineHandler::forceLogout(frame::Request& request) const {
    auto ids = frame::bindRecord<frame::IdsReq>(request).ids;
    if (ids.empty()) return frame::failJson(request, "参数错误");
    for (const auto& token : online_.forceLogout(ids)) tokens_.removeToken(token);
    frame::susJson(request, "success", "用户已退出");
}

}  // namespace velmo::auth
