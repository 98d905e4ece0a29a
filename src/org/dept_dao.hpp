#pragma once
// The access object of sys_dept.

#include "org/dept.hpp"
#include "store/table_dao.hpp"

namespace velmo::org {

/// Access object of sys_dept: its description, column names and queries.
class SysDeptDao : public store::TableDao<SysDeptDao, SysDept, SysDeptColumns> {
  public:
    SysDeptDao()
        : TableDao(store::tableMeta<SysDept>("sys_dept", {kSysDeptColumns.deptId}, kSysDeptColumns.deptId)) {}
};

/// The shared access object of sys_dept; thread-safe, created on first use.
inline const SysDeptDao& sysDeptDao() {
    static const SysDeptDao dao;
    return dao;
}

}  // namespace velmo::org
