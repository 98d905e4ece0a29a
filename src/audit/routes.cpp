#include "audit/routes.hpp"

#include "audit/login_log_handler.hpp"

namespace velmo::audit {

void bindLoginLogRoutes(const frame::Group& monitor, LoginLogHandler& h) {
    auto log = monitor.group("/loginLog");
    log.get("/list", [&h](frame::Request& r) { h.list(r); });
    log.del("/delete", [&h](frame::Request& r) { h.remove(r); });
    log.del("/clear", [&h](frame::Request& r) { h.clear(r); });
}

}  // namespace velmo::audit
