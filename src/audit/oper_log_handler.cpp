/*
 * Copies what the operation log needs out of a request into a self-contained item and queues it,
 * leaving row building and database work to the service's writers.
 */
#include "audit/oper_log_handler.hpp"

#include "access/auth_rule_service.hpp"
#include "frame/log.hpp"
#include "frame/request_util.hpp"

namespace velmo::audit {

void OperLogHandler::operationLog(frame::Request& request) const {
    if (!request.context) return;
    SysOperLogAdd item;
    try {
        // The snapshot travels with the item, so its title is looked up in the rules as they stood
        // at the call, even if they change before the row is built.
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

}  // namespace velmo::audit
