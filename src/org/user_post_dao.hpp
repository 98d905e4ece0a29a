#pragma once
// The access object of sys_user_post.

#include "org/user_post.hpp"
#include "store/table_dao.hpp"

namespace velmo::org {

/// Access object of sys_user_post: its description, column names and queries.
class SysUserPostDao : public store::TableDao<SysUserPostDao, SysUserPost, SysUserPostColumns> {
  public:
    SysUserPostDao()
        : TableDao(store::tableMeta<SysUserPost>("sys_user_post",
                                                 {kSysUserPostColumns.userId, kSysUserPostColumns.postId})) {}
};

/// The shared access object of sys_user_post; thread-safe, created on first use.
inline const SysUserPostDao& sysUserPostDao() {
    static const SysUserPostDao dao;
    return dao;
}

}  // namespace velmo::org
