#pragma once
// Handlers of the site-settings page (sysWebSet).

#include "frame/handler.hpp"
#include "settings/web_set_service.hpp"

namespace velmo::settings {

/// The site-settings page: read and update.
class WebSetHandler {
  public:
    /// Serves through `service`, which must outlive the handler.
    explicit WebSetHandler(WebSetService& service) : service_(service) {}

    /// GET: {"webId", "webContent" (the JSON text as a string)}, or null for an empty table.
    Json get(const frame::Request& call) const;
    /// POST update: "更新成功!".
    Json update(const SysWebSetUpdateReq& req) const;

  private:
    WebSetService& service_;
};

}  // namespace velmo::settings
