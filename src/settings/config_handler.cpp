#include "settings/config_handler.hpp"

#include "frame/api_error.hpp"

namespace velmo::settings {

namespace {}  // namespace

Json ConfigHandler::list(const SysConfigSearchReq& req) const {
    return service_.selectListByPage(req).toJson(kConfigPageLayout);
}

Json ConfigHandler::add(SysConfigAddReq req, const frame::Request& call) const {
    // Set before the call, because the service writes this field to create_by as it stands.
    req.createBy = frame::signedInUser(call).id;
    service_.add(req);
    return "添加参数成功";
}

Json ConfigHandler::get(const IdReq& req) const {
    auto config = service_.getById(req.id);
    return config ? store::toJson(*config) : Json(nullptr);
}

Json ConfigHandler::edit(SysConfigEditReq req, const frame::Request& call) const {
    req.updateBy = frame::signedInUser(call).id;
    service_.editSave(req);
    return "修改参数成功";
}

Json ConfigHandler::remove(const frame::IdsReq& req) const {
    // An empty list stops here, so the service neither runs the delete nor drops its cache tag.
    if (req.ids.empty()) throw frame::ApiError("删除失败");
    service_.deleteByIds(req.ids);
    return "删除成功";
}

}  // namespace velmo::settings
