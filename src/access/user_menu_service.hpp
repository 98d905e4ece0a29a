#pragma once
// The signed-in user's roles, permission strings and navigation menus: roles come from the user's
// grouping lines, granted rules from the policy lines of those roles, and the enabled menu rules turn
// into the permission strings (buttons) and the router menu tree (directories and pages).
//
// Super administrators (system.notCheckAuthAdminIds) hold the permission "*/*/*" and see every enabled
// directory and page, whatever their roles.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "access/auth_rule.hpp"
#include "access/role.hpp"
#include "frame/json.hpp"

namespace velmo::access {

class Enforcer;
class PolicyStore;
class RuleService;

/// The permission list of a super administrator.
inline constexpr const char* kAllPermissions = "*/*/*";
/// The module tag of the back-office navigation; only top-level menus of this tag reach the router.
inline constexpr const char* kBackOfficeModule = "sys_admin";

/// The menus and permissions of users. Thread-safe: it only reads the rule list, the policy store and
/// the fixed set of super administrators.
class UserMenuService {
  public:
    /// Reads rules from `rules` and lines from `enforcer` (both must outlive the service).
    UserMenuService(RuleService& rules, Enforcer& enforcer,
                    std::shared_ptr<const std::set<uint64_t>> superAdmins);

    /// Whether the user passes every check and sees every menu.
    bool isSuperAdmin(uint64_t userId) const;
    /// GetAdminRoleIds: the second field of each of the user's grouping lines, in store order; ApiError
    /// with the enforcer's error when the store is unavailable.
    std::vector<uint64_t> getAdminRoleIds(uint64_t userId) const;
    /// GetAdminRole: the roles of `allRoles` (in that order) whose id is one of the user's role ids; ids
    /// naming no role are skipped.
    std::vector<SysRole> getAdminRole(uint64_t userId, const std::vector<SysRole>& allRoles) const;
    /// GetPermissions: the names of the enabled buttons that are "nocheck" or granted to one of the
    /// roles, in rule order. An unreadable rule list counts as no button.
    std::vector<std::string> getPermissions(const std::vector<uint64_t>& roleIds) const;
    /// GetAllMenus: the tree of every enabled directory and menu page; ApiError when the rules cannot be
    /// read.
    Json getAllMenus() const;
    /// GetAdminMenusByRoleIds: the tree of the enabled directories and pages that are "nocheck" or granted
    /// to one of the roles; a granted page below a directory that is neither is left out.
    Json getAdminMenusByRoleIds(const std::vector<uint64_t>& roleIds) const;

    /// The entries below `pid`, each with its "children" ([] for a leaf), in the order given.
    static Json getMenusTree(const std::vector<SysAuthRuleInfoRes>& rules, uint64_t pid);
    /// The router entry of one rule, without "children".
    static Json setMenuData(const SysAuthRuleInfoRes& rule);
    /// The top-level entries whose module tag is the back office's (their subtrees stay whole).
    static Json backOfficeOnly(const Json& tree);
    /// The schema of the menu trees above: router entries (setMenuData) with their "children".
    static Json routerTreeSchema();

  private:
    PolicyStore& policyStore() const;
    std::set<uint64_t> grantedRuleIds(const std::vector<uint64_t>& roleIds) const;

    RuleService& rules_;
    Enforcer& enforcer_;
    std::shared_ptr<const std::set<uint64_t>> superAdmins_;
};

}  // namespace velmo::access
