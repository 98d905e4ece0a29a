#pragma once
// The access object of sys_dict_type.

#include "settings/dict_type.hpp"
#include "store/table_dao.hpp"

namespace velmo::settings {

/// Access object of sys_dict_type: its description, column names and queries.
class SysDictTypeDao : public store::TableDao<SysDictTypeDao, SysDictType, SysDictTypeColumns> {
  public:
    SysDictTypeDao()
        : TableDao(store::tableMeta<SysDictType>("sys_dict_type", {kSysDictTypeColumns.dictId},
                                                 kSysDictTypeColumns.dictId)) {}
};

/// The shared access object of sys_dict_type; thread-safe, created on first use.
inline const SysDictTypeDao& sysDictTypeDao() {
    static const SysDictTypeDao dao;
    return dao;
}

}  // namespace velmo::settings
