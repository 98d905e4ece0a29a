/*
 * Passes login-log requests to the service and shapes its results; failures leave as the service's
 * exceptions, so the success texts follow completed calls only.
 */
#include "audit/login_log_handler.hpp"

namespace velmo::audit {

Json LoginLogHandler::list(const SysLoginLogSearchReq& req) const {
    return service_.listByPage(req).toJson();
}

Json LoginLogHandler::remove(const frame::IdsReq& req) const {
    service_.deleteByIds(req.ids);
    return "删除成功";
}

Json LoginLogHandler::clear(const frame::Request&) const {
    service_.clear();
    return "清除成功";
}

}  // namespace velmo::audit
