#pragma once
// The access object of sys_post.

#include "org/post.hpp"
#include "store/table_dao.hpp"

namespace velmo::org {

/// Access object of sys_post: its description, column names and queries.
class SysPostDao : public store::TableDao<SysPostDao, SysPost, SysPostColumns> {
  public:
    SysPostDao()
        : TableDao(store::tableMeta<SysPost>("sys_post", {kSysPostColumns.postId}, kSysPostColumns.postId)) {}
};

/// The shared access object of sys_post; thread-safe, created on first use.
inline const SysPostDao& sysPostDao() {
    static const SysPostDao dao;
    return dao;
}

}  // namespace velmo::org
