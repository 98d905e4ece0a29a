#include "audit/routes.hpp"

#include "audit/login_log_handler.hpp"

namespace velmo::audit {

void bindLoginLogRoutes(const frame::Group& monitor, LoginLogHandler& h) {
    auto log = monitor.group("/loginLog");
    log.get("/list", h, &LoginLogHandler::list);
    log.del("/delete", h, &LoginLogHandler::remove);
    log.del("/clear", h, &LoginLogHandler::clear);
}

}  // namespace velmo::audit
