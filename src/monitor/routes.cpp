/*
 * Binds the monitor's one GET route to its handler and documents the reply with the service's own
 * schema.
 */
#include "monitor/routes.hpp"

#include "monitor/server_info_handler.hpp"
#include "monitor/server_info_service.hpp"

namespace velmo::monitor {

void bindServerInfoRoutes(const frame::Group& monitorGroup, ServerInfoHandler& h) {
    monitorGroup.group("/server").get("/info", h, &ServerInfoHandler::info,
                                      frame::returns(ServerInfoService::infoSchema()));
}

}  // namespace velmo::monitor
