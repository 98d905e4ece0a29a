#pragma once
// The access object of sys_dict_data.

#include "settings/dict_data.hpp"
#include "store/table_dao.hpp"

namespace velmo::settings {

/// Access object of sys_dict_data: its description, column names and queries.
class SysDictDataDao : public store::TableDao<SysDictDataDao, SysDictData, SysDictDataColumns> {
  public:
    SysDictDataDao()
        : TableDao(store::tableMeta<SysDictData>("sys_dict_data", {kSysDictDataColumns.dictCode},
                                                 kSysDictDataColumns.dictCode)) {}
};

/// The shared access object of sys_dict_data; thread-safe, created on first use.
inline const SysDictDataDao& sysDictDataDao() {
    static const SysDictDataDao dao;
    return dao;
}

}  // namespace velmo::settings
