#pragma once
// User accounts (`sysUser`): the lookups of the sign-in, and the administration of accounts: the user
// page with its filters and relations, the form data, adding and editing a user with its roles and
// posts, resetting a password, switching the state and deleting users.
//
// The account row, its post rows and its roles (grouping lines of the policy store, written through a
// PolicyTx on the same connection) change inside one transaction when an account is added, edited or
// deleted: they all change or none does, and the store's memory follows only after the commit.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "frame/json.hpp"
#include "frame/record.hpp"
#include "org/account_settings.hpp"
#include "org/post.hpp"
#include "org/user.hpp"
#include "store/paging.hpp"

namespace velmo::access {
class Enforcer;
class PolicyStore;
class PolicyTx;
class RoleService;
class UserMenuService;
}  // namespace velmo::access
namespace velmo::store {
class Conn;
}

namespace velmo::org {

/// The add and edit forms: the account's input columns, and the posts and roles it is given.
struct SetUserReq : SysUser {
    std::vector<int64_t> postIds;
    std::vector<int64_t> roleIds;

    static constexpr auto kFields =
        std::make_tuple(store::inputField<&SysUser::deptId>(), store::inputField<&SysUser::userEmail>(),
                        store::inputField<&SysUser::userNickname>(), store::inputField<&SysUser::mobile>(),
                        frame::field("postIds", &SetUserReq::postIds), store::inputField<&SysUser::remark>(),
                        frame::field("roleIds", &SetUserReq::roleIds), store::inputField<&SysUser::sex>(),
                        store::inputField<&SysUser::userStatus>(), store::inputField<&SysUser::isAdmin>());
};

/// The rules and message of a password that is set.
inline constexpr std::string_view kPasswordRules =
    "required|password#密码不能为空|密码以字母开头，只能包含字母、数字和下划线，长度在6~18之间";

/// A new account.
struct AddUserReq {
    SetUserReq user;
    std::string userName;
    std::string password;

    static constexpr auto kFields =
        std::make_tuple(frame::embed(&AddUserReq::user),
                        frame::field("userName", &AddUserReq::userName, "required#用户账号不能为空"),
                        frame::field("password", &AddUserReq::password, kPasswordRules));
};

/// The new state of an existing account (its name and password stay).
struct EditUserReq {
    SetUserReq user;
    int64_t userId = 0;

    static constexpr auto kFields =
        std::make_tuple(frame::embed(&EditUserReq::user),
                        frame::field("userId", &EditUserReq::userId, "required#用户id不能为空"));
};

/// A new password for an account.
struct SysUserResetPwdReq {
    uint64_t id = 0;
    std::string password;

    static constexpr auto kFields =
        std::make_tuple(frame::field("userId", &SysUserResetPwdReq::id, "required#用户id不能为空"),
                        frame::field("password", &SysUserResetPwdReq::password, kPasswordRules));
};

/// A new state for an account: 0 frozen, anything else active.
struct SysUserStatusReq {
    uint64_t id = 0;
    uint64_t userStatus = 0;

    static constexpr auto kFields =
        std::make_tuple(frame::field("userId", &SysUserStatusReq::id, "required#用户id不能为空"),
                        frame::field("status", &SysUserStatusReq::userStatus, "required#用户状态不能为空"));
};

/// Filters of the user page; each applies only when not empty.
struct SysUserSearchReq {
    std::string deptId;            ///< a department: its users and those of its enabled sub-departments
    std::vector<int64_t> deptIds;  ///< departments given directly; those of deptId are appended
    std::string phonenumber;       ///< part of the mobile number
    std::string status;            ///< exact user_status; text that is not a number counts as 0
    std::string keyWords;          ///< part of the account name or the nickname ("userName" or "keyWords")
    frame::PageReq page;           ///< paging and the created_at range

    static constexpr auto kFields = std::make_tuple(
        frame::field("deptId", &SysUserSearchReq::deptId),
        frame::byName("deptIds", &SysUserSearchReq::deptIds),
        frame::field("phonenumber", &SysUserSearchReq::phonenumber),
        frame::field("status", &SysUserSearchReq::status),
        // Both names fill the key words; "userName" wins when both are sent.
        frame::field("keyWords", &SysUserSearchReq::keyWords),
        frame::field("userName", &SysUserSearchReq::keyWords), frame::embed(&SysUserSearchReq::page));
};

/// The account as every reply carries it: password hash and salt always sent as empty texts.
Json publicUserJson(SysUser user);
/// The schema of an account as the lists and the profile show it: publicUserJson with "dept",
/// "roleInfo" ([{"roleId", "name"}] or null) and "post" ([{"postId", "postName"}] or null).
Json userRowSchema();
/// The schema of getEditUser's reply.
Json editUserSchema();

/// The one answer for an unknown user name and for a wrong password, so that neither shows which it was.
inline constexpr const char* kWrongCredentials = "账号密码错误";

/// Refusals that keep the accounts holding the system reachable.
inline constexpr const char* kCannotDeleteSelf = "不能删除当前登录的账号";
inline constexpr const char* kCannotFreezeSelf = "不能冻结当前登录的账号";
inline constexpr const char* kCannotDeleteSystemAdmin = "系统管理员账号不能删除";
inline constexpr const char* kCannotFreezeSystemAdmin = "系统管理员账号不能冻结";

/// The service object of accounts. Thread-safe.
class UserService {
  public:
    /// Reads roles from `roles`, a user's roles through `menus` and writes grouping lines through
    /// `enforcer`; all three must outlive the service.
    /// Stores passwords in the form `accounts` names and ends sessions through it when an account is
    /// frozen, deleted or given a new password.
    UserService(access::RoleService& roles, access::UserMenuService& menus, access::Enforcer& enforcer,
                AccountSettings accounts = {});

    /// The administrator account for a sign-in, or ApiError with "获取用户信息失败", "账号密码错误",
    /// "账号已被冻结" or "抱歉!您不属于后台管理员!".
    LoginUserRes getAdminUserByUsernamePassword(std::string_view userName, std::string_view password) const;
    /// The account whose name and password match, or ApiError ("获取用户信息失败", "账号密码错误").
    LoginUserRes getUserByUsernamePassword(std::string_view userName, std::string_view password) const;
    /// Records the address and time of a sign-in without touching updated_at; errors are logged only.
    void updateLoginInfo(uint64_t id, std::string_view ip) const;
    /// True when the account exists (not deleted) and is not frozen; nullopt when it cannot be read.
    std::optional<bool> accountActive(uint64_t id) const;

    /// WriteDeptIdsOfSearchReq: appends deptId and the ids of its enabled descendants (pre-order, each
    /// once, never through a disabled department) to deptIds; ApiError "获取部门数据失败".
    void writeDeptIdsOfSearchReq(SysUserSearchReq& req) const;
    /// GetUserList: one page of the matching accounts, id ascending, without password and salt; ApiError
    /// "获取用户列表数据失败".
    store::Page<SysUser> getUserList(const SysUserSearchReq& req) const;
    /// GetUsersRoleDept: each account with "dept" (or null), "roleInfo" (or null) and "post": null.
    Json getUsersRoleDept(const std::vector<SysUser>& users) const;
    /// GetUserRoleDeptPost: one account with "dept", "roleInfo" and "post" (each null when empty).
    Json getUserRoleDeptPost(const SysUser& user) const;

    /// AddUser: the account with a new salt, its posts and its roles; ApiError "事务开启失败",
    /// "用户名已经存在", "手机号已经存在", "添加用户失败", "设置用户岗位信息失败" or "设置用户权限失败",
    /// each leaving no account, post row or role behind.
    void addUser(const AddUserReq& req) const;
    /// EditUser by `callerId`: the columns of the form, the posts and the roles of the account; ApiError
    /// "手机号已经存在", "事务开启失败", "获取用户信息失败", "修改用户信息失败", "设置用户岗位信息失败" or
    /// "设置用户权限失败", each leaving the account, its posts and its roles as they were. Freezing the
    /// caller's own account or a system administrator's is refused (kCannotFreezeSelf,
    /// kCannotFreezeSystemAdmin); a frozen account's sessions end.
    void editUser(const EditUserReq& req, uint64_t callerId = 0) const;
    /// ResetUserPwd: a new salt and the hash of the new password, and every session of the account ends;
    /// an unknown id changes nothing. ApiError "重置用户密码失败".
    void resetUserPwd(const SysUserResetPwdReq& req) const;
    /// ChangeUserStatus by `callerId`: sets user_status; freezing ends the account's sessions. ApiError
    /// kCannotFreezeSelf, kCannotFreezeSystemAdmin (nothing changed) or "设置用户状态失败".
    void changeUserStatus(const SysUserStatusReq& req, uint64_t callerId = 0) const;
    /// DeleteUser by `callerId`: soft-deletes the accounts and removes their posts and grouping lines in
    /// one transaction, then ends their sessions. ApiError kCannotDeleteSelf, kCannotDeleteSystemAdmin
    /// (nothing deleted) or "删除失败" with nothing changed.
    void deleteUser(const std::vector<int64_t>& ids, uint64_t callerId = 0) const;

    /// GetUserInfoById: the account, with password and salt only when asked; nullopt when none. ApiError
    /// "获取用户数据失败".
    std::optional<SysUser> getUserInfoById(uint64_t id, bool withPassword = false) const;
    /// GetEditUser: {"roleList", "userInfo" (or null), "checkedRoleIds", "posts", "checkedPosts"}.
    Json getEditUser(uint64_t id) const;
    /// GetUsedPost: the posts in use, post_sort then post_id ascending; ApiError "获取岗位数据失败".
    std::vector<SysPost> getUsedPost() const;
    /// GetUserPostIds: the post ids of the account; ApiError "获取用户岗位信息失败".
    std::vector<int64_t> getUserPostIds(uint64_t userId) const;
    /// GetPostsByUserId: the posts of the account; ApiError "获取用户岗位信息失败".
    std::vector<SysPost> getPostsByUserId(uint64_t userId) const;

  private:
    /// The policy store, or ApiError `message` (the enforcer's error is logged).
    access::PolicyStore& policyStore(std::string_view message) const;
    /// Replaces the account's grouping lines by those of `roleIds` inside the transaction of `lines`;
    /// ApiError "设置用户权限失败".
    static void writeRoles(access::PolicyTx& lines, uint64_t userId, const std::vector<std::string>& roleIds);

    /// Refuses `selfMessage` when `ids` hold `callerId`, `adminMessage` when they hold a system
    /// administrator.
    void refuseHeldAccounts(const std::vector<uint64_t>& ids, uint64_t callerId, const char* selfMessage,
                            const char* adminMessage) const;
    void endSessions(uint64_t userId) const;
    /// Rewrites a verified password of the other form in the configured one (errors logged only).
    void upgradePassword(LoginUserRes& user, std::string_view password) const;
    /// The stored form of a new password; ApiError `failure` when it cannot be made.
    StoredPassword newPassword(std::string_view password, std::string_view failure) const;

    access::RoleService& roles_;
    access::UserMenuService& menus_;
    access::Enforcer& enforcer_;
    AccountSettings accounts_;
};

}  // namespace velmo::org
