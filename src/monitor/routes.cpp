/*
 * Connects the path /server/info below the given group to the handler's info method.
 */
#include "monitor/routes.hpp"

#include "monitor/server_info_handler.hpp"

namespace velmo::monitor {

void bindServerInfoRoutes(const frame::Group& monitorGroup, ServerInfoHandler& h) {
    monitorGroup.group("/server").get("/info", h, &ServerInfoHandler::info);
}

}  // namespace velmo::monitor
