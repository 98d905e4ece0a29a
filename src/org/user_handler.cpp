/*
 * Answers the console's account requests by calling the user, role and menu services and shaping
 * their results as JSON. The signed-in user is taken from the request context and not from client
 * parameters, both for the user's own data and as the acting user handed to edits, status changes
 * and deletions. What a user may see follows from their roles, with the super admin as a separate
 * case. Changing methods return a fixed message once the service call is over, so an exception
 * from the service replaces that message.
 */
#include "org/user_handler.hpp"

#include <string>
#include <vector>

#include "access/role_service.hpp"
#include "access/user_menu_service.hpp"
#include "frame/api_error.hpp"
#include "frame/log.hpp"
#include "store/mapping.hpp"

namespace velmo::org {

namespace {

/// The signed-in user as the console reads it.
Json ctxUserJson(const frame::CtxUser& u) {
    // These keys and ctxUserSchema below list the same seven fields; add or rename one in both.
    Json out = Json::object();
    out["id"] = u.id;
    out["userName"] = u.userName;
    out["deptId"] = u.deptId;
    out["userNickname"] = u.userNickname;
    out["userStatus"] = u.userStatus;
    out["isAdmin"] = u.isAdmin;
    out["avatar"] = u.avatar;
    return out;
}

Json ctxUserSchema() {
    return frame::named("CtxUser", frame::objectSchema({{"id", frame::integerSchema()},
                                                        {"userName", frame::textSchema()},
                                                        {"deptId", frame::integerSchema()},
                                                        {"userNickname", frame::textSchema()},
                                                        {"userStatus", frame::integerSchema()},
                                                        {"isAdmin", frame::integerSchema()},
                                                        {"avatar", frame::textSchema()}}));
}

// Keeps the order of the roles; no roles give an empty list.
std::vector<uint64_t> idsOf(const std::vector<access::SysRole>& roles) {
    std::vector<uint64_t> ids;
    ids.reserve(roles.size());
    for (const auto& role : roles) ids.push_back(role.id);
    return ids;
}

}  // namespace

Json UserHandler::getInfo(const frame::Request& call) const {
    const frame::CtxUser& user = frame::signedInUser(call);
    // Picks this user's roles out of the complete role list; the names shown and the permissions
    // looked up below both come from this one result.
    const auto roles = menus_.getAdminRole(user.id, roles_.getRoleList());
    // Starts as an array so that a user without roles gets [] in the reply and not null; the same
    // holds for the permissions.
    Json names = Json::array();
    for (const auto& role : roles) names.push_back(role.name);
    Json permissions = Json::array();
    // The super admin gets a single entry standing for all permissions in place of a list
    // collected from roles, so access does not depend on which roles are assigned.
    if (menus_.isSuperAdmin(user.id)) {
        permissions.push_back(access::kAllPermissions);
    } else {
        for (auto& p : menus_.getPermissions(idsOf(roles))) permissions.push_back(std::move(p));
    }
    Json out = Json::object();
    out["user"] = ctxUserJson(user);
    out["roles"] = std::move(names);
    out["permissions"] = std::move(permissions);
    return out;
}

Json UserHandler::infoSchema() {
    return frame::objectSchema({{"user", ctxUserSchema()},
                                {"roles", frame::arrayOf(frame::textSchema())},
                                {"permissions", frame::arrayOf(frame::textSchema())}});
}

Json UserHandler::getRouters(const frame::Request& call) const {
    const uint64_t userId = frame::signedInUser(call).id;
    const auto roles = menus_.getAdminRole(userId, roles_.getRoleList());
    // The super admin's tree starts from all menus, any other user's from the menus of their
    // roles; either one then passes through backOfficeOnly before it is returned.
    const Json tree =
        menus_.isSuperAdmin(userId) ? menus_.getAllMenus() : menus_.getAdminMenusByRoleIds(idsOf(roles));
    return access::UserMenuService::backOfficeOnly(tree);
}

Json UserHandler::userList(SysUserSearchReq req) const {
    // Must come before the query: it completes the department ids in `req`, which getUserList then
    // reads. This is why `req` is taken by value.
    users_.writeDeptIdsOfSearchReq(req);
    const auto page = users_.getUserList(req);
    // Only the rows of the current page are joined with their roles and departments, while the
    // total comes from the search itself.
    return frame::pageReply(kUserPageLayout, page.currentPage, page.total,
                            users_.getUsersRoleDept(page.rows));
}

Json UserHandler::get(const frame::Request&) const {
    std::vector<access::SysRole> roles;
    try {
        roles = roles_.getRoleList();
    } catch (const frame::ApiError& e) {
        // Gives the client one message for a failed role read and moves the original into the
        // detail: "A" with detail "B" becomes "A B". An error while reading the posts is outside
        // this block and goes out unchanged.
        throw frame::ApiError("获取角色数据失败", std::string(e.what()) + " " + e.detail());
    }
    Json out = Json::object();
    out["roleList"] = store::toJson(roles);
    out["posts"] = store::toJson(users_.getUsedPost());
    return out;
}

Json UserHandler::addUser(const AddUserReq& req) const {
    users_.addUser(req);
    // The literal turns into a JSON string, which is what the route declares with text().
    return "添加管理员成功";
}

Json UserHandler::getEditUser(const UserIdReq& req) const { return users_.getEditUser(req.id); }

Json UserHandler::editUser(const EditUserReq& req, const frame::Request& call) const {
    users_.editUser(req, frame::signedInUser(call).id);
    return "修改管理员成功";
}

Json UserHandler::resetUserPwd(const SysUserResetPwdReq& req) const {
    users_.resetUserPwd(req);
    return "用户密码重置成功";
}

Json UserHandler::changeUserStatus(const SysUserStatusReq& req, const frame::Request& call) const {
    users_.changeUserStatus(req, frame::signedInUser(call).id);
    return "用户状态设置成功";
}

Json UserHandler::deleteUser(const frame::IdsReq& req, const frame::Request& call) const {
    // Refused before the service is called, so an empty id list ends in an error and not in a
    // "删除成功" for nothing deleted.
    if (req.ids.empty()) throw frame::ApiError("删除失败，参数错误");
    users_.deleteUser(req.ids, frame::signedInUser(call).id);
    return "删除成功";
}

}  // namespace velmo::org
