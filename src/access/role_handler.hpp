#pragma once
// Handlers of the role pages (`sysRole`).

#include "access/auth_rule_service.hpp"
#include "access/role_service.hpp"
#include "frame/handler.hpp"

namespace velmo::access {

/// The role pages: each binds its record, calls the role service and returns the reply data.
class RoleHandler {
  public:
    /// Serves through `roles` and reads the rule tree from `rules`; both must outlive the handler.
    RoleHandler(RoleService& roles, RuleService& rules) : roles_(roles), rules_(rules) {}

    /// GET roleList: {"currentPage", "total", "list"}; "获取数据失败" on any read failure.
    Json roleList(const SelectPageReq& req) const;
    /// GET addRole: {"menuList": the whole rule tree}; "获取数据失败" when the rules cannot be read.
    Json getRoleMenu(const frame::Request& call) const;
    /// POST addRole: creates the role of the form; data "添加角色成功".
    Json addRole(const AddRoleReq& req) const;
    /// GET editRole: {"menuList", "role" (null for no such role), "checkedRules"}.
    Json getRole(const RoleIdReq& req) const;
    /// PUT editRole: changes the role of the form; data "修改角色成功".
    Json editRole(const EditRoleReq& req) const;
    /// PUT statusSetRole: data "状态设置成功".
    Json statusSetRole(const StatusSetReq& req) const;
    /// PUT roleDataScope: sets the data scope; data is the request echoed back.
    Json roleDataScope(const DataScopeReq& req) const;
    /// DELETE deleteRole: deletes the roles `ids`; "删除失败，参数错误" without ids; data "删除成功".
    Json deleteRole(const frame::IdsReq& req) const;

  private:
    RoleService& roles_;
    RuleService& rules_;
};

}  // namespace velmo::access
