#include "audit/login_log_handler.hpp"

#include "frame/record.hpp"
#include "frame/response.hpp"

namespace velmo::audit {

void LoginLogHandler::list(frame::Request& request) const {
    auto req = frame::bindRecord<SysLoginLogSearchReq>(request);
    frame::susJson(request, "success", service_.listByPage(req).toJson());
}

void LoginLogHandler::remove(frame::Request& request) const {
    service_.deleteByIds(frame::bindRecord<frame::IdsReq>(request).ids);
    frame::susJson(request, "success", "删除成功");
}

void LoginLogHandler::clear(frame::Request& request) const {
    service_.clear();
    frame::susJson(request, "success", "清除成功");
}

}  // namespace velmo::audit
