/*
 * Turns bound post requests into post service calls and their results into reply data; changes
 * answer with a fixed text once the service returns.
 */
#include "org/post_handler.hpp"

#include "frame/api_error.hpp"
#include "store/mapping.hpp"

namespace velmo::org {

Json PostHandler::list(const SysPostSearchParams& req) const {
    return service_.list(req).toJson(kPostPageLayout);
}

Json PostHandler::get(const PostIdReq& req) const {
    // A missing id keeps the default 0, so it is refused just like an explicit 0.
    if (req.id == 0) throw frame::ApiError("id必须");
    auto post = service_.getOneById(req.id);
    return post ? store::toJson(*post) : Json(nullptr);
}

Json PostHandler::add(SysPostAddParams req, const frame::Request& call) const {
    // Overwrites the field from the session, as createdBy is not among the bound fields.
    req.createdBy = frame::signedInUser(call).id;
    service_.add(req);
    return "添加成功";
}

Json PostHandler::edit(SysPostEditParams req, const frame::Request& call) const {
    req.updatedBy = frame::signedInUser(call).id;
    service_.edit(req);
    return "修改成功";
}

Json PostHandler::remove(const frame::IdsReq& req) const {
    if (req.ids.empty()) throw frame::ApiError("删除失败");
    service_.remove(req.ids);
    return "删除信息成功";
}

}  // namespace velmo::org
