#pragma once
// The access object of casbin_rule.

#include "access/casbin_rule.hpp"
#include "store/table_dao.hpp"

namespace velmo::access {

/// Access object of casbin_rule: its description, column names and queries.
class CasbinRuleDao : public store::TableDao<CasbinRuleDao, CasbinRule, CasbinRuleColumns> {
  public:
    CasbinRuleDao() : TableDao(store::tableMeta<CasbinRule>("casbin_rule", {})) {}
};

/// The shared access object of casbin_rule; thread-safe, created on first use.
inline const CasbinRuleDao& casbinRuleDao() {
    static const CasbinRuleDao dao;
    return dao;
}

}  // namespace velmo::access
