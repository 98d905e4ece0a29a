/*
 * Wires access control into the application in two steps. The build step creates the rule service,
 * the enforcer and the role and user-menu services, and installs the access check; the bind step
 * makes the handlers and hangs their routes under "/auth" of the system group. Binding fetches the
 * services that building made, so building has to run first. The access check and the user menus
 * share one enforcer and one set of super admins.
 */
#include "access/module.hpp"

#include <set>

#include "access/auth_middleware.hpp"
#include "access/auth_rule_handler.hpp"
#include "access/auth_rule_service.hpp"
#include "access/policy_store.hpp"
#include "access/role_handler.hpp"
#include "access/role_service.hpp"
#include "access/routes.hpp"
#include "access/user_menu_service.hpp"
#include "cache/cache.hpp"
#include "cache/shared_state.hpp"
#include "settings/dict_data_service.hpp"

namespace velmo::access {

namespace {

void build(wiring::Parts& parts) {
    auto& cache = parts.get<cache::TaggedCache>();
    auto& rules = parts.make<RuleService>(cache, parts.get<settings::DictDataService>());
    auto& enforcer = parts.make<Enforcer>(parts.config());  // reads nothing before its first use
    // The counter has to be attached before the enforcer's first use, because its one-time build
    // registers the change callback only when a counter is already set.
    if (const auto& cluster = parts.get<cache::Cluster>(); cluster.enabled) {
        // A grant changed through another process is honoured here from the next access check on.
        enforcer.shareChanges(&parts.keep(std::make_unique<cache::SharedCounter>(
            parts.get<cache::RedisPool>(), cluster.prefix + "policy_changes")));
    }
    // The users who pass every access check (system.notCheckAuthAdminIds).
    auto superAdmins = std::make_shared<const std::set<uint64_t>>(readSuperAdmins(parts.config()));
    parts.make<RoleService>(cache, enforcer);
    parts.make<UserMenuService>(rules, enforcer, superAdmins);
    parts.get<frame::SignedInSteps>().accessCheck = authMiddleware(rules, enforcer, superAdmins);
}

void bind(wiring::Parts& parts, const wiring::Routes& routes) {
    auto& rules = parts.get<RuleService>();
    auto& ruleHandler = parts.make<AuthRuleHandler>(rules);
    auto& roleHandler = parts.make<RoleHandler>(parts.get<RoleService>(), rules);
    auto authGroup = routes.system.group("/auth");
    bindMenuRoutes(authGroup, ruleHandler);
    bindRoleRoutes(authGroup, roleHandler);
}

}  // namespace

wiring::Module module() { return {.name = "access", .build = build, .bind = bind}; }

}  // namespace velmo::access
