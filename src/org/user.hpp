#pragma once
// sys_user: user accounts.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "frame/json.hpp"
#include "store/mapping.hpp"

namespace velmo::org {

/// The column names of sys_user, one member per column in table order; the times are those of
/// store::timeColumns().
struct SysUserColumns {
    std::string_view id = "id";
    std::string_view userName = "user_name";
    std::string_view mobile = "mobile";
    std::string_view userNickname = "user_nickname";
    std::string_view birthday = "birthday";
    std::string_view userPassword = "user_password";
    std::string_view userSalt = "user_salt";
    std::string_view userStatus = "user_status";
    std::string_view userEmail = "user_email";
    std::string_view sex = "sex";
    std::string_view avatar = "avatar";
    std::string_view deptId = "dept_id";
    std::string_view remark = "remark";
    std::string_view isAdmin = "is_admin";
    std::string_view address = "address";
    std::string_view describe = "describe";
    std::string_view phoneNum = "phone_num";
    std::string_view lastLoginIp = "last_login_ip";
    std::string_view lastLoginTime = "last_login_time";
};

/// The column-name record of sys_user.
inline constexpr SysUserColumns kSysUserColumns{};

/// One row of sys_user; the columns the administration's add and edit forms set are inputs.
struct SysUser : store::Stamps {
    uint64_t id = 0;            ///< user id
    std::string userName;       ///< account name used to sign in (unique)
    std::string mobile;         ///< mobile telephone number (unique)
    std::string userNickname;   ///< display name
    int64_t birthday = 0;       ///< birthday as an integer
    std::string userPassword;   ///< salted password hash
    std::string userSalt;       ///< per-user salt
    uint64_t userStatus = 0;    ///< 0 frozen, any other value active
    std::string userEmail;      ///< e-mail address
    int64_t sex = 0;            ///< sex code
    std::string avatar;         ///< avatar image address
    uint64_t deptId = 0;        ///< sys_dept.dept_id of the department
    std::string remark;         ///< remark
    int64_t isAdmin = 0;        ///< 1 may sign in to the console
    std::string address;        ///< postal address
    std::string describe;       ///< self-description
    std::string phoneNum;       ///< telephone number
    std::string lastLoginIp;    ///< address of the last sign-in
    store::Time lastLoginTime;  ///< time of the last sign-in

    static constexpr auto kColumns = store::columns(
        store::column(kSysUserColumns.id, &SysUser::id),
        store::column(kSysUserColumns.userName, &SysUser::userName),
        store::input(kSysUserColumns.mobile, "phonenumber", &SysUser::mobile,
                     "required|phone#手机号不能为空|手机号格式错误"),
        store::input(kSysUserColumns.userNickname, "nickName", &SysUser::userNickname,
                     "required#用户昵称不能为空"),
        store::column(kSysUserColumns.birthday, &SysUser::birthday),
        store::column(kSysUserColumns.userPassword, &SysUser::userPassword),
        store::column(kSysUserColumns.userSalt, &SysUser::userSalt),
        store::input(kSysUserColumns.userStatus, "status", &SysUser::userStatus),
        store::input(kSysUserColumns.userEmail, "email", &SysUser::userEmail, "email#邮箱格式错误"),
        store::input(kSysUserColumns.sex, "sex", &SysUser::sex),
        store::column(kSysUserColumns.avatar, &SysUser::avatar),
        store::input(kSysUserColumns.deptId, "deptId", &SysUser::deptId, "required#用户部门不能为空"),
        store::input(kSysUserColumns.remark, "remark", &SysUser::remark),
        store::input(kSysUserColumns.isAdmin, "isAdmin", &SysUser::isAdmin),
        store::column(kSysUserColumns.address, &SysUser::address),
        store::column(kSysUserColumns.describe, &SysUser::describe),
        store::column(kSysUserColumns.phoneNum, &SysUser::phoneNum),
        store::column(kSysUserColumns.lastLoginIp, &SysUser::lastLoginIp),
        store::column(kSysUserColumns.lastLoginTime, &SysUser::lastLoginTime), store::timeColumns());
};

/// The columns of sys_user the sign-in reads.
struct LoginUserRes {
    uint64_t id = 0;
    std::string userName;
    std::string userNickname;
    std::string userPassword;
    std::string userSalt;
    uint64_t userStatus = 0;
    int64_t isAdmin = 0;
    std::string avatar;
    uint64_t deptId = 0;

    static constexpr auto kColumns =
        std::make_tuple(store::column(kSysUserColumns.id, &LoginUserRes::id),
                        store::column(kSysUserColumns.userName, &LoginUserRes::userName),
                        store::column(kSysUserColumns.userNickname, &LoginUserRes::userNickname),
                        store::column(kSysUserColumns.userPassword, &LoginUserRes::userPassword),
                        store::column(kSysUserColumns.userSalt, &LoginUserRes::userSalt),
                        store::column(kSysUserColumns.userStatus, &LoginUserRes::userStatus),
                        store::column(kSysUserColumns.isAdmin, &LoginUserRes::isAdmin),
                        store::column(kSysUserColumns.avatar, &LoginUserRes::avatar),
                        store::column(kSysUserColumns.deptId, &LoginUserRes::deptId));

    /// The record as it leaves the sign-in: without password hash and salt.
    Json toPublicJson() const {
        Json out = store::toJson(*this);
        out.erase("userPassword");
        out.erase("userSalt");
        return out;
    }
};

}  // namespace velmo::org
