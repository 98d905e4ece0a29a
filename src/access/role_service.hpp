#pragma once
// Roles (`sysRole`): the cached role list, the role page, adding and editing a role together with the
// policy lines that grant it menu rules, its status, its data scope with the departments of a custom
// scope, and deleting roles.
//
// A role change is one transaction: its role rows, department rows and policy lines are written on the
// transaction's connection (PolicyTx), and the policy store's memory follows after the commit, so rows and
// lines never disagree and a change never holds two pooled connections at once.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "access/role.hpp"
#include "frame/json.hpp"
#include "frame/record.hpp"
#include "store/paging.hpp"

namespace velmo::cache {
class TaggedCache;
}

namespace velmo::access {

class Enforcer;
class PolicyStore;

/// Filters of the role page. beginTime and endTime are accepted and ignored: sys_role has no time column.
struct SelectPageReq {
    std::string roleName;
    std::string status;
    frame::PageReq page;

    static constexpr auto kFields =
        std::make_tuple(frame::field("roleName", &SelectPageReq::roleName),
                        frame::field("status", &SelectPageReq::status), frame::embed(&SelectPageReq::page));
};

/// The role form shared by add and edit: the input columns and the rules to grant. An absent parameter
/// is written as its column's default (0 or empty text): every column of sys_role is NOT NULL.
struct RoleForm : SysRole {
    std::vector<std::string> menuIds;  ///< rule ids to grant, in order; empty items are skipped

    static constexpr auto kFields = std::tuple_cat(
        store::inputFieldsOf<&SysRole::name, &SysRole::status, &SysRole::listOrder, &SysRole::remark>(),
        std::make_tuple(frame::field("menuIds", &RoleForm::menuIds)));
};

/// A new role.
struct AddRoleReq {
    RoleForm role;

    static constexpr auto kFields = std::make_tuple(frame::embed(&AddRoleReq::role));
};

/// The new state of a role. roleId comes first: a form without it is refused before anything else.
struct EditRoleReq {
    uint64_t roleId = 0;
    RoleForm role;

    // A roleId that reads as no id would make the save insert a new role instead of updating one.
    static constexpr auto kFields = std::make_tuple(
        frame::field("roleId", &EditRoleReq::roleId, "required|min:1#缺少更新条件Id|缺少更新条件Id"),
        frame::embed(&EditRoleReq::role));
};

/// The "roleId" parameter of the edit page.
struct RoleIdReq {
    uint64_t roleId = 0;
    static constexpr auto kFields = std::make_tuple(frame::field("roleId", &RoleIdReq::roleId));
};

/// The status switch of one role.
struct StatusSetReq {
    uint64_t roleId = 0;
    uint64_t status = 0;

    static constexpr auto kFields =
        std::make_tuple(frame::field("roleId", &StatusSetReq::roleId, "required#角色ID不能为空"),
                        frame::field("status", &StatusSetReq::status, "required#状态不能为空"));
};

/// The data scope of one role, with the departments of a custom scope.
struct DataScopeReq {
    /// The schema of toJson's form.
    static Json schema() {
        return frame::objectSchema({{"RoleId", frame::integerSchema()},
                                    {"DataScope", frame::integerSchema()},
                                    {"DeptIds", frame::nullable(frame::arrayOf(frame::integerSchema()))}});
    }
    uint64_t roleId = 0;
    uint64_t dataScope = 0;
    std::optional<std::vector<uint64_t>> deptIds;  ///< nullopt when the request carried no deptIds

    static constexpr auto kFields =
        std::make_tuple(frame::field("roleId", &DataScopeReq::roleId, "required#角色ID不能为空"),
                        frame::field("dataScope", &DataScopeReq::dataScope, "required#权限范围不能为空"),
                        frame::field("deptIds", &DataScopeReq::deptIds));

    /// The request echoed back: {"RoleId", "DataScope", "DeptIds"} (DeptIds as sent, null when none was).
    Json toJson() const;
};

/// The data-scope kind whose departments are listed in sys_role_dept.
inline constexpr uint64_t kCustomDataScope = 2;

/// The service object of roles. Thread-safe; every change drops the tag "cacheOv2_sysAuthTag".
class RoleService {
  public:
    /// Files the role list in `cache` and grants rules through `enforcer`; both must outlive the service.
    RoleService(cache::TaggedCache& cache, Enforcer& enforcer);

    /// GetRoleList: all roles, list_order then id ascending, from the cache or (on a miss) from the table,
    /// which then fills the cache; ApiError "获取角色数据失败" when the table cannot be read.
    std::vector<SysRole> getRoleList();
    /// GetRoleListSearch: one page of the roles matching the filters, id ascending; ApiError
    /// "获取数据失败" on any read failure.
    store::Page<SysRole> getRoleListSearch(const SelectPageReq& req) const;
    /// One: the role with this id, or nullopt; ApiError "获取角色数据失败" when it cannot be read.
    std::optional<SysRole> one(uint64_t id) const;
    /// GetFilteredNamedPolicy: the rule ids the role is granted, in store order; ApiError with the
    /// enforcer's error when the store is unavailable.
    std::vector<uint64_t> getFilteredNamedPolicy(uint64_t roleId);

    /// AddRolePost: inserts the role and grants it the form's menuIds in one transaction; returns its id.
    /// ApiError "事务开启失败", "添加角色失败", "设置角色权限失败" or the enforcer's error, with nothing
    /// written.
    uint64_t addRolePost(const AddRoleReq& req);
    /// EditRolePost: saves the role keyed on roleId (an id no role has becomes a new role with that id)
    /// and replaces its policy lines by the form's menuIds, in one transaction. ApiError "事务开启失败",
    /// "修改角色失败", "设置角色权限失败" or the enforcer's error, with nothing changed.
    void editRolePost(const EditRoleReq& req);
    /// StatusSetRole: sets the role's status (an unknown id changes nothing and succeeds); ApiError
    /// "设置状态失败".
    void statusSetRole(const StatusSetReq& req);
    /// RoleDataScope: sets the data scope; for the custom scope replaces the role's departments by
    /// deptIds, each once. ApiError "设置失败" on any failure, with nothing changed.
    void roleDataScope(const DataScopeReq& req);
    /// The dept_id values of the role's sys_role_dept rows, in the order read; ApiError "获取数据失败".
    std::vector<int64_t> getRoleDepts(uint64_t roleId) const;
    /// DeleteByIds: deletes the roles, their policy lines and their department rows in one transaction;
    /// ApiError "事务处理失败", "删除失败" or the enforcer's error, with nothing changed.
    void deleteByIds(const std::vector<int64_t>& ids);

  private:
    /// The policy store, or ApiError with the enforcer's error.
    PolicyStore& policyStore();
    void dropCache();

    cache::TaggedCache& cache_;
    Enforcer& enforcer_;
};

}  // namespace velmo::access
