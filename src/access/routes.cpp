/*
 * Binds each HTTP verb and path of menu rules and roles to a member function of its handler. The
 * two functions share no state and can run in either order.
 */
#include "access/routes.hpp"

#include "access/auth_rule_handler.hpp"
#include "access/role_handler.hpp"

namespace velmo::access {

// The handler goes in by reference with a member pointer for each route, so it should outlive the
// router.
void bindMenuRoutes(const frame::Group& authGroup, AuthRuleHandler& h) {
    authGroup.get("/menuList", h, &AuthRuleHandler::menuList);
    authGroup.get("/getMenus", h, &AuthRuleHandler::getMenus);
    authGroup.post("/addMenu", h, &AuthRuleHandler::addMenu);
    authGroup.get("/modelOptions", h, &AuthRuleHandler::modelOptions);
    authGroup.get("/menu", h, &AuthRuleHandler::getMenu);
    authGroup.put("/editMenu", h, &AuthRuleHandler::editMenu);
    authGroup.del("/deleteMenu", h, &AuthRuleHandler::deleteMenu);
}

// addRole and editRole each appear twice, told apart by verb alone: GET loads the form, while POST
// or PUT saves it.
void bindRoleRoutes(const frame::Group& authGroup, RoleHandler& h) {
    authGroup.get("/roleList", h, &RoleHandler::roleList);
    authGroup.get("/addRole", h, &RoleHandler::getRoleMenu);
    authGroup.post("/addRole", h, &RoleHandler::addRole);
    authGroup.get("/editRole", h, &RoleHandler::getRole);
    authGroup.put("/editRole", h, &RoleHandler::editRole);
    authGroup.put("/statusSetRole", h, &RoleHandler::statusSetRole);
    authGroup.put("/roleDataScope", h, &RoleHandler::roleDataScope);
    authGroup.del("/deleteRole", h, &RoleHandler::deleteRole);
}

}  // namespace velmo::access
