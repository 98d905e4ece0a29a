#include "access/routes.hpp"

#include "access/auth_rule_handler.hpp"
#include "access/role_handler.hpp"

namespace velmo::access {

void bindMenuRoutes(const frame::Group& authGroup, AuthRuleHandler& h) {
    authGroup.get("/menuList", [&h](frame::Request& r) { h.menuList(r); });
    authGroup.get("/getMenus", [&h](frame::Request& r) { h.getMenus(r); });
    authGroup.post("/addMenu", [&h](frame::Request& r) { h.addMenu(r); });
    authGroup.get("/modelOptions", [&h](frame::Request& r) { h.modelOptions(r); });
    authGroup.get("/menu", [&h](frame::Request& r) { h.getMenu(r); });
    authGroup.put("/editMenu", [&h](frame::Request& r) { h.editMenu(r); });
    authGroup.del("/deleteMenu", [&h](frame::Request& r) { h.deleteMenu(r); });
}

void bindRoleRoutes(const frame::Group& authGroup, RoleHandler& h) {
    authGroup.get("/roleList", [&h](frame::Request& r) { h.roleList(r); });
    authGroup.get("/addRole", [&h](frame::Request& r) { h.getRoleMenu(r); });
    authGroup.post("/addRole", [&h](frame::Request& r) { h.addRole(r); });
    authGroup.get("/editRole", [&h](frame::Request& r) { h.getRole(r); });
    authGroup.put("/editRole", [&h](frame::Request& r) { h.editRole(r); });
    authGroup.put("/statusSetRole", [&h](frame::Request& r) { h.statusSetRole(r); });
    authGroup.put("/roleDataScope", [&h](frame::Request& r) { h.roleDataScope(r); });
    authGroup.del("/deleteRole", [&h](frame::Request& r) { h.deleteRole(r); });
}

}  // namespace velmo::access
