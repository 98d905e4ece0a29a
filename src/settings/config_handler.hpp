#pragma once
// Handlers of the system-parameter pages (sysConfig): the plain table's.

#include "frame/handler.hpp"
#include "settings/config_service.hpp"

namespace velmo::settings {

/// The system-parameter pages: list, one, add, edit and delete.
class ConfigHandler : public Configs::Handler {
  public:
    /// Serves through `service`, which must outlive the handler.
    explicit ConfigHandler(ConfigService& service) : Configs::Handler(service.table()) {}
};

}  // namespace velmo::settings
