/*
 * Wires accounts, departments and the signed-in user's profile into the program in two steps.
 * First, build makes the services out of shared parts such as the cache, the role service and the
 * enforcer. Then bind fetches those services, makes the handlers over them and attaches the
 * routes, so it relies on build having run. The account services share one settings object, which
 * carries the password hasher and the callback that ends sessions.
 */
#include "org/module.hpp"

#include "access/role_service.hpp"
#include "access/user_menu_service.hpp"
#include "cache/cache.hpp"
#include "org/dept_handler.hpp"
#include "org/dept_service.hpp"
#include "org/routes.hpp"
#include "org/user_handler.hpp"
#include "org/user_profile_handler.hpp"
#include "org/user_profile_service.hpp"
#include "org/user_service.hpp"
#include "upload/module.hpp"
#include "upload/upload_service.hpp"

namespace velmo::org {

namespace {

void build(wiring::Parts& parts) {
    parts.make<DeptService>(parts.get<cache::TaggedCache>());
    auto& roles = parts.get<access::RoleService>();
    auto& enforcer = parts.get<access::Enforcer>();
    // Sessions are ended through the token service of the sign-in module, which exists before the first
    // request.
    auto& ending = parts.make<SessionEnding>();
    // The lambda holds a reference to the part and reads its `end` only when called, so the
    // function may be filled in after these services are built. Copying `ending.end` here would
    // capture it while still unset.
    const AccountSettings accounts{
        PasswordHasher::fromConfig(parts.config()),
        [&ending](uint64_t userId, const frame::Request* keep) { ending.end(userId, keep); }};
    parts.make<UserService>(roles, parts.get<access::UserMenuService>(), enforcer, accounts);
    parts.make<UserProfileService>(roles, enforcer, accounts);
}

void bind(wiring::Parts& parts, const wiring::Routes& routes) {
    auto& roles = parts.get<access::RoleService>();
    auto& users =
        parts.make<UserHandler>(parts.get<UserService>(), parts.get<access::UserMenuService>(), roles);
    auto& depts = parts.make<DeptHandler>(parts.get<DeptService>(), roles);
    auto& uploads = parts.get<upload::UploadService>();
    auto& profiles = parts.make<UserProfileHandler>(parts.get<UserProfileService>(), uploads);
    // One "/user" group serves both the profile routes and the account routes bound below; only
    // the avatar gets the variant with the larger body limit.
    auto user = routes.system.group("/user");
    // The avatar takes a body as large as an upload.
    bindProfileRoutes(user,
                      user.withBodyLimit(upload::uploadBodyLimit(uploads, routes.server.uploadMaxBodyBytes)),
                      profiles);
    auto authGroup = routes.system.group("/auth");
    bindUserRoutes(user, authGroup, users);
    bindDeptRoutes(authGroup, depts);
}

}  // namespace

wiring::Module module() { return {.name = "org", .build = build, .bind = bind}; }

}  // namespace velmo::org
