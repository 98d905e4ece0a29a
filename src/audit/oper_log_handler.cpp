#include "audit/oper_log_handler.hpp"

#include "access/auth_rule_service.hpp"
#include "frame/log.hpp"
#include "frame/request_util.hpp"

namespace velmo::audit {

namespace {}  // namespace

void OperLogHandler::operationLog(frame::Request& request) const {
    if (!request.context) return;
    SysOperLogAdd item;
    try {
        item.menus = rules_.snapshot();
    } catch (const std::exception& e) {
        VLOG_ERROR("operation log of {}: the menu rules cannot be read: {}", request.path, e.what());
        return;
    }
    item.user = request.context->user;
    item.path = request.path;
    item.route = std::string(request.routePath());
    item.rawQuery = request.query;
    try {
        item.params = request.params().toJson();
    } catch (const std::exception&) {
        // A body that could not be read: the parameters that were read (query, server values) remain.
        item.params = request.params().toJson();
    }
    item.method = request.method;
    item.clientIp = frame::getClientIp(request);
    service_.invoke(std::move(item));
}

Json OperLogHandler::list(const SysOperLogSearchReq& req) const {
    return service_.listByPage(req).toJson(kOperLogPageLayout);
}

Json OperLogHandler::detail(const OperIdReq& req) const {
    Json out = Json::object();
    out["info"] = store::toJson(service_.getById(req.id));
    return out;
}

Json OperLogHandler::remove(const frame::IdsReq& req) const {
    service_.deleteByIds(req.ids);
    return "删除成功";
}

Json OperLogHandler::clear(const frame::Request&) const {
    service_.clear();
    return "清除成功";
}

}  // namespace velmo::audit
