#pragma once
// Routes of access control.

#include "frame/router.hpp"

namespace velmo::access {

class AuthRuleHandler;
class RoleHandler;

/// The menu-rule routes of the /system/auth group: menuList, getMenus, addMenu, modelOptions, menu,
/// editMenu and deleteMenu.
void bindMenuRoutes(const frame::Group& authGroup, AuthRuleHandler& handler);

/// The role routes of the /system/auth group: roleList, addRole (GET form, POST), editRole (GET form, PUT),
/// statusSetRole, roleDataScope and deleteRole.
void bindRoleRoutes(const frame::Group& authGroup, RoleHandler& handler);

}  // namespace velmo::access
