/*
 * Connects the audit handlers to the router: the log pages as routes below the caller's monitor
 * group, and the recording of operations as a hook that runs after a reply's output.
 */
#include "audit/routes.hpp"

#include "audit/login_log_handler.hpp"
#include "audit/oper_log_handler.hpp"

namespace velmo::audit {

void bindLoginLogRoutes(const frame::Group& monitor, LoginLogHandler& h) {
    auto log = monitor.group("/loginLog");
    log.get("/list", h, &LoginLogHandler::list, frame::returns(LoginLogs::listSchema()));
    // Deleting and clearing both declare a text reply, unlike the list with its page schema.
    log.del("/delete", h, &LoginLogHandler::remove, frame::returns(frame::textSchema()));
    log.del("/clear", h, &LoginLogHandler::clear, frame::returns(frame::textSchema()));
}

void bindOperLogRoutes(const frame::Group& monitor, OperLogHandler& h) {
    auto log = monitor.group("/operLog");
    log.get("/list", h, &OperLogHandler::list, frame::returns(OperLogs::listSchema()));
    log.get("/detail", h, &OperLogHandler::detail, frame::returns(OperLogs::detailSchema()));
    log.del("/delete", h, &OperLogHandler::remove, frame::returns(frame::textSchema()));
    log.del("/clear", h, &OperLogHandler::clear, frame::returns(frame::textSchema()));
}

// The hook keeps a reference to `h`, so the handler must outlive the router's last request.
void hookOperationLog(frame::Router& router, OperLogHandler& h) {
    // One pattern covers /system and /system/demoGenClass alike: hooks match the path, not the group.
    router.hookAfterOutput("/system/*", [&h](frame::Request& r) { h.operationLog(r); });
}

}  // namespace velmo::audit
