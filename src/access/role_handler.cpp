/*
 * Turns already bound role requests into calls on the role and rule services and shapes what they
 * return into reply data. Changes answer with a fixed text, except the data scope change, which
 * echoes its request; failures leave as exceptions.
 */
#include "access/role_handler.hpp"

#include "frame/api_error.hpp"

namespace velmo::access {

Json RoleHandler::roleList(const SelectPageReq& req) const { return roles_.getRoleListSearch(req).toJson(); }

Json RoleHandler::getRoleMenu(const frame::Request&) const {
    return Json{{"menuList", RuleService::getMenuListTree(0, rules_.getMenuList())}};
}

Json RoleHandler::addRole(const AddRoleReq& req) const {
    // The id that addRolePost returns is dropped, so the client has to read the list again to
    // learn it.
    roles_.addRolePost(req);
    return "添加角色成功";
}

Json RoleHandler::getRole(const RoleIdReq& req) const {
    const std::optional<SysRole> role = roles_.one(req.roleId);
    Json tree;
    // Only the tree is guarded: a failed read of the role or its grants keeps its own message.
    try {
        tree = RuleService::getMenuListTree(0, rules_.getMenuList());
    } catch (const frame::ApiError& e) {
        // The edit form names the part that failed; the rule list's own message goes to the log.
        throw frame::ApiError("获取菜单数据失败", e.what());
    }
    Json checked = Json::array();
    // Runs for a missing role too; a granted rule that does not parse as a number shows up as 0.
    for (uint64_t rule : roles_.getFilteredNamedPolicy(req.roleId)) checked.push_back(rule);
    Json data = Json::object();
    data["menuList"] = std::move(tree);
    data["role"] = role ? store::toJson(*role) : Json(nullptr);
    data["checkedRules"] = std::move(checked);
    return data;
}

Json RoleHandler::editRole(const EditRoleReq& req) const {
    roles_.editRolePost(req);
    return "修改角色成功";
}

Json RoleHandler::statusSetRole(const StatusSetReq& req) const {
    roles_.statusSetRole(req);
    return "状态设置成功";
}

Json RoleHandler::roleDataScope(const DataScopeReq& req) const {
    roles_.roleDataScope(req);
    // Built from the request, not the table: departments 3, 3 are stored once but echoed twice.
    return req.toJson();
}

Json RoleHandler::deleteRole(const frame::IdsReq& req) const {
    // Stops an empty list before the service opens a transaction.
    if (req.ids.empty()) throw frame::ApiError("删除失败，参数错误");
    roles_.deleteByIds(req.ids);
    return "删除成功";
}

}  // namespace velmo::access
