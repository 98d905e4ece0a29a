#include "access/role_service.hpp"

#include <chrono>
#include <stdexcept>

#include "access/policy_store.hpp"
#include "access/role_dao.hpp"
#include "access/role_dept_dao.hpp"
#include "cache/cache.hpp"
#include "cache/cache_keys.hpp"
#include "frame/api_error.hpp"
#include "frame/log.hpp"
#include "frame/validation.hpp"
#include "store/db_error.hpp"
#include "store/mapping.hpp"
#include "store/tx.hpp"

namespace velmo::access {

namespace {

constexpr const char* kRoleReadFailed = "获取角色数据失败";
constexpr const char* kTxBeginFailed = "事务开启失败";
constexpr const char* kAddFailed = "添加角色失败";
constexpr const char* kEditFailed = "修改角色失败";
constexpr const char* kGrantFailed = "设置角色权限失败";
constexpr const char* kStatusFailed = "设置状态失败";
constexpr const char* kScopeFailed = "设置失败";
constexpr const char* kDeleteTxFailed = "事务处理失败";
constexpr const char* kDeleteFailed = "删除失败";
constexpr const char* kNoRoleId = "缺少更新条件Id";

template <class T>
T formValue(const frame::Params& form, std::string_view name) {
    T out{};
    if (const Json* v = form.find(name)) frame::convertParam(*v, out);
    return out;
}

/// The row of a role form. An absent parameter is written as its column's default (0 or empty text):
/// every column of sys_role is NOT NULL, so writing NULL for it would fail the whole save.
store::Data roleData(const frame::Params& form) {
    const auto& c = kSysRoleColumns;
    store::Data data;
    data.set(c.status, formValue<uint64_t>(form, "status"));
    data.set(c.name, formValue<std::string>(form, "roleName"));
    data.set(c.listOrder, formValue<double>(form, "roleSort"));
    data.set(c.remark, formValue<std::string>(form, "remark"));
    return data;
}

/// Begins a transaction on the default link, or ApiError `message`.
void beginTx(std::optional<store::Tx>& tx, const char* message) {
    try {
        tx.emplace();
    } catch (const store::DbError& e) {
        VLOG_ERROR("role transaction cannot begin: {}", e.what());
        throw frame::ApiError(message);
    }
}

void commitTx(store::Tx& tx, const char* message) {
    try {
        tx.commit();
    } catch (const store::DbError& e) {
        VLOG_ERROR("role transaction cannot commit: {}", e.what());
        throw frame::ApiError(message);
    }
}

}  // namespace

Json DataScopeReq::toJson() const {
    Json out = Json::object();
    out["RoleId"] = roleId;
    out["DataScope"] = dataScope;
    out["DeptIds"] = deptIdsSent ? Json(deptIds) : Json(nullptr);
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
    if (auto hit = cache_.get(cache::kSysRole)) {
        auto decoded = cache::decodeCached(*hit);
        if (decoded && decoded->is_array()) {
            std::vector<SysRole> roles;
            roles.reserve(decoded->size());
            for (const Json& j : *decoded) {
                auto role = store::fromJson<SysRole>(j);
                if (!role) break;
                roles.push_back(std::move(*role));
            }
            if (roles.size() == decoded->size()) return roles;
            VLOG_ERROR("cached role list cannot be decoded");
        } else {
            VLOG_ERROR("cached role list is not a list");
        }
        throw frame::ApiError(kRoleReadFailed, "cached role list cannot be decoded");
    }
    const auto& c = kSysRoleColumns;
    std::vector<SysRole> roles;
    try {
        roles = sysRoleDao().all(sysRoleDao().query().orderAsc(c.listOrder).orderAsc(c.id));
    } catch (const store::DbError& e) {
        VLOG_ERROR("role list cannot be read: {}", e.what());
        throw frame::ApiError(kRoleReadFailed);
    }
    cache_.set(cache::kSysRole, store::toJson(roles), std::chrono::milliseconds{0}, cache::kSysAuthTag);
    return roles;
}

store::Page<SysRole> RoleService::getRoleListSearch(const SelectPageReq& req) const {
    const auto& c = kSysRoleColumns;
    store::Query q = sysRoleDao().query();
    if (!req.roleName.empty()) q = q.whereLike(c.name, store::likeContains(req.roleName));
    if (!req.status.empty()) q = q.whereEq(c.status, frame::parseInt64(req.status).value_or(0));
    return store::readPage<SysRole>(q.orderAsc(c.id), req.page);
}

std::optional<SysRole> RoleService::one(uint64_t id) const {
    try {
        return sysRoleDao().findOne(id);
    } catch (const store::DbError& e) {
        VLOG_ERROR("role {} cannot be read: {}", id, e.what());
        throw frame::ApiError(kRoleReadFailed);
    }
}

std::vector<uint64_t> RoleService::getFilteredNamedPolicy(uint64_t roleId) {
    std::vector<uint64_t> ids;
    for (const auto& line : policyStore().policiesOf(std::to_string(roleId))) {
        ids.push_back(line.size() > 1 ? frame::parseUint64(line[1]).value_or(0) : 0);
    }
    return ids;
}

std::vector<std::string> RoleService::menuIdsOf(const frame::Params& form) {
    std::vector<std::string> ids;
    if (const Json* v = form.find("menuIds")) frame::convertParam(*v, ids);
    std::erase_if(ids, [](const std::string& id) { return id.empty(); });
    return ids;
}

void RoleService::checkRoleData(const frame::Params& form) {
    static const auto kParsed = [] {
        const size_t at = kRoleFormRules.find('@');
        return std::make_pair(std::string(kRoleFormRules.substr(0, at)),
                              frame::parseRules(kRoleFormRules.substr(at + 1)));
    }();
    const auto& [attribute, rules] = kParsed;
    if (auto failure = frame::validateValue(rules, attribute, form.find(attribute), form)) {
        throw frame::ApiError(*failure);
    }
}

uint64_t RoleService::addRole(store::Tx& tx, const frame::Params& form) const {
    checkRoleData(form);
    try {
        return sysRoleDao().query().save(tx, roleData(form)).insertId;
    } catch (const store::DbError& e) {
        VLOG_ERROR("role cannot be added: {}", e.what());
        throw frame::ApiError(kAddFailed);
    }
}

void RoleService::addRoleRule(const std::vector<std::string>& ruleIds, uint64_t roleId) {
    PolicyStore& store = policyStore();
    const std::string role = std::to_string(roleId);
    for (const auto& rule : ruleIds) {
        try {
            store.addPolicy(role, rule);
        } catch (const store::DbError& e) {
            throw frame::ApiError(kGrantFailed, e.what());
        }
    }
}

void RoleService::addRolePost(const frame::Params& form) {
    std::optional<store::Tx> tx;
    beginTx(tx, kTxBeginFailed);
    const uint64_t id = addRole(*tx, form);
    try {
        addRoleRule(menuIdsOf(form), id);
    } catch (const frame::ApiError& e) {
        // The transaction rolls back as it goes out of scope; lines added before the failure stay.
        VLOG_ERROR("rules of new role {} not granted: {} {}", id, e.what(), e.detail());
        throw;
    }
    commitTx(*tx, kAddFailed);
    dropCache();
}

void RoleService::editRole(store::Tx& tx, const frame::Params& form) const {
    const Json* idParam = form.find("roleId");
    if (idParam == nullptr) throw frame::ApiError(kNoRoleId);
    uint64_t id = 0;
    frame::convertParam(*idParam, id);
    // A roleId that reads as no id would make the save insert a new role instead of updating one.
    if (id == 0) throw frame::ApiError(kNoRoleId);
    checkRoleData(form);
    store::Data data = roleData(form);
    data.set(kSysRoleColumns.id, id);
    try {
        sysRoleDao().query().save(tx, std::move(data));
    } catch (const store::DbError& e) {
        VLOG_ERROR("role {} cannot be saved: {}", id, e.what());
        throw frame::ApiError(kEditFailed);
    }
}

void RoleService::editRoleRule(const std::vector<std::string>& ruleIds, uint64_t roleId) {
    try {
        policyStore().removePoliciesOf(std::to_string(roleId));
    } catch (const store::DbError& e) {
        throw frame::ApiError(kGrantFailed, e.what());
    } catch (const std::invalid_argument& e) {
        throw frame::ApiError(kNoRoleId, e.what());
    }
    addRoleRule(ruleIds, roleId);
}

void RoleService::editRolePost(const frame::Params& form, uint64_t roleId) {
    std::optional<store::Tx> tx;
    beginTx(tx, kTxBeginFailed);
    editRole(*tx, form);
    try {
        editRoleRule(menuIdsOf(form), roleId);
    } catch (const frame::ApiError& e) {
        VLOG_ERROR("rules of role {} not replaced: {} {}", roleId, e.what(), e.detail());
        throw;
    }
    commitTx(*tx, kEditFailed);
    dropCache();
}

void RoleService::statusSetRole(const StatusSetReq& req) {
    const auto& c = kSysRoleColumns;
    try {
        sysRoleDao().query().whereEq(c.id, req.roleId).update({{c.status, req.status}});
    } catch (const store::DbError& e) {
        VLOG_ERROR("status of role {} not set: {}", req.roleId, e.what());
        throw frame::ApiError(kStatusFailed);
    }
    dropCache();
}

void RoleService::roleDataScope(const DataScopeReq& req) {
    const auto& c = kSysRoleColumns;
    const auto& d = kSysRoleDeptColumns;
    try {
        store::Tx tx;
        sysRoleDao().query().whereEq(c.id, req.roleId).update(tx, {{c.dataScope, req.dataScope}});
        // Other scopes keep the department rows as they are, so switching back to the custom scope
        // without new departments would still find the old ones.
        if (req.dataScope == kCustomDataScope) {
            sysRoleDeptDao().query().whereEq(d.roleId, req.roleId).remove(tx);
            const auto& depts = req.deptIds;
            if (depts.empty()) throw std::runtime_error("a custom data scope needs at least one department");
            std::string sql = "INSERT INTO " + store::quoteIdent(sysRoleDeptDao().table().name()) + " (" +
                              store::quoteIdent(d.roleId) + ", " + store::quoteIdent(d.deptId) + ") VALUES ";
            std::vector<store::Value> values;
            for (size_t i = 0; i < depts.size(); ++i) {
                sql += i == 0 ? "(?, ?)" : ", (?, ?)";
                values.push_back(store::toValue(req.roleId));
                values.push_back(store::toValue(depts[i]));
            }
            tx.conn().exec(sql, values);
        }
        tx.commit();
    } catch (const std::exception& e) {
        VLOG_ERROR("data scope of role {} not set: {}", req.roleId, e.what());
        throw frame::ApiError(kScopeFailed);
    }
    dropCache();
}

void RoleService::deleteByIds(const std::vector<int64_t>& ids) {
    const auto& c = kSysRoleColumns;
    std::optional<store::Tx> tx;
    beginTx(tx, kDeleteTxFailed);
    try {
        sysRoleDao().query().whereIn(c.id, ids).remove(*tx);
    } catch (const store::DbError& e) {
        VLOG_ERROR("roles cannot be deleted: {}", e.what());
        throw frame::ApiError(kDeleteFailed);
    }
    PolicyStore& store = policyStore();
    for (int64_t id : ids) {
        try {
            store.removePoliciesOf(std::to_string(id));
            sysRoleDeptDao().query().whereEq(kSysRoleDeptColumns.roleId, id).remove(*tx);
        } catch (const store::DbError& e) {
            VLOG_ERROR("role {} not fully deleted: {}", id, e.what());
            throw frame::ApiError(kDeleteFailed);
        }
    }
    commitTx(*tx, kDeleteFailed);
    dropCache();
}

}  // namespace velmo::access
