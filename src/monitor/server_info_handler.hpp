#pragma once
// Handler of the server monitor page (sysMonitor).

#include "frame/handler.hpp"
#include "monitor/server_info_service.hpp"

namespace velmo::monitor {

/// The monitor page: host and process figures, gathered afresh on each call (at least one second, for
/// the processor sample).
class ServerInfoHandler {
  public:
    /// Reads through `service`, which must outlive the handler.
    explicit ServerInfoHandler(ServerInfoService& service) : service_(service) {}

    /// GET info: the figures; never fails.
    Json info(const frame::Request& call) const { return service_.info(); }

  private:
    ServerInfoService& service_;
};

}  // namespace velmo::monitor
