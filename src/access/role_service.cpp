#include "access/role_service.hpp"

#include <string_view>
#include <unordered_set>

#include "access/policy_store.hpp"
#include "access/role_dao.hpp"
#include "access/role_dept_dao.hpp"
#include "cache/cache.hpp"
#include "cache/cache_keys.hpp"
#include "frame/api_error.hpp"
#include "frame/log.hpp"
#include "store/db_error.hpp"
#include "store/mapping.hpp"
#include "store/plain_table.hpp"
#include "store/service_error.hpp"
#include "store/tx.hpp"

namespace velmo::access {

namespace {

constexpr std::string_view kRoleReadFailed = "获取角色数据失败";
constexpr std::string_view kTxBeginFailed = "事务开启失败";
constexpr std::string_view kAddFailed = "添加角色失败";
constexpr std::string_view kEditFailed = "修改角色失败";
constexpr std::string_view kGrantFailed = "设置角色权限失败";
constexpr std::string_view kStatusFailed = "设置状态失败";
constexpr std::string_view kScopeFailed = "设置失败";
constexpr std::string_view kDeleteTxFailed = "事务处理失败";
constexpr std::string_view kDeleteFailed = "删除失败";

/// A lock conflict inside a role transaction (deadlock or lock wait timeout). The transaction is rolled
/// back and may run again as a whole; `message` is what the step answers if it fails for good.
struct LockConflict {
    std::string_view message;
    store::DbError error;
};

/// As store::orFail, except that a lock conflict becomes LockConflict for withRetries.
template <class Step>
decltype(auto) step(std::string_view message, Step&& work) {
    try {
        return std::forward<Step>(work)();
    } catch (const store::DbError& e) {
        if (e.isLockConflict()) throw LockConflict{message, e};
        throw store::dbFailure(message, e);
    }
}

/// Role changes of different roles meet in casbin_rule, which has no key the server could lock by, so
/// concurrent changes can deadlock there; the server then rolls one back and it runs again.
constexpr int kTxAttempts = 5;

/// Runs `work` (one whole transaction) until it does not end in a lock conflict, at most kTxAttempts times.
template <class Work>
void withRetries(Work&& work) {
    for (int attempt = 1;; ++attempt) {
        try {
            work();
            return;
        } catch (const LockConflict& conflict) {
            if (attempt >= kTxAttempts) throw store::dbFailure(conflict.message, conflict.error);
            VLOG_WARN("role transaction met a lock conflict, running it again: {}", conflict.error.what());
        }
    }
}

store::Tx beginTx(std::string_view message) {
    return store::orFail(message, [] { return store::Tx(); });
}

/// Grants the role every rule of `ruleIds` inside the transaction of `lines` (a line already held is kept).
void grant(PolicyTx& lines, uint64_t roleId, const std::vector<std::string>& ruleIds) {
    const std::string role = std::to_string(roleId);
    step(kGrantFailed, [&] {
        for (const auto& rule : ruleIds) {
            if (!rule.empty()) lines.addPolicy(role, rule);
        }
    });
}

}  // namespace

Json DataScopeReq::toJson() const {
    Json out = Json::object();
    out["RoleId"] = roleId;
    out["DataScope"] = dataScope;
    out["DeptIds"] = deptIds ? Json(*deptIds) : Json(nullptr);
    return out;
}

RoleService::RoleService(cache::TaggedCache& cache, Enforcer& enforcer)
    : cache_(cache), enforcer_(enforcer) {}

void RoleService::dropCache() { cache_.removeByTag(cache::kSysAuthTag); }

PolicyStore& RoleService::policyStore() {
    std::string error;
    PolicyStore* store = enforcer_.get(error);
    if (store == nullptr) {
        VLOG_ERROR("policy store unavailable: {}", error);
        throw frame::ApiError(error);
    }
    return *store;
}

std::vector<SysRole> RoleService::getRoleList() {
    return cache_.getOrLoad<std::vector<SysRole>>(cache::kSysRole, cache::kSysAuthTag, [] {
        const auto& c = kSysRoleColumns;
        const auto& dao = sysRoleDao();
        return store::orFail(kRoleReadFailed,
                             [&] { return dao.all(dao.query().orderAsc(c.listOrder).orderAsc(c.id)); });
    });
}

store::Page<SysRole> RoleService::getRoleListSearch(const SelectPageReq& req) const {
    const auto& c = kSysRoleColumns;
    store::Query q = sysRoleDao().query();
    if (!req.roleName.empty()) q = q.whereLike(c.name, store::likeContains(req.roleName));
    if (!req.status.empty()) q = q.whereEq(c.status, frame::parseInt64(req.status).value_or(0));
    // The page answers one text for a failed count and a failed read alike.
    return store::readPage<SysRole>(q.orderAsc(c.id), req.page, store::kReadFailed, store::kReadFailed);
}

std::optional<SysRole> RoleService::one(uint64_t id) const {
    return store::orFail(kRoleReadFailed, [&] { return sysRoleDao().findOne(id); });
}

std::vector<uint64_t> RoleService::getFilteredNamedPolicy(uint64_t roleId) {
    std::vector<uint64_t> ids;
    for (const auto& line : policyStore().policiesOf(std::to_string(roleId))) {
        ids.push_back(line.size() > 1 ? frame::parseUint64(line[1]).value_or(0) : 0);
    }
    return ids;
}

uint64_t RoleService::addRolePost(const AddRoleReq& req) {
    PolicyStore& policies = policyStore();
    uint64_t id = 0;
    withRetries([&] {
        store::Tx tx = beginTx(kTxBeginFailed);
        PolicyTx lines(policies, tx);
        id = step(kAddFailed, [&] {
            return sysRoleDao().query().save(tx, store::inputData<SysRole>(req.role)).insertId;
        });
        grant(lines, id, req.role.menuIds);
        step(kAddFailed, [&] { lines.commit(); });
    });
    dropCache();
    return id;
}

void RoleService::editRolePost(const EditRoleReq& req) {
    PolicyStore& policies = policyStore();
    withRetries([&] {
        store::Tx tx = beginTx(kTxBeginFailed);
        PolicyTx lines(policies, tx);
        store::Data data = store::inputData<SysRole>(req.role);
        data.set(kSysRoleColumns.id, req.roleId);
        step(kEditFailed, [&] { sysRoleDao().query().save(tx, std::move(data)); });
        step(kGrantFailed, [&] { lines.removePoliciesOf(std::to_string(req.roleId)); });
        grant(lines, req.roleId, req.role.menuIds);
        step(kEditFailed, [&] { lines.commit(); });
    });
    dropCache();
}

void RoleService::statusSetRole(const StatusSetReq& req) {
    const auto& c = kSysRoleColumns;
    store::orFail(kStatusFailed, [&] {
        sysRoleDao().query().whereEq(c.id, req.roleId).update({{c.status, req.status}});
    });
    dropCache();
}

void RoleService::roleDataScope(const DataScopeReq& req) {
    const auto& c = kSysRoleColumns;
    const auto& d = kSysRoleDeptColumns;
    // Each department once: the table's key holds a pair only once, and a repeat means the same scope.
    std::vector<uint64_t> depts;
    if (req.deptIds) {
        std::unordered_set<uint64_t> seen;
        for (uint64_t dept : *req.deptIds) {
            if (seen.insert(dept).second) depts.push_back(dept);
        }
    }
    if (req.dataScope == kCustomDataScope && depts.empty()) {
        VLOG_INFO("data scope of role {} not set: a custom data scope needs at least one department",
                  req.roleId);
        throw frame::ApiError(std::string(kScopeFailed));
    }
    withRetries([&] {
        store::Tx tx = beginTx(kScopeFailed);
        step(kScopeFailed, [&] {
            sysRoleDao().query().whereEq(c.id, req.roleId).update(tx, {{c.dataScope, req.dataScope}});
            // Other scopes keep the department rows as they are, so switching back to the custom scope
            // without new departments would still find the old ones.
            if (req.dataScope == kCustomDataScope) {
                sysRoleDeptDao().query().whereEq(d.roleId, req.roleId).remove(tx);
                std::vector<store::Data> rows;
                rows.reserve(depts.size());
                for (uint64_t dept : depts)
                    rows.push_back(store::Data{{d.roleId, req.roleId}, {d.deptId, dept}});
                sysRoleDeptDao().query().insertAll(tx, rows);
            }
            tx.commit();
        });
    });
    dropCache();
}

std::vector<int64_t> RoleService::getRoleDepts(uint64_t roleId) const {
    const auto& d = kSysRoleDeptColumns;
    std::vector<int64_t> ids;
    for (const auto& row : store::orFail(store::kReadFailed, [&] {
             return sysRoleDeptDao().all(sysRoleDeptDao().query().whereEq(d.roleId, roleId));
         })) {
        ids.push_back(row.deptId);
    }
    return ids;
}

void RoleService::deleteByIds(const std::vector<int64_t>& ids) {
    const auto& c = kSysRoleColumns;
    PolicyStore& policies = policyStore();
    withRetries([&] {
        store::Tx tx = beginTx(kDeleteTxFailed);
        PolicyTx lines(policies, tx);
        step(kDeleteFailed, [&] {
            sysRoleDao().query().whereIn(c.id, ids).remove(tx);
            for (int64_t id : ids) {
                lines.removePoliciesOf(std::to_string(id));
                sysRoleDeptDao().query().whereEq(kSysRoleDeptColumns.roleId, id).remove(tx);
            }
            lines.commit();
        });
    });
    dropCache();
}

}  // namespace velmo::access
