/*
 * Serves the department pages by handing bound request records to the department service and
 * returning its results as JSON, or a fixed success text after a change. Add and edit first stamp
 * the record with the signed-in user's id.
 */
#include "org/dept_handler.hpp"

#include "access/role_service.hpp"
#include "frame/api_error.hpp"
#include "store/mapping.hpp"

namespace velmo::org {

namespace {

/// The status of an enabled department, the only ones the trees show.
constexpr const char* kEnabled = "1";

}  // namespace

Json DeptHandler::list(const SysDeptSearchParams& req) const { return store::toJson(service_.getList(req)); }

Json DeptHandler::add(SysDeptAddParams req, const frame::Request& call) const {
    req.createdBy = frame::signedInUser(call).id;
    service_.add(req);
    return "添加成功";
}

Json DeptHandler::get(const DeptIdReq& req) const {
    if (req.id <= 0) throw frame::ApiError("参数错误");
    auto dept = service_.getDeptById(req.id);
    return dept ? store::toJson(*dept) : Json(nullptr);
}

Json DeptHandler::edit(EditParams req, const frame::Request& call) const {
    req.updatedBy = static_cast<int64_t>(frame::signedInUser(call).id);
    service_.editDept(req);
    return "编辑成功";
}

Json DeptHandler::remove(const DeptIdReq& req) const {
    // Id 0 is the parent the trees start from, so letting it through would make the service gather
    // and delete every department reachable from the roots.
    if (req.id == 0) throw frame::ApiError("删除失败");
    service_.delDept(req.id);
    return "删除成功";
}

// An enabled department below a disabled one is missing too: its parent is not in the filtered
// list, so the walk from 0 does not reach it.
Json DeptHandler::enabledTree() const {
    SysDeptSearchParams enabled;
    enabled.status = kEnabled;
    return toJson(DeptService::getDeptListTree(0, service_.getList(enabled)));
}

Json DeptHandler::treeSelect(const frame::Request&) const { return Json{{"depts", enabledTree()}}; }

Json DeptHandler::roleDeptTreeSelect(const RoleIdReq& req) const {
    if (req.roleId == 0) throw frame::ApiError("参数错误");
    Json out = Json::object();
    out["depts"] = enabledTree();
    out["checkedKeys"] = roles_.getRoleDepts(static_cast<uint64_t>(req.roleId));
    return out;
}

}  // namespace velmo::org
