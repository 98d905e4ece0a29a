#pragma once
// Handlers of the role pages (`sysRole`).

#include "access/auth_rule_service.hpp"
#include "access/role_service.hpp"
#include "frame/request.hpp"

namespace velmo::access {

class RoleHandler {
  public:
    /// Serves through `roles` and reads the rule tree from `rules`; both must outlive the handler.
    RoleHandler(RoleService& roles, RuleService& rules) : roles_(roles), rules_(rules) {}

    /// GET roleList: {"currentPage", "total", "list"}; "获取数据失败" on any read failure.
    void roleList(frame::Request& request) const;
    /// GET addRole: {"menuList": the whole rule tree}; "获取数据失败" when the rules cannot be read.
    void getRoleMenu(frame::Request& request) const;
    /// POST addRole: creates the role of the form; data "添加角色成功".
    void addRole(frame::Request& request) const;
    /// GET editRole: {"menuList", "role" (null for no such role), "checkedRules"}.
    void getRole(frame::Request& request) const;
    /// PUT editRole: changes the role of the form; data "修改角色成功".
    void editRole(frame::Request& request) const;
    /// PUT statusSetRole: data "状态设置成功".
    void statusSetRole(frame::Request& request) const;
    /// PUT roleDataScope: sets the data scope; data is the request echoed back.
    void roleDataScope(frame::Request& request) const;
    /// DELETE deleteRole: deletes the roles `ids`; "删除失败，参数错误" without ids; data "删除成功".
    void deleteRole(frame::Request& request) const;

  private:
    RoleService& roles_;
    RuleService& rules_;
};

}  // namespace velmo::access
