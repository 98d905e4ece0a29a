#include "access/role_handler.hpp"

#include "frame/api_error.hpp"
#include "frame/log.hpp"
#include "frame/record.hpp"
#include "frame/response.hpp"

namespace velmo::access {

namespace {

/// The "roleId" parameter of the edit form and the edit page.
struct RoleIdReq {
    uint64_t roleId = 0;
    static constexpr auto kFields = std::make_tuple(frame::field("roleId", &RoleIdReq::roleId));
};

/// The whole rule tree, or ApiError `message` when the rules cannot be read.
Json ruleTree(RuleService& rules, const char* message) {
    try {
        return RuleService::getMenuListTree(0, rules.getMenuList());
    } catch (const frame::ApiError& e) {
        VLOG_ERROR("rule list for the role form cannot be read: {} {}", e.what(), e.detail());
        throw frame::ApiError(message, e.detail());
    }
}

}  // namespace

void RoleHandler::roleList(frame::Request& request) const {
    auto req = frame::bindRecord<SelectPageReq>(request);
    Json page;
    try {
        page = roles_.getRoleListSearch(req).toJson();
    } catch (const frame::ApiError& e) {
        VLOG_ERROR("role page cannot be read: {} {}", e.what(), e.detail());
        throw frame::ApiError("获取数据失败", e.detail());
    }
    frame::susJson(request, "success", std::move(page));
}

void RoleHandler::getRoleMenu(frame::Request& request) const {
    frame::susJson(request, "success", Json{{"menuList", ruleTree(rules_, "获取数据失败")}});
}

void RoleHandler::addRole(frame::Request& request) const {
    roles_.addRolePost(request.params());
    frame::susJson(request, "success", "添加角色成功");
}

void RoleHandler::getRole(frame::Request& request) const {
    const uint64_t id = frame::bindRecord<RoleIdReq>(request).roleId;
    std::optional<SysRole> role;
    try {
        role = roles_.one(id);
    } catch (const frame::ApiError& e) {
        VLOG_ERROR("role {} cannot be read: {}", id, e.detail());
        throw frame::ApiError("获取角色数据失败", e.detail());
    }
    Json tree = ruleTree(rules_, "获取菜单数据失败");
    Json checked = Json::array();
    for (uint64_t rule : roles_.getFilteredNamedPolicy(id)) checked.push_back(rule);
    Json data = Json::object();
    data["menuList"] = std::move(tree);
    data["role"] = role ? store::toJson(*role) : Json(nullptr);
    data["checkedRules"] = std::move(checked);
    frame::susJson(request, "success", std::move(data));
}

void RoleHandler::editRole(frame::Request& request) const {
    const frame::Params& form = request.params();
    roles_.editRolePost(form, frame::bindParams<RoleIdReq>(form).roleId);
    frame::susJson(request, "success", "修改角色成功");
}

void RoleHandler::statusSetRole(frame::Request& request) const {
    roles_.statusSetRole(frame::bindRecord<StatusSetReq>(request));
    frame::susJson(request, "success", "状态设置成功");
}

void RoleHandler::roleDataScope(frame::Request& request) const {
    auto req = frame::bindRecord<DataScopeReq>(request);
    req.sentFrom(request.params());
    roles_.roleDataScope(req);
    frame::susJson(request, "success", req.toJson());
}

void RoleHandler::deleteRole(frame::Request& request) const {
    auto ids = frame::bindRecord<frame::IdsReq>(request).ids;
    if (ids.empty()) throw frame::ApiError("删除失败，参数错误");
    roles_.deleteByIds(ids);
    frame::susJson(request, "success", "删除成功");
}

}  // namespace velmo::access
