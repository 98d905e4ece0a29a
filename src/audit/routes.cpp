/*
 * Binds the audit log handlers to their paths below the group given by the caller, and hooks the
 * recording of operations into the router.
 */
#include "audit/routes.hpp"

#include "audit/login_log_handler.hpp"
#include "audit/oper_log_handler.hpp"

namespace velmo::audit {

void bindLoginLogRoutes(const frame::Group& monitor, LoginLogHandler& h) {
    auto log = monitor.group("/loginLog");
    log.get("/list", h, &LoginLogHandler::list);
    log.del("/delete", h, &LoginLogHandler::remove);
    log.del("/clear", h, &LoginLogHandler::clear);
}

void bindOperLogRoutes(const frame::Group& monitor, OperLogHandler& h) {
    auto log = monitor.group("/operLog");
    log.get("/list", h, &OperLogHandler::list);
    log.get("/detail", h, &OperLogHandler::detail);
    log.del("/delete", h, &OperLogHandler::remove);
    log.del("/clear", h, &OperLogHandler::clear);
}

// The hook keeps only a reference to `h`, so the handler must live as long as the router can still
// run it.
void hookOperationLog(frame::Router& router, OperLogHandler& h) {
    // One pattern covers /system and /system/demoGenClass alike: hooks match the path, not the group.
    router.hookAfterOutput("/system/*", [&h](frame::Request& r) { h.operationLog(r); });
}

}  // namespace velmo::audit
