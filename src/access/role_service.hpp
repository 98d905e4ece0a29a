#pragma once
// Roles (`sysRole`): the cached role list, the role page, adding and editing a role together with the
// policy lines that grant it menu rules, its status, its data scope with the departments of a custom
// scope, and deleting roles.
//
// The role rows change inside a transaction; the policy lines are written by the policy store on links of
// their own and are not part of it, so a roll-back after them leaves the lines as they were written.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "access/role.hpp"
#include "frame/json.hpp"
#include "frame/params.hpp"
#include "frame/record.hpp"
#include "store/paging.hpp"

namespace velmo::cache {
class TaggedCache;
}
namespace velmo::store {
class Tx;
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
    uint64_t roleId = 0;
    uint64_t dataScope = 0;
    std::vector<uint64_t> deptIds;
    bool deptIdsSent = false;  ///< whether the request carried deptIds at all (see sentFrom)

    static constexpr auto kFields =
        std::make_tuple(frame::field("roleId", &DataScopeReq::roleId, "required#角色ID不能为空"),
                        frame::field("dataScope", &DataScopeReq::dataScope, "required#权限范围不能为空"),
                        frame::field("deptIds", &DataScopeReq::deptIds));

    /// Sets deptIdsSent from the request's parameters, which the record itself cannot tell.
    void sentFrom(const frame::Params& params) { deptIdsSent = params.find("deptIds") != nullptr; }
    /// The request echoed back: {"RoleId", "DataScope", "DeptIds"} (DeptIds null when none was sent).
    Json toJson() const;
};

/// The data-scope kind whose departments are listed in sys_role_dept.
inline constexpr uint64_t kCustomDataScope = 2;
/// The validation of the role form: roleName must be given and 1 to 20 characters long.
inline constexpr std::string_view kRoleFormRules =
    "roleName@required|length:1,20#请填写角色名称|名称应在:min到:max个字符之间";

/// The service object of roles. Thread-safe; every change drops the tag "cacheOv2_sysAuthTag".
class RoleService {
  public:
    /// Files the role list in `cache` and grants rules through `enforcer`; both must outlive the service.
    RoleService(cache::TaggedCache& cache, Enforcer& enforcer);

    /// GetRoleList: all roles, list_order then id ascending, from the cache or (on a miss) from the table,
    /// which then fills the cache; ApiError "获取角色数据失败" when the table cannot be read.
    std::vector<SysRole> getRoleList();
    /// GetRoleListSearch: one page of the roles matching the filters, id ascending; ApiError
    /// "获取总行数失败" or "获取数据失败".
    store::Page<SysRole> getRoleListSearch(const SelectPageReq& req) const;
    /// One: the role with this id, or nullopt; ApiError "获取角色数据失败" when it cannot be read.
    std::optional<SysRole> one(uint64_t id) const;
    /// GetFilteredNamedPolicy: the rule ids the role is granted, in store order; ApiError with the
    /// enforcer's error when the store is unavailable.
    std::vector<uint64_t> getFilteredNamedPolicy(uint64_t roleId);

    /// AddRolePost: creates the role of the form and grants it the form's menuIds; ApiError on failure.
    void addRolePost(const frame::Params& form);
    /// AddRole: validates the form and inserts its row inside `tx`; returns the new id.
    uint64_t addRole(store::Tx& tx, const frame::Params& form) const;
    /// AddRoleRule: adds the policy line (role, rule, "All") of each rule id, stopping at the first error.
    void addRoleRule(const std::vector<std::string>& ruleIds, uint64_t roleId);
    /// checkRoleData: ApiError with the first failing rule's message of kRoleFormRules.
    static void checkRoleData(const frame::Params& form);
    /// EditRolePost: writes the role of the form and replaces its policy lines by the form's menuIds.
    void editRolePost(const frame::Params& form, uint64_t roleId);
    /// EditRole: ApiError "缺少更新条件Id" without roleId; validates and saves the row keyed on roleId.
    void editRole(store::Tx& tx, const frame::Params& form) const;
    /// EditRoleRule: removes every policy line of the role, then adds those of the rule ids.
    void editRoleRule(const std::vector<std::string>& ruleIds, uint64_t roleId);
    /// StatusSetRole: sets the role's status (an unknown id changes nothing and succeeds).
    void statusSetRole(const StatusSetReq& req);
    /// RoleDataScope: sets the data scope; for the custom scope replaces the role's departments by
    /// deptIds. ApiError "设置失败" on any failure, with nothing changed.
    void roleDataScope(const DataScopeReq& req);
    /// DeleteByIds: deletes the roles, their policy lines and their department rows; ApiError
    /// "事务处理失败", "删除失败" or the enforcer's error.
    void deleteByIds(const std::vector<int64_t>& ids);

    /// The menuIds of a role form as texts, in order (none when absent).
    static std::vector<std::string> menuIdsOf(const frame::Params& form);

  private:
    /// The policy store, or ApiError with the enforcer's error.
    PolicyStore& policyStore();
    void dropCache();

    cache::TaggedCache& cache_;
    Enforcer& enforcer_;
};

}  // namespace velmo::access
