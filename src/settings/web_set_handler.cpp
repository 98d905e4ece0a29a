/*
 * Turns the site-settings service's results into JSON replies.
 */
#include "settings/web_set_handler.hpp"

namespace velmo::settings {

Json WebSetHandler::get(const frame::Request&) const {
    auto row = service_.get();
    return row ? store::toJson(*row) : Json(nullptr);
}

Json WebSetHandler::update(const SysWebSetUpdateReq& req) const {
    // Failures leave as exceptions, so the success text follows only a completed write.
    service_.updateSave(req);
    return "更新成功!";
}

}  // namespace velmo::settings
