/*
 * Binds the URL paths of menu rules and roles to methods of their handlers and attaches to each
 * route a JSON schema of its answer. Record schemas derive from the record types through schemaOf,
 * while the objects wrapping them are spelled out here by key, so a key renamed in an answer must
 * be renamed here too. A schema that two routes need is built once in the binding function and
 * reused.
 */
#include "access/routes.hpp"

#include "access/auth_rule_handler.hpp"
#include "access/role_handler.hpp"
#include "store/paging.hpp"

namespace velmo::access {

namespace {

using frame::returns;

Json text() { return frame::textSchema(); }

}  // namespace

void bindMenuRoutes(const frame::Group& authGroup, AuthRuleHandler& h) {
    const Json rules = frame::arrayOf(store::schemaOf<SysAuthRuleInfoRes>());
    // Nullable, so the declared answer admits null in place of a list; it serves as the whole
    // answer of modelOptions and as one member of menu.
    const Json models = frame::nullable(frame::arrayOf(store::schemaOf<SysModelInfo>()));
    authGroup.get("/menuList", h, &AuthRuleHandler::menuList,
                  returns(frame::objectSchema({{"list", frame::arrayOf(RuleService::menuTreeSchema())}})));
    authGroup.get("/getMenus", h, &AuthRuleHandler::getMenus,
                  returns(frame::objectSchema({{"parentList", rules}})));
    authGroup.post("/addMenu", h, &AuthRuleHandler::addMenu, returns(text()));
    authGroup.get("/modelOptions", h, &AuthRuleHandler::modelOptions, returns(models));
    authGroup.get("/menu", h, &AuthRuleHandler::getMenu,
                  returns(frame::objectSchema({{"parentList", rules},
                                               {"menu", store::schemaOf<SysAuthRuleInfoRes>()},
                                               {"modelOptions", models}})));
    authGroup.put("/editMenu", h, &AuthRuleHandler::editMenu, returns(text()));
    authGroup.del("/deleteMenu", h, &AuthRuleHandler::deleteMenu, returns(text()));
}

void bindRoleRoutes(const frame::Group& authGroup, RoleHandler& h) {
    const Json tree = frame::arrayOf(RuleService::menuTreeSchema());
    authGroup.get("/roleList", h, &RoleHandler::roleList, returns(store::Page<SysRole>::schema()));
    // Only the verb separates this route from the POST below: GET answers the tree for the form,
    // POST takes the new role.
    authGroup.get("/addRole", h, &RoleHandler::getRoleMenu,
                  returns(frame::objectSchema({{"menuList", tree}})));
    authGroup.post("/addRole", h, &RoleHandler::addRole, returns(text()));
    // The role is declared nullable because an id may name no role, the case in which
    // RoleService::one returns nullopt.
    authGroup.get("/editRole", h, &RoleHandler::getRole,
                  returns(frame::objectSchema({{"menuList", tree},
                                               {"role", frame::nullable(store::schemaOf<SysRole>())},
                                               {"checkedRules", frame::arrayOf(frame::integerSchema())}})));
    authGroup.put("/editRole", h, &RoleHandler::editRole, returns(text()));
    authGroup.put("/statusSetRole", h, &RoleHandler::statusSetRole, returns(text()));
    // Unlike the other changing routes, this one answers an object, with capitalised keys such as
    // "RoleId" although the request field is "roleId".
    authGroup.put("/roleDataScope", h, &RoleHandler::roleDataScope, returns(DataScopeReq::schema()));
    authGroup.del("/deleteRole", h, &RoleHandler::deleteRole, returns(text()));
}

}  // namespace velmo::access
