#pragma once
// Routes of the server monitor.

#include "frame/router.hpp"

namespace velmo::monitor {

class ServerInfoHandler;

/// <monitorGroup>/server/info (GET).
void bindServerInfoRoutes(const frame::Group& monitorGroup, ServerInfoHandler& handler);

}  // namespace velmo::monitor
