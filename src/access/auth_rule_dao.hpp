#pragma once
// The access object of sys_auth_rule.

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "access/auth_rule.hpp"
#include "store/table_dao.hpp"

namespace velmo::access {

/// Access object of sys_auth_rule: its description, column names and queries.
class SysAuthRuleDao : public store::TableDao<SysAuthRuleDao, SysAuthRule, SysAuthRuleColumns> {
  public:
    SysAuthRuleDao()
        : TableDao(store::tableMeta<SysAuthRule>("sys_auth_rule", {kSysAuthRuleColumns.id},
                                                 kSysAuthRuleColumns.id)) {}

    /// A function that adds conditions to a query (the scope of a rule list).
    using Scope = std::function<store::Query(store::Query)>;

    /// The SysAuthRuleInfoRes columns of the rules `scope` selects (all without one), weigh descending,
    /// then id ascending. Throws DbError.
    std::vector<SysAuthRuleInfoRes> getMenuList(const Scope& scope = {}) const {
        const auto& c = kSysAuthRuleColumns;
        store::Query q =
            query().fields(store::memberColumns<SysAuthRuleInfoRes>()).orderDesc(c.weigh).orderAsc(c.id);
        if (scope) q = scope(std::move(q));
        return store::fromRows<SysAuthRuleInfoRes>(q.all());
    }

    /// True when no rule other than `id` (0: none excluded) has `name`. Throws DbError.
    bool checkMenuNameUnique(std::string_view name, uint64_t id) const {
        const auto& c = kSysAuthRuleColumns;
        store::Query q = query().whereEq(c.name, name);
        if (id != 0) q = q.whereOp(c.id, "<>", id);
        return q.count() == 0;
    }

    /// True when no directory or menu page other than `id` (0: none excluded) has `path`: buttons never
    /// hold a path. Throws DbError.
    bool checkMenuPathUnique(std::string_view path, uint64_t id) const {
        const auto& c = kSysAuthRuleColumns;
        store::Query q = query().whereEq(c.path, path).whereOp(c.menuType, "<>", uint64_t{2});
        if (id != 0) q = q.whereOp(c.id, "<>", id);
        return q.count() == 0;
    }
};

/// The shared access object of sys_auth_rule; thread-safe, created on first use.
inline const SysAuthRuleDao& sysAuthRuleDao() {
    static const SysAuthRuleDao dao;
    return dao;
}

}  // namespace velmo::access
