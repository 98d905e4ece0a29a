#pragma once
// The access object of sys_user.

#include "org/user.hpp"
#include "store/table_dao.hpp"

namespace velmo::org {

/// Access object of sys_user: its description, column names and queries.
class SysUserDao : public store::TableDao<SysUserDao, SysUser, SysUserColumns> {
  public:
    SysUserDao()
        : TableDao(store::tableMeta<SysUser>("sys_user", {kSysUserColumns.id}, kSysUserColumns.id)) {}

    /// The sign-in columns of the (not deleted) user with this account name; nullopt when none.
    std::optional<LoginUserRes> findByUsername(std::string_view userName) const {
        const auto& c = kSysUserColumns;
        auto row = query()
                       .fields({c.id, c.userName, c.userNickname, c.userPassword, c.userSalt, c.userStatus,
                                c.isAdmin, c.avatar, c.deptId})
                       .whereEq(c.userName, userName)
                       .one();
        if (!row) return std::nullopt;
        return store::fromRow<LoginUserRes>(*row);
    }

    /// Records a sign-in's address and time; unscoped, so updated_at keeps its value.
    void upLoginInfo(uint64_t id, std::string_view ip, const std::string& now) const {
        const auto& c = kSysUserColumns;
        unscoped().query().whereEq(c.id, id).update(store::Data{{c.lastLoginIp, ip}, {c.lastLoginTime, now}});
    }
};

/// The shared access object of sys_user; thread-safe, created on first use.
inline const SysUserDao& sysUserDao() {
    static const SysUserDao dao;
    return dao;
}

}  // namespace velmo::org
