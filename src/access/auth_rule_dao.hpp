#pragma once
// The access object of sys_auth_rule.

#include "access/auth_rule.hpp"
#include "store/table_dao.hpp"

namespace velmo::access {

/// Access object of sys_auth_rule: its description, column names and queries.
class SysAuthRuleDao : public store::TableDao<SysAuthRuleDao, SysAuthRule, SysAuthRuleColumns> {
  public:
    SysAuthRuleDao()
        : TableDao(store::tableMeta<SysAuthRule>("sys_auth_rule", {kSysAuthRuleColumns.id},
                                                 kSysAuthRuleColumns.id)) {}
};

/// The shared access object of sys_auth_rule; thread-safe, created on first use.
inline const SysAuthRuleDao& sysAuthRuleDao() {
    static const SysAuthRuleDao dao;
    return dao;
}

}  // namespace velmo::access
