#pragma once
// Handlers of the account pages and of the signed-in user's own data (`user`).

#include <cstdint>
#include <tuple>

#include "frame/handler.hpp"
#include "org/user_service.hpp"

namespace velmo::access {
class RoleService;
class UserMenuService;
}  // namespace velmo::access

namespace velmo::org {

/// The row layout of the user page.
inline constexpr frame::PageLayout kUserPageLayout{{"total", "currentPage", "userList"}};

/// The account pages and the two calls a console makes right after sign-in: each binds its record,
/// calls the services and returns the reply data. No reply carries a password hash or salt.
class UserHandler {
  public:
    /// The "id" parameter of one account.
    struct UserIdReq {
        uint64_t id = 0;
        static constexpr auto kFields = std::make_tuple(frame::field("id", &UserIdReq::id));
    };

    /// Serves through the three services, which must outlive the handler.
    UserHandler(UserService& users, access::UserMenuService& menus, access::RoleService& roles)
        : users_(users), menus_(menus), roles_(roles) {}

    /// GET getInfo: {"user", "roles" (names), "permissions"} of the signed-in user.
    Json getInfo(const frame::Request& call) const;
    /// The schema of getInfo's reply.
    static Json infoSchema();
    /// GET getRouters: the signed-in user's back-office menu tree.
    Json getRouters(const frame::Request& call) const;
    /// GET userList: {"total", "currentPage", "userList"}, each account with its department and roles.
    Json userList(SysUserSearchReq req) const;
    /// GET userGet: {"roleList", "posts"}, the choices of a new account.
    Json get(const frame::Request& call) const;
    /// POST addUser: a new account; data "添加管理员成功".
    Json addUser(const AddUserReq& req) const;
    /// GET getEditUser: the edit form of the account `id`.
    Json getEditUser(const UserIdReq& req) const;
    /// PUT editUser: data "修改管理员成功".
    Json editUser(const EditUserReq& req, const frame::Request& call) const;
    /// PUT resetUserPwd: data "用户密码重置成功".
    Json resetUserPwd(const SysUserResetPwdReq& req) const;
    /// PUT changeUserStatus: data "用户状态设置成功".
    Json changeUserStatus(const SysUserStatusReq& req, const frame::Request& call) const;
    /// DELETE deleteUser: the accounts `ids`; "删除失败，参数错误" without ids, "删除失败" on failure.
    Json deleteUser(const frame::IdsReq& req, const frame::Request& call) const;

  private:
    UserService& users_;
    access::UserMenuService& menus_;
    access::RoleService& roles_;
};

}  // namespace velmo::org
